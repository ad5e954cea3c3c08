/*
 * The catalog holds the open data objects and their sources, gives each object a unique name on
 * entry and reports changes by signals. Objects enter through add(), which names, lists and
 * connects them, and leave through remove(), where DataObjectRef::detach and
 * closeAllTemporaryObjects also end up. Each reference has a plain pointer back to its catalog,
 * which is cleared on removal and when the catalog dies. DataCatalogWithSelection adds a list of
 * selected references and a cached selection table that follows the selection manager.
 */
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/SelectionTable.h>
#include <norvia/dp/TransactionalTable.h>

#include <norvia/utils/Text.h>

namespace norvia::dp {

void DataObjectRef::detach()
{
    if (m_catalog && m_object)
        m_catalog->remove(m_object.get());
    // remove() clears this pointer itself when it finds the object; the line covers an object the
    // catalog does not list. A second detach() then does nothing.
    m_catalog = nullptr;
}

DataCatalog::~DataCatalog()
{
    // References are shared and may outlive the catalog; without this a later detach() would call
    // into a destroyed one.
    for (const auto &ref : m_refs)
        ref->m_catalog = nullptr;
}

QString DataCatalog::uniqueName(const QString &name) const
{
    const QString base = DataObject::makeValidObjectName(name);
    QString candidate = base;
    // The plain name is tried first, then numbered ones: if "Roads" and "Roads_1" are taken, the
    // result is "Roads_2". The base contains no percent sign after makeValidObjectName, so the
    // second arg() cannot hit a marker inside it.
    for (int n = 1; findDataObjectRef(candidate); ++n)
        candidate = QStringLiteral("%1_%2").arg(base).arg(n);
    return candidate;
}

DataObjectRefPtr DataCatalog::add(const DataObjectPtr &object)
{
    if (!object)
        return nullptr;
    // Adding an object again returns its present reference, without a new name or any signal.
    if (auto present = findDataObjectRef(object.get()))
        return present;
    // The name is settled before the object is listed and connected. Its own name therefore does
    // not count as taken, and this renaming sends no ObjectRenamed.
    object->setName(uniqueName(object->name()));
    auto ref = std::make_shared<DataObjectRef>(object, this);
    m_refs.append(ref);
    connectObject(object);
    emit updated(CatalogUpdateReason(ObjectAdded, object));
    emit dataObjectAdded(object);
    return ref;
}

void DataCatalog::connectObject(const DataObjectPtr &object)
{
    // The connection belongs to the object, so a shared pointer captured here would keep the
    // object alive for good; hence the weak one. The plain table pointers below are enough,
    // because those connections end with their sender.
    connect(object.get(), &DataObject::nameChanged, this,
            [this, watched = std::weak_ptr<DataObject>(object)] { emit updated(CatalogUpdateReason(ObjectRenamed, watched.lock())); });
    if (auto *table = qobject_cast<EditableTable *>(object.get()))
        connect(table, &EditableTable::informSchemaChange, this, [this, table] { emit tableSchemaChanged(table); });
    if (auto *table = qobject_cast<TransactionalTable *>(object.get()))
        connect(table, &TransactionalTable::saved, this, [this, table](const FeatureIdMap &ids) { emit tableSaved(table, ids); });
}

bool DataCatalog::exists(const DataObject *object) const
{
    return findDataObjectRef(object) != nullptr;
}

void DataCatalog::remove(const DataObject *object)
{
    // Listeners of the close request still find the object in the catalog.
    if (const DataObjectRefPtr closing = findDataObjectRef(object))
        emit closing->dataObject()->closeRequested();
    // The search starts afresh after the close request: a listener may have changed the list, and
    // if it already removed the object, the loop finds nothing.
    for (int i = 0; i < m_refs.size(); ++i) {
        if (m_refs[i]->dataObject().get() == object) {
            // This local copy keeps the object alive for the steps below, after the list has let
            // go of it.
            const DataObjectRefPtr ref = m_refs.takeAt(i);
            ref->m_catalog = nullptr;
            // Disconnected before beforeClose(), so that nothing the object emits while closing is
            // passed on by the catalog.
            disconnect(ref->dataObject().get(), nullptr, this, nullptr);
            ref->dataObject()->beforeClose();
            emit updated(CatalogUpdateReason(ObjectRemoved, ref->dataObject()));
            // This comes after takeAt(), otherwise the object being removed would itself count as
            // a user of its source.
            dropEmptySource(ref->dataObject()->originalSource());
            return;
        }
    }
}

void DataCatalog::addDataSource(const DataSourcePtr &source)
{
    if (!source || m_sources.contains(source))
        return;
    m_sources.append(source);
    emit updated(CatalogUpdateReason(SourceAdded));
}

DataSourcePtr DataCatalog::findDataSource(const DataSourceDefinition &definition) const
{
    for (const auto &source : m_sources) {
        // Sources are matched by what their definitions describe, not by pointer, so an equal
        // definition built elsewhere finds the open source. A source without a definition never
        // matches.
        const auto held = source->dataSourceDefinition();
        if (held && held->isSameSource(definition))
            return source;
    }
    return nullptr;
}

void DataCatalog::closeDataSource(const DataSource *source)
{
    for (int i = 0; i < m_sources.size(); ++i) {
        if (m_sources[i].get() == source) {
            // Only the entry in the list goes. Objects opened from the source stay in the catalog
            // and keep it alive through their own pointers.
            m_sources.removeAt(i);
            emit updated(CatalogUpdateReason(SourceRemoved));
            return;
        }
    }
}

void DataCatalog::dropEmptySource(const DataSourcePtr &source)
{
    // Only a database source that asks for it is closed when empty, and only while it is still
    // listed; one remaining object from it is enough to keep it.
    const auto database = std::dynamic_pointer_cast<DatabaseSource>(source);
    if (!database || !database->isRemoveEmpty() || !m_sources.contains(source))
        return;
    for (const auto &ref : m_refs)
        if (ref->dataObject()->originalSource() == source)
            return;
    closeDataSource(source.get());
}

QList<DataObjectPtr> DataCatalog::openObjects() const
{
    QList<DataObjectPtr> objects;
    for (const auto &ref : m_refs)
        objects.append(ref->dataObject());
    return objects;
}

DataObjectRefPtr DataCatalog::findDataObjectRef(const QString &name) const
{
    for (const auto &ref : m_refs) {
        // Ignoring case here is what makes uniqueName treat "roads" as taken when "Roads" is open.
        if (ref->name().compare(name, Qt::CaseInsensitive) == 0)
            return ref;
    }
    return nullptr;
}

DataObjectRefPtr DataCatalog::findDataObjectRef(const DataObject *object) const
{
    for (const auto &ref : m_refs) {
        if (ref->dataObject().get() == object)
            return ref;
    }
    return nullptr;
}

DataObjectPtr DataCatalog::findDataObject(quint64 dataObjectId) const
{
    for (const auto &ref : m_refs) {
        if (ref->dataObject()->dataObjectId() == dataObjectId)
            return ref->dataObject();
    }
    return nullptr;
}

DataObjectPtr DataCatalog::findDataObject(const QString &name) const
{
    const DataObjectRefPtr ref = findDataObjectRef(name);
    return ref ? ref->dataObject() : nullptr;
}

DataObjectPtr DataCatalog::findOpenObject(const DataSourcePtr &source, const DataObjectDefinition &definition) const
{
    for (const auto &ref : m_refs) {
        const DataObjectPtr &object = ref->dataObject();
        const auto objectDefinition = object->definition();
        // Both the source pointer and the definition must match, since equal definitions may occur
        // in different sources. Objects without a definition are passed over.
        if (object->originalSource() == source && objectDefinition && objectDefinition->isSame(definition))
            return object;
    }
    return nullptr;
}

void DataCatalog::closeAllTemporaryObjects()
{
    // Collected first, because remove() takes entries out of the list this loop runs over.
    QList<const DataObject *> temporary;
    for (const auto &ref : m_refs) {
        if (ref->dataObject()->isTemporary())
            temporary.append(ref->dataObject().get());
    }
    for (const DataObject *object : temporary)
        remove(object);
}

DataCatalogWithSelection::DataCatalogWithSelection(QObject *parent) : DataCatalog(parent) {}

DataCatalogWithSelection::~DataCatalogWithSelection() = default;

void DataCatalogWithSelection::setSelectionManager(SelectionManager *manager)
{
    if (m_selectionManager)
        disconnect(m_selectionManager, nullptr, this, nullptr);
    m_selectionManager = manager;
    // The cached table was built with the previous manager, so it is dropped and made again on
    // demand.
    m_selectionTable.reset();
    // The kept selection table holds its table: it goes once the selection leaves that table.
    if (manager)
        connect(manager, &SelectionManager::selectionChanged, this, [this] {
            const auto *kept = static_cast<const SelectionTable *>(m_selectionTable.get());
            if (kept && (!m_selectionManager || kept->baseTable() != m_selectionManager->selectedTable()))
                m_selectionTable.reset();
        });
}

SelectionManager *DataCatalogWithSelection::selectionManager() const
{
    return m_selectionManager;
}

// The selection table is built on first request and handed out again while the same table stays
// selected; another selected table brings a new one. The static casts to SelectionTable hold
// because m_selectionTable is filled only here.
TablePtr DataCatalogWithSelection::selectionTable() const
{
    const TablePtr selected = m_selectionManager ? m_selectionManager->selectedTable() : nullptr;
    const auto *kept = static_cast<const SelectionTable *>(m_selectionTable.get());
    if (!selected)
        m_selectionTable.reset();
    else if (!kept || kept->baseTable() != selected)
        m_selectionTable = std::make_shared<SelectionTable>(selected, m_selectionManager);
    return m_selectionTable;
}

QString DataCatalogWithSelection::selectionTableName() { return QStringLiteral("Selection"); }

void DataCatalogWithSelection::setSelection(const QList<DataObjectRefPtr> &selection)
{
    m_selection.clear();
    for (const auto &ref : selection) {
        // References to objects that are not in this catalog are silently left out. The signals
        // below are sent even if the selection comes out the same.
        if (ref && exists(ref->dataObject().get()))
            m_selection.append(ref);
    }
    emit selectionChanged();
    emit updated(CatalogUpdateReason(SelectionChanged));
}

void DataCatalogWithSelection::remove(const DataObject *object)
{
    // The cached table and the selection let go of the object before the base class removes it, so
    // listeners of ObjectRemoved no longer meet it there. The selection signals follow afterwards,
    // and only if the selection became shorter.
    const auto *kept = static_cast<const SelectionTable *>(m_selectionTable.get());
    if (kept && kept->baseTable().get() == object)
        m_selectionTable.reset();
    const int before = m_selection.size();
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(),
                                     [object](const DataObjectRefPtr &ref) { return ref->dataObject().get() == object; }),
                      m_selection.end());
    DataCatalog::remove(object);
    if (m_selection.size() != before) {
        emit selectionChanged();
        emit updated(CatalogUpdateReason(SelectionChanged));
    }
}

} // namespace norvia::dp
