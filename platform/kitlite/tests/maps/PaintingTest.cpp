/*
 * Compares what the kit paints, pixel by pixel, with GDAL's reading or rasterizing of the same
 * file, with fixed colours, or with the kit's own bitmap output. Each test writes a scratch map,
 * opens it, sets the scale and then paints, since the scale decides which ground a picture
 * rectangle covers. paint() hides the bottom-up row order, so the tests count y from the top.
 * Colours are given to the kit with red in the low byte and come back as 0xAARRGGBB.
 */
#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/TestSupport.h>

#include <kitlite/mapapi.h>

#include <norvia/handles/Handles.h>

#include <gdal_alg.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kit = norvia::testing::kit;

namespace {

// A painted rectangle with its own origin: (0, 0) is the top left pixel of the rectangle, not of
// the whole picture. at() does not check its bounds.
struct Painted
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> rows; // top-down 0xAARRGGBB
    std::uint32_t at(int x, int y) const { return rows[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Paints a picture rectangle and turns the kit's bottom-up rows upright.
Painted paint(HMAP map, const RECT &rect)
{
    Painted p;
    p.width = rect.right - rect.left;
    p.height = rect.bottom - rect.top;
    // A positive height means bottom-up rows, and 32 bits a pixel need no row padding, so the
    // image size is simply width x height x 4.
    BITMAPINFOHEADER header{40, p.width, p.height, 1, 32, 0, std::uint32_t(p.width * p.height * 4), 0, 0, 0, 0};
    // The fill equals none of the colours the tests expect, so a pixel the kit leaves untouched
    // shows up as a difference.
    std::vector<std::uint32_t> bits(std::size_t(p.width) * std::size_t(p.height), 0x0F0F0F0F);
    EXPECT_TRUE(mapPaintToDib(map, &header, reinterpret_cast<char *>(bits.data()), &rect)) << mapGetAccessError();
    // The buffer begins with the bottom row, so the last row is copied first: for a height of 3
    // the order is 2, 1, 0.
    for (int y = p.height - 1; y >= 0; --y)
        p.rows.insert(p.rows.end(), bits.begin() + std::ptrdiff_t(y) * p.width, bits.begin() + std::ptrdiff_t(y + 1) * p.width);
    return p;
}

// Opaque grey with the value in all three channels: grey(16) is 0xFF101010. Values must lie in 0
// to 255, or they spill into the next channel.
std::uint32_t grey(int value)
{
    return 0xFF000000u | std::uint32_t(value) << 16 | std::uint32_t(value) << 8 | std::uint32_t(value);
}

// One picture pixel per cell at this scale.
double cellScale(const kit::Grid &grid)
{
    // A pixel at 96 dpi is 0.0254 / 96 m wide, about 0.265 mm. The scale is ground size over pixel
    // size, so a 10 m cell would need about 37 795.
    return grid.cell / (0.0254 / 96);
}

} // namespace

TEST(KitPainting, RasterPixelsAsGdalReadsThemAndTheBackgroundBeyond)
{
    const kit::Grid grid;
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("снимок.rsw"));
    ASSERT_TRUE(kit::writeRmf(path, grid, false));
    norvia::handles::GdalDataset peer(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    ASSERT_TRUE(peer);
    std::vector<std::uint8_t> cells(std::size_t(grid.columns * grid.rows));
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(peer.get(), 1), GF_Read, 0, 0, grid.columns, grid.rows, cells.data(),
                           grid.columns, grid.rows, GDT_Byte, 0, 0),
              CE_None);

