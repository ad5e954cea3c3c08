/*
 * Checks a polygon fill style from its values to its pixels: text and brush-definition forms,
 * equality, archives and copies, the manager that loads numbered pictures from a folder, and
 * drawing. Most drawing tests write a tiny XPM, register it in the fixture's own manager, fill a
 * 48 by 48 image through draw() and compare exact pixels. Pattern 1 fills nothing, 2 is solid, and
 * the other numbers used here look up a picture. The tile scale depends on the context's
 * resolution relative to the physical screen resolution, so tests that count pixels pass the
 * physical value to get one image pixel per tile pixel.
 */
#include <norvia/style/TorvelFillStyle.h>
#include <norvia/testing/ArchiveSupport.h>

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/render/Context.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/Units.h>
#include <norvia/serialization/TextArchive.h>
#include <norvia/testing/TestSupport.h>

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTextStream>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace norvia;

namespace {

// The file is closed on return, so its content can be read at once. A failed open ends only this
// helper; the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// An XPM of the given rows: '.' black, ' ' transparent, 'g' grey.
QByteArray xpm(const QStringList &rows)
{
    QByteArray text = "/* XPM */\nstatic char *p[] = {\n";
    // The header gives width, height, three colours and one character per pixel, so an 8 by 8 tile
    // gets "8 8 3 1". The width comes from the first row: there must be at least one, and all must
    // be equally long.
    text += QString("\"%1 %2 3 1\",\n").arg(rows[0].size()).arg(rows.size()).toLatin1();
    text += "\"  c None\",\n\". c #000000\",\n\"g c #808080\",\n";
    for (int i = 0; i < rows.size(); ++i)
        text += "\"" + rows[i].toLatin1() + "\"" + (i + 1 < rows.size() ? ",\n" : "\n");
    return text + "};\n";
}

// A tile of 8 by 8 pixels whose only ink is the top-left pixel.
QStringList dotTile()
{
    QStringList rows;
    for (int i = 0; i < 8; ++i)
        rows << QString(8, ' ');
    rows[0][0] = '.';
    return rows;
}

// Without a coordinate system the polygon has no map bounds, which matters only for anchoring to
// the map.
std::shared_ptr<geometry::PolygonImpl> rectangle(const QRectF &r, cs::CoordSystemPtr cs = {})
{
    return std::make_shared<geometry::PolygonImpl>(cs, QPolygonF(r));
}

class FillStyles : public ::testing::Test
{
protected:
    void SetUp() override { m_dir = norvia::testing::newScratchDir(); }

    // Stores a picture in the test's own manager under the number.
    void addPicture(int number, const QStringList &rows)
    {
        const QString path = m_dir + QString("/pat%1.xpm").arg(number);
        // The file has to be there before the number is used, because a number whose file is
        // missing yields a null picture.
        writeFile(path, xpm(rows));
        m_manager.addFillStyle(number, path);
    }

    // Fills the polygon on a transparent 48 by 48 image.
    QImage draw(const TorvelFillStyle &style, const geometry::PolygonImpl *polygon, double dpi,
                quint8 anchoring = render::Context::AnchorToOrigin, const render::Viewport *viewport = nullptr)
    {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the tests count untouched pixels as fully
        // transparent ones.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        render::Context ctx(&painter, viewport, dpi);
        ctx.setPatternAnchoring(anchoring);
        // The style takes shared ownership, so the polygon is copied. A null polygon stays null
        // and reaches drawPolygon that way.
        std::shared_ptr<const geometry::PolygonImpl> shared;
        if (polygon)
            shared = std::make_shared<geometry::PolygonImpl>(*polygon);
        style.drawPolygon(shared, ctx);
        return image;
    }

    QString m_dir;
    // Styles keep a pointer to this manager. As a fixture member it outlives the styles a test
    // creates, and it starts empty, so pictures of the shared manager can't interfere.
    TorvelFillStyleManager m_manager;
};

// Scans row by row, so the first point is the topmost match and, within its row, the leftmost. The
// colour must match exactly, alpha included.
QList<QPoint> inkedPixels(const QImage &image, QRgb ink)
{
    QList<QPoint> points;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == ink)
                points << QPoint(x, y);
    return points;
}

