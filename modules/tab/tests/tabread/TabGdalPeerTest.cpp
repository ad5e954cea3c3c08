// Every feature we read from the shared TAB files matches GDAL's reading of
// it (GDAL FID = our id + 1), and spatial queries select GDAL's features.

#include "TabReadSupport.h"

#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/WktWkb.h>
#include <norvia/render/Style.h>
#include <norvia/serialization/Serializable.h>

#include <cpl_error.h>

#include <QDirIterator>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

using namespace norvia;
using namespace norvia::testing;

namespace {

// The table as GDAL's MapInfo driver reads it.
class GdalLayer : public GdalPeer
{
public:
    // Offering only the MapInfo driver keeps any other GDAL driver from answering for the path,
    // and read-only access leaves the compared files as they are.
    explicit GdalLayer(const QString &path) : GdalPeer(path, GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")}) {}
};

// The variant is asked for the base pointer type it stores and only then cast down, because
// QVariant matches the stored type. The result is null when there is no "object" column, when the
// value holds no such pointer, or when the object is not a geometry.
std::shared_ptr<geometry::Geometry> geometryOf(const dp::Feature &feature)
{
    const int at = feature.schema().tryIndexOf(QStringLiteral("object"));
    if (at < 0)
        return nullptr;
    return std::dynamic_pointer_cast<geometry::Geometry>(
        feature.getAttribute(at).value<std::shared_ptr<serialization::Serializable>>());
}

// Runs the cursor to its end, so it cannot be used for rows afterwards. Ids are shifted to GDAL's
// numbering: our id 0 becomes 1. A set drops order and repeats, so callers that care about the
// number of rows check it separately.
std::set<int> ourFids(dp::Cursor &cursor)
{
    std::set<int> fids;
    while (cursor.moveNext())
        fids.insert(cursor.item()->id().toInt() + 1);
    return fids;
}

// Rewinds first, because an earlier loop may have left the layer at its end. A spatial filter set
// on the layer stays in force, which is how the callers get the features of a window. The handle
// frees each feature before the next one is fetched.
std::set<int> gdalFids(OGRLayerH layer)
{
    std::set<int> fids;
    OGR_L_ResetReading(layer);
    while (const handles::OgrFeature feature{OGR_L_GetNextFeature(layer)})
        fids.insert(int(OGR_F_GetFID(feature.get())));
    return fids;
}

// Sorted because a directory iterator promises no order, so runs visit the files in the same
// sequence. Subdirectories are not entered.
QStringList sharedTabs()
{
    QStringList paths;
    QDirIterator it(testDataPath(QStringLiteral("tab")), {QStringLiteral("*.tab")}, QDir::Files);
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    return paths;
}

} // namespace

// Walks both readers in step, one row of ours for one feature of GDAL's, so the order of rows is
// checked along with ids, values, presence of a geometry and its bounds.
TEST(TabGdalPeer, EveryFeatureOfTheSharedFilesMatchesGdal)
{
    // Counts compared features over the whole set. Without the check at the end, a missing data
    // directory or a run of skipped files would pass.
    int compared = 0;
    for (const QString &path : sharedTabs()) {
        SCOPED_TRACE(path.toStdString());
        GdalLayer gdal(path);
        OpenedTab opened;
        try {
            opened = openTab(path);
        } catch (const std::exception &) {
            // View headers (joins of other tables) are no table of this provider.
            EXPECT_TRUE(path.contains(QLatin1String("view_")));
            continue;
        }
        if (!gdal.layer())
            continue; // a field type GDAL's reader does not know (all_possible_fields.tab)
        auto &table = *opened.table;
        const dp::TableSchema schema = table.tableSchema();
        // Both readers snap to the MAP file's integer grid, each in its own way: allow one step of it.
        const auto system = table.coordSystem();
        // Bounds 360 wide give a step of 1.8e-7. The tolerance below is at least 1e-3, so this
        // step decides only for bounds wider than two million units. Without a coordinate system
        // it is 0 and the other term applies.
        const double gridStep = system ? system->rectNumericOrvex().width() / 2e9 : 0.0;
        // TRUE makes GDAL count by reading if it has no ready number, instead of answering that it
        // does not know.
        EXPECT_EQ(table.count(dp::QuerySelectAll()), quint64(OGR_L_GetFeatureCount(gdal.layer(), TRUE)));

        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(gdal.layer());
        OGR_L_ResetReading(gdal.layer());
        auto cursor = table.select(dp::QuerySelectAll(schema.names()));
        while (const handles::OgrFeature owned{OGR_L_GetNextFeature(gdal.layer())}) {
            OGRFeatureH feature = owned.get();
            // An assertion that ends the test, because the cursor has no current item to compare
            // once it has run out.
            ASSERT_TRUE(cursor->moveNext());
            const auto ours = cursor->item();
            EXPECT_EQ(ours->id().toInt() + 1, OGR_F_GetFID(feature));
            for (int field = 0; field < OGR_FD_GetFieldCount(defn); ++field) {
                OGRFieldDefnH fd = OGR_FD_GetFieldDefn(defn, field);
                const QString name = QString::fromUtf8(OGR_Fld_GetNameRef(fd));
                SCOPED_TRACE(name.toStdString());
                // Found by name, not by the loop index: our schema also carries the object column,
                // which GDAL keeps apart from its fields, so positions need not agree.
                const QVariant value = ours->getAttribute(ours->schema().indexOf(name));
                switch (OGR_Fld_GetType(fd)) {
                case OFTInteger:
                case OFTInteger64:
                    EXPECT_EQ(value.toLongLong(), OGR_F_GetFieldAsInteger64(feature, field));
                    break;
                case OFTReal:
                    EXPECT_NEAR(value.toDouble(), OGR_F_GetFieldAsDouble(feature, field), 1e-9);
                    break;
                case OFTString:
                    // Blanks at the ends are dropped on both sides, so padding of fixed-width text
                    // columns does not count as a difference.
                    EXPECT_EQ(value.toString().trimmed(), QString::fromUtf8(OGR_F_GetFieldAsString(feature, field)).trimmed());
                    break;
                default:
                    break;
                }
            }
            OGRGeometryH theirs = OGR_F_GetGeometryRef(feature);
            const auto geometry = geometryOf(*ours);
            // A row without an object is a null geometry for us, but GDAL may give either null or
            // an empty geometry; both count as none.
            EXPECT_EQ(geometry != nullptr, theirs != nullptr && !OGR_G_IsEmpty(theirs));
            // Texts are points for GDAL; arcs and ellipses it approximates by segments.
            const QString gdalStyle = QString::fromUtf8(OGR_F_GetStyleString(feature));
            if (geometry && theirs && !gdalStyle.contains(QLatin1String("LABEL("))) {
                OGREnvelope envelope;
                OGR_G_GetEnvelope(theirs, &envelope);
                const QRectF rect = geometry->boundingRect();
                // The allowance is a thousandth of the envelope's diagonal, with the diagonal
                // taken as at least 1. An envelope of 3 by 4 has diagonal 5 and allows 0.005; a
                // point allows 0.001. A larger grid step takes over.
                const double tolerance = std::max(
                    gridStep, 1e-3 * std::max(1.0, std::hypot(envelope.MaxX - envelope.MinX, envelope.MaxY - envelope.MinY)));
                EXPECT_NEAR(rect.left(), envelope.MinX, tolerance);
                EXPECT_NEAR(rect.right(), envelope.MaxX, tolerance);
                // QRectF's top is its smaller y, so in map coordinates it pairs with the minimum
                // and bottom with the maximum.
                EXPECT_NEAR(rect.top(), envelope.MinY, tolerance);
                EXPECT_NEAR(rect.bottom(), envelope.MaxY, tolerance);
            }
            ++compared;
        }
        // GDAL's features have run out by now, so a further row of ours would be one too many.
        EXPECT_FALSE(cursor->moveNext());
    }
    EXPECT_GT(compared, 0);
}

// Runs the same windows and the same triangle through both readers and compares the sets of ids.
// GDAL's filter belongs to the layer and stays until replaced, so each expected set must be
// collected right after its filter is set.
TEST(TabGdalPeer, RectangleAndGeometryQueriesSelectGdalsFeatures)
{
    const QString path = writePointTable(newScratchDir(), QStringLiteral("points"), 400);
    const auto opened = openTab(path);
    GdalLayer gdal(path);
    ASSERT_NE(gdal.layer(), nullptr);
    const QRectF windows[] = {QRectF(QPointF(3.2, 0.1), QPointF(17.9, 1.4)), QRectF(QPointF(-5, -5), QPointF(0.2, 0.2)),
                              QRectF(QPointF(100, 100), QPointF(101, 101))};
    for (const QRectF &window : windows) {
        SCOPED_TRACE(window.left());
        // The arguments are minimum x, minimum y, maximum x, maximum y. The windows are built from
        // their smallest corner, so left and top are the minima. The call replaces the filter of
        // the window before.
        OGR_L_SetSpatialFilterRect(gdal.layer(), window.left(), window.top(), window.right(), window.bottom());
        const std::set<int> expected = gdalFids(gdal.layer());
        auto cursor = opened.table->select(
            dp::QuerySelectInMbr(dp::GeoRect(window, opened.table->coordSystem()), {QStringLiteral("num")}));
        EXPECT_EQ(ourFids(*cursor), expected);
        // The count comes from a query without columns and must still equal the number of rows
        // that the select with a column gives.
        EXPECT_EQ(opened.table->count(dp::QuerySelectInMbr(dp::GeoRect(window, opened.table->coordSystem()))),
                  quint64(expected.size()));
    }

    // A triangle: GDAL's geometry filter against ours.
    const char *wkt = "POLYGON ((2 0, 30 0.3, 10 1.6, 2 0))";
    const handles::OgrGeometry triangle = gdalGeometry(QString::fromLatin1(wkt));
    ASSERT_TRUE(triangle);
    OGR_L_SetSpatialFilter(gdal.layer(), triangle.get());
    const std::set<int> expected = gdalFids(gdal.layer());
    auto ours = geometry::GeometryFactory::fromWkt(QString::fromLatin1(wkt), opened.table->coordSystem());
    ASSERT_NE(ours, nullptr);
    // The query takes over the geometry, so the local pointer must not be used after this line.
    // The query itself is used again for the count and for both paged reads.
    const dp::QuerySelectInObject query(std::shared_ptr<const geometry::Geometry>(std::move(ours)), {QStringLiteral("num")});
    auto cursor = opened.table->select(query);
    EXPECT_EQ(ourFids(*cursor), expected);
    EXPECT_EQ(opened.table->count(query), quint64(expected.size()));
    // Guards the equalities above: two empty sets would agree without testing the triangle at all.
    EXPECT_FALSE(expected.empty());
    // This range must give two different rows; the range (0, 0) further down must give none rather
    // than the full result.
    auto paged = opened.table->select(query, utils::PageRange(1, 2));
    std::set<int> page = ourFids(*paged);
    EXPECT_EQ(page.size(), 2u);
    EXPECT_EQ(ourFids(*opened.table->select(query, utils::PageRange(0, 0))), std::set<int>());
    OGR_L_SetSpatialFilter(gdal.layer(), nullptr);
}

// Other software writes MAP headers with origin quadrants other than ours
// (1), some with 0, which GDAL reads as 3: the same points come out of both.
TEST(TabGdalPeer, OriginQuadrantsReadAsGdalReadsThem)
{
    constexpr qint64 quadrantByte = 0x161;
    for (const char quadrant : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(int(quadrant));
        // The file name is the same in each turn, so a new directory keeps a table from meeting
        // the files of the quadrant before.
        const QString path = writePointTable(newScratchDir(), QStringLiteral("quadrant"), 30);
        {
            // The name is copied first because replace() changes the string it is called on.
            // ReadWrite matters: opening for writing alone would truncate the file. The block
            // closes the file, and so flushes the byte, before either reader opens it.
            QFile map(QString(path).replace(QLatin1String(".tab"), QLatin1String(".map")));
            ASSERT_TRUE(map.open(QIODevice::ReadWrite));
            ASSERT_TRUE(map.seek(quadrantByte));
            ASSERT_EQ(map.write(&quadrant, 1), 1);
        }
        const auto theirs = readGdalRows(path);
        ASSERT_TRUE(theirs);
        const auto opened = openTab(path);
        ASSERT_TRUE(opened.table);
        auto cursor = opened.table->select(dp::QuerySelectAll(opened.table->tableSchema().names()));
        // Both readers must give the rows in the same order. A point's bounding box has no extent,
        // so its left and top alone are the point's position.
        for (const GdalRow &row : *theirs) {
            ASSERT_TRUE(cursor->moveNext());
            const auto geometry = geometryOf(*cursor->item());
            ASSERT_NE(geometry, nullptr);
            const QRectF rect = geometry->boundingRect();
            EXPECT_NEAR(rect.left(), row.envelope.MinX, 1e-6) << row.fid;
            EXPECT_NEAR(rect.top(), row.envelope.MinY, 1e-6) << row.fid;
        }
        EXPECT_FALSE(cursor->moveNext());
    }
}

namespace {

using Ring = std::vector<std::pair<double, double>>;

// Every ring or line of a geometry, sorted: the readers may group a region's
// polygons differently.
std::vector<Ring> ringsOf(OGRGeometryH geometry)
{
    std::vector<Ring> rings;
    // A std::function, because a plain lambda cannot call itself by name. A part with children is
    // only descended into; a part without any is taken as one run of points. A multipolygon thus
    // goes down two levels to its rings, and a multi-line one level to its lines.
    const std::function<void(OGRGeometryH)> walk = [&](OGRGeometryH g) {
        if (OGR_G_GetGeometryCount(g) > 0) {
            for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
                walk(OGR_G_GetGeometryRef(g, i));
            return;
        }
        Ring ring;
        for (int i = 0; i < OGR_G_GetPointCount(g); ++i)
            ring.emplace_back(OGR_G_GetX(g, i), OGR_G_GetY(g, i));
        rings.push_back(std::move(ring));
    };
    walk(geometry);
    // Sorts by the first point that differs, x before y. Only the order of the rings is evened
    // out: the points keep their sequence, so a ring with another start point or direction still
    // compares as different.
    std::sort(rings.begin(), rings.end());
    return rings;
}

// Writes a GDAL table of one row (num 1) holding `wkt` in WGS 84; answers the
// feature GDAL reads back, null when writing failed.
handles::OgrFeature writeOneShapeTable(const QString &path, const QString &wkt)
{
    OGRGeometryH made = nullptr;
    // GDAL moves the pointer it is given forward through the text as it parses. It therefore gets
    // a pointer of its own into a writable buffer, and the buffer must live until the call
    // returns.
    QByteArray text = wkt.toLatin1();
    char *at = text.data();
    EXPECT_EQ(OGR_G_CreateFromWkt(&at, nullptr, &made), OGRERR_NONE);
    // The table description below holds only the raw pointer, so this handle must stay alive until
    // the table has been written.
    const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
    GdalTableSpec spec;
    spec.srs = srs.get();
    spec.fields = {{"num", OFTInteger}};
    std::vector<GdalFeatureSpec> features;
    features.push_back({{QStringLiteral("1")}, handles::OgrGeometry(made)});
    // The feature list owns the geometry by now; the raw pointer is only tested for null here,
    // which tells whether the text was parsed.
    if (!made || !writeGdalTable(path, spec, std::move(features)))
        return handles::OgrFeature{};
    GdalLayer gdal(path);
    if (!gdal.layer())
        return handles::OgrFeature{};
    OGR_L_ResetReading(gdal.layer());
    return handles::OgrFeature{OGR_L_GetNextFeature(gdal.layer())};
}

// The geometry of the table's first row as our reader gives it, in GDAL's
// terms; null when there is none.
handles::OgrGeometry ourFirstGeometry(const QString &path)
{
    const OpenedTab opened = openTab(path);
    // Asks for the object column alone, as the callers compare nothing but shapes. A table without
    // rows gives an empty handle.
    auto rows = opened.table->select(dp::QuerySelectAll({QStringLiteral("object")}));
    if (!rows->moveNext())
        return handles::OgrGeometry{};
    const auto geometry = geometryOf(*rows->item());
    // Casting a null pointer gives null, so a row without a geometry and a geometry that cannot
    // export itself both end in the empty handle below.
    const auto *wkb = dynamic_cast<const geometry::WktWkb *>(geometry.get());
    if (!wkb)
        return handles::OgrGeometry{};
    // Going through WKB turns our geometry into a GDAL one, so the same helper can take both sides
    // apart and the results compare point by point.
    const QByteArray bytes = wkb->exportToWkb();
    OGRGeometryH ours = nullptr;
    EXPECT_EQ(OGR_G_CreateFromWkb(bytes.constData(), nullptr, &ours, int(bytes.size())), OGRERR_NONE);
    return handles::OgrGeometry(ours);
}

} // namespace

// Regions of many sections and polylines of many parts are converted on
// worker threads: each ring must still come out whole and as GDAL reads it.
TEST(TabGdalPeer, ManySectionsReadAsGdalReadsThem)
{
    struct Case
    {
        const char *label;
        OGRwkbGeometryType type;
        int parts;
        int bottomPoints = 0; // points inside each square's bottom edge, 0.001 apart
    };
    // The part counts run from a few to over a thousand, with short and long rings. In the long
    // cases the 246 bottom points and four corners make 250; a region's ring also repeats its
    // first point to close, which makes 251 in the WKT.
    const Case cases[] = {
        {"region of 10 squares", wkbMultiPolygon, 10},
        {"region of 1100 squares", wkbMultiPolygon, 1100},
        {"region of 40 squares of 250 points", wkbMultiPolygon, 40, 246},
        {"polyline of 20 lines", wkbMultiLineString, 20},
        {"polyline of 300 lines", wkbMultiLineString, 300},
        {"polyline of 40 lines of 250 points", wkbMultiLineString, 40, 246},
    };
    const QString dir = newScratchDir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Quarter-degree steps: both readers give the same decimals.
        QString wkt = QString::fromLatin1(c.type == wkbMultiPolygon ? "MULTIPOLYGON(" : "MULTILINESTRING(");
        for (int i = 0; i < c.parts; ++i) {
            // Parts are laid out 40 to a line. Part 85 has its first corner at x = 5 * 0.5 = 2.5
            // and y = 2 * 0.5 = 1, and with size 2 its top lies at y = 1.5.
            const double x = (i % 40) * 0.5;
            const double y = (i / 40) * 0.5;
            const int size = 1 + i % 3;
            QString bottom;
            // Points run right from the first corner in steps of 0.001, so the 246th is at x +
            // 0.246; three decimals print them exactly. Each brings its own comma, so a case
            // without such points leaves no stray one.
            for (int k = 1; k <= c.bottomPoints; ++k)
                bottom += QStringLiteral("%1 %2,").arg(x + 0.001 * k, 0, 'f', 3).arg(y);
            const QString square = QStringLiteral("%1 %2,%5%3 %2,%3 %4,%1 %4")
                                       .arg(x)
                                       .arg(y)
                                       .arg(x + 0.25)
                                       .arg(y + 0.25 * size)
                                       .arg(bottom);
            // A polygon's ring must end on the point it began with, so the first corner is added
            // again; a line is left open.
            wkt += (i ? QStringLiteral(",") : QString())
                + (c.type == wkbMultiPolygon ? QStringLiteral("((%1,%2 %3))").arg(square).arg(x).arg(y)
                                             : QStringLiteral("(%1)").arg(square));
        }
        wkt += QLatin1Char(')');
        const QString path = QDir(dir).filePath(QStringLiteral("parts%1.tab").arg(c.parts));
        const handles::OgrFeature theirs = writeOneShapeTable(path, wkt);
        ASSERT_TRUE(theirs);
        const std::vector<Ring> expected = ringsOf(OGR_F_GetGeometryRef(theirs.get()));

        const handles::OgrGeometry ours = ourFirstGeometry(path);
        ASSERT_TRUE(ours);
        // The coordinates are compared exactly, without a tolerance, which holds only while both
        // readers produce the same decimals.
        EXPECT_EQ(ringsOf(ours.get()), expected);
        // Equality alone would also hold if both sides had lost the same parts; this ties the
        // result to the number written.
        EXPECT_EQ(expected.size(), size_t(c.parts));
    }
}