    const HMAP map = mapOpenData(QFile::encodeName(path).constData(), KIT_ACCESS_READ);
    ASSERT_NE(map, 0);
    // Blue sits in the high byte here and in the low byte of a painted pixel, so it is expected
    // back as 0xFF0000FF.
    mapSetBackColor(map, 0x00FF0000); // blue
    mapSetRealShowScale(map, cellScale(grid));
    // The whole map and two pixels beyond its right and bottom edges.
    const Painted whole = paint(map, {0, 0, grid.columns + 2, grid.rows + 2});
    for (int y = 0; y < whole.height; ++y)
        for (int x = 0; x < whole.width; ++x) {
            // Only the right and bottom edges are crossed, so these two comparisons are enough.
            const bool inside = x < grid.columns && y < grid.rows;
            EXPECT_EQ(whole.at(x, y), inside ? grey(cells[std::size_t(y * grid.columns + x)]) : 0xFF0000FFu) << x << " " << y;
        }
    // Twice as near: each cell covers two pixels each way; a part starting inside.
    mapSetRealShowScale(map, cellScale(grid) / 2);
    // The rectangle is in picture pixels, so its offset is added before halving: x = 1 is picture
    // pixel 5 and falls in column 2, and y = 3 is also pixel 5, in row 2.
    const Painted near = paint(map, {4, 2, 10, 8});
    for (int y = 0; y < near.height; ++y)
        for (int x = 0; x < near.width; ++x)
            EXPECT_EQ(near.at(x, y), grey(cells[std::size_t((y + 2) / 2 * grid.columns + (x + 4) / 2)])) << x << " " << y;
    // In print view the print background shows.
    mapSetViewType(map, 6);
    // Red this time, which tells the print background from the blue one set above.
    mapSetBackPrintColor(map, 0x000000FF);
    mapSetRealShowScale(map, cellScale(grid));
    // The column at index `columns` is the first one past the raster.
    EXPECT_EQ(paint(map, {0, 0, grid.columns + 1, 1}).at(grid.columns, 0), 0xFFFF0000u);
    // The rectangle is 4 x 4 but the bitmap is 2 x 2 with 16 bytes, so painting has to be refused
    // instead of writing past the buffer.
    RECT wrong{0, 0, 4, 4};
    BITMAPINFOHEADER header{40, 2, 2, 1, 32, 0, 16, 0, 0, 0, 0};
    char bits[16];
    EXPECT_FALSE(mapPaintToDib(map, &header, bits, &wrong));
    EXPECT_EQ(mapGetAccessError(), KIT_PARAMETERS);
    mapCloseMap(map);
}

// Heights are stretched over the full grey range, from black in the first cell to white in the
// last.
TEST(KitPainting, HeightsAsAGreyRamp)
{
    const kit::Grid grid;
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("рельеф.mtw"));
    ASSERT_TRUE(kit::writeRmf(path, grid, true));
    const HMAP map = mapOpenData(QFile::encodeName(path).constData(), KIT_ACCESS_READ);
    ASSERT_NE(map, 0);
    mapSetRealShowScale(map, cellScale(grid));
    const Painted p = paint(map, {0, 0, grid.columns, grid.rows});
    EXPECT_EQ(p.at(0, 0), grey(0));
    EXPECT_EQ(p.at(grid.columns - 1, grid.rows - 1), grey(255));
    // One channel is enough for the comparison, as red, green and blue are equal in a grey.
    EXPECT_LT(p.at(1, 0) & 0xFF, p.at(2, 0) & 0xFF);
    mapCloseMap(map);
}

