// Every layer of the files ogr2ogr made reads as GDAL reads it: schema,
// feature ids, values, geometries, coordinate system and extent.

#include "AmbrelTestSupport.h"

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>
#include <norvia/testing/GdalPeer.h>

#include <QProcess>

#include <cmath>

namespace norvia::testing {
namespace {

// The same layers in four ways of storing shapes: GeoPackage blobs, SpatiaLite blobs, plain WKB
// and WKT text, as the shell queries further down show.
const char *const files[] = {"layers.gpkg", "layers-spatialite.sqlite", "layers-wkb.sqlite", "layers-wkt.sqlite"};
// Each name must exist in every file the tests pair it with; a missing layer ends the test at the
// assertion on peer.layer.
const char *const layers[] = {"places", "roads", "areas", "grid", "areas_utm", "tracks"};

// The layer handle belongs to the dataset and dies with it, so the two travel together and a Peer
// must outlive every use of its layer.
struct Peer
{
    handles::GdalDataset dataset;
    OGRLayerH layer = nullptr;
};

// The layer stays null both when the file does not open and when it has no such layer, so callers
// need to check only that one member.
Peer openPeer(const char *file, const char *layer)
{
    Peer peer;
    peer.dataset.reset(GDALOpenEx(database(file).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (peer.dataset)
        peer.layer = GDALDatasetGetLayerByName(peer.dataset.get(), layer);
    return peer;
}

// Both integer widths map to LongLong, and whatever is neither integer nor real, dates for
// instance, is expected as a string. The value comparison in the first test uses the same mapping
// to tell doubles from the rest.
int expectedType(OGRFieldType type)
{
    switch (type) {
    case OFTInteger:
    case OFTInteger64:
        return QMetaType::LongLong;
    case OFTReal:
        return QMetaType::Double;
    default:
        return QMetaType::QString;
    }
}

// Gives null for a null value and for one that holds something other than a geometry. The pointer
// is borrowed, so callers keep the feature alive while they use it.
const geometry::Geometry *geometryOf(const QVariant &value)
{
    return dynamic_cast<const geometry::Geometry *>(value.value<serialization::SerializablePtr>().get());
}

TEST(AmbrelPeer, everyLayerReadsAsGdalReadsIt)
{
    for (const char *file : files) {
        const dp::DataSourcePtr source = openSqlite(database(file));
        for (const char *layer : layers) {
            SCOPED_TRACE(std::string(file) + " " + layer);
            Peer peer = openPeer(file, layer);
            ASSERT_TRUE(peer.layer);
            const dp::TablePtr table = openSqliteTable(source, layer);
            ASSERT_TRUE(table);
            EXPECT_EQ(table->name(), QString::fromLatin1(layer));
            const dp::TableSchema schema = table->tableSchema();

            // Schema: GDAL's fields with their types, the id and geometry columns besides.
            OGRFeatureDefnH definition = OGR_L_GetLayerDefn(peer.layer);
            // Walks GDAL's fields and looks each up by exact name, so the order of the provider's
            // columns does not matter.
            for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i) {
                OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, i);
                const QString name = QString::fromUtf8(OGR_Fld_GetNameRef(field));
                const int index = schema.tryIndexOf(name, Qt::CaseSensitive);
                // Fatal, because a negative index must not reach attribute() below.
                ASSERT_GE(index, 0) << name.toStdString();
                EXPECT_EQ(schema.attribute(index).type(), expectedType(OGR_Fld_GetType(field))) << name.toStdString();
                EXPECT_EQ(schema.attribute(index).internalName(), name);
            }
            // GDAL does not count the id and geometry columns among a layer's fields, so both are
            // looked up by the names it reports for them.
            const int fid = schema.tryIndexOf(QString::fromUtf8(OGR_L_GetFIDColumn(peer.layer)), Qt::CaseSensitive);
            ASSERT_GE(fid, 0);
            const int geometryIndex =
                schema.tryIndexOf(QString::fromUtf8(OGR_L_GetGeometryColumn(peer.layer)), Qt::CaseSensitive);
            ASSERT_GE(geometryIndex, 0);
            ASSERT_TRUE(dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(geometryIndex)));
            // The two extra are the id and the geometry: a layer with three GDAL fields must have
            // five columns. Together with the lookups above this rules out surplus columns.
            EXPECT_EQ(schema.count(), OGR_FD_GetFieldCount(definition) + 2);

            // Coordinate system: EPSG code = SRID; none gives a non-earth system.
            const cs::CoordSystemPtr system = table->coordSystem();
            ASSERT_TRUE(system);
            // Borrowed from the layer, so it is not released here; it is null for a layer without
            // a coordinate system.
            OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(peer.layer);
            const char *code = srs ? OSRGetAuthorityCode(srs, nullptr) : nullptr;
            if (code) {
                EXPECT_EQ(system->epsg(), QString::fromUtf8(code).toInt());
                EXPECT_FALSE(system->isNonEarth());
            } else {
                EXPECT_TRUE(system->isNonEarth());
            }

            // Ids, values and geometries, row by row.
            const dp::CursorPtr cursor = table->select(dp::QuerySelectAll());
            const QVector<dp::FeaturePtr> features = readAll(*cursor);
            EXPECT_EQ(qint64(features.size()), OGR_L_GetFeatureCount(peer.layer, TRUE));
            EXPECT_EQ(table->count(dp::QuerySelectAll()), quint64(features.size()));
            // Counting may have moved GDAL's reading position, and the loop pairs features by
            // position, so GDAL has to start again at its first row.
            OGR_L_ResetReading(peer.layer);
            for (const dp::FeaturePtr &feature : features) {
                // The handle frees GDAL's feature at the end of each turn. A null here would mean
                // that GDAL ran out of rows before the provider did.
                handles::OgrFeature expected(OGR_L_GetNextFeature(peer.layer));
                ASSERT_TRUE(expected);
                EXPECT_EQ(feature->id().toLongLong(), OGR_F_GetFID(expected.get()));
                for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i) {
                    const QString name = QString::fromUtf8(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i)));
                    const QVariant value = feature->getAttribute(schema.tryIndexOf(name, Qt::CaseSensitive));
                    // Checked before any conversion, because GDAL turns a null into 0 or an empty
                    // string, and a null would then pass for a real value.
                    if (!OGR_F_IsFieldSetAndNotNull(expected.get(), i)) {
                        EXPECT_TRUE(value.isNull()) << name.toStdString();
                    } else if (expectedType(OGR_Fld_GetType(OGR_FD_GetFieldDefn(definition, i))) == QMetaType::Double) {
                        // Reals are compared as numbers, since the two sides may print the same
                        // double with different digits.
                        EXPECT_DOUBLE_EQ(value.toDouble(), OGR_F_GetFieldAsDouble(expected.get(), i)) << name.toStdString();
                    } else {
                        EXPECT_EQ(value.toString(), QString::fromUtf8(OGR_F_GetFieldAsString(expected.get(), i)))
                            << name.toStdString();
                    }
                }
                // Measures and heights are not read: the 2D shapes must agree. An empty
                // stored geometry reads as none.
                const geometry::Geometry *ours = geometryOf(feature->getAttribute(geometryIndex));
                OGRGeometryH theirs = OGR_F_GetGeometryRef(expected.get());
                // Only the local pointer is cleared; the geometry itself still belongs to the
                // feature.
                if (theirs && OGR_G_IsEmpty(theirs))
                    theirs = nullptr;
                // Either both sides have a shape or neither has. It is fatal because the code
                // below clones theirs whenever ours exists.
                ASSERT_EQ(ours != nullptr, theirs != nullptr) << feature->id().toLongLong();
                if (ours) {
                    const QByteArray wkb = geometry::GeometryFactory::toWkb(*ours);
                    OGRGeometryH read = nullptr;
                    // Our shape goes to GDAL as WKB so that GDAL itself can compare the two; the
                    // call allocates a new geometry, which owned then frees.
                    ASSERT_EQ(OGR_G_CreateFromWkb(wkb.constData(), nullptr, &read, wkb.size()), OGRERR_NONE);
                    const handles::OgrGeometry owned(read);
                    // Flattening changes a geometry in place, so it is done on a clone: theirs
                    // belongs to the feature and is still printed with its original coordinates on
                    // failure.
                    const handles::OgrGeometry flat(OGR_G_Clone(theirs));
                    OGR_G_FlattenTo2D(flat.get());
                    EXPECT_TRUE(OGR_G_Equals(read, flat.get())) << gdalWkt(read).toStdString() << " / " << gdalWkt(theirs).toStdString();
                }
            }
        }
    }
}

