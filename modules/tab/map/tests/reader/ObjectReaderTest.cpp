// The object reader on records built in memory: the group and hole walk of
// regions, ring closing, multiple polylines, the arc-angle table, rectangle
// snapping, texts, styles from tool indices and record flags, and failures.

#include "MemorySource.h"

#include <norvia/Logger.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/map/MapObjectReader.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/style/FontSymbolStyle.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/PictureSymbolStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPolygonStyle.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <gtest/gtest.h>

namespace norvia {
namespace {

using testing::CoordData;
using testing::MemorySource;
using testing::Ring;
using testing::Section;

// Both rings repeat their first vertex at the end, so they count as 5 and 4 points. On the default
// grid of 1000 the square is 10 units wide.
const Ring Square = {{0, 0}, {10000, 0}, {10000, 10000}, {0, 10000}, {0, 0}};
const Ring Hole = {{2000, 2000}, {4000, 2000}, {4000, 4000}, {2000, 2000}};

// The section count is only what the record declares; it need not match the data, which lets a
// failure test declare too many. Pen 3 and brush 4 are the indices the style tests look up later,
// and the label lies inside Square.
std::unique_ptr<mimap::ObjPolyline> sectionsRecord(mimap::GeomType type, int sections)
{
    auto r = std::make_unique<mimap::ObjPolyline>(type, 1);
    r->coordBlockPtr = MemorySource::CoordAddress;
    r->numLineSections = sections;
    r->label = {500, 500};
    r->penId = 3;
    r->brushId = 4;
    return r;
}

// Ring sizes of a polygon: exterior first.
std::vector<int> ringSizes(const geometry::PolygonImpl &p)
{
    std::vector<int> sizes;
    for (const auto &r : p.rings())
        sizes.push_back(r.size());
    return sizes;
}

// An empty polygons list with multi false means that no geometry is expected at all.
struct RegionCase
{
    const char *name;
    std::vector<Section> sections;
    // Ring sizes per polygon; a multipolygon when `multi`.
    std::vector<std::vector<int>> polygons;
    bool multi;
};

// Runs the region reader over group layouts where the declared holes, the vertex counts and the
// number of sections do not always agree. Sizes are compared after closing, so the added vertex is
// part of the expected number.
TEST(ObjectReaderRegion, GroupsHolesAndClosing)
{
    // The open ring (0,0), (1000,0), (1000,1000) gets (0,0) again and counts 4, while Square is
    // closed already and stays 5. An outer ring of one vertex is dropped along with the hole it
    // declares, but one of no vertices is passed over and the next section becomes an outer ring.
    // Five declared holes with one section left give one hole.
    const std::vector<RegionCase> cases = {
        {"one closed ring", {{Square, 0}}, {{5}}, false},
        {"ring with a hole, the hole closed", {{Square, 1}, {Hole, 0}}, {{5, 4}}, false},
        {"two distinct vertices close into three", {{{{0, 0}, {5000, 5000}}, 0}}, {{3}}, false},
        {"an open ring gets its first point again", {{{{0, 0}, {1000, 0}, {1000, 1000}}, 0}}, {{4}}, false},
        {"short outer ring drops its holes", {{{{0, 0}}, 1}, {Square, 0}}, {}, false},
        {"empty outer ring keeps its holes as outers", {{{}, 1}, {Square, 0}}, {{5}}, false},
        {"two groups, one dropped, stay a multipolygon", {{Square, 0}, {{{1, 1}}, 0}}, {{5}}, true},
        {"two groups", {{Square, 1}, {Hole, 0}, {Square, 0}}, {{5, 4}, {5}}, true},
        {"holes declared past the last section", {{Square, 5}, {Hole, 0}}, {{5, 4}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source;
        source.setData(testing::sections300(c.sections));
        map::MapObjectReader reader(nullptr);
        const auto record = sectionsRecord(mimap::GeomRegion, int(c.sections.size()));
        const map::GeometryWithRender got = reader.readGeometry(&source, *record);
        EXPECT_EQ(got.code, 0);
        EXPECT_TRUE(got.style);
        // The style and code were checked before this point, since a region whose rings are all
        // dropped is no failure: it still returns code 0 and a style.
        if (c.polygons.empty() && !c.multi) {
            EXPECT_FALSE(got.geometry);
            continue;
        }
        std::vector<std::vector<int>> sizes;
        // Whether the result is a multipolygon depends on the groups found, not on those kept:
        // Square followed by a one-vertex group gives a multipolygon with a single member.
        if (c.multi) {
            const auto *multi = dynamic_cast<const geometry::MultiPolygonImpl *>(got.geometry.get());
            ASSERT_TRUE(multi);
            for (int i = 0; i < multi->count(); ++i)
                sizes.push_back(ringSizes(multi->polygonAt(i)));
        } else {
            const auto *polygon = dynamic_cast<const geometry::PolygonImpl *>(got.geometry.get());
            ASSERT_TRUE(polygon);
            sizes.push_back(ringSizes(*polygon));
            EXPECT_EQ(polygon->centroidState(), geometry::CentroidState::Set);
            // The label (500, 500) divided by the grid scale of 1000.
            EXPECT_EQ(polygon->centroid(), QPointF(0.5, 0.5));
        }
        EXPECT_EQ(sizes, c.polygons);
    }
}

// The label becomes the centroid only within the whole shape's box widened by
// its own size: every polygon kept counts, dropped sections do not.
TEST(ObjectReaderRegion, LabelBecomesTheCentroidWithinTheWholeShapesReach)
{
    const Ring far = {{50000, 0}, {60000, 0}, {60000, 10000}, {50000, 10000}, {50000, 0}};
    struct Case
    {
        const char *name;
        std::vector<Section> sections;
        mimap::Point2D<int> label;
        bool set;
    };
    // One square spans x 0 to 10000, widened by its width to -10000 to 20000, so -9000 is accepted
    // and -11000 is not. The pair spans 0 to 60000, widened to -60000 to 120000, so -11000 passes
    // and 130000 fails. With the first group dropped only 40000 to 70000 remains. As a hole of
    // Square, the far ring leaves the box of one square unchanged.
    const std::vector<Case> cases = {
        {"inside one square", {{Square, 0}}, {500, 500}, true},
        {"beside one square, within its size", {{Square, 0}}, {-9000, 500}, true},
        {"beside one square, past its size", {{Square, 0}}, {-11000, 500}, false},
        {"between two squares", {{Square, 0}, {far, 0}}, {30000, 500}, true},
        {"past the first square, within the pair's size", {{Square, 0}, {far, 0}}, {-11000, 500}, true},
        {"past the pair's size", {{Square, 0}, {far, 0}}, {130000, 500}, false},
        {"a dropped first group does not widen", {{{{1, 1}}, 0}, {far, 0}}, {-11000, 500}, false},
        {"a hole does not widen", {{Square, 1}, {far, 0}}, {-11000, 500}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source;
        source.setData(testing::sections300(c.sections));
        map::MapObjectReader reader(nullptr);
        auto record = sectionsRecord(mimap::GeomRegion, int(c.sections.size()));
        record->label = c.label;
        const map::GeometryWithRender got = reader.readGeometry(&source, *record);
        ASSERT_TRUE(got.geometry);
        // Compares both ways, so a centroid that is set when it should not be fails just like a
        // missing one.
        EXPECT_EQ(got.geometry->centroidState() == geometry::CentroidState::Set, c.set);
    }
}

TEST(ObjectReaderRegion, FuzzyEqualEndsCountAsClosed)
{
    // Around 1e15 one grid step is below the relative tolerance of 1e-12.
    MemorySource source(1, 1, -1e15);
    // The displacement turns grid value n into 1e15 + n. The last vertex is one step from the
    // first in x, a relative difference of about 1e-15, so the ring is taken as closed and keeps
    // its 4 points; an exact comparison would add a fifth.
    source.setData(testing::sections300({{{{0, 0}, {10, 0}, {10, 10}, {1, 0}}, 0}}));
    map::MapObjectReader reader(nullptr);
    const auto got = reader.readGeometry(&source, *sectionsRecord(mimap::GeomRegion, 1));
    const auto *polygon = dynamic_cast<const geometry::PolygonImpl *>(got.geometry.get());
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->constExteriorRing().constPoints().size(), 4);
}

// A single section gives a plain line string, several give a multi line string.
TEST(ObjectReaderPolyline, SectionsBecomeLineStrings)
{
    map::MapObjectReader reader(nullptr);
    MemorySource source;
    source.setData(testing::sections300({{{{0, 0}, {1000, 1000}}, 0}}));
    auto one = reader.readGeometry(&source, *sectionsRecord(mimap::GeomMultiPline, 1));
    EXPECT_TRUE(dynamic_cast<const geometry::LineStringImpl *>(one.geometry.get()));

    // The second section has one vertex and is kept as a line string of one point, unlike a region
    // ring of that size, which is dropped.
    source.setData(testing::sections300({{{{0, 0}, {1000, 1000}}, 0}, {{{5, 5}}, 0}}));
    auto two = reader.readGeometry(&source, *sectionsRecord(mimap::GeomMultiPline, 2));
    const auto *multi = dynamic_cast<const geometry::MultiLineStringImpl *>(two.geometry.get());
    ASSERT_TRUE(multi);
    ASSERT_EQ(multi->count(), 2);
    EXPECT_EQ(multi->polylineAt(1).pointCount(), 1);

    // No sections is not an error: the geometry is missing, but the pen style and code 0 are
    // returned.
    auto none = reader.readGeometry(&source, *sectionsRecord(mimap::GeomMultiPline, 0));
    EXPECT_FALSE(none.geometry);
    EXPECT_TRUE(std::dynamic_pointer_cast<TorvelLineStyle>(none.style));
    EXPECT_EQ(none.code, 0);
}

// Record angles are in tenths of a degree, so 300 and 600 mean 30 and 60. Quadrant 2 mirrors x:
// 180 - 60 = 120 and 180 - 30 = 150, with the ends exchanged so that start stays the smaller.
// Quadrants 3 and 0 add 180, and quadrant 4 mirrors y to 300 and 330. For 7 the ends are exchanged
// without mirroring.
TEST(ObjectReaderArc, AnglesFollowTheQuadrant)
{
    const struct
    {
        int quadrant;
        double start;
        double end;
    } cases[] = {{1, 30, 60}, {2, 120, 150}, {3, 210, 240}, {0, 210, 240}, {4, 300, 330}, {7, 60, 30}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quadrant);
        MemorySource source(c.quadrant);
        mimap::ObjArc arc(mimap::GeomArc, 1);
        arc.startAngle = 300;
        arc.endAngle = 600;
        // A box of 4000 by 2000 on a grid of 1000 is 4 by 2 units, hence radii 2 and 1.
        arc.ellipseMbr = {0, 0, 4000, 2000};
        map::MapObjectReader reader(nullptr);
        const auto got = reader.readGeometry(&source, arc);
        const auto *g = dynamic_cast<const geometry::ArcImpl *>(got.geometry.get());
        ASSERT_TRUE(g);
        EXPECT_DOUBLE_EQ(g->startAngle(), c.start);
        EXPECT_DOUBLE_EQ(g->endAngle(), c.end);
        EXPECT_DOUBLE_EQ(g->xRadius(), 2);
        EXPECT_DOUBLE_EQ(g->yRadius(), 1);
    }
}

TEST(ObjectReaderRectangle, SnappedToHeaderPrecisionAndCornerRadii)
{
    MemorySource source;
    // Precision is the number of steps per unit, set here per axis to tell them apart. In x, 1.234
    // becomes 1.2 and 13.456 becomes 13.5; in y, 5.678 becomes 6 and 19.876 becomes 20.
    source.header.xPrecision = 10;
    source.header.yPrecision = 1;
    mimap::ObjRectangular rect(mimap::GeomRoundRect, 1);
    rect.mbr = {1234, 5678, 13456, 19876};
    // The record holds full corner sizes, 4 by 2 units, and the geometry holds radii, so both are
    // halved.
    rect.cornerWidth = 4000;
    rect.cornerHeight = 2000;
    map::MapObjectReader reader(nullptr);
    const auto got = reader.readGeometry(&source, rect);
    const auto *g = dynamic_cast<const geometry::RoundRectangleImpl *>(got.geometry.get());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->rect(), QRectF(QPointF(1.2, 6), QPointF(13.5, 20)));
    EXPECT_DOUBLE_EQ(g->xRadius(), 2);
    EXPECT_DOUBLE_EQ(g->yRadius(), 1);
}

// The length is in bytes, not characters, and must match what the test puts at the start of the
// block. With length 0 no coordinate data is needed, so tests interested only in flags or styles
// use that.
mimap::ObjText textRecord(int length)
{
    mimap::ObjText t(mimap::GeomText, 1);
    t.coordBlockPtr = MemorySource::CoordAddress;
    t.coordDataSize = length;
    t.mbr = {0, 0, 10000, 2000};
    t.height = 2000;
    return t;
}

TEST(ObjectReaderText, StringUpToNulInTheTableCodec)
{
    const QByteArray cp1251 = QTextCodec::codecForName("Windows-1251")->fromUnicode(QStringLiteral("Привет"));
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"Windows-1251", cp1251, QStringLiteral("Привет")},
        {"cut at NUL", QByteArray("ab\0cd", 5), QStringLiteral("ab")},
        {"length 0", QByteArray(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source;
        source.setData(CoordData().raw(c.bytes));
        map::MapObjectReader reader(nullptr);
        const auto got = reader.readGeometry(&source, textRecord(c.bytes.size()));
        const auto *text = dynamic_cast<const geometry::TextImpl *>(got.geometry.get());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), c.expected);
        EXPECT_TRUE(std::dynamic_pointer_cast<OverrideTorvelTextStyle>(got.style));
    }
}

