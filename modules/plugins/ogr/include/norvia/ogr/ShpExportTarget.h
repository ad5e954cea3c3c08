#pragma once
// The shapefile writer's services that other parts use on their own: the
// code page of an existing shapefile and the creation of one field.

#include <norvia/ogr/OgrExport.h>

#include <ogr_api.h>

#include <QFileInfo>

class QTextCodec;

namespace norvia {

class OgrSimpleAttributeDefinition;

class NORVIA_OGR_EXPORT ShpExportTarget
{
public:
    // The Qt MIB of the shapefile's code page: a ".cpg" naming a codec, an
    // "LDID/n" language driver or a bare Windows code page number wins; else
    // the DBF's language-driver byte; else 0. Without a DBF always 0.
    static int getShapeEncoding(const QFileInfo &shapefile);
    // The same with defaultMib in place of 0.
    static int getShapeEncoding(const QFileInfo &shapefile, int defaultMib);

    // Creates on layer the field definition describes, its name encoded by
    // codec. On a shapefile layer the name is first cut to 10 bytes between
    // characters. std::runtime_error with GDAL's message when OGR refuses.
    static void createField(OGRLayerH layer, const OgrSimpleAttributeDefinition &definition, QTextCodec *codec);
};

} // namespace norvia