// True when the image repeats with that period in both directions.
bool periodic(const QImage &image, int period)
{
    // Compares each pixel with its neighbours one period to the right and one below, as far as
    // both lie in the image. A plain image passes for any period, so callers also count ink or
    // rule out a smaller period.
    for (int y = 0; y + period < image.height(); ++y)
        for (int x = 0; x + period < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(x + period, y) || image.pixel(x, y) != image.pixel(x, y + period))
                return false;
    return true;
}

} // namespace

TEST_F(FillStyles, DefaultStyleIsInvisibleAndDrawsNothing)
{
    const TorvelFillStyle style;
    EXPECT_EQ(style.color(), QColor(Qt::white));
    EXPECT_EQ(style.bgColor().alpha(), 0);
    EXPECT_EQ(style.fillStyle(), 1);
    EXPECT_EQ(style.manager(), &TorvelFillStyleManager::instance());
    EXPECT_FALSE(style.isVisible());
    EXPECT_TRUE(style.createTexture().isNull());
    EXPECT_EQ(style.toOgrString(), "BRUSH(fc:#ffffff,id:\"torvel-brush-1\")");
    const auto polygon = rectangle(QRectF(0, 0, 48, 48));
    // A transparent pixel reads as 0, so finding 2304 of them means that nothing was painted.
    EXPECT_TRUE(inkedPixels(draw(style, polygon.get(), 96), 0).size() == 48 * 48);
}

