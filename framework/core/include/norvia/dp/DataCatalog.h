#pragma once
// The catalog of open data objects: each held by a reference, looked up by
// name, source or object; temporary objects are closed together.

#include <norvia/dp/Feature.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Table.h>

#include <QObject>
#include <QPointer>

namespace norvia::dp {

class DataCatalog;
class SelectionManager;

class DataObjectRef
{
public:
    DataObjectRef(DataObjectPtr object, DataCatalog *catalog) : m_object(std::move(object)), m_catalog(catalog) {}

    const DataObjectPtr &dataObject() const { return m_object; }
    QString name() const { return m_object ? m_object->name() : QString(); }
    bool isSpatial() const { return m_object && m_object->isSpatial(); }
    bool isAttached() const { return m_catalog != nullptr; }
    // Takes the object out of its catalog.
    void detach();

private:
    friend class DataCatalog;
    DataObjectPtr m_object;
    DataCatalog *m_catalog;
};

using DataObjectRefPtr = std::shared_ptr<DataObjectRef>;

// What changed in a catalog: the operation's flags (DataCatalog::UpdateReason)
// and the object it concerns, held while the reason lives (null for sources).
class CatalogUpdateReason
{
public:
    CatalogUpdateReason() = default;
    explicit CatalogUpdateReason(int operation, std::shared_ptr<QObject> object = nullptr)
        : m_operation(operation), m_object(std::move(object))
    {
    }

    int operation() const { return m_operation; }
    QObject *object() const { return m_object.get(); }

private:
    int m_operation = 0;
    std::shared_ptr<QObject> m_object;
};

class DataCatalog : public QObject
{
    Q_OBJECT
public:
    // Flags of a CatalogUpdateReason's operation.
    enum UpdateReason {
        SourceAdded = 0x01,
        SourceRemoved = 0x02,
        ObjectAdded = 0x04,
        ObjectRemoved = 0x08,
        ObjectRenamed = 0x10,
        SelectionChanged = 0x80
    };

    using QObject::QObject;
    ~DataCatalog() override;

    // Adds an object under a name no other object of the catalog has
    // (the object's valid name, numbered when taken); an object already
    // present keeps its reference.
    virtual DataObjectRefPtr add(const DataObjectPtr &object);
    virtual bool exists(const DataObject *object) const;
    virtual void remove(const DataObject *object);

    virtual QList<DataObjectRefPtr> allDataObjectRefs() const { return m_refs; }
    virtual QList<DataObjectPtr> openObjects() const;
    // By name, without regard to letter case.
    virtual DataObjectRefPtr findDataObjectRef(const QString &name) const;
    virtual DataObjectRefPtr findDataObjectRef(const DataObject *object) const;
    // The open object of that id, or of that name (letter case ignored); null when none.
    DataObjectPtr findDataObject(quint64 dataObjectId) const;
    DataObjectPtr findDataObject(const QString &name) const;
    // The open object of this source with this definition.
    virtual DataObjectPtr findOpenObject(const DataSourcePtr &source, const DataObjectDefinition &definition) const;

    // Data sources held open without an object (database connections), in
    // the order they came; a source already held is not added again.
    void addDataSource(const DataSourcePtr &source);
    QList<DataSourcePtr> dataSources() const { return m_sources; }
    // The held source for the same data; null when there is none.
    DataSourcePtr findDataSource(const DataSourceDefinition &definition) const;
    // Lets the source go (its objects stay open).
    void closeDataSource(const DataSource *source);

    // A catalog name derived from `name` that no object of the catalog has.
    QString uniqueName(const QString &name) const;
    // Closes (removes) every temporary object.
    void closeAllTemporaryObjects();

signals:
    void updated(const norvia::dp::CatalogUpdateReason &reason);
    // After an object joined the catalog (under its catalog name).
    void dataObjectAdded(const norvia::dp::DataObjectPtr &object);
    void tableSchemaChanged(norvia::dp::Table *table);
    void tableSaved(norvia::dp::Table *table, const norvia::dp::FeatureIdMap &ids);

protected:
    void connectObject(const DataObjectPtr &object);

private:
    // A source marked to go once empty goes with its last object.
    void dropEmptySource(const DataSourcePtr &source);

    QList<DataObjectRefPtr> m_refs;
    QList<DataSourcePtr> m_sources;
};

// A catalog with a selection of its objects; subCatalog() is the catalog
// of the objects themselves. It also knows the application's selection of
// features, read as a table of its own.
class DataCatalogWithSelection : public DataCatalog
{
    Q_OBJECT
public:
    explicit DataCatalogWithSelection(QObject *parent = nullptr);
    ~DataCatalogWithSelection() override;

    // The name under which queries read the selected features: "Selection".
    static QString selectionTableName();
    // Not owned; null when the catalog has none.
    void setSelectionManager(SelectionManager *manager);
    SelectionManager *selectionManager() const;
    // The selected features as a read-only table named "Selection" (the same
    // object while the selection stays on one table); null without a selection.
    TablePtr selectionTable() const;

    DataCatalog *subCatalog() { return this; }
    const QList<DataObjectRefPtr> &selection() const { return m_selection; }
    void setSelection(const QList<DataObjectRefPtr> &selection);
    void remove(const DataObject *object) override;

signals:
    void selectionChanged();

private:
    QList<DataObjectRefPtr> m_selection;
    QPointer<SelectionManager> m_selectionManager;
    mutable TablePtr m_selectionTable;
};

} // namespace norvia::dp

Q_DECLARE_METATYPE(norvia::dp::FeatureIdMap)
Q_DECLARE_METATYPE(norvia::dp::CatalogUpdateReason)
