// GDAL reads what we write into the MAP/ID of a TAB shell it made: texts as
// labelled points, exact symbol, pen and brush values, rounded corners,
// collections in every layout; ogr2ogr copies the table; its spatial filter
// keeps the ids our reader keeps.

#include "../common/StyledWriteTest.h"

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelCollectionStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/testing/QtPrinters.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace norvia {
namespace {

using testing::areaStyle;
using testing::brushDef;
using testing::GdalFeatures;
using testing::penDef;
using testing::StyledGeometry;
using testing::symbolDef;

// Each test builds objects, writes them through tableOf and opens the returned TAB with
// GdalFeatures. The object at index i of the vector is feature i + 1, so a loop that reads the
// results has to visit the cases in the order in which they were pushed.
class WriteAgainstGdalTest : public testing::StyledWriteTest
{
protected:
    // A GDAL shell holding the objects under ids 1, 2, ...
    QString tableOf(const std::vector<StyledGeometry> &objects, int lowestVersion = 300, bool compression = true)
    {
        // The shell is made first and with one row per object, since the objects are then written
        // to the MAP that belongs to this TAB and the ids 1 to objects.size() need their rows.
        const QString tab = testing::gdalTabShell(int(objects.size()));
        testing::writeObjects(testing::mapOf(tab), system, objects, lowestVersion, compression);
        return tab;
    }
};

// The value of `key` in the first `tool` of an OGR style string, quotes removed.
QString styleParam(const QString &style, const QString &tool, const QString &key)
{
    // The bracket belongs to the search, so a tool name that merely begins a longer word is not
    // found. A missing tool or key comes back as a "<no ...>" text, which shows in the failure
    // message of a string comparison.
    const int start = style.indexOf(tool + "(");
    if (start < 0)
        return QStringLiteral("<no %1>").arg(tool);
    // \G ties each match to the offset it is given, so parameters are read strictly one after
    // another and a key inside a quoted value is never taken for a parameter. In
    // LABEL(t:"a,b",a:30) the first match takes t with the whole of "a,b", because the quoted
    // alternative may contain commas, and the second takes a with 30.
    const QRegularExpression param(QStringLiteral("\\G[(,]([a-z]+):(\"[^\"]*\"|[^,)]*)"));
    // This is the position of the opening bracket itself, which the pattern expects before the
    // first parameter as it expects a comma before later ones.
    int at = start + tool.size();
    // The walk ends at the closing bracket, where the pattern no longer matches, so the same key
    // in a later tool is not returned.
    for (auto m = param.match(style, at); m.hasMatch(); m = param.match(style, at)) {
        if (m.captured(1) == key)
            return m.captured(2).remove('"');
        at = m.capturedEnd();
    }
    return QStringLiteral("<no %1>").arg(key);
}

// The mask drops the top byte, which would otherwise give a negative or eight-digit number, and
// the padding keeps leading zeros: 0xFF becomes #0000ff. The digits are lower case, and the
// comparisons with GDAL's colours depend on that.
QString hexColor(int rgb) { return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QChar('0')); }

QPolygonF points(std::initializer_list<QPointF> list) { return QPolygonF(QVector<QPointF>(list)); }

// The first element of a compound id ("mapinfo-pen-5,ogr-pen-3").
QString firstId(const QString &id) { return id.section(',', 0, 0); }

TEST_F(WriteAgainstGdalTest, TextsAreLabelledPoints)
{
    const struct
    {
        QString text;
        double angle;
        QColor color;
        QString family;
    } cases[] = {
        {QStringLiteral("Hello"), 0, QColor(0xFF, 0, 0), QStringLiteral("DejaVu Sans")},
        {QStringLiteral("Turned"), 30, QColor(0, 0x80, 0x40), QStringLiteral("DejaVu Serif")},
        {QStringLiteral("Up"), 90, QColor(0x12, 0x34, 0x56), QStringLiteral("DejaVu Sans Mono")},
    };
    std::vector<StyledGeometry> objects;
    for (const auto &c : cases) {
        auto text = std::make_shared<geometry::TextImpl>(system);
        text->setText(c.text);
        // objects.size() still counts only the earlier cases here, so the boxes start at y 1000,
        // 1100 and 1200 and stay well apart.
        text->defineByMBR(QRectF(1000, 1000 + 100 * objects.size(), 60, 10), c.angle, 10);
        auto style = std::make_shared<OverrideTorvelTextStyle>();
        style->data().textRendererRef().setColor(c.color);
        style->data().textRendererRef().fontRef().setFamily(c.family);
        objects.push_back({text, style});
    }
    const GdalFeatures gdal(tableOf(objects));
    // This has to stop the test rather than just record a failure, because the loop below asks for
    // every id up to objects.size().
    ASSERT_EQ(gdal.size(), objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        const auto &c = cases[i];
        const int id = int(i) + 1;
        SCOPED_TRACE(c.text.toStdString());
        const QString style = gdal.style(id);
        SCOPED_TRACE(style.toStdString());
        EXPECT_EQ(gdal.type(id), wkbPoint);
        // GDAL anchors the label at a corner of the turned box we stored.
        const auto text = std::dynamic_pointer_cast<geometry::TextImpl>(objects[i].geometry);
        const QPointF anchor(OGR_G_GetX(gdal.geometry(id), 0), OGR_G_GetY(gdal.geometry(id), 0));
        // Which corner serves as the anchor depends on the angle, so the test takes the distance
        // to the closest one. The start value is far above any distance between these coordinates,
        // and the 1e-3 allowed below leaves room for the rounding of stored coordinates.
        double nearest = 1e9;
        for (const QPointF &corner : {text->startPoint(), text->bottomRight(), text->topLeft(), text->topRight()})
            nearest = std::min(nearest, QLineF(anchor, corner).length());
        EXPECT_LT(nearest, 1e-3);
        EXPECT_EQ(styleParam(style, "LABEL", "t"), c.text);
        EXPECT_DOUBLE_EQ(styleParam(style, "LABEL", "a").toDouble(), c.angle);
        // QColor::name() gives #rrggbb in lower case, so the second case expects #008040.
        EXPECT_EQ(styleParam(style, "LABEL", "c"), c.color.name());
        EXPECT_EQ(styleParam(style, "LABEL", "f"), c.family);
    }
}

TEST_F(WriteAgainstGdalTest, SymbolIdsAreExact)
{
    auto font = std::make_shared<FontSymbolStyle>(symbolDef(66, 18, 0xFF0000), QStringLiteral("Norvia MI MapSymbols"));
    // The rotation is not part of the case table. It is checked after the loop on feature 1, so
    // the font symbol has to remain the first case.
    font->setRotation(45);
    auto picture = std::make_shared<PictureSymbolStyle>(render::UnitSize(render::Unit::point(), 24),
                                                        QStringLiteral("PIN1.BMP"));
    picture->setShowBackGround(true);
    picture->setApplyColor(true);
    // GDAL reads the symbol of a multipoint as a symbol of the 3.0 set only.
    const struct
    {
        const char *name;
        std::shared_ptr<render::Style> style;
        QString id;
        QString size;
        QString color;
        // When true, the case writes two objects with the same style, a point and then a
        // multipoint, and so uses two ids.
        bool inMultiPoint;
    } cases[] = {
        {"font symbol", font, QStringLiteral("font-sym-66"), QStringLiteral("18pt"), QStringLiteral("#ff0000"), false},
        {"3.0 symbol", std::make_shared<Torvel3SymbolStyle>(symbolDef(35, 12, 0x0000FF)),
         QStringLiteral("mapinfo-sym-35"), QStringLiteral("12pt"), QStringLiteral("#0000ff"), true},
        {"3.0 symbol, the last", std::make_shared<Torvel3SymbolStyle>(symbolDef(67, 40, 0x00FF00)),
         QStringLiteral("mapinfo-sym-67"), QStringLiteral("40pt"), QStringLiteral("#00ff00"), true},
        // The flags (background 1, colour 2) go into the id.
        {"picture symbol", picture, QStringLiteral("mapinfo-custom-sym-3-PIN1.BMP"), QStringLiteral("24pt"), QString(),
         false},
    };
    std::vector<StyledGeometry> objects;
    for (const auto &c : cases) {
        // The x position follows the number of objects so far. The font symbol is at 100; the
        // second case puts its point at 200, and since that push raises the count to 2, its
        // multipoint starts at 200 as well.
        objects.push_back({std::make_shared<geometry::PointImpl>(system, 100.0 * (objects.size() + 1), 50), c.style});
        if (!c.inMultiPoint)
            continue;
        auto multi = std::make_shared<geometry::MultiPointImpl>(system);
        multi->addPoint(QPointF(100.0 * objects.size(), 500));
        multi->addPoint(QPointF(100.0 * objects.size() + 5, 505));
        objects.push_back({multi, c.style});
    }
    const GdalFeatures gdal(tableOf(objects));
    ASSERT_EQ(gdal.size(), objects.size());
    // The id runs on across cases and shapes, and the skip below must mirror the one in the
    // writing loop. The four cases give six features: 1 is the font symbol, 2 and 3 the point and
    // multipoint of symbol 35, 4 and 5 those of symbol 67, and 6 the picture.
    int id = 0;
    for (const auto &c : cases) {
        for (const char *shape : {"point", "multipoint"}) {
            if (shape[0] == 'm' && !c.inMultiPoint)
                continue;
            ++id;
            EXPECT_EQ(gdal.type(id), shape[0] == 'm' ? wkbMultiPoint : wkbPoint);
            const QString style = gdal.style(id);
            SCOPED_TRACE(std::string(c.name) + " as " + shape + ": " + style.toStdString());
            // GDAL may list further ids after a comma for other readers, so only the first is
            // compared.
            EXPECT_EQ(firstId(styleParam(style, "SYMBOL", "id")), c.id);
            EXPECT_EQ(styleParam(style, "SYMBOL", "s"), c.size);
            // An empty colour in the table means that the case makes no claim about it, as for the
            // picture symbol.
            if (!c.color.isEmpty()) {
                EXPECT_EQ(styleParam(style, "SYMBOL", "c"), c.color);
            }
        }
    }
    EXPECT_DOUBLE_EQ(styleParam(gdal.style(1), "SYMBOL", "a").toDouble(), 45);
    EXPECT_EQ(styleParam(gdal.style(1), "SYMBOL", "f"), QStringLiteral("Norvia MI MapSymbols"));
}

TEST_F(WriteAgainstGdalTest, PensAndBrushesMatch)
{
    const struct
    {
        mimap::TABPenDef pen;
        mimap::TABBrushDef brush;
    } cases[] = {
        {penDef(1, 2, 0x000000), brushDef(2, 0xFF0000, 0xFFFFFF)},
        {penDef(3, 5, 0x123456), brushDef(4, 0xAA5500, 0x00FF00)},
        {penDef(7, 26, 0xFEDCBA), brushDef(40, 0x0000FF, 0x808080)},
    };
    std::vector<StyledGeometry> objects;
    double x = 100;
    for (const auto &c : cases) {
        // Each case writes a line and then a rectangle with the same pen, so case n (from 0) owns
        // ids 2n + 1 and 2n + 2. The inner loop over false and true below relies on this order.
        objects.push_back({std::make_shared<geometry::LineStringImpl>(system, points({{x, 100}, {x + 50, 150}})),
                           std::make_shared<TorvelLineStyle>(c.pen)});
        objects.push_back({std::make_shared<geometry::RectangleImpl>(system, QRectF(x, 300, 50, 40)),
                           areaStyle(c.pen, c.brush)});
        x += 100;
    }
    const GdalFeatures gdal(tableOf(objects));
    ASSERT_EQ(gdal.size(), objects.size());
    int id = 0;
    for (const auto &c : cases) {
        for (bool area : {false, true}) {
            const QString style = gdal.style(++id);
            SCOPED_TRACE(style.toStdString());
            EXPECT_EQ(styleParam(style, "PEN", "w"), QStringLiteral("%1px").arg(c.pen.pixelWidth));
            EXPECT_EQ(styleParam(style, "PEN", "c"), hexColor(c.pen.rgbColor));
            EXPECT_EQ(firstId(styleParam(style, "PEN", "id")), QStringLiteral("mapinfo-pen-%1").arg(c.pen.linePattern));
            // A line has no brush, so only the rectangle goes on to the brush checks; its border
            // has already passed the same pen checks as the line.
            if (!area)
                continue;
            EXPECT_EQ(styleParam(style, "BRUSH", "fc"), hexColor(c.brush.rgbFGColor));
            EXPECT_EQ(styleParam(style, "BRUSH", "bc"), hexColor(c.brush.rgbBGColor));
            EXPECT_EQ(firstId(styleParam(style, "BRUSH", "id")),
                      QStringLiteral("mapinfo-brush-%1").arg(c.brush.fillPattern));
        }
    }
}

// The straight edges of a rounded rectangle start one corner radius in from the box.
TEST_F(WriteAgainstGdalTest, RoundedRectangleKeepsItsCornerRadius)
{
    const QRectF box(2000, 2000, 400, 200);
    const struct
    {
        // The radii differ in two cases so that swapped axes would show. All stay below half the
        // box, 200 by 100, so every side keeps a straight part: with 50 and 80 the lower side runs
        // from x 2050 to 2350 and the left side from y 2080 to 2120.
        double rx, ry;
    } cases[] = {{20, 20}, {30, 15}, {50, 80}};
    std::vector<StyledGeometry> objects;
    for (const auto &c : cases)
        objects.push_back({std::make_shared<geometry::RoundRectangleImpl>(system, box, c.rx, c.ry), nullptr});
    const GdalFeatures gdal(tableOf(objects));
    ASSERT_EQ(gdal.size(), objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        // GDAL delivers the rounded rectangle as a polygon with its arcs broken into points, and
        // ring 0 is the outline.
        OGRGeometryH ring = OGR_G_GetGeometryRef(gdal.geometry(int(i) + 1), 0);
        // Both searches start at the far end of their side. If no point lies on the side, the
        // difference stays at the full 400 or 200, which matches none of the radii, and the check
        // fails.
        double bottomStart = box.right();
        double leftStart = box.bottom();
        for (int k = 0; k < OGR_G_GetPointCount(ring); ++k) {
            const double px = OGR_G_GetX(ring, k);
            const double py = OGR_G_GetY(ring, k);
            // QRectF::top() is the smallest y, which is the lower side on a map. The narrow
            // tolerance leaves out arc points that are merely close to the side, so the smallest x
            // found is where the arc ends and the straight part begins.
            if (std::abs(py - box.top()) < 1e-6)
                bottomStart = std::min(bottomStart, px);
            if (std::abs(px - box.left()) < 1e-6)
                leftStart = std::min(leftStart, py);
        }
        EXPECT_NEAR(bottomStart - box.left(), cases[i].rx, 1e-3);
        EXPECT_NEAR(leftStart - box.top(), cases[i].ry, 1e-3);
    }
}

// GDAL 3.6 reads the parts of a version 800 collection without the section
// count that they start with; our reader checks that layout.
TEST_F(WriteAgainstGdalTest, CollectionsInBothCompressions)
{
    // The parts are mixed on purpose for the expected text: two polygons, one with a hole, a
    // single line and two separate points.
    auto collection = std::make_shared<geometry::MultiGeometryImpl>(system);
    auto polygon = std::make_unique<geometry::PolygonImpl>(
        system, points({{100, 100}, {900, 100}, {900, 900}, {100, 900}, {100, 100}}));
    polygon->addInterior(points({{200, 200}, {300, 200}, {300, 300}, {200, 200}}));
    collection->addGeometry(std::move(polygon));
    collection->addGeometry(std::make_unique<geometry::PolygonImpl>(
        system, points({{1000, 100}, {1100, 100}, {1100, 200}, {1000, 100}})));
    collection->addGeometry(
        std::make_unique<geometry::LineStringImpl>(system, points({{0, 1000}, {500, 1200}, {900, 1000}})));
    collection->addGeometry(std::make_unique<geometry::PointImpl>(system, 50, 60));
    collection->addGeometry(std::make_unique<geometry::PointImpl>(system, 70, 80));
    // The parts come back grouped by kind instead of one by one: both polygons form one
    // MULTIPOLYGON, the two points one MULTIPOINT, and the single line stays a LINESTRING.
    const char *expected = "GEOMETRYCOLLECTION (MULTIPOLYGON (((100 100,900 100,900 900,100 900,100 100),"
                           "(200 200,300 200,300 300,200 200)),((1000 100,1100 100,1100 200,1000 100))),"
                           "LINESTRING (0 1000,500 1200,900 1000),MULTIPOINT (50 60,70 80))";
    for (const bool compression : {true, false}) {
        SCOPED_TRACE(compression);
        // The same collection is written twice, so id 2 also shows that the data of the first
        // object ends where the second expects it to.
        const GdalFeatures gdal(tableOf({{collection, nullptr}, {collection, nullptr}}, 300, compression));
        ASSERT_EQ(gdal.size(), 2u);
        for (int id : {1, 2})
            EXPECT_EQ(gdal.wkt(id).remove(' '), QString(expected).remove(' '));
    }
}

// Returns twelve objects, one of them a text, all inside the box from (x, y) to (x + 40, y + 30).
// They carry no style, since the callers compare shapes and ids only. The spatial filter test
// relies on this extent when it places its windows.
std::vector<StyledGeometry> everyKind(const std::shared_ptr<cs::CoordSystem> &cs, double x, double y)
{
    auto text = std::make_shared<geometry::TextImpl>(cs);
    text->setText(QStringLiteral("T"));
    text->defineByMBR(QRectF(x, y, 20, 5), 0, 5);
    auto multiPoint = std::make_shared<geometry::MultiPointImpl>(cs);
    multiPoint->addPoint(QPointF(x + 1, y + 1));
    multiPoint->addPoint(QPointF(x + 9, y + 3));
    auto multiLine = std::make_shared<geometry::MultiLineStringImpl>(cs);
    multiLine->addLineString(points({{x, y}, {x + 10, y + 10}}));
    multiLine->addLineString(points({{x + 20, y}, {x + 30, y + 5}}));
    auto collection = std::make_shared<geometry::MultiGeometryImpl>(cs);
    collection->addGeometry(std::make_unique<geometry::PointImpl>(cs, x + 2, y + 2));
    collection->addGeometry(std::make_unique<geometry::EllipseImpl>(cs, QRectF(x, y, 30, 20)));
    return {
        {std::make_shared<geometry::PointImpl>(cs, x + 5, y + 5), nullptr},
        {std::make_shared<geometry::LineImpl>(cs, QLineF(x, y, x + 40, y + 30)), nullptr},
        {std::make_shared<geometry::LineStringImpl>(cs, points({{x, y + 30}, {x + 20, y}, {x + 40, y + 30}})), nullptr},
        {multiLine, nullptr},
        {std::make_shared<geometry::PolygonImpl>(cs, points({{x, y}, {x + 40, y}, {x + 20, y + 30}, {x, y}})), nullptr},
        {std::make_shared<geometry::RectangleImpl>(cs, QRectF(x, y, 40, 30)), nullptr},
        {std::make_shared<geometry::RoundRectangleImpl>(cs, QRectF(x, y, 40, 30), 5, 5), nullptr},
        {std::make_shared<geometry::EllipseImpl>(cs, QRectF(x, y, 40, 30)), nullptr},
        {std::make_shared<geometry::ArcImpl>(cs, QRectF(x, y, 40, 30), 10, 200), nullptr},
        {text, nullptr},
        {multiPoint, nullptr},
        {collection, nullptr},
    };
}

// A GeoPackage keeps every feature as GDAL reads it; a MIF copy goes
// through GDAL's own MapInfo writer (which splits some kinds).
TEST_F(WriteAgainstGdalTest, OgrCopiesOurTable)
{
    const auto objects = everyKind(system, 100, 100);
    const QString tab = tableOf(objects);
    const GdalFeatures ours(tab);
    ASSERT_EQ(ours.size(), objects.size());
    for (const QString &format : {QStringLiteral("GPKG"), QStringLiteral("MapInfo File")}) {
        SCOPED_TRACE(format.toStdString());
        const QString copy = testing::newScratchDir() + (format == "GPKG" ? "/copy.gpkg" : "/copy.mif");
        QProcess ogr2ogr;
        // Without -preserve_fid the copy could number its features anew, and the comparison below
        // pairs the geometries by id.
        ogr2ogr.start(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), format, QStringLiteral("-preserve_fid"), copy, tab});
        // This is false both when ogr2ogr cannot be started and when it runs longer than 30
        // seconds, so the exit code is read only from a finished process.
        ASSERT_TRUE(ogr2ogr.waitForFinished(30000));
        const QString errors = QString::fromUtf8(ogr2ogr.readAllStandardError());
        EXPECT_EQ(ogr2ogr.exitCode(), 0) << errors.toStdString();
        // An error message fails the test even if the process ends with exit code 0.
        EXPECT_FALSE(errors.contains("ERROR")) << errors.toStdString();
        if (format != "GPKG")
            continue;
        const GdalFeatures copied(copy);
        ASSERT_EQ(copied.size(), objects.size());
        // The geometries are compared without a tolerance, which works because GeoPackage stores
        // coordinates as doubles.
        for (int id = 1; id <= int(objects.size()); ++id)
            EXPECT_TRUE(OGR_G_Equals(ours.geometry(id), copied.geometry(id))) << id;
    }
}