TEST_F(FillStyles, OgrStringsNameTheBackgroundOnlyWhenItShows)
{
    struct Case
    {
        int pattern;
        QColor color, bg;
        const char *expected;
    };
    // Any alpha above 0 makes the background appear, even 1, and also for the solid pattern 2. The
    // strings carry no alpha: (16, 32, 48, 100) becomes #102030.
    const Case cases[] = {
        {3, Qt::blue, Qt::red, "BRUSH(fc:#0000ff,bc:#ff0000,id:\"torvel-brush-3\")"},
        {3, Qt::blue, QColor(255, 0, 0, 0), "BRUSH(fc:#0000ff,id:\"torvel-brush-3\")"},
        {2, QColor(16, 32, 48, 100), QColor(1, 2, 3, 1), "BRUSH(fc:#102030,bc:#010203,id:\"torvel-brush-2\")"},
        {214, Qt::black, Qt::white, "BRUSH(fc:#000000,bc:#ffffff,id:\"torvel-brush-214\")"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TorvelFillStyle(c.pattern, c.color, c.bg).toOgrString(), c.expected);
}

TEST_F(FillStyles, BackgroundCountsForEqualityOnlyUnderAPicture)
{
    struct Case
    {
        int patternA, patternB;
        QColor colorB, bgB;
        bool equal;
    };
    const Case cases[] = {
        {2, 2, Qt::blue, Qt::green, true},  // solid: the background plays no part
        {1, 1, Qt::blue, Qt::green, true},  // no fill
        {3, 3, Qt::blue, Qt::green, false}, // picture: the background shows
        {3, 3, Qt::blue, Qt::red, true},
        {3, 3, Qt::cyan, Qt::red, false},
        {3, 4, Qt::blue, Qt::red, false},
    };
    // The left style is always blue on red; only its pattern varies, so each row states how the
    // right one differs.
    for (const Case &c : cases) {
        const TorvelFillStyle a(c.patternA, Qt::blue, Qt::red);
        const TorvelFillStyle b(c.patternB, c.colorB, c.bgB);
        EXPECT_EQ(a.isEqual(&b), c.equal) << c.patternA << " " << c.patternB;
    }
    // A style of another class and a null pointer both compare as unequal.
    const TorvelFillStyle a(2, Qt::blue, Qt::red);
    const render::PolygonFillStyleImpl other;
    EXPECT_FALSE(a.isEqual(&other));
    EXPECT_FALSE(a.isEqual(nullptr));
}

TEST_F(FillStyles, BrushDefinitionsConvertBothWays)
{
    mimap::TABBrushDef def;
    def.fillPattern = 71;
    def.transparentFill = 1;
    def.rgbFGColor = 0x123456;
    def.rgbBGColor = 0xabcdef;
    const TorvelFillStyle style(def);
    EXPECT_EQ(style.fillStyle(), 71);
    EXPECT_EQ(style.color(), QColor(0x12, 0x34, 0x56));
    // A transparent fill only sets the alpha to 0. The colour itself is kept, which is why the way
    // back yields 0xabcdef again.
    EXPECT_EQ(style.bgColor(), QColor(0xab, 0xcd, 0xef, 0));
    EXPECT_EQ(style.manager(), &TorvelFillStyleManager::instance());
    const mimap::TABBrushDef back = style.mitabStyle();
    EXPECT_EQ(back.refCount, 0);
    EXPECT_EQ(back.fillPattern, 71);
    EXPECT_EQ(back.transparentFill, 1);
    EXPECT_EQ(back.rgbFGColor, 0x123456);
    EXPECT_EQ(back.rgbBGColor, 0xabcdef);

    def.transparentFill = 0;
    EXPECT_EQ(TorvelFillStyle(def).bgColor().alpha(), 255);

    // The background's alpha decides the transparent-fill byte; colours lose their alpha.
    struct Case
    {
        int alpha;
        uint8_t transparent;
    };
    // The limit lies between 127 and 128: a background less than half opaque is stored as
    // transparent, anything above as opaque.
    for (const Case &c : {Case{0, 1}, Case{127, 1}, Case{128, 0}, Case{255, 0}}) {
        // The definition keeps only the low byte of the pattern, so 0x1105 comes out as 5. The
        // foreground's alpha of 200 is dropped too.
        const TorvelFillStyle fill(0x1105, QColor(1, 2, 3, 200), QColor(4, 5, 6, c.alpha));
        const mimap::TABBrushDef brush = fill.mitabStyle();
        EXPECT_EQ(brush.transparentFill, c.transparent) << c.alpha;
        EXPECT_EQ(brush.fillPattern, 5);
        EXPECT_EQ(brush.rgbFGColor, 0x010203);
        EXPECT_EQ(brush.rgbBGColor, 0x040506);
    }
}

TEST_F(FillStyles, CatalogueFolderLoadsOnlyMatchingFileNames)
{
    const QStringList rows = dotTile();
    struct Case
    {
        const char *name;
        int number; // 0: ignored
    };
    // The whole name has to match, in lower case and with at least one digit, but the digits need
    // no padding.
    const Case cases[] = {
        {"pat001.xpm", 1}, {"pat12.xpm", 12}, {"PAT013.xpm", 0}, {"pattern.xpm", 0},
        {"pat7.xpm.bak", 0}, {"xpat8.xpm", 0}, {"pat20_xpm", 20}, // the dot matches any character
    };
    for (const Case &c : cases)
        writeFile(m_dir + "/" + c.name, xpm(rows));
    QDir(m_dir).mkdir("pat030.xpm"); // folders are not pictures
    // Loading adds to the table, so this hand-made entry survives it; the reload further down
    // removes it.
    m_manager.addFillStyle(99, m_dir + "/pat001.xpm");
    m_manager.loadFillStyles(QDir(m_dir));
    EXPECT_EQ(m_manager.idList(), QList<int>({1, 12, 20, 99}));
    EXPECT_EQ(m_manager.fillImage(12).size(), QSize(8, 8));
    EXPECT_EQ(m_manager.fillStyle(12).size(), QSize(8, 8));
    EXPECT_TRUE(m_manager.fillImage(13).isNull());

    // A reload replaces the whole table.
    m_manager.reloadFillStyles(QDir(m_dir));
    EXPECT_EQ(m_manager.idList(), QList<int>({1, 12, 20}));
    // A number is listed even when its file can't be read. Callers therefore have to check the
    // picture for null and not rely on idList.
    m_manager.addFillStyle(5, m_dir + "/missing.xpm");
    EXPECT_EQ(m_manager.idList(), QList<int>({1, 5, 12, 20}));
    EXPECT_TRUE(m_manager.fillStyle(5).isNull());
    m_manager.clear();
    EXPECT_TRUE(m_manager.idList().isEmpty());
}

TEST_F(FillStyles, AReloadedFolderIsReadAtTheFirstLookUp)
{
    const QByteArray tile = xpm(dotTile());
    const QString other = norvia::testing::newScratchDir();
    writeFile(other + "/pat7.xpm", tile);
    struct Case
    {
        const char *what;
        std::function<void(TorvelFillStyleManager &)> then; // before any look-up
        QList<int> ids;
    };
    // The last column shows what a pending reload does. Additions join the folder's pictures,
    // while a further reload or a clear discards the pending folder unread.
    const Case cases[] = {
        {"nothing", [](TorvelFillStyleManager &) {}, {3, 4}},
        {"a picture added", [&](TorvelFillStyleManager &m) { m.addFillStyle(9, other + "/pat7.xpm"); }, {3, 4, 9}},
        {"a folder added", [&](TorvelFillStyleManager &m) { m.loadFillStyles(QDir(other)); }, {3, 4, 7}},
        {"another reload", [&](TorvelFillStyleManager &m) { m.reloadFillStyles(QDir(other)); }, {7}},
        {"a clear", [](TorvelFillStyleManager &m) { m.clear(); }, {}},
    };
    for (const Case &c : cases) {
        const QString folder = norvia::testing::newScratchDir();
        writeFile(folder + "/pat3.xpm", tile);
        writeFile(folder + "/pat5.xpm", tile);
        TorvelFillStyleManager manager;
        manager.addFillStyle(1, other + "/pat7.xpm"); // replaced by the reload
        manager.reloadFillStyles(QDir(folder));
        // The folder as it is when first needed is the catalogue.
        QFile::remove(folder + "/pat5.xpm");
        // The folder held 3 and 5 when the reload was requested and holds 3 and 4 at the first
        // look-up. Expecting 3 and 4 shows that the files are read late.
        writeFile(folder + "/pat4.xpm", tile);
        c.then(manager);
        EXPECT_EQ(manager.idList(), c.ids) << c.what;
        // Read once: later files wait for the next reload.
        writeFile(folder + "/pat6.xpm", tile);
        EXPECT_EQ(manager.idList(), c.ids) << c.what;
    }

    // Threads drawing right after a reload all find its pictures.
    m_manager.reloadFillStyles(QDir(other));
    std::vector<std::thread> threads;
    // Whichever thread comes first triggers the reading. One that looked at a half-filled table
    // would get a null image and not be counted, leaving the total below 8.
    std::atomic<int> found{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] { found += m_manager.fillImage(7).size() == QSize(8, 8) ? 1 : 0; });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), 8);
}

