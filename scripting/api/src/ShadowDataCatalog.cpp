#include <norvia/python/core/dp/ShadowDataCatalog.h>

#include <stdexcept>

namespace norvia::python::core::dp {

ShadowDataCatalog::ShadowDataCatalog(norvia::dp::DataCatalog *catalog) : m_catalog(catalog) {}

ShadowDataCatalog::ShadowDataCatalog()
    : m_owned(std::make_shared<norvia::dp::DataCatalog>()), m_catalog(m_owned.get())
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