namespace {

// Each polygon's rings in file order, exterior first.
std::vector<std::vector<Ring>> polygonsOf(OGRGeometryH geometry)
{
    std::vector<std::vector<Ring>> polygons;
    // Takes one polygon apart without sorting anything, unlike ringsOf: the grouping of holes and
    // their order are what the caller compares.
    const auto add = [&](OGRGeometryH polygon) {
        std::vector<Ring> rings;
        for (int r = 0; r < OGR_G_GetGeometryCount(polygon); ++r) {
            OGRGeometryH ring = OGR_G_GetGeometryRef(polygon, r);
            Ring points;
            for (int i = 0; i < OGR_G_GetPointCount(ring); ++i)
                points.emplace_back(OGR_G_GetX(ring, i), OGR_G_GetY(ring, i));
            rings.push_back(std::move(points));
        }
        polygons.push_back(std::move(rings));
    };
    // A single polygon has rings as children, so looping over them would take each ring for a
    // polygon. Flattening the type first makes polygons with Z or M values match as well.
    if (wkbFlatten(OGR_G_GetGeometryType(geometry)) == wkbPolygon) {
        add(geometry);
    } else {
        for (int i = 0; i < OGR_G_GetGeometryCount(geometry); ++i)
            add(OGR_G_GetGeometryRef(geometry, i));
    }
    return polygons;
}

} // namespace

