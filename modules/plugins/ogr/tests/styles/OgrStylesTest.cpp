/*
 * Tests the passage between OGR style strings and render styles in both directions, and the parts
 * that draw with the result. Reading starts from a feature's own style string or its OGR_STYLE
 * field and goes through the rendition attribute to a style object; writing takes the reverse
 * path. The later tests follow the same attribute through tables into the feature style provider,
 * the table layer and the list of used styles. Styles are mostly compared as text: styleOf()
 * unpacks an attribute value and describe() puts the style into words.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFeatureStyleProvider.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrRenditionAttributeDefinition.h>
#include <norvia/ogr/OgrTable.h>
#include <norvia/ogr/OgrTableLayer.h>

#include <norvia/dp/Cursor.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/testing/OgrStyleParts.h>
#include <norvia/testing/QtPrinters.h>

#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

// The unnamed namespace keeps this apart from a constant of the same name in another test source.
const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// HexArgb puts alpha first, while OGR writes it last: "#FF000080" in a style string shows up here
// as "#80ff0000". An invalid colour gets a word of its own, since name() would make it look like
// black.
QString colorText(const QColor &color)
{
    return color.isValid() ? color.name(QColor::HexArgb) : QStringLiteral("invalid");
}

// Two pixels become "2px". A width without a unit gives the bare number, so a lost unit shows in
// the comparison.
QString widthText(const render::UnitValue &width)
{
    return QString::number(width.value()) + (width.unit() ? width.unit()->id() : QString());
}

// A style in a few words, so cases compare as text.
QString describe(const render::Style *style)
{
    // Null and an unknown kind get different words, "none" here and "other" at the end, so a
    // missing style cannot pass for one that this function does not know.
    if (!style)
        return QStringLiteral("none");
    if (const auto *point = dynamic_cast<const render::PointStyleImpl *>(style))
        return QStringLiteral("point ") + colorText(point->color());
    if (const auto *line = dynamic_cast<const render::LineStringStyleImpl *>(style))
        return QStringLiteral("line %1 %2").arg(colorText(line->color()), widthText(line->width()));
    // The border is itself a style and is described by recursion, which gives "border line
    // #ff000000 1px", or "border none" for a null one. The fill is dereferenced directly, so a
    // polygon style must have one.
    if (const auto *polygon = dynamic_cast<const render::PolygonStyleImpl *>(style)) {
        const auto fill = polygon->areaStyle();
        return QStringLiteral("polygon fill %1/%2 border %3")
            .arg(colorText(fill->color()), colorText(fill->bgColor()), describe(polygon->peripheryStyle().get()));
    }
    // The parts keep the collection's own order, so an expected text fixes the order of the
    // geometry classes too, such as Polygonal, Linear, Point.
    if (const auto *collection = dynamic_cast<const render::CollectionStyle *>(style)) {
        QStringList parts;
        for (const auto &pair : collection->classStylePairs())
            parts << pair.first->id() + QLatin1Char(':') + describe(pair.second.get());
        return QStringLiteral("collection [%1]").arg(parts.join(QStringLiteral("; ")));
    }
    return QStringLiteral("other");
}

// Null and empty strings both come back as an empty array, which lets callers test for "no style"
// with one comparison. The bytes are copied, because GDAL keeps ownership of the text.
QByteArray styleStringOf(OGRFeatureH feature)
{
    const char *text = OGR_F_GetStyleString(feature);
    return text ? QByteArray(text) : QByteArray();
}

// Gives null in three cases: the value does not convert to a serializable object, the object is
// null, or it is something other than a style. convert() changes the variant in place, hence the
// copy.
render::StylePtr styleOf(const QVariant &value)
{
    QVariant converted = value;
    if (!converted.convert(dp::serializableMetaType()))
        return nullptr;
    return std::dynamic_pointer_cast<render::Style>(converted.value<serialization::SerializablePtr>());
}

class OgrStylesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
        m_dir = QDir(nt::newScratchDir());
    }

    // Opens with an empty name, so the file must have a single layer. ASSERT macros need a
    // function returning void, so a failure is only recorded here and callers must check the
    // result before using it. A second call replaces m_source; a test that needs both sources has
    // to keep the first one itself.
    std::shared_ptr<OgrTable> openTable(const QString &path, dp::AccessMode mode = dp::Access_ReadWrite)
    {
        auto definition = std::make_shared<OgrFileDefinition>(path);
        definition->setAccessMode(mode);
        m_source = std::make_shared<OgrDataSource>(definition, m_provider.get());
        auto table = std::dynamic_pointer_cast<OgrTable>(m_source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
        EXPECT_TRUE(table) << path.toStdString();
        return table;
    }

    // The described style of every feature, in reading order.
    static QStringList describedStyles(const OgrTable &table)
    {
        QStringList styles;
        // Asks for the style attribute alone, which is all that the loop reads.
        const dp::CursorPtr cursor = table.select(dp::QuerySelectAll(QStringList{OgrRenditionFieldName}));
        // The style may be a temporary; it lives until the end of this statement, long enough for
        // describe() to use the raw pointer.
        while (cursor->moveNext())
            styles << describe(styleOf(cursor->item()->getAttribute(OgrRenditionFieldName)).get());
        return styles;
    }

    // Declared before m_source so that it is destroyed after it: members go in reverse order, and
    // the source was built with a raw pointer to this provider.
    std::unique_ptr<OgrDataProvider> m_provider;
    std::shared_ptr<OgrDataSource> m_source;
    QDir m_dir;
};

// A layer in memory with a text field "OGR_STYLE" (or "other").
struct StyleLayer
{
    handles::GdalDataset dataset = nt::createDataset("Memory", QString());
    // Borrowed from the dataset, which owns its layers; it is never freed here.
    OGRLayerH layer = nullptr;

    explicit StyleLayer(const char *fieldName = "OGR_STYLE")
    {
        // wkbUnknown lets one layer serve features of any geometry type.
        layer = GDALDatasetCreateLayer(dataset.get(), "m", nullptr, wkbUnknown, nullptr);
        // OGR_L_CreateField copies the definition, so the handle may free its own at the end of
        // the constructor. The field is the layer's first, and the tests address it as index 0.
        handles::OgrFieldDefn field(OGR_Fld_Create(fieldName, OFTString));
        OGR_L_CreateField(layer, field.get(), TRUE);
    }
    // The feature is built on the layer's definition but not added to the layer, so features do
    // not affect one another. OGR_F_SetGeometryDirectly takes ownership of the geometry, hence
    // release(); a null text leaves the feature without one.
    handles::OgrFeature feature(const char *wkt) const
    {
        handles::OgrFeature made(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        if (wkt)
            OGR_F_SetGeometryDirectly(made.get(), nt::geometryFromWkt(wkt).release());
        return made;
    }
};

struct ReadCase
{
    const char *wkt;         // null: no geometry
    const char *styleString; // the feature's own, or null
    const char *fieldText;   // the "OGR_STYLE" field, or null
    const char *expected;
};

// The geometry decides the kind of style and the tools fill it in; readValue() is called on bare
// features, with no table or source involved.
TEST_F(OgrStylesTest, StyleStringsReadIntoTheStyleOfTheGeometry)
{
    // Defaults the rows pin down: a pen without a width gives 0px but no pen at all gives 1px; a
    // missing or unreadable pen colour gives black on a line; a polygon without a brush gets the
    // grey #a0a0a4 on a transparent background. A brush on a line leaves its background colour,
    // blue in that row, not the foreground.
    const ReadCase cases[] = {
        {"LINESTRING (0 0,1 1)", "PEN(c:#FF0000,w:2px)", nullptr, "line #ffff0000 2px"},
        {"LINESTRING (0 0,1 1)", "PEN(c:#FF0000)", nullptr, "line #ffff0000 0px"},
        {"MULTILINESTRING ((0 0,1 1))", "PEN(w:3px)", nullptr, "line #ff000000 3px"},
        {"LINESTRING (0 0,1 1)", "PEN(c:nonsense,w:2px)", nullptr, "line #ff000000 2px"},
        {"LINESTRING (0 0,1 1)", "PEN(c:#FF000080,w:1px)", nullptr, "line #80ff0000 1px"},
        {"POLYGON ((0 0,1 0,1 1,0 0))", "BRUSH(fc:#00FF00,bc:#0000FF);PEN(c:#000000,w:1px)", nullptr,
         "polygon fill #ff00ff00/#ff0000ff border line #ff000000 1px"},
        {"MULTIPOLYGON (((0 0,1 0,1 1,0 0)))", "PEN(c:#FF0000,w:4px)", nullptr,
         "polygon fill #ffa0a0a4/#00000000 border line #ffff0000 4px"},
        {"POINT (1 2)", "SYMBOL(c:#FF00FF)", nullptr, "point #ffff00ff"},
        {"POINT (1 2)", "SYMBOL(c:#FF00FF);LABEL(t:\"x\",c:#00FF00)", nullptr, "point #ffff00ff"},
        {"MULTIPOINT ((1 2))", "LABEL(t:\"x\",c:#00FF00)", nullptr, "point #ff000000"},
        // A tool of another kind sets the colour of a coloured style, valid or not.
        {"POINT (1 2)", "PEN(c:#FF0000)", nullptr, "point #ffff0000"},
        {"POINT (1 2)", "PEN(w:2px)", nullptr, "point invalid"},
        {"LINESTRING (0 0,1 1)", "BRUSH(fc:#00FF00,bc:#0000FF)", nullptr, "line #ff0000ff 1px"},
        {"LINESTRING (0 0,1 1)", "SYMBOL(c:#00FF00)", nullptr, "line #ff00ff00 1px"},
        {"POLYGON ((0 0,1 0,1 1,0 0))", "SYMBOL(c:#00FF00)", nullptr,
         "polygon fill #ffa0a0a4/#00000000 border line #ff000000 1px"},
        {"GEOMETRYCOLLECTION (POINT (1 2),LINESTRING (0 0,1 1))", "PEN(c:#FF0000,w:3px);SYMBOL(c:#0000FF);BRUSH(fc:#00FF00)",
         nullptr,
         "collection [Polygonal:polygon fill #ff00ff00/#00000000 border line #ffff0000 3px; "
         "Linear:line #ffff0000 3px; Point:point #ff0000ff]"},
        // Without a string of its own the feature's field is read.
        {"LINESTRING (0 0,1 1)", nullptr, "PEN(c:#00FF00,w:5px)", "line #ff00ff00 5px"},
        {"LINESTRING (0 0,1 1)", "PEN(c:#0000FF,w:1px)", "PEN(c:#00FF00,w:5px)", "line #ff0000ff 1px"},
        {"LINESTRING (0 0,1 1)", nullptr, nullptr, "line #ff000000 1px"},
        {nullptr, "BRUSH(fc:#00FF00)", nullptr, "polygon fill #ff00ff00/#00000000 border line #ff000000 1px"},
        // Measured geometries have no style.
        {"POINT M (1 2 3)", "SYMBOL(c:#FF00FF)", nullptr, "none"},
        {"LINESTRING ZM (0 0 0 0,1 1 1 1)", "PEN(c:#FF0000)", nullptr, "none"},
    };
    // One layer serves all rows; the feature is made anew for each, so no string or field carries
    // over.
    const StyleLayer layer;
    const OgrRenditionAttributeDefinition definition;
    const OgrReadContext context{false, QTextCodec::codecForName("UTF-8"), nullptr};
    for (const ReadCase &c : cases) {
        // Null texts are replaced before joining, because a std::string must not be built from a
        // null pointer.
        SCOPED_TRACE(std::string(c.wkt ? c.wkt : "no geometry") + " " + (c.styleString ? c.styleString : "-") + " " +
                     (c.fieldText ? c.fieldText : "-"));
        handles::OgrFeature feature = layer.feature(c.wkt);
        if (c.styleString)
            OGR_F_SetStyleString(feature.get(), c.styleString);
        // A null text leaves the field unset instead of writing an empty string to it.
        if (c.fieldText)
            OGR_F_SetFieldString(feature.get(), 0, c.fieldText);
        const QVariant value = definition.readValue(feature.get(), context);
        EXPECT_EQ(describe(styleOf(value).get()), QString::fromLatin1(c.expected));
    }
}

TEST_F(OgrStylesTest, SharedStyleNamesResolveOnlyInLibkmlSources)
{
    const QString kml = m_dir.filePath(QStringLiteral("styles.kml"));
    // KML writes colours as alpha, blue, green, red, so "ff0000ff" is opaque red and is expected
    // as "#ffff0000". The first placemark refers to the shared style by its id, the second carries
    // its style inline.
    nt::writeBytes(kml, R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Style id="red"><LineStyle><color>ff0000ff</color><width>3</width></LineStyle></Style>
<Placemark><name>a</name><styleUrl>#red</styleUrl><LineString><coordinates>0,0 1,1</coordinates></LineString></Placemark>
<Placemark><name>b</name><Style><LineStyle><color>ff00ff00</color><width>2</width></LineStyle></Style>
<LineString><coordinates>0,0 2,2</coordinates></LineString></Placemark>
</Document></kml>
)");
    const auto table = openTable(kml, dp::Access_ReadOnly);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->isKML());
    EXPECT_EQ(describedStyles(*table), (QStringList{"line #ffff0000 3px", "line #ff00ff00 2px"}));

    // Elsewhere "@red" is no reference: nothing of it is read.
    const QString gpkg = nt::makeFromCsv(m_dir.filePath(QStringLiteral("ref.gpkg")), QStringLiteral("GPKG"),
                                         "wkt,OGR_STYLE\n\"LINESTRING (0 0,1 1)\",@red\n");
    const auto other = openTable(gpkg);
    ASSERT_TRUE(other);
    // The unresolved name does not make the style null: the feature gets the default line, black
    // and 1px wide.
    EXPECT_EQ(describedStyles(*other), (QStringList{"line #ff000000 1px"}));
}

// Four features of three geometry types share one layer, so each row's style has to follow its own
// geometry. The last row has an empty style and gets the default black point.
TEST_F(OgrStylesTest, GeoPackageStyleFieldReadsAsEachFeaturesStyle)
{
    // Style strings contain commas and must be quoted in the CSV. Inside a quoted field a quote is
    // doubled, so t:""x"" arrives as t:"x".
    const QString path = nt::makeFromCsv(
        m_dir.filePath(QStringLiteral("styled.gpkg")), QStringLiteral("GPKG"),
        "wkt,OGR_STYLE,name\n"
        "\"LINESTRING (0 0,1 1)\",\"PEN(c:#FF0000,w:2px)\",a\n"
        "\"POLYGON ((0 0,1 0,1 1,0 0))\",\"BRUSH(fc:#00FF00,bc:#0000FF);PEN(c:#000000,w:1px)\",b\n"
        "\"POINT (1 2)\",\"SYMBOL(c:#FF00FF);LABEL(t:\"\"x\"\")\",c\n"
        "\"POINT (3 4)\",,d\n");
    const auto table = openTable(path);
    ASSERT_TRUE(table);
    EXPECT_EQ(describedStyles(*table),
              (QStringList{"line #ffff0000 2px", "polygon fill #ff00ff00/#ff0000ff border line #ff000000 1px",
                           "point #ffff00ff", "point #ff000000"}));
}

// GDAL's own style strings of a MapInfo table, tool by tool, are what our styles hold.
TEST_F(OgrStylesTest, MapInfoStyleStringsReadAsGdalGivesThem)
{
    const QString path = nt::testDataPath(QStringLiteral("tab/all_geoms.tab"));
    const auto table = openTable(path, dp::Access_ReadOnly);
    ASSERT_TRUE(table);
    // A second handle reads the same file directly through GDAL, and its features are paired with
    // the cursor's rows by position.
    const auto peer = nt::openPeer(path);
    OGRLayerH peerLayer = GDALDatasetGetLayer(peer->dataset(), 0);
    std::vector<handles::OgrFeature> expected = nt::readFeatures(peerLayer);
    ASSERT_FALSE(expected.empty());

    const dp::CursorPtr cursor = table->select(dp::QuerySelectAll(QStringList{OgrRenditionFieldName}));
    size_t i = 0;
    // Counts the styles that were really compared. A style of another kind, or null, passes
    // through the branches below unchecked, and the lower bound after the loop keeps that from
    // going unnoticed.
    int checked = 0;
    for (; cursor->moveNext(); ++i) {
        // Must stop the test, since expected[i] is read right after it.
        ASSERT_LT(i, expected.size());
        // A feature without a style string gives null, which fromUtf8 turns into an empty text.
        const QString gdal = QString::fromUtf8(OGR_F_GetStyleString(expected[i].get()));
        SCOPED_TRACE(gdal.toStdString());
        const render::StylePtr style = styleOf(cursor->item()->getAttribute(OgrRenditionFieldName));
        const nt::OgrToolParts pen = nt::ogrToolParts(gdal, QStringLiteral("PEN"), QStringLiteral("mapinfo-pen-"));
        const nt::OgrToolParts brush = nt::ogrToolParts(gdal, QStringLiteral("BRUSH"), QStringLiteral("mapinfo-brush-"));
        const nt::OgrToolParts symbol = nt::ogrToolParts(gdal, QStringLiteral("SYMBOL"), QStringLiteral("mapinfo-sym-"));
        if (const auto *line = dynamic_cast<const render::LineStringStyleImpl *>(style.get())) {
            // name() without a format leaves out alpha, so only red, green and blue are compared
            // here.
            EXPECT_EQ(line->color().name(), pen.foreground);
            EXPECT_EQ(widthText(line->width()), pen.width);
            ++checked;
        } else if (const auto *polygon = dynamic_cast<const render::PolygonStyleImpl *>(style.get())) {
            EXPECT_EQ(polygon->areaStyle()->color().name(), brush.foreground);
            EXPECT_EQ(polygon->areaStyle()->bgColor().name(), brush.background);
            // mid(1) drops the "#" so that the opaque alpha can go in front: "#ff0000" with "2px"
            // becomes "line #ffff0000 2px".
            EXPECT_EQ(describe(polygon->peripheryStyle().get()),
                      QStringLiteral("line #ff%1 %2").arg(pen.foreground.mid(1), pen.width));
            ++checked;
        } else if (const auto *point = dynamic_cast<const render::PointStyleImpl *>(style.get())) {
            // A string with no symbol colour is expected to give a black point.
            EXPECT_EQ(point->color().name(), symbol.foreground.isEmpty() ? QStringLiteral("#000000") : symbol.foreground);
            ++checked;
        } else if (const auto *collection = dynamic_cast<const render::CollectionStyle *>(style.get())) {
            // Of a collection only the linear part is compared, against the pen; without a pen
            // colour it must be black.
            const auto *lines = dynamic_cast<const render::LineStringStyleImpl *>(
                collection->style(QString::fromLatin1(render::LinearGeometryClass::Id)).get());
            ASSERT_TRUE(lines);
            EXPECT_EQ(lines->color().name(), pen.foreground.isEmpty() ? QStringLiteral("#000000") : pen.foreground);
            ++checked;
        }
    }
    // The assertion in the loop catches too many rows, this one too few.
    EXPECT_EQ(i, expected.size());
    EXPECT_GT(checked, 10);
}

// Where a written style lands depends on the layer: in its OGR_STYLE field if there is one,
// otherwise in the feature's own style string.
TEST_F(OgrStylesTest, WrittenStyleGoesToTheStyleFieldOrTheFeaturesString)
{
    const OgrRenditionAttributeDefinition definition;
    const auto red = std::make_shared<render::LineStringStyleImpl>(QColor(255, 0, 0), render::UnitValue(render::Unit::pixel(), 2));
    // Taken from the style itself, so this test checks where the text goes and leaves its exact
    // wording open.
    const QByteArray expected = red->toOgrString().toUtf8();
    // Wrapped as a pointer to the serializable base, the type that styleOf() unpacks as well.
    const QVariant value = QVariant::fromValue(serialization::SerializablePtr(red));

    const StyleLayer withField;
    handles::OgrFeature filled = withField.feature("LINESTRING (0 0,1 1)");
    definition.writeValue({}, filled.get(), nullptr, value);
    EXPECT_EQ(QByteArray(OGR_F_GetFieldAsString(filled.get(), 0)), expected);
    // GDAL answers the field as the style string while the feature has none of its own.
    OGR_F_UnsetField(filled.get(), 0);
    // Empty once the field is unset, which shows that the write touched the field alone.
    EXPECT_EQ(styleStringOf(filled.get()), QByteArray());

    const StyleLayer withoutField("other");
    handles::OgrFeature own = withoutField.feature("LINESTRING (0 0,1 1)");
    definition.writeValue({}, own.get(), QTextCodec::codecForName("Windows-1251"), value);
    EXPECT_EQ(styleStringOf(own.get()), expected);
    // The text field "other" must stay untouched; only the name marks a style field.
    EXPECT_FALSE(OGR_F_IsFieldSet(own.get(), 0));

    // What cannot be an OGR string writes nothing.
    const QVariant nothings[] = {
        QVariant(), QVariant(QStringLiteral("PEN(c:#FF0000)")), QVariant::fromValue(serialization::SerializablePtr()),
        QVariant::fromValue(serialization::SerializablePtr(std::make_shared<render::CollectionStyle>()))};
    for (const QVariant &nothing : nothings) {
        handles::OgrFeature untouched = withField.feature("LINESTRING (0 0,1 1)");
        definition.writeValue({}, untouched.get(), nullptr, nothing);
        // The field has to stay unset, not become an empty string.
        EXPECT_FALSE(OGR_F_IsFieldSet(untouched.get(), 0)) << nothing.typeName();
        EXPECT_EQ(styleStringOf(untouched.get()), QByteArray()) << nothing.typeName();
    }

    // Written and read back, the plain styles are equal to what was written.
    const OgrReadContext context{false, QTextCodec::codecForName("UTF-8"), nullptr};
    // Each geometry has to match the kind of its style, because reading picks the kind from the
    // geometry: a point style written to a line would come back as a line.
    const std::pair<const char *, render::StylePtr> roundTrips[] = {
        {"LINESTRING (0 0,1 1)", red},
        {"POINT (1 1)", std::make_shared<render::PointStyleImpl>(QColor(0, 0, 255))},
        {"POLYGON ((0 0,1 0,1 1,0 0))",
         std::make_shared<render::PolygonStyleImpl>(
             std::make_shared<render::LineStringStyleImpl>(QColor(0, 255, 0), render::UnitValue(render::Unit::pixel(), 3)),
             std::make_shared<render::PolygonFillStyleImpl>(QColor(255, 255, 0), QColor(0, 0, 128)))},
    };
    for (const auto &[wkt, style] : roundTrips) {
        handles::OgrFeature feature = withField.feature(wkt);
        definition.writeValue({}, feature.get(), nullptr, QVariant::fromValue(serialization::SerializablePtr(style)));
        // Passes through the text in the field, so the object read is a new one and has to be
        // compared by content.
        const render::StylePtr read = styleOf(definition.readValue(feature.get(), context));
        EXPECT_TRUE(render::style_equal(read, style)) << wkt << ": " << describe(read.get()).toStdString() << " vs "
                                                      << describe(style.get()).toStdString();
    }
}

TEST_F(OgrStylesTest, FeatureStyleProviderTakesTheFeaturesOwnStyle)
{
    const QString styled = nt::makeFromCsv(m_dir.filePath(QStringLiteral("styled.gpkg")), QStringLiteral("GPKG"),
                                           "wkt,OGR_STYLE\n\"LINESTRING (0 0,1 1)\",\"PEN(c:#FF0000,w:2px)\"\n");
    const QString plain = nt::makeFromCsv(m_dir.filePath(QStringLiteral("plain.gpkg")), QStringLiteral("GPKG"),
                                          "wkt,name\n\"LINESTRING (0 0,1 1)\",a\n");
    const auto styledTable = openTable(styled);
    // The next openTable() replaces m_source; this copy keeps the first source alive while
    // styledTable is in use.
    const auto styledSource = m_source;
    const auto plainTable = openTable(plain);
    ASSERT_TRUE(styledTable && plainTable);
    const OgrFeatureStyleProvider withStyles(styledTable.get());
    const OgrFeatureStyleProvider withoutStyles(plainTable.get());
    // The attribute is requested only if the table has one; a table without it, or no table at
    // all, asks for nothing.
    EXPECT_EQ(withStyles.requiredAttributes(), QStringList{OgrRenditionFieldName});
    EXPECT_EQ(withoutStyles.requiredAttributes(), QStringList());
    EXPECT_EQ(OgrFeatureStyleProvider(nullptr).requiredAttributes(), QStringList());

    const render::MapContext context(nullptr, render::MapViewport());
    const dp::CursorPtr cursor = styledTable->select(dp::QuerySelectAll(QStringList{OgrRenditionFieldName}));
    // The cursor starts before the first row, so item() needs this step first.
    ASSERT_TRUE(cursor->moveNext());
    EXPECT_EQ(describe(withStyles.style(cursor->item(), context).get()), QStringLiteral("line #ffff0000 2px"));

    // By value: a null value and a differently written name draw with the default style, another object not at all.
    const render::StylePtr fallback = withStyles.defaultStyle();
    ASSERT_TRUE(fallback);
    // The attribute is declared as text for every row, even where the value is a style object, so
    // the result depends on the attribute's name and its value alone.
    const auto schemaOf = [](const QString &name) {
        return dp::TableSchema(dp::AttributeList{dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(name, QMetaType::QString))});
    };
    const auto blue = std::make_shared<render::PointStyleImpl>(QColor(0, 0, 255));
    // The name must match exactly here: "ogr_style" falls back to the default, although a data
    // source accepts that spelling for the field.
    struct Case
    {
        QString name;
        QVariant value;
        render::StylePtr expected;
    } cases[] = {
        {OgrRenditionFieldName, QVariant::fromValue(serialization::SerializablePtr(blue)), blue},
        {OgrRenditionFieldName, QVariant(), fallback},
        {QStringLiteral("ogr_style"), QVariant::fromValue(serialization::SerializablePtr(blue)), fallback},
        {OgrRenditionFieldName, QVariant(QStringLiteral("PEN(c:#FF0000)")), nullptr},
    };
    for (const Case &c : cases) {
        const auto feature = std::make_shared<dp::Feature>(schemaOf(c.name), QVariant(1), QVector<QVariant>{c.value});
        // Compares pointers: the provider must hand back the very object held in the value, or the
        // same default style as before.
        EXPECT_EQ(withStyles.style(feature, context), c.expected) << c.name.toStdString() << " " << c.value.typeName();
    }
    // No feature at all counts as having no style of its own and also gets the default.
    EXPECT_EQ(withStyles.style(nullptr, context), fallback);
}

TEST_F(OgrStylesTest, LayerDrawsWithTheFeatureStylesUnlessOverridden)
{
    const QString path = nt::makeFromCsv(m_dir.filePath(QStringLiteral("styled.gpkg")), QStringLiteral("GPKG"),
                                         "wkt,OGR_STYLE\n\"LINESTRING (0 0,1 1)\",\"PEN(c:#FF0000,w:2px)\"\n");
    const auto table = openTable(path);
    ASSERT_TRUE(table);
    OgrTableLayer layer(table);
    EXPECT_FALSE(layer.isGeometryReadOnly());
    EXPECT_TRUE(layer.canBeEditable(2));
    const render::MapContext context(nullptr, render::MapViewport());
    // Kept as a raw pointer to compare identity later: the layer must return this same provider
    // again, not an equal one.
    const render::FeatureStyleProvider *own = layer.featureStyleProvider(context);
    ASSERT_TRUE(dynamic_cast<const OgrFeatureStyleProvider *>(own));
    EXPECT_EQ(own->requiredAttributes(), QStringList{OgrRenditionFieldName});

    // An overriding style takes precedence over the styles of the features for as long as it is
    // set; setting null brings the features' own provider back.
    layer.setOverridenStyle(std::make_shared<render::LineStringStyleImpl>(QColor(0, 0, 255)));
    EXPECT_EQ(layer.featureStyleProvider(context), layer.overridenStyleProvider());
    // Cloned while the override is set, and clone() leaves ownership to the caller. The override
    // is then cleared on each layer separately, so the copy has an override of its own.
    std::unique_ptr<OgrTableLayer> copy(layer.clone());
    layer.setOverridenStyle(nullptr);
    EXPECT_EQ(layer.featureStyleProvider(context), own);
    copy->setOverridenStyle(nullptr);
    EXPECT_EQ(copy->featureStyleProvider(context), own); // copies share the provider

    // The same file with the same argument: only the access mode differs, and it alone turns the
    // answer to false.
    const auto readOnly = openTable(path, dp::Access_ReadOnly);
    EXPECT_FALSE(OgrTableLayer(readOnly).canBeEditable(2));
}

// Red, blue, red gives two entries, in the order in which the styles first appear.
TEST_F(OgrStylesTest, UsedStylesListEachDistinctStyleOnce)
{
    const QString styled = nt::makeFromCsv(m_dir.filePath(QStringLiteral("styled.gpkg")), QStringLiteral("GPKG"),
                                           "wkt,OGR_STYLE\n"
                                           "\"LINESTRING (0 0,1 1)\",\"PEN(c:#FF0000,w:2px)\"\n"
                                           "\"LINESTRING (0 0,2 1)\",\"PEN(c:#0000FF,w:1px)\"\n"
                                           "\"LINESTRING (0 0,3 1)\",\"PEN(c:#FF0000,w:2px)\"\n");
    const auto table = openTable(styled);
    ASSERT_TRUE(table);
    const render::StyleWithDataList used = table->usedStyles();
    QStringList described;
    for (const auto &entry : used)
        described << describe(entry.style.get());
    EXPECT_EQ(described, (QStringList{"line #ffff0000 2px", "line #ff0000ff 1px"}));

    // Without a style attribute every feature has the default style: one entry.
    const QString plain = nt::makeFromCsv(m_dir.filePath(QStringLiteral("plain.shp")), QStringLiteral("ESRI Shapefile"),
                                          "wkt,name\n\"POINT (1 1)\",a\n\"POINT (2 2)\",b\n");
    const auto plainTable = openTable(plain);
    ASSERT_TRUE(plainTable);
    // Asserted, since front() below needs an entry to exist.
    ASSERT_EQ(plainTable->usedStyles().size(), 1);
    // Compared by content, as the default style here comes from a separate provider.
    EXPECT_TRUE(render::style_equal(plainTable->usedStyles().front().style, render::SimpleFeatureStyleProvider().defaultStyle()));

    // A style attribute that holds no style lists none.
    const QString measured = nt::makeFromCsv(m_dir.filePath(QStringLiteral("measured.gpkg")), QStringLiteral("GPKG"),
                                             "wkt,OGR_STYLE\n\"POINT M (1 1 5)\",\"SYMBOL(c:#FF0000)\"\n");
    const auto measuredTable = openTable(measured);
    ASSERT_TRUE(measuredTable);
    // Unlike the table without a style attribute, this one gets no default entry: the attribute
    // exists, but a measured point reads as no style.
    EXPECT_TRUE(measuredTable->usedStyles().isEmpty());
}

} // namespace