// Extents from the GeoPackage contents and SpatiaLite's index: the envelope
// of the shapes GDAL reads, empty ones left out; the index keeps float32
// bounds rounded outwards. (ogrinfo -so counts the index's zero box of an
// empty shape whenever SpatiaLite's statistics look older than the file.)
TEST(AmbrelPeer, extentsFromCataloguesAndIndexesAreGdals)
{
    // Not the list above: the WKB and WKT files are left out, and both.gpkg is read only here.
    for (const char *file : {"layers.gpkg", "layers-spatialite.sqlite", "both.gpkg"}) {
        const dp::DataSourcePtr source = openSqlite(database(file));
        for (const char *layer : layers) {
            SCOPED_TRACE(std::string(file) + " " + layer);
            Peer peer = openPeer(file, layer);
            ASSERT_TRUE(peer.layer);
            OGREnvelope expected;
            bool any = false;
            OGR_L_ResetReading(peer.layer);
            while (const handles::OgrFeature feature{OGR_L_GetNextFeature(peer.layer)}) {
                OGRGeometryH shape = OGR_F_GetGeometryRef(feature.get());
                // An empty shape has an envelope of zeros, which would stretch the extent to the
                // origin.
                if (!shape || OGR_G_IsEmpty(shape))
                    continue;
                OGREnvelope one;
                OGR_G_GetEnvelope(shape, &one);
                // The first envelope seeds the result, and merging it with itself changes nothing.
                // Boxes with x from 1 to 3 and from 2 to 7 then give 1 to 7.
                if (!any)
                    expected = one;
                expected.Merge(one);
                any = true;
            }
            // Without a single shape there would be no envelope to compare with.
            ASSERT_TRUE(any);
            const QRectF rect = openSqliteTable(source, layer)->getMBR();
            // Relative to the largest coordinate, because float32 bounds get coarser as numbers
            // grow: near 500000 neighbouring floats lie about 0.03 apart and the tolerance is 0.5.
            // The 1.0 keeps it from shrinking to nothing around the origin.
            const double tolerance = 1e-6 * std::max({1.0, std::abs(expected.MinX), std::abs(expected.MaxX),
                                                       std::abs(expected.MinY), std::abs(expected.MaxY)});
            EXPECT_NEAR(rect.left(), expected.MinX, tolerance);
            EXPECT_NEAR(rect.right(), expected.MaxX, tolerance);
            // QRectF calls its smaller y top, so top is compared with the minimum and bottom with
            // the maximum.
            EXPECT_NEAR(rect.top(), expected.MinY, tolerance);
            EXPECT_NEAR(rect.bottom(), expected.MaxY, tolerance);
        }
    }
}

