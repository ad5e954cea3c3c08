#pragma once
// The command "Экспорт в БД...": the action offers the catalog's tables as
// sources and its open database sources that accept exports as
// destinations; the dialog sets the target and the options and runs the
// export as a background task with a progress dialog that can cancel it.
//
// "Экспорт" is enabled exactly when no run is going on, the table name is
// not empty and, for a spatial source, the geometry name is not empty. A
// run that fails or is cancelled leaves the dialog open for another try; a
// successful one writes the directory settings of the checked file groups
// and closes the dialog.

#include <norvia/dp/DataSource.h>
#include <norvia/dp/Table.h>

#include <QAction>
#include <QDialog>
#include <QJsonObject>

#include <memory>

namespace Ui {
class ExportDBDialog;
}

namespace norvia {
class TypedSettings;
namespace dp {
class DataCatalog;
}

class ExportDBDialog : public QDialog
{
    Q_OBJECT
public:
    inline static const QString DirLogKey = QStringLiteral("gui/exportDB/DirLogKey");
    inline static const QString DirErrorKey = QStringLiteral("gui/exportDB/DirErrorKey");

    ExportDBDialog(dp::DataCatalog *catalog, QWidget *parent = nullptr);
    ~ExportDBDialog() override;

    void setSourceTables(const QList<dp::TablePtr> &tables);
    void setDestinations(const QList<dp::DataSourcePtr> &sources);

    // The export parameters the controls give now.
    QJsonObject exportParameters() const;
    // The target object name: "owner.table" for an owner other than the
    // destination's current schema, else the table name.
    QString targetObjectName() const;

public slots:
    void askLogFileName();
    void askErrorFileName();
    void tableNameChanged(const QString &name);
    void geometryAttributeNameChanged(const QString &name);
    void sourceTableChosen(const QString &text);
    void setEpsgFromTable();
    // Failures reach the caller (the application's exception reporting).
    void runExport();
    void createIndexChecked();
    void dropTableChecked();
    void useGeomAsText(bool checked);
    void destinationDBChanged(int index);
    void ownerChanged(int index);
    void toggleGroupBoxErrorFileName(bool value);

private:
    dp::TablePtr currentSource() const;
    dp::DataSourcePtr currentDestination() const;
    QString currentSchema() const;
    void updateExportEnabled();
    void runExportBody();

    std::unique_ptr<Ui::ExportDBDialog> m_ui;
    QList<dp::TablePtr> m_sources;
    QList<dp::DataSourcePtr> m_destinations;
    dp::DataCatalog *m_catalog;
    TypedSettings *m_settings = nullptr;
    bool m_running = false;
};

class ExportDBAction : public QAction
{
    Q_OBJECT
public:
    ExportDBAction(dp::DataCatalog *catalog, QObject *parent);
    ~ExportDBAction() override;

    // The catalog's tables, in catalog order.
    static QList<dp::TablePtr> sourceTables(const dp::DataCatalog &catalog);
    // The catalog's database sources whose provider accepts exports.
    // `answers` the answers of canAcceptDestination that count (the main
    // window enables the command on 1, the dialog offers 1 and 2).
    static QList<dp::DataSourcePtr> destinations(const dp::DataCatalog &catalog, const QList<int> &answers = {1, 2});

public slots:
    void onActionTriggered();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace norvia