// A region large enough to be read on worker threads, whose polygons have
// 0 to 4 holes: groups fall across the parts of the split, and every hole
// must stay with its own polygon, in order, as GDAL groups them.
TEST(TabGdalPeer, HolesOfASplitRegionStayWithTheirPolygons)
{
    // Hole counts repeat 0, 1, 2, 3, 4, an average of two, so 420 polygons have 840 holes and 420
    // exteriors.
    const int polygons = 420; // 1260 rings
    QString wkt = QStringLiteral("MULTIPOLYGON(");
    for (int i = 0; i < polygons; ++i) {
        // Thirty squares to a line, 2 apart with sides of 1.5, so neighbours never touch and each
        // stays a polygon of its own.
        const double x = (i % 30) * 2.0;
        const double y = (i / 30) * 2.0;
        const auto square = [](double left, double bottom, double side) {
            return QStringLiteral("(%1 %2,%3 %2,%3 %4,%1 %4,%1 %2)").arg(left).arg(bottom).arg(left + side).arg(bottom + side);
        };
        QString polygon = square(x, y, 1.5);
        // The holes sit side by side and apart from each other. The fourth, h = 3, spans x + 1 to
        // x + 1.125, still inside the exterior that ends at x + 1.5.
        for (int h = 0; h < i % 5; ++h)
            polygon += QLatin1Char(',') + square(x + 0.25 + 0.25 * h, y + 0.25, 0.125);
        wkt += (i ? QStringLiteral(",(") : QStringLiteral("(")) + polygon + QLatin1Char(')');
    }
    wkt += QLatin1Char(')');
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("holes.tab"));
    const handles::OgrFeature theirs = writeOneShapeTable(path, wkt);
    ASSERT_TRUE(theirs);
    const auto expected = polygonsOf(OGR_F_GetGeometryRef(theirs.get()));
    // Ends the test if GDAL itself groups the rings differently from what was written, since the
    // comparison below would then say nothing about the intended polygons.
    ASSERT_EQ(expected.size(), size_t(polygons));

    const handles::OgrGeometry ours = ourFirstGeometry(path);
    ASSERT_TRUE(ours);
    EXPECT_EQ(polygonsOf(ours.get()), expected);
}