// Rows "id|wkt" a shell prints for a query; an empty map when the shell fails.
QMap<qlonglong, QString> shellRows(const QString &program, const QString &file, const QString &sql)
{
    QProcess shell;
    // The options keep the shells from adding a banner or prompts to the rows.
    const QString quiet = program == QLatin1String("spatialite") ? QStringLiteral("-silent") : QStringLiteral("-batch");
    shell.start(program, {quiet, database(file), sql});
    QMap<qlonglong, QString> rows;
    // Also taken when the program cannot be started, so a missing shell shows up as a wrong number
    // of rows in the caller.
    if (!shell.waitForFinished(60000) || shell.exitCode() != 0)
        return rows;
    for (const QString &line : QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const int bar = line.indexOf(QLatin1Char('|'));
        // The line "3|LINESTRING(0 0, 1 1)" gives key 3 and the text after the bar, and "4|" gives
        // key 4 with an empty text, which stands for NULL. Lines without a bar, such as the blank
        // last one or what EnableGpkgMode() prints, are skipped.
        if (bar > 0)
            rows.insert(line.left(bar).toLongLong(), line.mid(bar + 1).trimmed());
    }
    return rows;
}

// The measured and empty lines as SpatiaLite's and SQLite's own shells give
// them: the same 2D vertices, empty shapes and NULLs as no geometry.
TEST(AmbrelPeer, measuredAndEmptyShapesReadAsTheShellsGiveThem)
{
    // The spatialite queries cast to 2D because the provider reads no heights or measures; the
    // sqlite3 one takes the stored WKT as it is.
    struct Case
    {
        const char *program, *file, *sql;
    } const cases[] = {
        {"spatialite", "layers-spatialite.sqlite", "SELECT ogc_fid, AsText(CastToXY(GEOMETRY)) FROM tracks"},
        {"spatialite", "layers.gpkg", "SELECT EnableGpkgMode(); SELECT fid, AsText(CastToXY(geom)) FROM tracks"},
        {"spatialite", "layers-wkb.sqlite", "SELECT ogc_fid, AsText(CastToXY(GeomFromWkb(GEOMETRY))) FROM tracks"},
        {"sqlite3", "layers-wkt.sqlite", "SELECT ogc_fid, WKT_GEOMETRY FROM tracks"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QMap<qlonglong, QString> expected =
            shellRows(QString::fromLatin1(c.program), QString::fromLatin1(c.file), QString::fromLatin1(c.sql));
        // Fatal, since a shell that failed gives an empty map; the layer has four rows in each of
        // the files.
        ASSERT_EQ(expected.size(), 4) << c.program;
        const dp::TablePtr table = openSqliteTable(openSqlite(database(c.file)), "tracks");
        // The geometry column is named differently from file to file (GEOMETRY, geom,
        // WKT_GEOMETRY), so it is found by its kind instead of its name.
        const auto plan = dp::attributePlan<dp::GeometryAttributeDefinition>(table->tableSchema());
        // The call to front() below needs at least one entry.
        ASSERT_FALSE(plan->empty());
        const int geometryIndex = plan->front().position;
        const dp::CursorPtr cursor = table->select(dp::QuerySelectAll());
        const QVector<dp::FeaturePtr> features = readAll(*cursor);
        ASSERT_EQ(features.size(), expected.size());
        for (const dp::FeaturePtr &feature : features) {
            // Matched by id, so row order is not compared here; an id the shell did not print
            // gives an empty text and counts as no geometry.
            const QString theirs = expected.value(feature->id().toLongLong());
            const geometry::Geometry *ours = geometryOf(feature->getAttribute(geometryIndex));
            // The shells write a missing shape in three ways: an empty text for NULL, a form like
            // "LINESTRING()" and a form like "LINESTRING EMPTY".
            const bool none = theirs.isEmpty() || theirs.endsWith(QLatin1String("()")) ||
                              theirs.endsWith(QLatin1String("EMPTY"));
            ASSERT_EQ(ours == nullptr, none) << theirs.toStdString();
            if (ours) {
                const geometry::GeometryUPtr read = geometry::GeometryFactory::fromWkt(theirs);
                ASSERT_TRUE(read) << theirs.toStdString();
                // Both shapes go through the same WKB writer, so equal bytes mean the same type
                // and the same vertices in the same order, with no tolerance.
                EXPECT_EQ(geometry::GeometryFactory::toWkb(*ours), geometry::GeometryFactory::toWkb(*read))
                    << theirs.toStdString();
            }
        }
    }
}

} // namespace
} // namespace norvia::testing
