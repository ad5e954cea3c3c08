// The vector-tile reader against GDAL's own reading of the same tiles
// (made by GDAL's MVT writer): the areas it fills lie where GDAL burns
// them, compressed or not, on a grid of 4096 or 512; the style rules,
// child rectangles and the border cleaning.

#include <norvia/tms/PbfTileReader.h>

#include <norvia/handles/Handles.h>
#include <norvia/testing/QtPrinters.h>

#include <gdal.h>
#include <gdal_utils.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace norvia;

namespace {

// A quarter of the northern hemisphere east of Greenwich: at level 0 the
// grid's columns 2048–3072 and, y up, rows 2048–2622 of 4096.
const char *const WaterJson = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"class":"lake"},"geometry":{"type":"Polygon","coordinates":[[[0,0],[90,0],[90,45],[0,45],[0,0]]]}},
{"type":"Feature","properties":{"class":"pond"},"geometry":{"type":"Polygon","coordinates":[[[-120,-30],[-100,-30],[-100,-10],[-120,-10],[-120,-30]]]}}]})";

// A single fill rule. Its source-layer must match the layer name that makeTiles() uses by default,
// or nothing would be filled in blue.
const char *const BlueWater = R"({"layers":[{"source-layer":"water","type":"fill","paint":{"fill-color":"#0000ff"}}]})";

// Lets a unique_ptr hold the options, which GDAL allocates and which have to go back through its
// own function.
struct TranslateOptionsFree
{
    void operator()(GDALVectorTranslateOptions *options) const { GDALVectorTranslateOptionsFree(options); }
};

// Towns east of Greenwich: at level 0, grid columns 2048–3072.
const char *const PlaceJson = R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Riverton","class":"river","admin_level":2},"geometry":{"type":"Point","coordinates":[20,40]}},
{"type":"Feature","properties":{"name":"O'Hill","class":"hill","admin_level":2.5},"geometry":{"type":"Point","coordinates":[120,-40]}}]})";