std::vector<int> ourIds(map::MapReadFile &file, const QRectF &window)
{
    const auto box = std::make_shared<geometry::RectangleImpl>(file.coordSystem(), window);
    // Both filters are set anew on every call, so one open file can serve several windows in turn.
    // The second one tests the shape itself: a window in an empty corner of a triangle's box meets
    // the box but not the triangle.
    file.setSpatialFilter(window);
    file.resetFineFilter([&](const map::GeometryWithRender &g) { return geometry::Intersects(*g.geometry, *box); });
    std::vector<int> ids;
    // -1 serves as the start value before the first feature and as the sign that no further one
    // exists.
    for (int id = file.getNextFeatureId(-1, 1); id != -1; id = file.getNextFeatureId(id, 1))
        ids.push_back(id);
    // The result is compared as a whole vector, so it must not depend on the order in which the
    // reader meets the objects.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Texts are left out: GDAL filters them as their anchor point, we as their box.
TEST_F(WriteAgainstGdalTest, SpatialFilterKeepsOurIds)
{
    std::vector<StyledGeometry> objects;
    // The 64 groups of eleven objects lie about 1000 apart. The shifts of 13 per row and 7 per
    // column keep them off a regular grid, so one window edge cuts neighbouring groups at
    // different places.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            for (auto &o : everyKind(system, 1000.0 * col + 13 * row, 1000.0 * row + 7 * col))
                if (!std::dynamic_pointer_cast<geometry::TextImpl>(o.geometry))
                    objects.push_back(o);
    const QString tab = tableOf(objects);
    map::MapReadFile file(testing::mapOf(tab));
    file.open();
    // The windows cut through groups instead of merely enclosing them. The first ends at x 3020,
    // inside the group that starts at 3000. The last is a strip from x 7015 to 7018: in column 7
    // it meets the groups of row 0, from 7000, and row 1, from 7013, but not row 2, which starts
    // at 7026.
    for (const QRectF &window : {QRectF(0, 0, 3020, 2015), QRectF(1010, 1010, 15, 12), QRectF(4020, 4030, 3000, 15),
                                 QRectF(-50, -50, 60, 60), QRectF(7015, 0, 3, 8000)}) {
        // The x of each window is different, so it is enough to tell which one failed.
        SCOPED_TRACE(window.x());
        const GdalFeatures gdal(tab, &window);
        const std::vector<int> expected = gdal.ids();
        // Two empty lists would be equal too, so each window must first be shown to find
        // something.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ourIds(file, window), expected);
    }
}

} // namespace
} // namespace norvia