TEST(ObjectReaderText, AlignmentAndFontStyleWords)
{
    const struct
    {
        int align;
        int font;
        Qt::Alignment alignment;
        render::TextRenderer::LineSpace space;
        render::Callout::EndType callout;
        render::TextRenderer::BackgroundType background;
    } cases[] = {
        {0x0600, 0, Qt::AlignHCenter | Qt::AlignVCenter, render::TextRenderer::Single, render::Callout::NoLine,
         render::TextRenderer::NoBackground},
        {0x0400, 0x0200, Qt::AlignRight, render::TextRenderer::Single, render::Callout::NoLine, render::TextRenderer::Halo},
        {0x1800, 0x0300, Qt::AlignLeft, render::TextRenderer::OneAndHalf, render::Callout::NoLine, render::TextRenderer::Box},
        {0x6000, 0, Qt::AlignLeft, render::TextRenderer::Single, render::Callout::SimpleLine,
         render::TextRenderer::NoBackground},
        {0x5000, 0, Qt::AlignLeft, render::TextRenderer::Double, render::Callout::ArrowLine,
         render::TextRenderer::NoBackground},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.align);
        MemorySource source;
        // A name other than the source's default, so the family check below proves that fontId was
        // looked up.
        source.fonts[2] = "Times";
        auto record = textRecord(0);
        record.textFlags = c.align;
        record.fontStyle = c.font;
        record.fontId = 2;
        record.fgColor = 0x112233;
        map::MapObjectReader reader(nullptr);
        const auto style = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(reader.readGeometry(&source, record).style);
        ASSERT_TRUE(style);
        const auto &r = style->data().textRendererRef();
        EXPECT_EQ(r.alignment(), c.alignment);
        EXPECT_EQ(r.lineSpace(), c.space);
        EXPECT_EQ(style->data().linePointer(), c.callout);
        EXPECT_EQ(r.textBackground(), c.background);
        EXPECT_EQ(r.fontRef().family(), QStringLiteral("Times"));
        EXPECT_EQ(r.color(), QColor(0x11, 0x22, 0x33));
        // The line style is present even in the cases that draw no callout line.
        EXPECT_TRUE(style->data().lineStyle());
    }
}