TEST_F(FillStyles, TintingInksExactlyTheOpaqueBlackPixels)
{
    addPicture(40, {". g ", " .. "});
    const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0);
    // This constructor takes the colours first and then the pattern and the manager; the form
    // without a manager starts with the pattern and uses the shared one.
    const QImage opaque = TorvelFillStyle(Qt::blue, Qt::red, 40, &m_manager).createTexture().toImage();
    ASSERT_EQ(opaque.size(), QSize(4, 2));
    // Black pixels take the foreground. Both the transparent ones and the grey one at (2, 0) take
    // the background.
    const QRgb expected[2][4] = {{blue, red, red, red}, {red, blue, blue, red}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(opaque.pixel(x, y), expected[y][x]) << x << "," << y;

    const QImage clear = TorvelFillStyle(Qt::blue, Qt::transparent, 40, &m_manager).createTexture().toImage();
    EXPECT_EQ(clear.pixel(0, 0), blue);
    EXPECT_EQ(qAlpha(clear.pixel(1, 0)), 0);
    EXPECT_EQ(qAlpha(clear.pixel(2, 0)), 0); // grey is not ink

    // Drawing tints the same way.
    const auto polygon = rectangle(QRectF(0, 0, 48, 48));
    const QImage drawn = draw(TorvelFillStyle(Qt::blue, Qt::red, 40, &m_manager), polygon.get(),
                              render::defaultScreenPhysicalDpi());
    // The 4 by 2 tile repeats from the origin, so (4, 2) shows tile pixel (0, 0), (6, 2) shows the
    // grey (2, 0) and (5, 3) shows the black (1, 1).
    EXPECT_EQ(drawn.pixel(4, 2), blue);
    EXPECT_EQ(drawn.pixel(6, 2), red);
    EXPECT_EQ(drawn.pixel(5, 3), blue);
}

