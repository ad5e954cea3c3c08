#pragma once
// A data object that may have a row in its database's map catalogue, and the
// error of a geometry column without a coordinate system.

#include <norvia/dp/DatabaseTorvelMapcatalog.h>

#include <stdexcept>

namespace norvia::err {

// A geometry column whose coordinate system nothing gives.
class CoordSystemNotDefined : public std::logic_error
{
public:
    using std::logic_error::logic_error;
    explicit CoordSystemNotDefined(const QString &what) : std::logic_error(what.toStdString()) {}
};

} // namespace norvia::err

namespace norvia::dp {

class DataObjectMapcatalog
{
public:
    virtual ~DataObjectMapcatalog();
    // The object's row of the catalogue; null when the object has none.
    virtual const TorvelMapcatalogPointer *torvelMapcatalogPointer() const { return nullptr; }
};

} // namespace norvia::dp