// The equalities here compare shared pointers, so they check that the reader returns the same
// object, not merely an equal one.
TEST(ObjectReaderStyle, OneStyleObjectPerToolIndex)
{
    MemorySource source;
    source.setData(testing::sections300({{Square, 0}}));
    map::MapObjectReader reader(nullptr);
    const auto a = reader.readGeometry(&source, *sectionsRecord(mimap::GeomRegion, 1));
    const auto b = reader.readGeometry(&source, *sectionsRecord(mimap::GeomRegion, 1));
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(reader.areaStyle(3, 4), a.style);
    // The key is pen first, then brush. The exchanged pair was never read, and asking for it gives
    // null instead of building a style.
    EXPECT_FALSE(reader.areaStyle(4, 3));
    mimap::ObjLine line(mimap::GeomLine, 2);
    line.penId = 3;
    const auto polygon = std::dynamic_pointer_cast<TorvelPolygonStyle>(a.style);
    ASSERT_TRUE(polygon);
    // A line with pen 3 shares the object that serves as the polygon's periphery, so a change to
    // one would show in the other.
    EXPECT_EQ(reader.readStyle(&source, line), polygon->peripheryStyle());

    auto replaced = std::make_shared<TorvelPolygonStyle>();
    // A style set by the caller takes the place of the one already built for the pair, and later
    // reads return it rather than going back to the tool definitions.
    reader.setAreaStyle(3, 4, replaced);
    EXPECT_EQ(reader.readStyle(&source, *sectionsRecord(mimap::GeomRegion, 1)), replaced);
}

