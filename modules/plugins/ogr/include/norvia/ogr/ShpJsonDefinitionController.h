#pragma once
// The key of a data-source definition that belongs to shapefile exports:
// "attributeNames", the plain attributes about to be written, in schema
// order (the settings page warns about names the DBF format cuts).

#include <norvia/ogr/OgrExport.h>

#include <norvia/dp/Json.h>

#include <QStringList>

namespace norvia {

class NORVIA_OGR_EXPORT ShpJsonDefinitionController
{
public:
    // Replaces any earlier value; an empty list writes an empty array.
    static void setAttributeNames(dp::JsonDefinition &definition, const QStringList &names);
    // Empty strings and values that are no strings are left out; a missing
    // key or a value that is no array gives an empty list.
    static QStringList attributeNames(const dp::JsonDefinition &definition);
};

} // namespace norvia
