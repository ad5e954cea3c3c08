#pragma once
// Schemas as scripts write them: {"properties": [[name, type], ...],
// "coordsystem": ...}, a type being a meta-type name with its length and
// precision ("QString:20", "double:12.3").

#include <norvia/dp/AttributeDefinition.h>

#include <QJsonObject>

namespace norvia::dp {
class TableSchemaDriver;
}

namespace norvia::python::core {

// The attributes as the driver makes them, with a geometry attribute in the
// system "coordsystem" names (a CoordSys clause or "epsg:N") when it is
// given; a property the driver cannot make is refused.
norvia::dp::AttributeList attributesOf(const QJsonObject &schema, const norvia::dp::TableSchemaDriver &driver);

} // namespace norvia::python::core
