#pragma once
// The base through which a data provider maps its tables into the engine
// database: for each data object of the catalog the subclass names the
// SQLite virtual-table module that serves it (and the module's arguments),
// and the extension creates a virtual table of the object's name with it.
// It keeps the engine in step: new objects are mapped as they arrive, a
// closing object's table is dropped when its management holds the object,
// renames rename or re-create the table, deepReset maps it afresh.
//
// Every name it writes into SQL is quoted as an identifier; module
// arguments that are not plain words go in as SQL literals. Runs on the
// thread that emits the catalog's signals (direct connections), no locks.

#include <norvia/engine/TableManagement.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/plugin/Extension.h>

#include <QSqlDatabase>
#include <QVariant>

class QSqlDriver;

namespace norvia {

class Core;
class Engine;

class EngineExtension : public plugin::Extension
{
    Q_OBJECT
public:
    explicit EngineExtension(QObject *parent = nullptr);
    ~EngineExtension() override;

    // The module serving the object (its arguments appended to args), or
    // empty when this extension does not serve it.
    virtual QString acceptingModule(const dp::DataObject &object, QList<QVariant> &args) = 0;
    // How the module numbers its rows and names its columns (default: the engine's integers and reserved names).
    virtual engine::TableLayout tableLayout(const dp::DataObject &object) const;
    virtual void connectDataObject(const dp::DataObject &object);
    virtual void connectCatalog(dp::DataCatalog &catalog);
    // Whether the module follows a rename of its table itself.
    virtual bool renameRealized() const { return false; }

    Engine *engineService() const;
    dp::DataCatalog *dataCatalog() const;
    Core *core() const { return m_core; }
    QSqlDatabase engineDatabase() const;

    // Runs one statement; a failure is logged, never thrown.
    static bool exec(QSqlDatabase db, const QString &sql);
    // Makes SQLite prepare a read of the table (no rows).
    void connectName(const QString &name);
    bool detachTable(const QString &name);
    void renameImpl(const QString &oldName, QString newName);
    void deepReset(const std::shared_ptr<dp::Table> &table);
    // Maps every open object of the catalog and follows the catalog from now
    // on (once; later calls do nothing). A table the module refuses stays
    // open outside SQL: a warning notification names it with the reason.
    void linkDataCatalog();

    static bool moduleArgNeedsFormatting(const QString &arg);
    static QString formatArg(const QSqlDriver &driver, const QVariant &value);
    static QString formatArgs(const QSqlDriver &driver, const QList<QVariant> &args);

    // Links the catalog once the engine, the catalog and the core are there.
    void onResolved() override;

public slots:
    void handleDataObject(norvia::dp::DataObjectPtr dobj);
    void unregisterName(QString name);
    void rename(QString oldName, QString newName);

private:
    // handleDataObject, its failure a warning instead of an exception.
    void mapOrWarn(const dp::DataObjectPtr &object);

    Core *m_core = nullptr;
    bool m_linked = false;
};

} // namespace norvia