// The tile folder ogr2ogr -f MVT makes of the fixture with these options.
QString makeTiles(const QTemporaryDir &dir, const QStringList &options, const char *json = WaterJson,
                  const QString &layer = QStringLiteral("water"))
{
    // GDAL opens its input by path, so the GeoJSON is first written to disk, under the name of the
    // layer.
    const QString source = dir.filePath(layer + QStringLiteral(".geojson"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(json);
    file.close();
    // The name of the target folder depends on the layer and the options, so that different sets
    // of tiles can share one temporary folder.
    const QString target = dir.filePath(QStringLiteral("tiles%1%2").arg(layer).arg(qHash(options.join(' '))));
    // The layer name given here is what the style rules look for. Limiting the zoom to 0 leaves
    // one tile for the whole world, 0/0/0.pbf.
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("MVT"), QStringLiteral("-nln"), layer,
                          QStringLiteral("-dsco"), QStringLiteral("MINZOOM=0"), QStringLiteral("-dsco"), QStringLiteral("MAXZOOM=0")};
    arguments += options;
    const handles::CplStringList list = handles::stringList(arguments);
    std::unique_ptr<GDALVectorTranslateOptions, TranslateOptionsFree> translate(
        GDALVectorTranslateOptionsNew(list.get(), nullptr));
    const handles::GdalDataset input(GDALOpenEx(source.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // The array only borrows the handle, so input has to stay open until the translation is done.
    GDALDatasetH inputs[] = {input.get()};
    int failed = 0;
    const handles::GdalDataset output(GDALVectorTranslate(target.toUtf8().constData(), nullptr, 1, inputs, translate.get(), &failed));
    // An empty string stands for a failure. The output dataset closes as the function returns, and
    // closing is what makes GDAL finish its files before the caller reads them.
    return output && !failed ? target : QString();
}

// A file that cannot be opened reads as empty. PbfTileReader takes empty bytes for a tile with
// nothing in it, so a test that needs content should check for it first.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What gdal_rasterize burns of the tile's areas, read by GDAL in the tile's grid.
QImage gdalBurnt(const QString &tile, const QTemporaryDir &dir, int extent)
{
    // Outside its z/x/y folders the driver keeps the tile's own grid.
    const QString flat = dir.filePath(QStringLiteral("flat%1.pbf").arg(extent));
    // QFile::copy() does not overwrite, so a file left from an earlier call has to go first.
    QFile::remove(flat);
    QFile::copy(tile, flat);
    const handles::GdalDataset input(GDALOpenEx(flat.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // The extent serves as the upper bound on both axes, so the 256 pixels span the whole grid: 16
    // grid units a pixel for 4096 and 2 for 512.
    const QString e = QString::number(extent);
    const handles::CplStringList list = handles::stringList(QStringList{QStringLiteral("-burn"), QStringLiteral("255"), QStringLiteral("-ot"), QStringLiteral("Byte"),
                                                  QStringLiteral("-ts"), QStringLiteral("256"), QStringLiteral("256"),
                                                  QStringLiteral("-te"), QStringLiteral("0"), QStringLiteral("0"), e, e,
                                                  QStringLiteral("-of"), QStringLiteral("MEM")});
    const handles::GdalRasterizeOptions options(GDALRasterizeOptionsNew(list.get(), nullptr));
    int failed = 0;
    const handles::GdalDataset burnt(GDALRasterize("", nullptr, input.get(), options.get(), &failed));
    if (!burnt || failed)
        return {};
    QImage mask(256, 256, QImage::Format_Grayscale8);
    // Read row by row into scanLine(), so the image's own row length is kept whatever padding it
    // has. A failed read gives a null image, which the caller checks for.
    for (int y = 0; y < 256; ++y)
        if (GDALRasterIO(GDALGetRasterBand(burnt.get(), 1), GF_Read, 0, y, 256, 1, mask.scanLine(y), 256, 1, GDT_Byte, 0, 0) != CE_None)
            return {};
    return mask;
}

// burnt counts the pixels GDAL set, and differ those on which the two pictures disagree, in either
// direction.
struct Mismatch
{
    int burnt = 0;
    int differ = 0;
};

// Pixels burnt by one side only; GDAL burns pixel centres, we antialias.
Mismatch compare(const QImage &ours, const QImage &burnt)
{
    Mismatch m;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool gdal = qGray(burnt.pixel(x, y)) > 0;
            // An alpha above 128 means that more than half of the pixel is covered, which comes
            // closest to GDAL's rule of burning a pixel by its centre.
            const bool drawn = qAlpha(ours.pixel(x, y)) > 128;
            // The booleans add up as 0 or 1.
            m.burnt += gdal;
            m.differ += gdal != drawn;
        }
    return m;
}

// One way of writing the same areas: the extra options for GDAL and the grid size the tile must
// then report.
struct TileCase
{
    const char *name;
    QStringList options;
    int extent;
};

class PbfTileTest : public ::testing::TestWithParam<TileCase>
{
};

TEST_P(PbfTileTest, AreasLieWhereGdalBurnsThem)
{
    QTemporaryDir dir;
    const QString tiles = makeTiles(dir, GetParam().options);
    ASSERT_FALSE(tiles.isEmpty());
    const QString tile = tiles + QStringLiteral("/0/0/0.pbf");
    const QByteArray data = readAll(tile);
    ASSERT_FALSE(data.isEmpty());
    // The extent is asked of the bytes as they lie on disk, so in the gzip case the function has
    // to unpack them itself.
    EXPECT_EQ(tileExtent(data), GetParam().extent);

    PbfTileReader reader(QSize(256, 256), QString());
    reader.addStyle(BlueWater);
    const QImage image = reader.image(data, QStringLiteral("0"));
    ASSERT_EQ(image.size(), QSize(256, 256));
    const QImage burnt = gdalBurnt(tile, dir, GetParam().extent);
    ASSERT_FALSE(burnt.isNull());
    const Mismatch m = compare(image, burnt);
    // The lake is 64 pixels wide and about 36 high, some 2300 pixels, and the pond adds about 200.
    // The floor of 2000 makes sure that there is a real area to compare.
    EXPECT_GT(m.burnt, 2000);
    // Up to a twentieth may differ, about 125 of 2500 pixels, which leaves room for the edges
    // where the two ways of drawing disagree.
    EXPECT_LT(m.differ, m.burnt / 20) << m.differ << " of " << m.burnt;
    // Inside the lake, the style's fill colour.
    EXPECT_EQ(image.pixelColor(160, 110), QColor(0, 0, 255));
    // This corner lies outside both areas and must stay transparent, so the reader does not paint
    // a background.
    EXPECT_EQ(image.pixelColor(10, 10).alpha(), 0);
}

// The writer compresses by default, so the first case needs no option. The other two turn
// compression off, and the last one also makes the grid coarser.
INSTANTIATE_TEST_SUITE_P(
    Tiles, PbfTileTest,
    ::testing::Values(TileCase{"Gzip", {}, 4096},
                      TileCase{"Plain", {QStringLiteral("-dsco"), QStringLiteral("COMPRESS=NO")}, 4096},
                      TileCase{"Grid512", {QStringLiteral("-dsco"), QStringLiteral("COMPRESS=NO"),
                                           QStringLiteral("-dsco"), QStringLiteral("EXTENT=512")}, 512}),
    [](const ::testing::TestParamInfo<TileCase> &param) { return std::string(param.param.name); });

TEST(PbfTileReader, ChildTilesAreDrawnFromTheParent)
{
    QTemporaryDir dir;
    const QByteArray data = readAll(makeTiles(dir, {}) + QStringLiteral("/0/0/0.pbf"));
    PbfTileReader reader(QSize(256, 256), QString());
    reader.addStyle(BlueWater);
    // The world tile with its waiting tile 1, which is also one of its children.
    const QVector<TileImage> images = reader.images(data, QString(), {QStringLiteral("1")});
    // The tile and its four children. The waiting tile 1 is one of those children and must not
    // appear twice.
    ASSERT_EQ(images.size(), 5);
    // The tile of the whole world has an empty key, since a quad key has one digit for each level.
    EXPECT_EQ(images.at(0).quadKey, QString());
    QStringList keys;
    for (int i = 1; i < images.size(); ++i)
        keys << images.at(i).quadKey;
    // The children are sorted before the comparison, so their order in the list is not fixed by
    // this test.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Key 1 is the north-east quarter of the world: the lake fills its lower left.
    const auto ne = std::find_if(images.begin(), images.end(), [](const TileImage &t) { return t.quadKey == QLatin1String("1"); });
    // In this child a pixel is 8 grid units, so the lake covers the left 128 columns and about the
    // lowest 72 rows. (10, 240) is inside it and (240, 10) far outside.
    EXPECT_EQ(ne->image.pixelColor(10, 240), QColor(0, 0, 255));
    EXPECT_EQ(ne->image.pixelColor(240, 10).alpha(), 0);
}

TEST(PbfTileReader, EmptyTileIsTransparentAndGarbageNoPicture)
{
    PbfTileReader reader(QSize(256, 256), QString());
    // No bytes at all are a valid tile without content: the picture has its full size and is
    // transparent. Bytes that cannot be read give no picture, so a caller can tell the two apart.
    const QImage empty = reader.image(QByteArray(), QStringLiteral("0"));
    ASSERT_EQ(empty.size(), QSize(256, 256));
    EXPECT_EQ(empty.pixelColor(128, 128).alpha(), 0);
    EXPECT_TRUE(reader.image(QByteArrayLiteral("no tile at all"), QStringLiteral("0")).isNull());
    EXPECT_TRUE(reader.images(QByteArrayLiteral("no tile at all"), QStringLiteral("0"), {}).isEmpty());
}

TEST(PbfTileReader, ChildTileRect)
{
    const QRectF parent(0, 0, 4096, 4096);
    // The digits after the parent's key are applied one by one, with y pointing up. Digit 1 takes
    // the north-east quarter, starting at (2048, 2048) with side 2048; digit 3 takes the
    // south-east quarter of that, starting at (3072, 2048) with side 1024.
    EXPECT_EQ(childTileRect(QStringLiteral("0"), parent, QStringLiteral("013")), QRectF(3072, 2048, 1024, 1024));
    // Digit 0 is the north-west quarter. Its y is 2048 and not 0, because rows count from the
    // south.
    EXPECT_EQ(childTileRect(QStringLiteral("0"), parent, QStringLiteral("00")), QRectF(0, 2048, 2048, 2048));
}

TEST(PbfTileReader, ClearTileBorderClearsEdgeStrokesOnly)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int i = 0; i < 8; ++i)
        image.setPixel(i, 0, qRgba(255, 0, 0, 255)); // a stroke along the top edge
    // Drawn after the red stroke, so pixel (5, 0), where the two meet, is green.
    for (int i = 0; i < 8; ++i)
        image.setPixel(5, i, qRgba(0, 255, 0, 255)); // a line crossing the tile
    clearTileBorder(image);
    // Cleared, because the pixel two rows further in, (3, 2), is empty: the stroke only runs along
    // the edge.
    EXPECT_EQ(qAlpha(image.pixel(3, 0)), 0);
    EXPECT_EQ(image.pixel(5, 0), qRgba(0, 255, 0, 255)); // kept: pixel (5, 2) is painted
    // The bottom edge follows the same rule, and the line continues inward there as well.
    EXPECT_EQ(image.pixel(5, 7), qRgba(0, 255, 0, 255));
}

// A style and a layer name with the drawing rule expected for them. An invalid QColor means no
// fill, and a width of 0 that the style gives none.
struct RuleCase
{
    const char *style;
    const char *layer;
    QColor fill;
    QColor line;
    double width;
};

TEST(PbfTileReader, StyleRules)
{
    // Entries for one layer are merged: a later line colour replaces an earlier one, and a fill
    // from one entry joins a line from another. Names match regardless of case, and a line colour
    // wins over a text colour. A layer without an entry, a style without layers and text that is
    // not JSON all end in a black line without fill.
    const RuleCase cases[] = {
        {R"({"layers":[{"source-layer":"water","paint":{"line-color":"#a0c8f0"}},{"source-layer":"water","paint":{"line-color":"#0000ff"}}]})",
         "WATER", QColor(), QColor(0, 0, 255), 0},
        {R"({"layers":[{"source-layer":"roads","paint":{"line-color":"#ff0000","text-color":"#00ff00","line-width":4}}]})",
         "roads", QColor(), QColor(255, 0, 0), 4},
        {R"({"layers":[{"source-layer":"land","type":"fill","paint":{"fill-color":"#00ff00"}},{"source-layer":"land","paint":{"line-color":"#000080"}}]})",
         "land", QColor(0, 255, 0), QColor(0, 0, 128), 0},
        {R"({"layers":[{"source-layer":"water","paint":{"line-color":"#0000ff"}}]})", "roads", QColor(), QColor(Qt::black), 0},
        {R"({"version":8})", "water", QColor(), QColor(Qt::black), 0},
        {"not json", "water", QColor(), QColor(Qt::black), 0},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.style);
        const StyleRule rule = ruleForLayer(readStyleRules(c.style), QString::fromLatin1(c.layer));
        EXPECT_EQ(rule.fillColor, c.fill);
        EXPECT_EQ(rule.color, c.line);
        EXPECT_EQ(rule.width, c.width);
    }
}

} // namespace

namespace {

// The box of the label pixels (red) within the area, empty when none.
QRect redBox(const QImage &image, const QRect &area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint edge pixels of the glyphs are left out by the alpha limit, and the colour
            // limits keep out anything that is not clearly red.
            if (c.alpha() > 100 && c.red() > 150 && c.green() < 100 && c.blue() < 100)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Around Riverton (pixel 142, 97 of the world tile) and O'Hill (213, 159).
const QRect RivertonArea(62, 67, 160, 60);
// The two areas share some columns but no rows: the first ends at row 126 and this one starts at
// 129. A label pixel can therefore not count for both towns.
const QRect HillArea(143, 129, 112, 60);

// Makes the tile of the towns anew and draws it with one red text rule. The filter is pasted in as
// raw JSON, so it must be valid by itself; an empty one leaves the key out altogether. The filter
// is inserted last, so a percent sign in it would not be taken for a placeholder.
QImage labelTile(const QString &filter, int size = 14)
{
    QTemporaryDir dir;
    const QByteArray data = readAll(makeTiles(dir, {}, PlaceJson, QStringLiteral("place")) + QStringLiteral("/0/0/0.pbf"));
    PbfTileReader reader(QSize(256, 256), QString());
    reader.addStyle(QStringLiteral(R"({"layers":[{"source-layer":"place","layout":{"text-field":"{name}","text-size":%1},)"
                                   R"("paint":{"text-color":"#ff0000"}%2}]})")
                        .arg(size)
                        .arg(filter.isEmpty() ? QString() : QStringLiteral(",\"filter\":") + filter)
                        .toUtf8());
    return reader.image(data, QString());
}

} // namespace

TEST(PbfTileReader, PointLayersShowTheLabelsTheirFilterKeeps)
{
    struct Case
    {
        const char *filter;
        bool riverton;
        bool hill;
    };
    // The towns have admin_level 2 and 2.5, so equality has to compare fractions, while >= 2 keeps
    // both. The quote in O'Hill must survive as part of a value. The "in" filter names Riverton's
    // class and still hides both labels, because that operator is not supported and the layer then
    // shows none. A field that does not exist matches nothing.
    const Case cases[] = {
        {"", true, true},
        {R"(["==","class","river"])", true, false},
        {R"(["==","admin_level",2.5])", false, true},
        {R"(["==","admin_level",2])", true, false},
        {R"(["!=","name","O'Hill"])", true, false},
        {R"([">=","admin_level",2])", true, true},
        {R"(["in","class","river"])", false, false},
        {R"(["==","no such field",1])", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        const QImage image = labelTile(QString::fromUtf8(c.filter));
        ASSERT_EQ(image.size(), QSize(256, 256));
        // Any red pixel within a town's area counts as its label; the text itself is not read.
        EXPECT_EQ(!redBox(image, RivertonArea).isEmpty(), c.riverton);
        EXPECT_EQ(!redBox(image, HillArea).isEmpty(), c.hill);
        // The points themselves stay invisible.
        EXPECT_EQ(image.pixelColor(30, 230).alpha(), 0);
    }
}

TEST(PbfTileReader, LabelsTakeTheRuleSize)
{
    // Both sizes are drawn from the same town without a filter, so the font size is the only
    // difference.
    const QRect small = redBox(labelTile(QString(), 8), RivertonArea);
    const QRect large = redBox(labelTile(QString(), 16), RivertonArea);
    ASSERT_FALSE(small.isEmpty());
    ASSERT_FALSE(large.isEmpty());
    // Twice the font size should about double the box. Half as large again is enough here, since
    // glyphs are rounded to whole pixels.
    EXPECT_GT(large.height(), small.height() * 3 / 2);
    EXPECT_GT(large.width(), small.width() * 3 / 2);
    // Centred on the town.
    EXPECT_NEAR(large.center().x(), 142, 6);
    // The centre of the box may be 6 pixels off, because the shape of the letters decides where
    // the red pixels lie.
    EXPECT_NEAR(large.center().y(), 97, 6);
}

TEST(PbfTileReader, LabelRulesAndFilters)
{
    struct Case
    {
        const char *layers;
        const char *layer;
        // The level for which the rule is chosen. Among entries of one layer, the one with the
        // largest minzoom not above it wins: level 9 with 3, 8 and 12 gives 8. If the level is
        // below them all, as 3 is below 12, the entry is still used.
        int level;
        int minZoom;
        int maxZoom;
        // The filter as an attribute condition: field names in double quotes, text in single
        // quotes, numbers bare. A quote inside either kind is doubled, so it's becomes 'it''s'.
        const char *filter;
        // False for forms that are not translated: "in", "all" and a nested "get". A comparison
        // without its third part is different: it counts as valid and leaves the condition empty.
        bool filterValid;
        // The first name in braces, so "Label {ref}" gives ref. Plain text or an expression gives
        // an empty field.
        const char *textField;
        // 14 applies when an entry has no layout, or when no entry matches. A layout without
        // text-size gives 0.
        double textSize;
    };
    const Case cases[] = {
        {R"([{"source-layer":"place","minzoom":3},{"source-layer":"place","minzoom":8},{"source-layer":"place","minzoom":12}])",
         "place", 9, 8, 19, "", true, "", 14},
        {R"([{"source-layer":"place","minzoom":3},{"source-layer":"place","minzoom":8},{"source-layer":"place","minzoom":12,"maxzoom":16}])",
         "PLACE", 10, 8, 19, "", true, "", 14},
        {R"([{"source-layer":"place","minzoom":12,"maxzoom":16}])", "place", 3, 12, 16, "", true, "", 14},
        {R"([{"source-layer":"b","filter":["==","admin_level",2]}])", "b", 0, 0, 19, "\"admin_level\"=2", true, "", 14},
        {R"([{"source-layer":"b","filter":["==","class","river"]}])", "b", 0, 0, 19, "\"class\"='river'", true, "", 14},
        {R"([{"source-layer":"b","filter":["<=","height",2.5]}])", "b", 0, 0, 19, "\"height\"<=2.5", true, "", 14},
        {R"([{"source-layer":"b","filter":["!=","name","it's"]}])", "b", 0, 0, 19, "\"name\"!='it''s'", true, "", 14},
        {R"([{"source-layer":"b","filter":["==","a\"b","x"]}])", "b", 0, 0, 19, "\"a\"\"b\"='x'", true, "", 14},
        {R"([{"source-layer":"b","filter":["==","class"]}])", "b", 0, 0, 19, "", true, "", 14},
        {R"([{"source-layer":"b","filter":["in","class",5]}])", "b", 0, 0, 19, "", false, "", 14},
        {R"([{"source-layer":"b","filter":["all",["==","a",1],["==","b",2]]}])", "b", 0, 0, 19, "", false, "", 14},
        {R"([{"source-layer":"b","filter":["==",["get","class"],"river"]}])", "b", 0, 0, 19, "", false, "", 14},
        {R"([{"source-layer":"b","layout":{"text-field":"{name_en}","text-size":11}}])", "b", 0, 0, 19, "", true, "name_en", 11},
        {R"([{"source-layer":"b","layout":{"text-field":"Label {ref}"}}])", "b", 0, 0, 19, "", true, "ref", 0},
        {R"([{"source-layer":"b","layout":{"text-field":["get","name"]}}])", "b", 0, 0, 19, "", true, "", 0},
        {R"([{"source-layer":"b","layout":{"text-field":"plain"}}])", "b", 0, 0, 19, "", true, "", 0},
        {R"([{"source-layer":"other","minzoom":5}])", "b", 0, 0, 19, "", true, "", 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layers);
        // The cases hold only the array of layers, which is wrapped into a whole style here.
        const QVector<StyleRule> rules = readStyleRules(QByteArray(R"({"layers":)") + c.layers + "}");
        const StyleRule rule = ruleForLabels(rules, QString::fromUtf8(c.layer), c.level);
        EXPECT_EQ(rule.minZoom, c.minZoom);
        EXPECT_EQ(rule.maxZoom, c.maxZoom);
        EXPECT_EQ(rule.filter, QString::fromUtf8(c.filter));
        EXPECT_EQ(rule.filterValid, c.filterValid);
        EXPECT_EQ(rule.textField, QString::fromUtf8(c.textField));
        EXPECT_EQ(rule.textSize, c.textSize);
    }
}

TEST(PbfTileReader, StyleColours)
{
    // Fractions are rounded to bytes: an alpha of 0.5 is 127.5 and becomes 128, one of 0.25
    // becomes 64, and 50% of a channel is 128 too. A negative hue wraps around, so -120 is the
    // blue of 240. A wrong number of parts, letters for numbers or an unknown name gives an
    // invalid colour.
    const std::pair<const char *, QColor> cases[] = {
        {"#a0c8f0", QColor(0xa0, 0xc8, 0xf0)},
        {"red", QColor(255, 0, 0)},
        {"rgb(10, 20, 30)", QColor(10, 20, 30)},
        {"rgba(10,20,30,0.5)", QColor(10, 20, 30, 128)},
        {"RGBA(255, 0, 0, 1)", QColor(255, 0, 0)},
        {"rgb(100%, 0%, 50%)", QColor(255, 0, 128)},
        {"hsl(120, 100%, 50%)", QColor(0, 255, 0)},
        {"hsla(240, 100%, 50%, 0.25)", QColor(0, 0, 255, 64)},
        {"hsl(-120, 100%, 50%)", QColor(0, 0, 255)},
        {"rgb(1, 2)", QColor()},
        {"rgba(a, b, c, d)", QColor()},
        {"no colour", QColor()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        const QColor colour = styleColor(QString::fromLatin1(c.first));
        ASSERT_EQ(colour.isValid(), c.second.isValid());
        // An invalid colour has no channels worth comparing; that it is invalid was the whole
        // check.
        if (!colour.isValid())
            continue;
        // rgb() leaves the alpha out, so the alpha is compared separately, with a tolerance of one
        // for rounding.
        EXPECT_EQ(colour.rgb(), c.second.rgb());
        EXPECT_NEAR(colour.alpha(), c.second.alpha(), 1);
    }
}
