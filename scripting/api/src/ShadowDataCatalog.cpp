/*
 * Gives scripts access to a data catalog: its objects, its selection table and its database
 * sources, plus signals that describe changes. The wrapper either borrows a catalog or owns a new
 * one, and in both cases reaches it through a pointer that is tested before use. Changes go
 * through a notifier that belongs to the catalog, so wrappers of the same catalog share one. The
 * database queries build on each other: all sources, then those that accept a destination, then a
 * lookup by connection name.
 */
#include <norvia/python/core/dp/ShadowDataCatalog.h>

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/render/CosmeticTable.h>

#include <stdexcept>

namespace norvia::python::core::dp {

namespace {

using Catalog = norvia::dp::DataCatalog;

// The object a change concerns, unless it is none or a cosmetic table.
const norvia::dp::DataObject *reported(const QObject *object)
{
    const auto *dataObject = qobject_cast<const norvia::dp::DataObject *>(object);
    return qobject_cast<const norvia::dp::CosmeticTable *>(object) ? nullptr : dataObject;
}

// The connection a database source was opened with; null when it carries another kind of definition.
const norvia::dp::DatabaseDefinition *databaseDefinitionOf(const norvia::dp::DatabaseSource &source)
{
    return dynamic_cast<const norvia::dp::DatabaseDefinition *>(source.dataSourceDefinition().get());
}

bool isCosmetic(const QObject *object)
{
    return qobject_cast<const norvia::dp::CosmeticTable *>(object) != nullptr;
}

} // namespace

// An existing direct child is reused, which keeps it to one notifier per catalog and avoids
// doubled signals. A new one becomes the catalog's child and is deleted with it.
ShadowDataCatalogNotifier *ShadowDataCatalogNotifier::of(Catalog *catalog)
{
    if (!catalog)
        return nullptr;
    if (auto *made = catalog->findChild<ShadowDataCatalogNotifier *>(QString(), Qt::FindDirectChildrenOnly))
        return made;
    return new ShadowDataCatalogNotifier(catalog);
}

ShadowDataCatalogNotifier::ShadowDataCatalogNotifier(Catalog *catalog) : QObject(catalog)
{
    // Direct connections run inside the emit, while the reason and the object it points to can
    // still be read. Qt calls slots in the order they were connected, so for one reason updated
    // goes out first, then dataSourcesUpdated, then removed.
    connect(
        catalog, &Catalog::updated, this,
        [this](const norvia::dp::CatalogUpdateReason &reason) {
            const QJsonObject change = describe(reason);
            if (!change.isEmpty())
                emit updated(change);
        },
        Qt::DirectConnection);
    connect(
        catalog, &Catalog::updated, this,
        [this](const norvia::dp::CatalogUpdateReason &reason) {
            // The operation is a set of bits, so one update can match several of these handlers.
            if (reason.operation() & (Catalog::SourceAdded | Catalog::SourceRemoved))
                emit dataSourcesUpdated();
        },
        Qt::DirectConnection);
    // Additions are taken from a signal of their own, so their order relative to updated is up to
    // the catalog.
    connect(catalog, &Catalog::dataObjectAdded, this, [this](const norvia::dp::DataObjectPtr &object) {
        if (object && !isCosmetic(object.get()))
            emit added(object->name());
    });
    connect(
        catalog, &Catalog::updated, this,
        [this](const norvia::dp::CatalogUpdateReason &reason) {
            if (reason.operation() & Catalog::ObjectRemoved)
                if (const norvia::dp::DataObject *object = reported(reason.object()))
                    emit removed(object->name());
        },
        Qt::DirectConnection);
}

// An empty result means there is nothing to report, and the caller then emits no signal. That is
// the case for cosmetic tables and for operations with none of the four bits tested below; a bare
// SourceRemoved is one of these.
QJsonObject ShadowDataCatalogNotifier::describe(const norvia::dp::CatalogUpdateReason &reason)
{
    if (isCosmetic(reason.object()))
        return {};
    const int operation = reason.operation();
    if (!(operation & (Catalog::ObjectAdded | Catalog::ObjectRemoved | Catalog::ObjectRenamed | Catalog::SelectionChanged)))
        return {};
    QJsonObject change;
    // The name is left out when the reason carries no data object, so receivers must not rely on
    // the key.
    if (const norvia::dp::DataObject *object = reported(reason.object()))
        change.insert(QStringLiteral("name"), object->name());
    // The first match wins: an operation with both ObjectRemoved and SelectionChanged is reported
    // as removed.
    const char *text = operation & (Catalog::SourceRemoved | Catalog::ObjectRemoved) ? "removed"
                       : operation & Catalog::ObjectAdded                            ? "added"
                       : operation & Catalog::ObjectRenamed                          ? "nameChanged"
                                                                                     : "selectionChanged";
    change.insert(QStringLiteral("operation"), QString::fromLatin1(text));
    return change;
}

ShadowDataCatalog::ShadowDataCatalog(Catalog *catalog)
    : m_catalog(catalog), m_notifier(ShadowDataCatalogNotifier::of(catalog))
{
}

// Members are initialised in the order of their declaration, so m_owned has to be declared before
// the two that read it.
ShadowDataCatalog::ShadowDataCatalog()
    : m_owned(std::make_shared<Catalog>()), m_catalog(m_owned.get()),
      m_notifier(ShadowDataCatalogNotifier::of(m_owned.get()))
{
}

norvia::dp::DataCatalog &ShadowDataCatalog::alive() const
{
    if (!m_catalog)
        throw std::runtime_error("The inner object of norvia::dp::DataCatalog is already destroyed");
    return *m_catalog;
}

void ShadowDataCatalog::add(const norvia::dp::DataObjectPtr &object)
{
    if (object)
        alive().add(object);
}

// Answers false for a catalog that is gone, where add and remove throw for a non-null object.
bool ShadowDataCatalog::exists(const norvia::dp::DataObjectPtr &object) const
{
    return object && m_catalog && m_catalog->exists(object.get());
}

void ShadowDataCatalog::remove(const norvia::dp::DataObjectPtr &object)
{
    if (!object)
        return;
    norvia::dp::DataCatalog &catalog = alive();
    auto *withSelection = qobject_cast<norvia::dp::DataCatalogWithSelection *>(&catalog);
    // The selection table is not removed like other objects; clearing the selection takes the
    // place of that.
    if (withSelection && withSelection->selectionManager() && object == selectionTable())
        withSelection->selectionManager()->clearAll();
    else
        catalog.remove(object.get());
}

// Counts the selection table as well: three open objects and a selection give 4.
int ShadowDataCatalog::count() const
{
    return dataObjects().size();
}

QList<norvia::dp::DataObjectPtr> ShadowDataCatalog::dataObjects() const
{
    if (!m_catalog)
        return {};
    QList<norvia::dp::DataObjectPtr> result = m_catalog->openObjects();
    if (const norvia::dp::TablePtr selection = selectionTable())
        result.append(selection);
    return result;
}

// The cast gives null for a catalog without selection and also for a null pointer, so a destroyed
// catalog needs no test of its own.
norvia::dp::TablePtr ShadowDataCatalog::selectionTable() const
{
    const auto *withSelection = qobject_cast<const norvia::dp::DataCatalogWithSelection *>(m_catalog.data());
    return withSelection ? withSelection->selectionTable() : nullptr;
}

QList<std::shared_ptr<norvia::dp::DatabaseSource>> ShadowDataCatalog::getDbSources() const
{
    QList<std::shared_ptr<norvia::dp::DatabaseSource>> result;
    for (const norvia::dp::DataSourcePtr &source : alive().dataSources())
        if (auto database = std::dynamic_pointer_cast<norvia::dp::DatabaseSource>(source))
            result.append(database);
    return result;
}

QList<std::shared_ptr<norvia::dp::DatabaseSource>> ShadowDataCatalog::getDbSourcesDest() const
{
    QList<std::shared_ptr<norvia::dp::DatabaseSource>> result;
    for (const auto &source : getDbSources()) {
        const auto *provider = dynamic_cast<const norvia::dp::DatabaseProvider *>(source->provider());
        // Asks with an empty definition, so the answer concerns the provider in general. Only 1
        // and 2 count as acceptance; a source without a database provider gets 0 and is left out.
        const int answer = provider ? provider->canAcceptDestination(norvia::dp::JsonDefinition(QJsonObject())) : 0;
        if (answer == 1 || answer == 2)
            result.append(source);
    }
    return result;
}

// Searches only sources that accept a destination. If two share a connection name, the first one
// in catalog order is returned.
std::shared_ptr<norvia::dp::DatabaseSource> ShadowDataCatalog::getDbSource(const QString &name) const
{
    for (const auto &source : getDbSourcesDest())
        if (const auto *definition = databaseDefinitionOf(*source))
            if (definition->connectionName() == name)
                return source;
    return nullptr;
}

// May be shorter than getDbSourcesDest, because sources with another kind of definition have no
// connection name. Duplicate names are kept.
QStringList ShadowDataCatalog::getDbSourceDestNames() const
{
    QStringList result;
    for (const auto &source : getDbSourcesDest())
        if (const auto *definition = databaseDefinitionOf(*source))
            result.append(definition->connectionName());
    return result;
}

QVariantMap ShadowDataCatalog::getDbSourceMap(const QString &key) const
{
    const std::shared_ptr<norvia::dp::DatabaseSource> source = getDbSource(key);
    if (!source)
        return {};
    // Can be dereferenced without a test, because getDbSource returns only sources whose
    // definition passed this same cast.
    const norvia::dp::DatabaseDefinition &definition = *databaseDefinitionOf(*source);
    QVariantMap result;
    const norvia::dp::DatabaseMetadata *metadata = source->metadata();
    // Without metadata or a provider the values are empty but the keys are still there, so a
    // script can read them without testing.
    result.insert(QStringLiteral("listOwners"), metadata ? metadata->listOwners() : QStringList());
    result.insert(QStringLiteral("currentSchema"), metadata ? metadata->currentSchema() : QString());
    result.insert(QStringLiteral("provider"), source->provider() ? source->provider()->id() : QString());
    result.insert(QStringLiteral("db_name"), definition.database());
    result.insert(QStringLiteral("host"), definition.host());
    result.insert(QStringLiteral("user"), definition.user());
    result.insert(QStringLiteral("port"), definition.port());
    return result;
}

} // namespace norvia::python::core::dp