// Cursors read a row into the feature of an earlier row when nothing else
// holds it. Rows that lack what the row before had (geometry, text, a style)
// must read as they do into a new feature: walks whose caller keeps every
// feature (no reuse) and walks whose caller keeps none give the same features.
TEST(TabGdalPeer, RowsReadIntoReusedFeaturesMatchNewOnes)
{
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("mixed.tab"));
    const auto shape = [](const char *wkt) {
        OGRGeometryH made = nullptr;
        QByteArray text(wkt);
        char *at = text.data();
        EXPECT_EQ(OGR_G_CreateFromWkt(&at, nullptr, &made), OGRERR_NONE);
        return handles::OgrGeometry(made);
    };
    const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
    GdalTableSpec spec;
    spec.srs = srs.get();
    spec.fields = {{"num", OFTInteger}, {"name", OFTString}, {"value", OFTReal}};
    // The order of the rows is the point of the test. Rows 2 and 5 have no geometry and no text
    // and follow rows that have both, so anything left from the row before would show. Row 6 has a
    // line but is given no style.
    std::vector<GdalFeatureSpec> features;
    features.push_back({{QStringLiteral("1"), QStringLiteral("a long name"), QStringLiteral("1.5")}, shape("POINT (1 1)"),
                        QStringLiteral("SYMBOL(c:#FF0000,s:12pt,id:\"mapinfo-sym-35\")")});
    features.push_back({{QStringLiteral("2"), QString(), QStringLiteral("0")}});
    features.push_back({{QStringLiteral("3"), QStringLiteral("b"), QStringLiteral("-2")}, shape("POLYGON ((0 0,2 0,2 2,0 0))"),
                        QStringLiteral("BRUSH(fc:#00FF00,id:\"mapinfo-brush-2\");PEN(c:#0000FF,w:2px)")});
    features.push_back({{QStringLiteral("4"), QStringLiteral("c"), QStringLiteral("3")}, shape("POINT (2 2)"),
                        QStringLiteral("SYMBOL(c:#0000FF,s:8pt,id:\"mapinfo-sym-33\")")});
    features.push_back({{QStringLiteral("5"), QString(), QStringLiteral("4")}});
    features.push_back({{QStringLiteral("6"), QStringLiteral("d"), QStringLiteral("5")}, shape("LINESTRING (0 0,1 2)")});
    ASSERT_TRUE(writeGdalTable(path, spec, std::move(features)));
    const OpenedTab opened = openTab(path, dp::Access_ReadOnly);
    const QStringList names = opened.table->tableSchema().names();

    // One feature as text: id, values, geometry as WKB, style by content, modified marks.
    const auto describe = [](const dp::Feature &feature) {
        // An invalid value is spelled out so that it differs from an empty text. The modified mark
        // goes in as well, because one left from an earlier row would otherwise stay unseen.
        // Styles are reduced to a word here and compared by content in the walk.
        QStringList parts{feature.id().toString()};
        for (int i = 0; i < feature.count(); ++i) {
            const QVariant &value = feature.getAttribute(i);
            const auto object = value.value<std::shared_ptr<serialization::Serializable>>();
            QString text = value.isValid() ? value.toString() : QStringLiteral("<invalid>");
            if (const auto g = std::dynamic_pointer_cast<geometry::Geometry>(object))
                text = QString::fromLatin1(dynamic_cast<const geometry::WktWkb &>(*g).exportToWkb().toHex());
            else if (std::dynamic_pointer_cast<render::Style>(object))
                text = QStringLiteral("<style>");
            parts << text << QString::number(feature.isModified(i));
        }
        return parts.join(QLatin1Char('|')).toStdString();
    };
    const auto styleOf = [](const dp::Feature &feature, int at) {
        return std::dynamic_pointer_cast<render::Style>(
            feature.getAttribute(at).value<std::shared_ptr<serialization::Serializable>>());
    };
    // Negative when the table has no such column; the style comparison is then skipped.
    const int rendition = opened.table->tableSchema().tryIndexOf(QStringLiteral("tr$$_rendition"), Qt::CaseSensitive);
    const dp::GeoRect all(QRectF(QPointF(-10, -10), QPointF(10, 10)), opened.table->coordSystem());
    for (bool window : {false, true}) {
        for (auto type : {TabTableCursorFactory::Reader, TabTableCursorFactory::Job}) {
            SCOPED_TRACE(::testing::Message() << (window ? "window" : "all") << ", type " << type);
            // The type must be set before select is called, since the cursors of both walks come
            // from that call.
            opened.table->setCursorType(type);
            const auto select = [&] {
                return window ? opened.table->select(dp::QuerySelectInMbr(all, names))
                              : opened.table->select(dp::QuerySelectAll(names));
            };
            // Holding on to these pointers keeps the features from being reused, so this walk
            // gives the reference that the second one is measured against.
            std::vector<dp::FeaturePtr> kept;
            for (auto cursor = select(); cursor->moveNext();)
                kept.push_back(cursor->item());
            // The window covers all the shapes, but rows 2 and 5 have none to be found by, which
            // leaves 1, 3, 4 and 6.
            ASSERT_EQ(kept.size(), window ? 4u : 6u);
            // Values the caller keeps of a reused feature must not change with the rows after it.
            std::vector<QVariant> geometries;
            size_t at = 0;
            for (auto cursor = select(); cursor->moveNext(); ++at) {
                ASSERT_LT(at, kept.size());
                // A reference and not a FeaturePtr: a pointer held here would count as a holder,
                // and a copy kept past the turn would stop the very reuse being tested.
                const dp::Feature &reused = *cursor->item();
                EXPECT_EQ(describe(reused), describe(*kept[at]));
                // The variant shares ownership of the geometry, so the object outlives its feature
                // and can be examined after the walk.
                geometries.push_back(reused.getAttribute(reused.schema().indexOf(QStringLiteral("object"))));
                if (rendition >= 0) {
                    const auto ours = styleOf(reused, rendition);
                    const auto fresh = styleOf(*kept[at], rendition);
                    EXPECT_EQ(ours == nullptr, fresh == nullptr);
                    if (ours && fresh) {
                        EXPECT_TRUE(ours->isEqual(fresh.get()));
                    }
                }
            }
            // The walk must also reach the last reference row; ending early would otherwise go
            // unnoticed.
            EXPECT_EQ(at, kept.size());
            // Runs after the cursor is gone, when the later rows have had their chance to
            // overwrite a geometry that is still held here.
            for (size_t i = 0; i < geometries.size(); ++i) {
                const auto ours = geometries[i].value<std::shared_ptr<serialization::Serializable>>();
                const auto fresh = kept[i]
                                       ->getAttribute(kept[i]->schema().indexOf(QStringLiteral("object")))
                                       .value<std::shared_ptr<serialization::Serializable>>();
                EXPECT_EQ(ours == nullptr, fresh == nullptr);
                if (ours && fresh) {
                    EXPECT_EQ(dynamic_cast<const geometry::WktWkb &>(*ours).exportToWkb(),
                              dynamic_cast<const geometry::WktWkb &>(*fresh).exportToWkb());
                }
            }
        }
    }
}