TEST(KitPainting, AreaObjectsInTheirBaseColourAsGdalRasterizesThem)
{
    kit::VectorMap written;
    written.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    written.layers = QStringList{QStringLiteral("Гидрография")};
    // Red in the kit's order, painted as 0xFFFF0000.
    written.classifier = {{0, 31120000, 1, QStringLiteral("Озеро"), 0x000000FF}};
    // A triangle with a hole, in the frame's 1000 m square.
    written.objects = {{QStringLiteral("POLYGON ((7300100 6200100,7300900 6200200,7300300 6200900,7300100 6200100),"
                                       "(7300300 6200300,7300500 6200300,7300400 6200500,7300300 6200300))"),
                        1, 1, 0, 31120000, 1, QString(), {}}};
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("озёра.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, written));
    const HMAP map = mapOpenData(QFile::encodeName(path).constData(), KIT_ACCESS_READ);
    ASSERT_NE(map, 0);
    mapSetBackColor(map, 0x00FFFFFF);
    mapSetRealShowScale(map, 10 / (0.0254 / 96)); // 10 m a pixel
    const Painted p = paint(map, {0, 0, 100, 100});

    // GDAL's picture of the same objects at the same extent and size.
    GDALDriverH mem = GDALGetDriverByName("MEM");
    norvia::handles::GdalDataset target(GDALCreate(mem, "", 100, 100, 1, GDT_Byte, nullptr));
    // Starts at the north-west corner and steps 10 m east for each column and 10 m south for each
    // row. This covers the frame's 1000 m square, so both pictures match pixel for pixel.
    double transform[6] = {7300000, 10, 0, 6201000, 0, -10};
    GDALSetGeoTransform(target.get(), transform);
    norvia::handles::GdalDataset source(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    OGRLayerH objects = GDALDatasetGetLayerByName(source.get(), "kit_objects");
    int band = 1;
    double burn = 1;
    // Without options GDAL burns the pixels whose centres lie inside the area.
    ASSERT_EQ(GDALRasterizeLayers(target.get(), 1, &band, 1, &objects, nullptr, nullptr, &burn, nullptr, nullptr, nullptr),
              CE_None);
    std::vector<std::uint8_t> mask(100 * 100);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(target.get(), 1), GF_Read, 0, 0, 100, 100, mask.data(), 100, 100, GDT_Byte, 0, 0),
              CE_None);
    int inside = 0, differing = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool gdal = mask[std::size_t(y * 100 + x)] != 0;
            const bool ours = p.at(x, y) == 0xFFFF0000u; // red
            inside += gdal ? 1 : 0;
            differing += gdal != ours ? 1 : 0;
            // A pixel is either the object's red or the plain background; blended edge colours
            // would fail here.
            if (!ours) {
                EXPECT_EQ(p.at(x, y), 0xFFFFFFFFu) << x << " " << y;
            }
        }
    // Triangle less hole is 310 000 - 20 000 = 290 000 square metres, about 2900 pixels of 100.
    // The bound makes sure that two empty pictures cannot pass as equal.
    EXPECT_GT(inside, 2000);
    EXPECT_LT(differing, 200); // edges only
    // Column 40 starts 400 m east and row 64 ends 350 m north of the corner, well inside the hole.
    EXPECT_EQ(p.at(40, 64), 0xFFFFFFFFu); // the hole
    EXPECT_EQ(mask[64 * 100 + 40], 0);

    // A hidden layer paints nothing.
    const HSELECT view = mapCreateMapSelectContext(map);
    // The map's filter is copied out first, so that only layer 0 changes when it is written back.
    mapGetViewSelect(map, view);
    mapSelectLayer(view, 0, 0);
    mapSetViewSelect(map, view);
    mapDeleteSelectContext(view);
    const Painted hidden = paint(map, {0, 0, 100, 100});
    EXPECT_EQ(std::count(hidden.rows.begin(), hidden.rows.end(), 0xFFFFFFFFu), 100 * 100);
    mapCloseMap(map);
}