TEST(ObjectReaderStyle, FontPointFlagsAndFallback)
{
    const struct
    {
        int flags;
        render::PointStyle::OutlineType outline;
        bool bold;
        bool shadow;
    } cases[] = {
        {0x0210, render::PointStyle::BlackOutline, false, false},
        {0x0200, render::PointStyle::WhiteOutline, false, false},
        {0x0021, render::PointStyle::NoOutline, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        MemorySource source;
        mimap::ObjFontPoint point(mimap::GeomFontSymbol, 1);
        point.symbolId = 65;
        point.pointSize = 14;
        point.fontStyle = c.flags;
        // Tenths of a degree, so 450 is the rotation of 45 expected below.
        point.angle = 450;
        point.fontId = 1;
        map::MapObjectReader reader(nullptr);
        const auto style = std::dynamic_pointer_cast<FontSymbolStyle>(reader.readStyle(&source, point));
        ASSERT_TRUE(style);
        EXPECT_EQ(style->outline(), c.outline);
        EXPECT_EQ(style->bold(), c.bold);
        EXPECT_EQ(style->shadow(), c.shadow);
        EXPECT_DOUBLE_EQ(style->rotation(), 45);
        // Equal attributes fold into the same object.
        EXPECT_EQ(reader.readStyle(&source, point), style);
    }
    MemorySource source;
    source.fonts[1] = "";
    mimap::ObjFontPoint point(mimap::GeomFontSymbol, 1);
    point.symbolId = 40;
    point.pointSize = 10;
    point.fontId = 1;
    map::MapObjectReader reader(nullptr);
    // A font point record can also end as this other style class. Only the class is checked, not
    // the symbol or its size.
    const auto fallback = std::dynamic_pointer_cast<Torvel3SymbolStyle>(reader.readStyle(&source, point));
    ASSERT_TRUE(fallback);
}

TEST(ObjectReaderStyle, CustomPointFlags)
{
    MemorySource source;
    source.fonts[2] = "pin.bmp";
    mimap::ObjCustomPoint point(mimap::GeomCustomSymbol, 1);
    point.symbolId = 1;
    point.fontId = 2;
    // The three lowest bits together turn on all three options checked below, so this case does
    // not show which bit belongs to which option.
    point.customStyle = 0x07;
    map::MapObjectReader reader(nullptr);
    const auto style = std::dynamic_pointer_cast<PictureSymbolStyle>(reader.readStyle(&source, point));
    ASSERT_TRUE(style);
    EXPECT_TRUE(style->showBackground());
    EXPECT_TRUE(style->applyColor());
    EXPECT_TRUE(style->showActualSize());
    // The colour comes from the symbol definition, which the memory source makes red for every
    // index.
    EXPECT_EQ(style->color(), QColor(Qt::red));
}

TEST(ObjectReaderStyle, TextAndTypeNoneHaveNoStyle)
{
    MemorySource source;
    map::MapObjectReader reader(nullptr);
    // Text gets its style from readGeometry, as the text tests show; asking readStyle for it gives
    // null.
    EXPECT_FALSE(reader.readStyle(&source, textRecord(0)));
    log::LogCapture capture;
    mimap::ObjNone none(1);
    EXPECT_FALSE(reader.readStyle(&source, none));
    // An unsupported type is reported at debug level only. With a null source the call below also
    // returns no style.
    EXPECT_TRUE(capture.contains(log::Level::Debug, "Неподдерживаемый тип геометрии 15"));
    EXPECT_FALSE(reader.readStyle(static_cast<map::MapObjectSource *>(nullptr), none));
}

TEST(ObjectReaderFailures, EmptyResultWithLoggedGdalError)
{
    map::MapObjectReader reader(nullptr);
    // A missing source is the one failure here that is reported in the message of the result
    // instead of through the log.
    const auto noFile = reader.readGeometry(static_cast<map::MapObjectSource *>(nullptr), *sectionsRecord(mimap::GeomRegion, 1));
    EXPECT_EQ(noFile.message, QStringLiteral("Не задан tabMapFile"));
    EXPECT_FALSE(noFile.geometry);

    MemorySource source;
    {
        // No coordinate block at the address.
        auto record = sectionsRecord(mimap::GeomRegion, 1);
        // Outside the 512 to 1023 range the memory source serves, so coordBlock returns null. The
        // failed read leaves both geometry and style empty while the code stays 0, so callers
        // cannot detect it by the code.
        record->coordBlockPtr = 4096;
        log::LogCapture capture;
        const auto got = reader.readGeometry(&source, *record);
        EXPECT_FALSE(got.geometry);
        EXPECT_FALSE(got.style);
        EXPECT_EQ(got.code, 0);
        EXPECT_TRUE(capture.contains(log::Level::Warning, "Ошибка при получении геометрии типа 0xe"));
        EXPECT_TRUE(capture.contains(log::Level::Warning, "Failed reading coordinate data at offset 4096"));
    }
    {
        // More sections declared than the data holds.
        source.setData(testing::sections300({{Square, 0}}));
        log::LogCapture capture;
        // Forty headers of 24 bytes would take 960 bytes, but the data is one header and five
        // vertices, 24 + 40 = 64 bytes, so reading runs out among the headers.
        const auto got = reader.readGeometry(&source, *sectionsRecord(mimap::GeomRegion, 40));
        EXPECT_FALSE(got.geometry);
        EXPECT_TRUE(capture.contains(log::Level::Warning, "Failed reading coordinate data"));
    }
    {
        // A collection whose region count in the data differs from its record.
        source.setData(CoordData().i32(2));
        mimap::ObjCollection collection(mimap::GeomV800Collection, 1);
        collection.coordBlockPtr = MemorySource::CoordAddress;
        collection.numRegSections = 1;
        log::LogCapture capture;
        EXPECT_FALSE(reader.readGeometry(&source, collection).geometry);
        EXPECT_TRUE(capture.contains(log::Level::Warning, "coord block (2) and header regions (1) differ"));
    }
    {
        // Type none: nothing, and nothing logged.
        log::LogCapture capture;
        // Unlike the failures above, a record of type none is a normal empty object: no geometry,
        // no message and no warning.
        mimap::ObjNone none(1);
        const auto got = reader.readGeometry(&source, none);
        EXPECT_FALSE(got.geometry);
        EXPECT_TRUE(got.message.isEmpty());
        EXPECT_FALSE(capture.contains(log::Level::Warning, ""));
    }
}

} // namespace
} // namespace norvia