TEST_F(FillStyles, SolidAndMissingPicturesFillPlain)
{
    const auto polygon = rectangle(QRectF(0, 0, 48, 48));
    const double dpi = render::defaultScreenPhysicalDpi();
    struct Case
    {
        int pattern;
        QColor bg;
        QRgb expected;
    };
    const Case cases[] = {
        {2, Qt::red, qRgb(0, 255, 0)},          // solid in the colour
        {5, Qt::red, qRgb(255, 0, 0)},          // no picture: the background
        {5, Qt::transparent, qRgba(0, 0, 0, 0)}, // ... which may show nothing
        {1, Qt::red, qRgba(0, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        const TorvelFillStyle style(Qt::green, c.bg, c.pattern, &m_manager);
        // Each case must cover all 2304 pixels, so a fill that misses an edge fails as well.
        EXPECT_EQ(inkedPixels(draw(style, polygon.get(), dpi), c.expected).size(), 48 * 48) << c.pattern;
    }
    // There is no texture without a picture, although drawing still paints the plain background.
    EXPECT_TRUE(TorvelFillStyle(Qt::green, Qt::red, 5, &m_manager).createTexture().isNull());
}

TEST_F(FillStyles, TileSizeFollowsTheRatioOfContextToPhysicalResolution)
{
    addPicture(41, dotTile());
    const TorvelFillStyle style(Qt::blue, Qt::transparent, 41, &m_manager);
    const auto polygon = rectangle(QRectF(0, 0, 48, 48));
    const double physical = render::defaultScreenPhysicalDpi();
    const QImage single = draw(style, polygon.get(), physical);
    EXPECT_TRUE(periodic(single, 8));
    // At equal resolutions the tile stays 8 pixels wide, so 48 / 8 = 6 dots in each direction make
    // 36.
    EXPECT_EQ(inkedPixels(single, qRgb(0, 0, 255)).size(), 36);
    const QImage doubled = draw(style, polygon.get(), 2 * physical);
    EXPECT_TRUE(periodic(doubled, 16));
    // Without this check a tile that had stayed at 8 would pass, since a period of 8 is also one
    // of 16.
    EXPECT_FALSE(periodic(doubled, 8));
}

TEST_F(FillStyles, StatedScreenSizeChangesTheTileOfExistingStyles)
{
    addPicture(42, dotTile());
    TypedSettings settings(norvia::testing::newScratchDir() + "/settings.ini", nullptr);
    serviceLocator.add<TypedSettings>(&settings);
    const double screenHeight = QGuiApplication::primaryScreen()->size().height();
    // Turns a resolution into the screen height in millimetres that yields it: 1080 pixels at 120
    // dpi are 9 inches, or 228.6 mm. The width stays fixed.
    const auto statePhysicalDpi = [&](double dpi) {
        settings.setValue(DefaultSettingsList::PhysicalScreenSize, QSizeF(400.0, screenHeight / dpi * 25.4));
    };
    statePhysicalDpi(120);
    {
        // The style lives in its own block so that it is gone before the settings leave the
        // locator.
        const TorvelFillStyle style(Qt::blue, Qt::transparent, 42, &m_manager);
        const auto polygon = rectangle(QRectF(0, 0, 48, 48));
        EXPECT_TRUE(periodic(draw(style, polygon.get(), 120), 8));
        statePhysicalDpi(60);
        // The same style object must follow the new value: 120 / 60 doubles the tile from 8 to 16
        // pixels.
        EXPECT_TRUE(periodic(draw(style, polygon.get(), 120), 16));
    }
    // The settings object is local, so the locator must not keep its pointer after the test.
    serviceLocator.remove<TypedSettings>(&settings);
    // The styles are gone; a further change reaches no handler.
    statePhysicalDpi(100);
}

TEST_F(FillStyles, PatternsAnchorAtPolygonOriginOrMap)
{
    addPicture(43, dotTile());
    const TorvelFillStyle style(Qt::blue, Qt::transparent, 43, &m_manager);
    const double dpi = render::defaultScreenPhysicalDpi();
    const QRectF area(3, 5, 40, 40);
    const QRgb blue = qRgb(0, 0, 255);
    // Scene (0, 0) lies at device (10, 12); the system's bounds centre at scene (2, 3).
    const render::ViewportImpl viewport(QRectF(0, 0, 48, 48), QRectF(-10, -12, 48, 48), render::ViewportImpl::KeepY);
    auto system = std::make_shared<cs::CoordSystem>();
    system->setRectCoordSystem(QRectF(-8, -7, 20, 20));
    struct Case
    {
        const char *name;
        quint8 anchoring;
        bool withViewport;
        cs::CoordSystemPtr cs;
        QPoint firstDot; // the ink dot nearest the area's corner
    };
    // Dots lie 8 apart, starting from the anchor, and the area begins at (3, 5). With the bounds
    // centre the anchor is device (12, 15); stepping back by 8 gives (4, 7), the first dot inside.
    // Without a viewport the map can't be located, and the polygon's corner serves instead.
    const Case cases[] = {
        {"polygon corner", render::Context::AnchorToPolygon, true, nullptr, QPoint(3, 5)},
        {"painter origin", render::Context::AnchorToOrigin, true, nullptr, QPoint(8, 8)},
        {"map, no system", render::Context::AnchorToMap, true, nullptr, QPoint(10, 12)},
        {"map, bounds centre", render::Context::AnchorToMap, true, system, QPoint(4, 7)},
        {"map without viewport", render::Context::AnchorToMap, false, system, QPoint(3, 5)},
    };
    for (const Case &c : cases) {
        const auto polygon = rectangle(area, c.cs);
        const QImage image = draw(style, polygon.get(), dpi, c.anchoring, c.withViewport ? &viewport : nullptr);
        const QList<QPoint> dots = inkedPixels(image, blue);
        ASSERT_FALSE(dots.isEmpty()) << c.name;
        EXPECT_EQ(dots.first(), c.firstDot) << c.name;
        // A second dot one tile further right and down confirms the spacing as well as the start.
        EXPECT_TRUE(image.pixel(c.firstDot + QPoint(8, 8)) == blue) << c.name;
    }
    // A null polygon is not anchored and draws nothing.
    EXPECT_EQ(inkedPixels(draw(style, nullptr, dpi, render::Context::AnchorToPolygon), blue).size(), 0);
}

TEST_F(FillStyles, SettersRebuildTheTintedPicture)
{
    addPicture(44, dotTile());
    TorvelFillStyle style(Qt::blue, Qt::transparent, 44, &m_manager);
    const auto polygon = rectangle(QRectF(0, 0, 48, 48));
    const double dpi = render::defaultScreenPhysicalDpi();
    EXPECT_EQ(inkedPixels(draw(style, polygon.get(), dpi), qRgb(0, 0, 255)).size(), 36);
    // The style has already drawn by now, so a tinted picture kept from before would still show
    // blue dots. The same holds for the setters below.
    style.setColor(Qt::green);
    EXPECT_EQ(inkedPixels(draw(style, polygon.get(), dpi), qRgb(0, 255, 0)).size(), 36);
    style.setBgColor(Qt::red);
    // The dots remain green, so the red background covers 2304 - 36 = 2268 pixels.
    EXPECT_EQ(inkedPixels(draw(style, polygon.get(), dpi), qRgb(255, 0, 0)).size(), 48 * 48 - 36);
    style.setFillStyle(2);
    EXPECT_EQ(inkedPixels(draw(style, polygon.get(), dpi), qRgb(0, 255, 0)).size(), 48 * 48);
}

TEST_F(FillStyles, DrawingThreadsShareOneStyle)
{
    addPicture(45, {"..  ", ".   ", "    ", "   ."});
    const TorvelFillStyle style(Qt::blue, Qt::yellow, 45, &m_manager);
    const auto polygon = std::make_shared<const geometry::PolygonImpl>(cs::CoordSystemPtr(), QPolygonF(QRectF(0, 0, 48, 48)));
    const double dpi = 1.5 * render::defaultScreenPhysicalDpi();
    // Sized up front: each thread holds a reference to its own element, which must not move.
    std::vector<QImage> images(6);
    std::vector<std::thread> threads;
    for (QImage &image : images) {
        threads.emplace_back([&] {
            // Image, painter and context belong to one thread; only the style and the polygon are
            // shared. The rounds give the threads more chances to overlap.
            for (int round = 0; round < 20; ++round) {
                image = QImage(48, 48, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                render::Context ctx(&painter, nullptr, dpi);
                ctx.setPatternAnchoring(render::Context::AnchorToOrigin);
                style.drawPolygon(polygon, ctx);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const QImage &image : images)
        EXPECT_EQ(image, images.front());
    // The 4-pixel tile at 1.5 times the physical resolution repeats every 6 pixels. This also
    // makes sure that the equal images hold the expected pattern.
    EXPECT_TRUE(periodic(images.front(), 6));
}

TEST_F(FillStyles, ArchiveKeepsColoursAndPattern)
{
    // The background is red with alpha 0, so the round trip has to keep the colour channels even
    // though they are invisible.
    const TorvelFillStyle style(Qt::blue, QColor(255, 0, 0, 0), 17, &m_manager);
    const auto back = norvia::testing::throughTextArchive<TorvelFillStyle>(style);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->color(), QColor(Qt::blue));
    EXPECT_EQ(back->bgColor(), QColor(255, 0, 0, 0));
    EXPECT_EQ(back->fillStyle(), 17);

    // Missing elements leave the fields as they were.
    QString partial = "pattern : 9\n";
    QTextStream partialStream(&partial);
    serialization::TextInputArchive partialArchive(partialStream);
    // All values differ from those of a default style, so colours reset by the load would be
    // noticed.
    TorvelFillStyle loaded(Qt::green, Qt::red, 3, &m_manager);
    loaded.load(partialArchive, 0);
    EXPECT_EQ(loaded.fillStyle(), 9);
    EXPECT_EQ(loaded.color(), QColor(Qt::green));
    EXPECT_EQ(loaded.bgColor(), QColor(Qt::red));
}

TEST_F(FillStyles, CopiesAndClonesKeepValuesAndManager)
{
    const TorvelFillStyle style(Qt::blue, Qt::red, 7, &m_manager);
    // clone() hands over ownership of a raw pointer. The copy refers to the same manager rather
    // than to one of its own.
    std::unique_ptr<TorvelFillStyle> copy(style.clone());
    EXPECT_TRUE(copy->isEqual(&style));
    EXPECT_EQ(copy->manager(), &m_manager);
    EXPECT_EQ(copy->class_id(), "TorvelFillStyle");
}