// Three areas share the frame: one for near scales in the upper left quarter, one for far scales
// in the upper right, and one without bounds across the lower half.
TEST(KitPainting, ObjectsShowOnlyBetweenTheirScales)
{
    kit::VectorMap written;
    written.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    written.layers = QStringList{QStringLiteral("Гидрография")};
    written.classifier = {{0, 100, 1, QStringLiteral("Озеро"), 0x000000FF}};
    // Left half: only up to 1:50 000; right half: only from 1:50 000 on; no bounds below.
    kit::VectorObject near{QStringLiteral("POLYGON((7300000 6200500,7300500 6200500,7300500 6201000,7300000 6201000,7300000 6200500))"),
                           1, 1, 0, 100, 1, QString(), {}};
    near.topScale = 50000;
    kit::VectorObject far{QStringLiteral("POLYGON((7300500 6200500,7301000 6200500,7301000 6201000,7300500 6201000,7300500 6200500))"),
                          2, 1, 0, 100, 1, QString(), {}};
    far.botScale = 50000;
    // With neither bound set it must show at both scales, which proves that painting itself works
    // when one of the others is missing.
    const kit::VectorObject always{
        QStringLiteral("POLYGON((7300000 6200000,7301000 6200000,7301000 6200500,7300000 6200500,7300000 6200000))"), 3, 1, 0,
        100, 1, QString(), {}};
    written.objects = {near, far, always};
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("масштабы.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, written));
    const HMAP map = mapOpenData(QFile::encodeName(path).constData(), KIT_ACCESS_READ);
    ASSERT_NE(map, 0);
    mapSetBackColor(map, 0x00FFFFFF);
    struct Case
    {
        double metresPerPixel;
        bool nearShown, farShown;
    };
    // 10 m a pixel is about 1:37 800, 20 m about 1:75 600.
    const Case cases[] = {{10, true, false}, {20, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.metresPerPixel);
        mapSetRealShowScale(map, c.metresPerPixel / (0.0254 / 96));
        // 100 pixels at 10 m and 50 at 20 m, so both pictures cover the same 1000 m.
        const int size = int(1000 / c.metresPerPixel);
        const Painted p = paint(map, {0, 0, size, size});
        // At 10 m a pixel this is (25, 25), about 250 m east and 750 m north: the middle of the
        // near square. The next two checks hit the middles of the other areas in the same way.
        EXPECT_EQ(p.at(size / 4, size / 4) == 0xFFFF0000u, c.nearShown);
        EXPECT_EQ(p.at(size * 3 / 4, size / 4) == 0xFFFF0000u, c.farShown);
        EXPECT_EQ(p.at(size / 2, size * 3 / 4), 0xFFFF0000u);
    }
    mapCloseMap(map);
}

// Both ways of painting must give the same pixels for the same rectangle, with the line's nodes
// drawn and without.
TEST(KitPainting, ADeviceContextGetsTheBitmapsPictureUprightNodesIncluded)
{
    kit::VectorMap written;
    written.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    written.layers = QStringList{QStringLiteral("Дороги")};
    written.classifier = {{0, 62131000, 0, QStringLiteral("Дорога"), 0x000000FF}};
    written.objects = {{QStringLiteral("LINESTRING (7300100 6200100,7300500 6200800,7300900 6200300)"), 1, 1, 0, 62131000,
                        0, QString(), {}}};
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("дороги.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, written));
    const HMAP map = mapOpenData(QFile::encodeName(path).constData(), KIT_ACCESS_READ);
    ASSERT_NE(map, 0);
    mapSetRealShowScale(map, 10 / (0.0254 / 96));
    for (const int nodes : {0, 1}) {
        mapSetNodeView(map, nodes);
        const RECT rect{10, 20, 90, 80};
        const Painted bitmap = paint(map, rect);
        // A context wider than the rectangle, its rows padded.
        const int stride = 100;
        // The context is 90 x 70 pixels with rows 100 pixels apart, so ten at each row's end are
        // padding. The 80 x 60 rectangle lands at its origin, which leaves pixel (85, 65) inside
        // the context but outside the painting.
        std::vector<std::uint32_t> pixels(std::size_t(stride) * 70, 0xFFFFFFFF);
        const HDC dc = kitCreateImageDC(pixels.data(), 90, 70, stride * 4);
        ASSERT_NE(dc, 0);
        ASSERT_TRUE(mapPaint95(map, dc, 0, &rect)) << mapGetAccessError();
        int differing = 0;
        // Rows of the context run from the top, so they compare directly with the upright bitmap.
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x)
                differing += pixels[std::size_t(y) * stride + std::size_t(x)] != bitmap.at(x, y);
        EXPECT_EQ(differing, 0) << nodes;
        // Beyond the rectangle the context keeps its pixels.
        EXPECT_EQ(pixels[std::size_t(65) * stride + 85], 0xFFFFFFFFu);
        // One pixel wider than the context, so it is refused.
        const RECT tooBig{0, 0, 91, 10};
        EXPECT_FALSE(mapPaint95(map, dc, 0, &tooBig));
        EXPECT_EQ(mapGetAccessError(), KIT_PARAMETERS);
        kitDeleteImageDC(dc);
        // After deletion the handle is no longer accepted. The pixel buffer belongs to the test
        // and outlives it.
        EXPECT_FALSE(mapPaint95(map, dc, 0, &rect));
    }
    mapCloseMap(map);
}
