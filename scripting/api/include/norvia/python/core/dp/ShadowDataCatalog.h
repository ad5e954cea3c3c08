#pragma once
// A data catalog as scripts see it: the application's, watched (it reads
// as empty once the catalog is gone), or one of the script's own.

#include <norvia/dp/DataCatalog.h>

#include <QPointer>

#include <memory>

namespace norvia::python::core::dp {

class ShadowDataCatalog
{
public:
    // Not owned; may be null.
    explicit ShadowDataCatalog(norvia::dp::DataCatalog *catalog);
    // A catalog of its own.
    ShadowDataCatalog();

    // The catalog's add; the inner-object message when the catalog is gone.
    void add(const norvia::dp::DataObjectPtr &object);
    bool exists(const norvia::dp::DataObjectPtr &object) const;
    void remove(const norvia::dp::DataObjectPtr &object);
    int count() const;
    QList<norvia::dp::DataObjectPtr> dataObjects() const;
    norvia::dp::DataCatalog *inner() const { return m_catalog; }

private:
    norvia::dp::DataCatalog &alive() const;

    std::shared_ptr<norvia::dp::DataCatalog> m_owned;
    QPointer<norvia::dp::DataCatalog> m_catalog;
};

} // namespace norvia::python::core::dp
