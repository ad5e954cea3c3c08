#include <norvia/python/core/dp/ShadowDataCatalog.h>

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

bool isCosmetic(const QObject *object)
{
    return qobject_cast<const norvia::dp::CosmeticTable *>(object) != nullptr;
}

} // namespace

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
            if (reason.operation() & (Catalog::SourceAdded | Catalog::SourceRemoved))
                emit dataSourcesUpdated();
        },
        Qt::DirectConnection);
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

QJsonObject ShadowDataCatalogNotifier::describe(const norvia::dp::CatalogUpdateReason &reason)
{
    if (isCosmetic(reason.object()))
        return {};
    const int operation = reason.operation();
    if (!(operation & (Catalog::ObjectAdded | Catalog::ObjectRemoved | Catalog::ObjectRenamed | Catalog::SelectionChanged)))
        return {};
    QJsonObject change;
    if (const norvia::dp::DataObject *object = reported(reason.object()))
        change.insert(QStringLiteral("name"), object->name());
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

bool ShadowDataCatalog::exists(const norvia::dp::DataObjectPtr &object) const
{
    return object && m_catalog && m_catalog->exists(object.get());
}

void ShadowDataCatalog::remove(const norvia::dp::DataObjectPtr &object)
{
    if (object)
        alive().remove(object.get());
}

int ShadowDataCatalog::count() const
{
    return m_catalog ? m_catalog->allDataObjectRefs().size() : 0;
}

QList<norvia::dp::DataObjectPtr> ShadowDataCatalog::dataObjects() const
{
    return m_catalog ? m_catalog->openObjects() : QList<norvia::dp::DataObjectPtr>();
}

} // namespace norvia::python::core::dp