// Point objects nobody holds any more are read into again. A walk long enough
// to come back to them gives each row its own point, with no centroid left
// from a caller's edit, while points the caller keeps stay as they were read.
TEST(TabGdalPeer, PointsReadAgainIntoReleasedOnesMatchNewOnes)
{
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("points.tab"));
    const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
    GdalTableSpec spec;
    spec.srs = srs.get();
    spec.fields = {{"num", OFTInteger}};
    const int rows = 3000;
    std::vector<GdalFeatureSpec> features;
    for (int i = 0; i < rows; ++i) {
        handles::OgrGeometry point(OGR_G_CreateGeometry(wkbPoint));
        // Each row has coordinates of its own, from (-50, 40) for row 0 to (39.97, -19.98) for row
        // 2999, so a point left from another row is recognised.
        OGR_G_SetPoint_2D(point.get(), 0, -50 + i * 0.03, 40 - i * 0.02);
        features.push_back({{QString::number(i)}, std::move(point)});
    }
    ASSERT_TRUE(writeGdalTable(path, spec, std::move(features)));
    const OpenedTab opened = openTab(path, dp::Access_ReadOnly);
    const QStringList names = opened.table->tableSchema().names();
    for (auto type : {TabTableCursorFactory::Reader, TabTableCursorFactory::Job}) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        opened.table->setCursorType(type);
        std::vector<QPointF> expected;
        cs::CoordSystemPtr system;
        {
            // While this list holds the features, none of their points is free to be read into
            // again, so the expected positions come from new objects. The block then releases them
            // together, before the walks below.
            std::vector<dp::FeaturePtr> everything;
            for (auto cursor = opened.table->select(dp::QuerySelectAll(names)); cursor->moveNext();) {
                everything.push_back(cursor->item());
                const auto point = std::dynamic_pointer_cast<geometry::PointImpl>(geometryOf(*everything.back()));
                ASSERT_TRUE(point);
                expected.push_back(point->point());
                system = point->coordSystem();
            }
        }
        ASSERT_EQ(expected.size(), size_t(rows));
        ASSERT_TRUE(system);
        // The second walk can meet points that the first one edited and let go.
        for (int walk = 0; walk < 2; ++walk) {
            std::vector<std::pair<int, geometry::GeometryPtr>> kept;
            int at = 0;
            for (auto cursor = opened.table->select(dp::QuerySelectAll(names)); cursor->moveNext(); ++at) {
                ASSERT_LT(at, rows);
                const auto geometry = geometryOf(*cursor->item());
                const auto point = std::dynamic_pointer_cast<geometry::PointImpl>(geometry);
                ASSERT_TRUE(point);
                EXPECT_EQ(point->point(), expected[size_t(at)]) << "row " << at;
                EXPECT_EQ(point->centroidState(), geometry::CentroidState::Computed) << "row " << at;
                EXPECT_EQ(point->coordSystem(), system) << "row " << at;
                // Edited points are released with a foreign centroid and no coordinate system,
                // neither of which may appear in a later row. The kept points come from the other
                // branch, so they are never edited: row 101 is kept, while row 301 is a multiple
                // of 7 and is edited instead.
                if (at % 7 == 0) {
                    point->setCentroid(QPointF(1, 2));
                    point->setCoordSystem(nullptr);
                } else if (at % 100 == 1) {
                    kept.emplace_back(at, geometry);
                }
            }
            EXPECT_EQ(at, rows);
            // Checked once the cursor has passed the remaining rows, any of which could have been
            // read into a point that was wrongly taken as free.
            for (const auto &[row, geometry] : kept) {
                const auto point = std::dynamic_pointer_cast<geometry::PointImpl>(geometry);
                EXPECT_EQ(point->point(), expected[size_t(row)]) << "kept row " << row;
            }
        }
    }
}

