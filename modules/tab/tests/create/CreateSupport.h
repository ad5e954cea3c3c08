#pragma once
// Fixtures of the creation tests: schemas of TAB fields, tables created
// through the provider, GDAL's view of a file and snapshots of a folder.

#include "../provider/ProviderTestSupport.h"

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabFileDefinition.h>
#include <norvia/tab/provider/TabSchemaDriver.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/testing/GdalPeer.h>

#include <ogr_srs_api.h>

#include <QDirIterator>
#include <QMap>

#include <memory>
#include <vector>

namespace norvia::testing {

inline dp::AttributeDefinitionPtr tabField(const char *name, dp::TabFieldType type, int length = 0, int precision = 0)
{
    auto *field = new TabSimpleAttributeDefinition(QString::fromUtf8(name), type, length > 0 ? length : 254, precision);
    if (length > 0)
        field->setLength(length);
    field->setPrecision(precision);
    return dp::AttributeDefinitionPtr(field);
}

// The fields plus "object" in that system and "tr$$_rendition"; no geometry for a null system.
inline dp::TableSchema tabSchema(dp::AttributeList fields, const cs::CoordSystemPtr &system)
{
    if (system) {
        fields.append(dp::AttributeDefinitionPtr(new TabGeometryAttributeDefinition(QStringLiteral("object"), system)));
        fields.append(dp::AttributeDefinitionPtr(new TabRenditionAttributeDefinition()));
    }
    return dp::TableSchema(fields);
}

inline cs::CoordSystemPtr clauseSystem(const char *clause) { return shippedFactory()->createFromPrj(QString::fromLatin1(clause)); }

struct CreatedTab
{
    std::shared_ptr<dp::DataSource> source;
    std::shared_ptr<TabTable> table;
};

inline TabDataProvider &tabProvider()
{
    static TabDataProvider provider;
    return provider;
}

// A new table through the provider's creation path; throws what the creation throws.
inline CreatedTab createTab(const QString &path, const dp::TableSchema &schema, QTextCodec *codec = nullptr)
{
    shippedFactory();
    const auto source = tabProvider().createDataSource(std::make_shared<TabFileDefinition>(path));
    auto spec = TabSchemaDriver::instance().makeSchemaSpec();
    spec->setSchema(schema);
    spec->setCodec(codec);
    const auto table = std::dynamic_pointer_cast<TabTable>(source->createDataObject(std::move(spec)));
    return {source, table};
}

// A table opened by GDAL's MapInfo driver.
class GdalTab : public GdalPeer
{
public:
    explicit GdalTab(const QString &path, GdalAccess access = GdalAccess::ReadOnly)
        : GdalPeer(path, access, {QStringLiteral("MapInfo File")})
    {
    }
};

// GDAL appends one feature with a point and no attribute values; false when it cannot.
inline bool gdalAppendPoint(const QString &path, double x, double y)
{
    const GdalTab gdal(path, GdalAccess::Update);
    if (!gdal.isOpen())
        return false;
    const handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(gdal.layer())));
    OGR_F_SetGeometryDirectly(feature.get(), gdalPoint(x, y).release());
    return OGR_L_CreateFeature(gdal.layer(), feature.get()) == OGRERR_NONE;
}

struct GdalField
{
    QString name;
    OGRFieldType type;
    OGRFieldSubType subType;
    int width;
    int precision;
    bool operator==(const GdalField &o) const
    {
        return name == o.name && type == o.type && subType == o.subType && width == o.width && precision == o.precision;
    }
};

// How GDAL reads the fields of every type GDAL 3.6 knows, as our tables hold
// them: "name" (text), "count", "small", "ratio", "price" (12, 2), "day",
// "flag", "at", "moment".
inline std::vector<GdalField> gdalFieldsOfEveryType(int nameWidth)
{
    return {{"name", OFTString, OFSTNone, nameWidth, 0}, {"count", OFTInteger, OFSTNone, 0, 0},
            {"small", OFTInteger, OFSTNone, 0, 0},       {"ratio", OFTReal, OFSTNone, 0, 0},
            {"price", OFTReal, OFSTNone, 12, 2},         {"day", OFTDate, OFSTNone, 10, 0},
            {"flag", OFTString, OFSTNone, 1, 0},         {"at", OFTTime, OFSTNone, 9, 0},
            {"moment", OFTDateTime, OFSTNone, 19, 0}};
}

inline std::ostream &operator<<(std::ostream &out, const GdalField &f)
{
    return out << f.name.toStdString() << " " << OGR_GetFieldTypeName(f.type) << "/" << OGR_GetFieldSubTypeName(f.subType)
               << " (" << f.width << ", " << f.precision << ")";
}

inline std::vector<GdalField> gdalFields(OGRLayerH layer)
{
    std::vector<GdalField> result;
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, i);
        result.push_back({QString::fromUtf8(OGR_Fld_GetNameRef(field)), OGR_Fld_GetType(field), OGR_Fld_GetSubType(field),
                          OGR_Fld_GetWidth(field), OGR_Fld_GetPrecision(field)});
    }
    return result;
}

// Whether GDAL's reading of the layer's system is the EPSG system.
inline bool gdalSrsIsEpsg(OGRLayerH layer, int code)
{
    OGRSpatialReferenceH actual = OGR_L_GetSpatialRef(layer);
    if (!actual)
        return false;
    const handles::OgrSpatialReference expected = gdalEpsg(code);
    const char *options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS",
                             nullptr};
    return OSRIsSameEx(actual, expected.get(), options);
}

inline std::string gdalSrsWkt(OGRLayerH layer)
{
    OGRSpatialReferenceH srs = layer ? OGR_L_GetSpatialRef(layer) : nullptr;
    char *wkt = nullptr;
    const OGRErr error = srs ? OSRExportToWkt(srs, &wkt) : OGRERR_FAILURE;
    const handles::CplText owned(wkt);
    if (error != OGRERR_NONE)
        return "(none)";
    return owned.get();
}

// Every entry below the folder, hidden ones too, with the bytes of the files.
inline QMap<QString, QByteArray> folderSnapshot(const QString &dir)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        result.insert(QDir(dir).relativeFilePath(path), it.fileInfo().isFile() ? readFile(path) : QByteArray("<dir>"));
    }
    return result;
}

inline QStringList entryNames(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace norvia::testing
