#pragma once
// The writer of a shapefile export. A shapefile holds one kind of shape, so
// the features are split by geometry type into one shapefile per type in the
// target's directory: the first one made takes the target's name, the others
// the name with the type word appended (roads_MULTILINESTRING). Lines and
// multi-lines share one, so do polygons and multi-polygons; a record without
// geometry goes to the first one (a point shapefile when it comes first).
//
// Everything is written in a directory beside the target; finish() moves the
// finished files into place all at once. A writer destroyed unfinished (an
// export that failed) drops its files and leaves the target's directory as
// it was.

#include <norvia/ogr/OgrExport.h>
#include <norvia/ogr/OgrFieldSupport.h>

#include <norvia/dp/TableSchema.h>
#include <norvia/geometry/CoordSystemFwd.h>
#include <norvia/handles/Handles.h>
#include <norvia/utils/TemporaryDir.h>

#include <ogr_api.h>

#include <QFileInfo>

#include <memory>
#include <vector>

class QTextCodec;

namespace norvia {

namespace geometry {
class Geometry;
}

class OgrSimpleAttributeDefinition;

class NORVIA_OGR_EXPORT ShpExportTarget
{
public:
    // std::invalid_argument (the file name) for a target that is no ".shp"
    // or ".shz"; std::runtime_error with GDAL's message when the data set
    // cannot be made.
    ShpExportTarget(const QFileInfo &target, const cs::CoordSystemPtr &coordSystem);
    ~ShpExportTarget();
    ShpExportTarget(const ShpExportTarget &) = delete;
    ShpExportTarget &operator=(const ShpExportTarget &) = delete;

    // The code page of every text; UTF-8 until set.
    void setTextCodec(QTextCodec *codec);
    // The simple attributes of `schema` (OGR ones, at their field index) become the fields of every shapefile.
    void setSchema(const dp::TableSchema &schema);

    // One record per part of a heterogeneous collection, one record otherwise;
    // a geometry that cannot be converted is logged and its record written
    // without shape. std::runtime_error with GDAL's message when OGR refuses a record.
    void write(const dp::Feature &feature, const geometry::Geometry *geometry);
    void writeNull(const dp::Feature &feature);
    // The structure only: the first shapefile with every field.
    void writeSchema();
    // Moves the finished files into the target's directory; err::FileError when they cannot be moved.
    // A TAB file that lay beside a ".shp" target when the writer was made is
    // then rewritten as the header of the last shapefile made.
    void finish();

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

    // GDAL's name of a code page for the shapefile option "ENCODING" ("CP1251" for Qt's "windows-1251").
    static QByteArray gdalEncodingName(const QTextCodec &codec);

private:
    // The shapefile of the type word, made with the fields when missing.
    OGRLayerH layerFor(const QByteArray &typeWord, OGRwkbGeometryType type);
    void writeRecord(const dp::Feature &feature, OGRGeometryH geometry);
    void rewriteTabWrapper(const QFileInfo &shapefile,
                           const std::vector<std::unique_ptr<OgrSimpleAttributeDefinition>> &fields) const;

    QFileInfo m_target;
    utils::TemporaryDir m_directory;
    handles::SharedOgrSpatialReference m_srs;
    handles::GdalDataset m_dataset;
    ogr_geos::ContextPtr m_geos;
    QTextCodec *m_codec;
    dp::TableSchema m_schema;
    OGRLayerH m_first = nullptr;
    OGRLayerH m_last = nullptr;
    cs::CoordSystemPtr m_coordSystem;
    QFileInfo m_tabWrapper;
};

} // namespace norvia