// Texts are decoded into the storage of values that features nobody holds
// any more give back. However the caller treated the features it let go
// (edited, emptied, kept a copy of a value), each row reads its own text, and
// copies the caller keeps stay as they were read. Deleted rows are skipped.
TEST(TabGdalPeer, TextsReadIntoReleasedFeaturesKeepTheirRows)
{
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("texts.tab"));
    const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
    GdalTableSpec spec;
    spec.srs = srs.get();
    spec.layerOptions = QStringList{QStringLiteral("ENCODING=CP1251")};
    spec.fields = {{"name", OFTString, 60}, {"num", OFTInteger}};
    const int rows = 1200;
    // A row's text follows from its number alone, so any check can work it out again. Neighbouring
    // rows differ in length and alphabet: row 9 has 39 letters "j", row 11 a single Cyrillic
    // letter, row 12 nothing. The longest, 54 characters, fits the column's 60.
    const auto textOf = [](int row) {
        switch (row % 6) {
        case 0: return QString();
        case 1: return QString::fromUtf8("Проспект Мира, дом %1").arg(row) + QString(row % 20, QChar(0x0451));
        case 2: return QStringLiteral("n%1").arg(row);
        case 3: return QString(30 + row % 25, QLatin1Char(char('a' + row % 26)));
        case 4: return QString::fromUtf8("ул. %1 street").arg(row);
        default: return QString::fromUtf8("Ж");
        }
    };
    std::vector<GdalFeatureSpec> features;
    for (int i = 0; i < rows; ++i)
        features.push_back({{textOf(i), QString::number(i)}, gdalPoint(i % 40, i / 40)});
    ASSERT_TRUE(writeGdalTable(path, spec, std::move(features)));
    QList<int> deleted;
    // Marks rows 5, 16, 27 and so on, 109 in total, which leaves 1091 to be read. The marks are
    // written before the table is opened.
    for (int i = 5; i < rows; i += 11)
        deleted.append(i);
    markDeleted(QDir(QFileInfo(path).path()).filePath(QStringLiteral("texts.dat")), deleted);

    const OpenedTab opened = openTab(path, dp::Access_ReadOnly);
    const QStringList names = opened.table->tableSchema().names();
    const int name = opened.table->tableSchema().indexOf(QStringLiteral("name"));
    const int num = opened.table->tableSchema().indexOf(QStringLiteral("num"));
    for (auto type : {TabTableCursorFactory::Reader, TabTableCursorFactory::Job}) {
        // The second walk starts after the first has released its edited features, so values of
        // other types and lengths may be there to be read into.
        for (int walk = 0; walk < 2; ++walk) {
            SCOPED_TRACE(::testing::Message() << "type " << type << ", walk " << walk);
            opened.table->setCursorType(type);
            std::vector<std::pair<int, QVariant>> keptTexts;
            std::vector<dp::FeaturePtr> keptFeatures;
            int count = 0;
            for (auto cursor = opened.table->select(dp::QuerySelectAll(names)); cursor->moveNext(); ++count) {
                const dp::FeaturePtr feature = cursor->item();
                // The row number comes from the id and not from the counter, because deleted rows
                // leave gaps: the sixth feature, count 5, is row 6.
                const int row = feature->id().toInt();
                ASSERT_FALSE(deleted.contains(row)) << row;
                ASSERT_EQ(feature->getAttribute(num), QVariant(row));
                ASSERT_EQ(feature->getAttribute(name).toString(), textOf(row)) << "row " << row;
                // Stands apart from the chain below so that a copied text may belong to a feature
                // that is edited in the same turn. At count 91 the text is copied and then
                // overwritten in the feature; the copy must keep the old one.
                if (count % 13 == 0)
                    keptTexts.emplace_back(row, feature->getAttribute(name));
                // Comes first in the chain, so a kept feature is never edited and can be checked
                // against its row afterwards.
                if (count % 17 == 0)
                    keptFeatures.push_back(feature);
                else if (count % 7 == 0)
                    feature->setAttribute(name, QVariant(QStringLiteral("edited by the caller, a long text")));
                else if (count % 5 == 0)
                    feature->setAttribute(name, QVariant());
                else if (count % 3 == 0)
                    feature->setAttribute(name, QVariant(12345));
            }
            EXPECT_EQ(count, rows - deleted.size());
            // Both kept lists are checked after the walk, when later rows have been decoded and
            // could have disturbed storage that is still shared.
            for (const auto &[row, text] : keptTexts)
                EXPECT_EQ(text.toString(), textOf(row)) << "kept text of row " << row;
            for (const auto &feature : keptFeatures) {
                const int row = feature->id().toInt();
                EXPECT_EQ(feature->getAttribute(name).toString(), textOf(row)) << "kept row " << row;
                EXPECT_EQ(feature->getAttribute(num), QVariant(row));
            }
        }
    }
}

// Window hits lie far apart in the DAT; a window read again, between other
// windows, full reads and reads by id, takes its rows from the records kept
// by the first reading. Every reading gives GDAL's rows, deleted rows left
// out, in the same order each time.
TEST(TabGdalPeer, WindowsReadAgainGiveGdalsRowsEachTime)
{
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("scattered.tab"));
    const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
    GdalTableSpec spec;
    spec.srs = srs.get();
    spec.fields = {{"name", OFTString, 30}, {"num", OFTInteger}};
    const int rows = 3000;
    std::vector<GdalFeatureSpec> features;
    for (int i = 0; i < rows; ++i) {
        // Neighbouring points are rows far apart.
        const int cell = int((qint64(i) * 7919) % rows);
        // The multiplier has no factor in common with 3000, so each row gets a cell of its own on
        // a grid of 60 by 50. Row 0 lies at (0, 0) and row 1, in cell 1919, at (29.5, 15.5).
        features.push_back({{QStringLiteral("row %1").arg(i), QString::number(i * 5)}, gdalPoint((cell % 60) * 0.5, (cell / 60) * 0.5)});
    }
    ASSERT_TRUE(writeGdalTable(path, spec, std::move(features)));
    // The middle window covers the whole grid, the first a large part of it and the last only a
    // few points.
    const QRectF windows[] = {QRectF(QPointF(3.2, 2.1), QPointF(17.9, 11.4)), QRectF(QPointF(-1, -1), QPointF(40, 40)),
                              QRectF(QPointF(20.1, 5.2), QPointF(21.3, 6.8))};
    // GDAL's texts and numbers by row, and the rows of each window.
    std::map<int, std::pair<QString, int>> peerRows;
    std::vector<std::set<int>> expected;
    {
        // The block closes GDAL's table before the DAT is changed below. The full read comes
        // before the first filter, so the map receives all rows and not just those of a window.
        GdalLayer gdal(path);
        ASSERT_NE(gdal.layer(), nullptr);
        OGR_L_ResetReading(gdal.layer());
        while (const handles::OgrFeature feature{OGR_L_GetNextFeature(gdal.layer())})
            peerRows[int(OGR_F_GetFID(feature.get())) - 1] = {QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), 0)),
                                                              OGR_F_GetFieldAsInteger(feature.get(), 1)};
        for (const QRectF &window : windows) {
            OGR_L_SetSpatialFilterRect(gdal.layer(), window.left(), window.top(), window.right(), window.bottom());
            std::set<int> rowsIn;
            for (int fid : gdalFids(gdal.layer()))
                rowsIn.insert(fid - 1);
            // An empty window would match an empty result and prove nothing.
            EXPECT_FALSE(rowsIn.empty());
            expected.push_back(rowsIn);
        }
    }
    ASSERT_EQ(peerRows.size(), size_t(rows));
    // Rows deleted in the DAT only (GDAL would stop at them): we skip them.
    QList<int> deleted;
    // Takes out rows 4, 41, 78 and so on, 81 in total, and drops them from the expected windows at
    // the same time, so the sets describe the table as it is once the marks are written.
    for (int row = 4; row < rows; row += 37) {
        deleted.append(row);
        for (auto &rowsIn : expected)
            rowsIn.erase(row);
    }
    markDeleted(QFileInfo(path).path() + QStringLiteral("/scattered.dat"), deleted);

    const OpenedTab opened = openTab(path, dp::Access_ReadOnly);
    const QStringList names = opened.table->tableSchema().names();
    const int nameAt = opened.table->tableSchema().indexOf(QStringLiteral("name"));
    const int numAt = opened.table->tableSchema().indexOf(QStringLiteral("num"));
    // Shared by the window, id and full reads, so a record that reached the wrong row is caught
    // whichever way it was read.
    const auto check = [&](const dp::Feature &feature) {
        const int row = feature.id().toInt();
        EXPECT_EQ(feature.getAttribute(nameAt).toString(), peerRows[row].first) << row;
        EXPECT_EQ(feature.getAttribute(numAt).toInt(), peerRows[row].second) << row;
        EXPECT_FALSE(deleted.contains(row)) << row;
    };
    QList<dp::FeatureId> byId;
    // The product passes 32 bits from the second id on, hence the 64-bit factor. The ids come out
    // scattered and without repeats, starting 0, 2761, 2522.
    for (int i = 0; i < 200; ++i)
        byId.append(int((qint64(i) * 2654435761u) % rows));
    for (auto type : {TabTableCursorFactory::Reader, TabTableCursorFactory::Job}) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        opened.table->setCursorType(type);
        std::vector<std::vector<int>> firstOrder(std::size(windows));
        // The first pass records the order of each window, the second repeats the windows and then
        // reads the whole table, and the third repeats them after that full read.
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            for (size_t w = 0; w < std::size(windows); ++w) {
                std::vector<int> order;
                auto cursor = opened.table->select(
                    dp::QuerySelectInMbr(dp::GeoRect(windows[w], opened.table->coordSystem()), names));
                while (cursor->moveNext()) {
                    check(*cursor->item());
                    order.push_back(cursor->item()->id().toInt());
                }
                // Compares sizes because a set swallows repeats: a row given twice would pass the
                // next check alone.
                EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), order.size());
                EXPECT_EQ(std::set<int>(order.begin(), order.end()), expected[w]) << "window " << w;
                // Stored before the comparison, so the first pass agrees with itself and the later
                // ones are held to its order.
                if (pass == 0)
                    firstOrder[w] = order;
                EXPECT_EQ(order, firstOrder[w]) << "window " << w;
            }
            int read = 0;
            for (auto cursor = opened.table->select(dp::QuerySelectById(byId, names)); cursor->moveNext(); ++read)
                check(*cursor->item());
            // Only a lower bound on the 200 ids asked for, since an id that names a deleted row
            // gives no feature.
            EXPECT_GT(read, 150);
            if (pass == 1) {
                int all = 0;
                for (auto cursor = opened.table->select(dp::QuerySelectAll(names)); cursor->moveNext(); ++all)
                    check(*cursor->item());
                // 3000 rows less the 81 deleted ones make 2919.
                EXPECT_EQ(all, rows - deleted.size());
            }
        }
    }
}
