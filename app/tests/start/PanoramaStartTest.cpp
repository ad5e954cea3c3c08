// The built program with the panorama plug-in, started on a display of its
// own: a kit raster map named on the command line is shown on a map; one
// opened through the Open dialog writes its TAB file, which opens the map
// again; a click on an object of a vector kit map highlights it, as does
// the information tool when the settings ask; the layer's properties switch
// the map to its schematic view; the selected object's properties show the
// kit's panel of it; an SXF file opened through the Open dialog is imported
// into a kit map, which is shown; a kit object deleted by the Delete key
// leaves the map and the file, and the edit keys undo and redo it; an
// object pasted into a kit map goes where the insert dialog says, with its
// fields as semantics; a kit object copied into a TAB table keeps its
// semantics as the table's fields.

#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/KitPeer.h>
#include <norvia/testing/SxfFixtures.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>
#include <norvia/testing/XvfbTest.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTextCodec>
#include <QThread>

using norvia::testing::XvfbSession;

namespace {

// The KitProgram constructor matches this as the whole window title, so a window whose title
// merely contains it is not taken for the main one.
const QString MainTitle = QStringLiteral("ГИС Норвия");
// The user's key of "Сохранить рабочий набор...".
const QVariantHash SaveWorkspaceKeys{
    {QStringLiteral("Shortcuts"), QVariantHash{{QStringLiteral("SaveWorkspace"), QStringLiteral("Ctrl+Shift+K")}}}};

// Counts exact matches of red, green and blue; the mask drops the alpha byte, so 0xC81EA0 and
// 0xFFC81EA0 are the same colour. A blended edge pixel does not count. A null area means the whole
// screen, and an area reaching past the screen is clipped to it, so pixel() is not asked for a
// point outside the image.
int pixelsOf(const QImage &screen, QRgb colour, const QRect &area = QRect())
{
    int count = 0;
    const QRect inside = area.isNull() ? screen.rect() : area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += (screen.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
    return count;
}

// Grows the rectangle by one 1x1 piece for each pixel of exactly this colour: pixels from x = 100
// to x = 149 give a width of 50. It looks at the whole screen, so the colour has to belong to the
// sought object alone, or the rectangle stretches to the other place too. With no such pixel the
// result is a null QRect, which the callers that click its centre have to rule out.
QRect boundsOf(const QImage &screen, QRgb colour)
{
    QRect bounds;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if ((screen.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The program on its own display with Russian texts and the given settings.
class KitProgram
{
public:
    // Order matters here: the settings file is written first, then the program started, then its
    // main window awaited. A window that does not come in time leaves m_window at 0, which the
    // tests check before anything else, since keys and clicks need it. The session is kept by
    // reference and has to outlive this object.
    KitProgram(XvfbSession &x, const QStringList &arguments, const QVariantHash &settings = {}) : m_x(x)
    {
        {
            // The inner block ends the QSettings object before the program starts: its destructor
            // writes the values to the ini file, where the new process can read them.
            QSettings ini(x.environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/KOLVAT/Norvia.GIS.ini"),
                          QSettings::IniFormat);
            ini.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
            // Keys are added or replaced and the rest of the file is left alone, so a second
            // KitProgram on the same settings folder also starts with what the first one was
            // given. A value may itself be a hash, as "Shortcuts" is, and is stored whole under
            // its one key.
            for (auto it = settings.begin(); it != settings.end(); ++it)
                ini.setValue(it.key(), it.value());
        }
        // Standard error goes to a file and not a pipe, so log() can read it at any moment, while
        // the program runs or after it has ended, and nothing has to drain it.
        m_logFile = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("stderr.txt"));
        m_program.setProcessEnvironment(x.environment());
        m_program.setStandardErrorFile(m_logFile);
        m_program.start(QStringLiteral(NORVIA_PROGRAM), arguments);
        // Anchored at both ends to match the whole title; the long limit leaves room for a slow
        // first start.
        m_window = x.waitForWindow(QLatin1Char('^') + MainTitle + QLatin1Char('$'), 120000);
    }
    // A failed ASSERT leaves the test early, without closeAndWait; the program is then killed here
    // so that it does not outlive its test. After an orderly close the state is already NotRunning
    // and nothing is done.
    ~KitProgram()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }

    unsigned long window() const { return m_window; }
    // Reads the file afresh on each call, so a failure message shows what had been written by
    // then. A file that cannot be opened gives an empty string.
    std::string log() const
    {
        QFile file(m_logFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // Takes xdotool key names separated by spaces and presses them one after another: "Home Down
    // space" is three presses, while "ctrl+shift+k" is one chord. No window is named, so the keys
    // go to whichever has the focus; call focus() first when a dialog has come or gone.
    void keys(const QString &keys) const
    {
        m_x.xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")}
                    + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    void focus(unsigned long window) const
    {
        // With --sync xdotool returns once the focus has changed, so keys sent next do not land in
        // the window that had it before.
        m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    }
    // The point is in screen coordinates, the same as the pixels of grabScreen(), so a centre or
    // corner from boundsOf() can be passed as it is. The pause lets the program handle the
    // pointer's move before the button goes down.
    void click(const QPoint &at) const
    {
        m_x.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        QThread::msleep(200);
        m_x.xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    // Waits until the screen shows more than `count` pixels of the colour,
    // answering the placing question of a new layer with its default button.
    int waitForPixels(QRgb colour, int count) const
    {
        int shown = 0;
        // The placing question may come at any moment of the loading, so each round looks for it
        // briefly before it grabs the screen. Without an answer the layer would not be placed and
        // the colour would not come up.
        XvfbSession::waitUntil(
            [&] {
                if (const unsigned long where = m_x.waitForWindow(QStringLiteral("^Открытие данных$"), 100)) {
                    focus(where);
                    keys(QStringLiteral("Return"));
                }
                shown = pixelsOf(m_x.grabScreen(), colour);
                return shown > count;
            },
            60000);
        // The last count is returned even when the time has run out, so the caller compares it
        // once more with its own limit and the failure message shows how many pixels there were.
        return shown;
    }
    // "Сохранить рабочий набор..." by the key SaveWorkspaceKeys gives it (the
    // File menu's entries come and go with what is open): the name typed into its dialog.
    bool saveWorkspace(const QString &path) const
    {
        // The program has to be started with SaveWorkspaceKeys, otherwise this chord opens nothing
        // and the method returns false after the wait.
        focus(m_window);
        keys(QStringLiteral("ctrl+shift+k"));
        const unsigned long dialog = m_x.waitForWindow(QStringLiteral("^Сохранение рабочего набора$"), 20000);
        if (!dialog)
            return false;
        focus(dialog);
        // Selects whatever name the dialog proposes, so that the typed path replaces it and is not
        // added to it.
        keys(QStringLiteral("ctrl+a"));
        m_x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), path});
        keys(QStringLiteral("Return"));
        // A QFileInfo keeps what it has read, so a new one is made in each round. A missing file
        // has size 0, so this waits for the file both to exist and to have content.
        return XvfbSession::waitUntil([&] { return QFileInfo(path).size() > 0; }, 20000);
    }
    // Asks the main window to close, waits up to two seconds and asks again, 45 times at most,
    // which makes about 90 seconds. It returns the program's exit code, or -1 if it still runs;
    // the tests expect 0, so a program that hangs on closing fails them as well as one that ends
    // with an error.
    int closeAndWait()
    {
        for (int i = 0; i < 45 && m_program.state() != QProcess::NotRunning; ++i) {
            m_x.requestClose(m_window);
            m_program.waitForFinished(2000);
        }
        return m_program.state() == QProcess::NotRunning ? m_program.exitCode() : -1;
    }

private:
    XvfbSession &m_x;
    QString m_logFile;
    QProcess m_program;
    // Stays 0 when the main window was not found.
    unsigned long m_window = 0;
};

// Before each test writes a raster kit map of one flat colour, which the raster tests open; the
// vector tests write their own maps into the same folder.
class PanoramaStart : public norvia::testing::XvfbTest
{
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        // A skip in the base SetUp returns from that function only, so this one has to stop by
        // itself before it writes anything.
        if (IsSkipped())
            return;
        norvia::testing::registerGdalDrivers();
        grid.columns = 300;
        grid.rows = 200;
        grid.cell = 10;
        // One colour for all cells, so that counting its pixels tells whether the map is drawn. It
        // has no alpha byte, which pixelsOf() ignores anyway.
        grid.colour = 0xC81EA0;
        // The folder and the file have Cyrillic names, so the tests that pass them on the command
        // line also cover such paths. A path that is typed into a dialog needs a Latin folder
        // instead.
        dir = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("карты"));
        QDir().mkpath(dir);
        map = QDir(dir).filePath(QStringLiteral("снимок.rsw"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on the
        // map being there.
        ASSERT_TRUE(norvia::testing::kit::writeRmf(map, grid, false));
    }

    norvia::testing::kit::Grid grid;
    QString dir, map;
};

// A kit map in UTM 37N (which TAB files and kit maps describe alike, so a
// pasted object keeps its coordinates) of one lake, key 10, drawn in
// qRgb(30, 60, 200), with the given semantics.
norvia::testing::kit::VectorMap lakeMap(const QStringList &semantics)
{
    norvia::testing::kit::VectorMap vector;
    vector.epsg = 32637;
    // Northing comes before easting here, lower corner first, while the WKT below has easting
    // first. The frame is 1000 by 1000 and holds both the lake and the square of
    // writeOrangeSquare().
    const double frame[4] = {6200000, 500000, 6201000, 501000};
    std::copy(frame, frame + 4, vector.frame);
    vector.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    vector.layers = QStringList{QStringLiteral("Hydro")};
    // The colour word has blue in the high byte: (200 << 16) | (60 << 8) | 30 is 0xC83C1E, which
    // the screen shows as qRgb(30, 60, 200). The first number is the index in `layers`, and 100 is
    // the code by which the object below refers to this kind.
    vector.classifier = {{0, 100, 1, QStringLiteral("Lake"), (200 << 16) | (60 << 8) | 30}};
    // The lake ends at easting 500450 and the orange square begins at 500600, so the two do not
    // overlap and each can be clicked by itself. Key 10 matters to the paste test, which expects
    // the new object under 11.
    vector.objects = {
        {QStringLiteral("POLYGON((500100 6200300,500450 6200300,500450 6200700,500100 6200700,500100 6200300))"), 10, 1,
         0, 100, 1, QString(), semantics}};
    return vector;
}

// A TAB table of one orange square named "square" in UTM zone 37N, written by GDAL.
bool writeOrangeSquare(const QString &table)
{
    // The specification holds a plain pointer to this system, so the handle has to live until
    // writeGdalTable() has returned.
    norvia::handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(srs.get(), 32637);
    norvia::testing::GdalTableSpec spec;
    spec.srs = srs.get();
    spec.geometryType = wkbPolygon;
    spec.fields = {{"Name", OFTString, 20}};
    // OGR_G_CreateFromWkt takes a pointer to a char pointer and moves it past the text it has
    // read, hence the writable copy and the separate cursor.
    QByteArray wkt("POLYGON((500600 6200400,500800 6200400,500800 6200600,500600 6200600,500600 6200400))");
    char *cursor = wkt.data();
    OGRGeometryH square = nullptr;
    OGR_G_CreateFromWkt(&cursor, nullptr, &square);
    std::vector<norvia::testing::GdalFeatureSpec> features;
    // The handle takes over the geometry, so it is released together with the features. In the
    // style "ogr-brush-1" is OGR's empty brush: only the outline is drawn, two pixels wide, in
    // #FF8000, the qRgb(255, 128, 0) the tests look for. The inside stays clear, which lets the
    // paste test see the lake's colour appear there.
    features.emplace_back(QStringList{QStringLiteral("square")}, norvia::handles::OgrGeometry(square),
                          QStringLiteral("BRUSH(fc:#FF8000,id:\"ogr-brush-1\");PEN(c:#FF8000,w:2px)"));
    return norvia::testing::writeGdalTable(table, spec, std::move(features));
}

} // namespace

TEST_F(PanoramaStart, AKitRasterMapOnTheCommandLineIsShownOnAMap)
{
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    // The map comes on the command line alone, with no dialog but the placing question, which
    // waitForPixels() answers.
    KitProgram program(x, {map});
    ASSERT_NE(program.window(), 0u) << program.log();
    EXPECT_GT(program.waitForPixels(grid.colour, 20000), 20000) << program.log();
    EXPECT_EQ(program.closeAndWait(), 0) << program.log();
}

TEST_F(PanoramaStart, AKitMapOpenedThroughTheOpenDialogWritesItsTabWhichOpensTheMapAgain)
{
    // Typed into the dialog: xdotool types Latin letters only reliably.
    const QString latin = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("maps"));
    QDir().mkpath(latin);
    const QString photo = QDir(latin).filePath(QStringLiteral("photo.rsw"));
    ASSERT_TRUE(norvia::testing::kit::writeRmf(photo, grid, false));
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    const QString tab = QDir(latin).filePath(QStringLiteral("photo.tab"));
    {
        // The block around this program ends it before the next one starts: both run on one
        // display, where the main window is found by its title alone.
        KitProgram program(x, {}, {{QStringLiteral("CreateTabAfterOpen"), true}});
        ASSERT_NE(program.window(), 0u) << program.log();
        program.focus(program.window());
        program.keys(QStringLiteral("ctrl+o"));
        const unsigned long dialog = x.waitForWindow(QStringLiteral("^Открыть$"), 30000);
        ASSERT_NE(dialog, 0u) << program.log();
        program.focus(dialog);
        x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), photo});
        program.keys(QStringLiteral("Return"));
        EXPECT_GT(program.waitForPixels(grid.colour, 20000), 20000) << program.log();
        // The TAB file is awaited on its own, since the map may be drawn before the file is
        // written.
        EXPECT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo(tab).size() > 0; }, 20000)) << program.log();
        EXPECT_EQ(program.closeAndWait(), 0) << program.log();
    }
    QFile written(tab);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Decoded as Windows-1251 before the search. The file is opened without the Text flag, so the
    // "Type RASTER" check below also asks for plain line feeds around that line.
    const QString text = QTextCodec::codecForName("Windows-1251")->toUnicode(written.readAll());
    // The quote stands right before the name: the TAB names the raster without a folder, relative
    // to itself.
    EXPECT_TRUE(text.contains(QStringLiteral("File \"photo.rsw\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n Type RASTER\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("RasterStyle 4 1"))) << text.toStdString();
    written.close();

    // The TAB file on the next start shows the kit map.
    KitProgram again(x, {tab});
    ASSERT_NE(again.window(), 0u) << again.log();
    EXPECT_GT(again.waitForPixels(grid.colour, 20000), 20000) << again.log();
    EXPECT_EQ(again.closeAndWait(), 0) << again.log();
}

TEST_F(PanoramaStart, AWorkspaceKeepsAKitMap)
{
    const QString workspace = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("kit.mws"));
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    {
        KitProgram program(x, {map}, SaveWorkspaceKeys);
        ASSERT_NE(program.window(), 0u) << program.log();
        // An ASSERT, because the workspace should be saved only once the map is open and drawn;
        // otherwise the checks on the saved file would say nothing.
        ASSERT_GT(program.waitForPixels(grid.colour, 20000), 20000) << program.log();
        ASSERT_TRUE(program.saveWorkspace(workspace)) << program.log();
        EXPECT_EQ(program.closeAndWait(), 0) << program.log();
    }
    QFile saved(workspace);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The workspace has to name the provider that opens the kit map, since the next start has
    // nothing else to go by.
    EXPECT_TRUE(text.contains("PanoramaDataProvider")) << text.toStdString();
    saved.close();

    // Only the workspace is passed this time, so the colour on the screen shows that the map was
    // restored from it.
    KitProgram again(x, {workspace});
    ASSERT_NE(again.window(), 0u) << again.log();
    EXPECT_GT(again.waitForPixels(grid.colour, 20000), 20000) << again.log();
    EXPECT_EQ(again.closeAndWait(), 0) << again.log();
}

TEST_F(PanoramaStart, AClickOnAnObjectOfAVectorKitMapHighlightsItAndAClickBesideLetsGo)
{
    namespace kit = norvia::testing::kit;
    kit::VectorMap vector;
    vector.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    vector.layers = QStringList{QStringLiteral("Гидрография")};
    // Blue as the kit's 0x00BBGGRR word.
    const QRgb lake = qRgb(30, 60, 200);
    // The same lake colour as a number: 0xC83C1E, with blue in the high byte.
    vector.classifier = {{0, 100, 1, QStringLiteral("Озеро"), (200 << 16) | (60 << 8) | 30}};
    vector.objects = {{QStringLiteral("POLYGON((7300300 6200300,7300700 6200300,7300700 6200700,7300300 6200700,7300300 6200300))"),
                       10, 1, 0, 100, 1, QString(), {}}};
    const QString path = QDir(dir).filePath(QStringLiteral("озёра.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, vector));

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    // "Select" has no key of its own: the user's.
    KitProgram program(x, {path}, {{QStringLiteral("Shortcuts"), QVariantHash{{QStringLiteral("Select"), QStringLiteral("Ctrl+Shift+L")}}}});
    ASSERT_NE(program.window(), 0u) << program.log();
    ASSERT_GT(program.waitForPixels(lake, 2000), 2000) << program.log();
    program.focus(program.window());
    program.keys(QStringLiteral("ctrl+shift+l"));
    // Nothing the test looks at tells that the tool has changed, hence a fixed pause.
    QThread::msleep(1000);
    const QImage before = x.grabScreen();
    // Taken before the click, because the selection's outline may cover pixels of the lake. The
    // four pixels added around it below take in an outline that runs along the edge or just
    // outside it.
    const QRect object = boundsOf(before, lake);
    // No red to begin with, so the red counted later comes from the selection.
    EXPECT_EQ(pixelsOf(before, qRgb(255, 0, 0), object.adjusted(-4, -4, 4, 4)), 0);

    program.click(object.center());
    int red = 0;
    XvfbSession::waitUntil(
        [&] {
            red = pixelsOf(x.grabScreen(), qRgb(255, 0, 0), object.adjusted(-4, -4, 4, 4));
            // Half of a one-pixel outline is enough: a square 200 pixels wide has about 800 pixels
            // around it and more than 400 are asked for. This leaves room for a dashed or partly
            // covered line.
            return red > 2 * object.width();
        },
        20000);
    // The red outline runs round the object.
    EXPECT_GT(red, 2 * object.width()) << program.log();

    // 40 pixels up and to the left of the corner, well outside the lake and the area in which red
    // is counted.
    program.click(object.topLeft() - QPoint(40, 40));
    XvfbSession::waitUntil(
        [&] {
            red = pixelsOf(x.grabScreen(), qRgb(255, 0, 0), object.adjusted(-4, -4, 4, 4));
            return red == 0;
        },
        20000);
    EXPECT_EQ(red, 0) << program.log();
    EXPECT_EQ(program.closeAndWait(), 0) << program.log();
}

namespace {

// A blue lake of a vector kit map in the folder; its colour on the screen.
QRgb writeLake(const QString &path)
{
    namespace kit = norvia::testing::kit;
    kit::VectorMap vector;
    vector.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    vector.layers = QStringList{QStringLiteral("Гидрография")};
    vector.classifier = {{0, 100, 1, QStringLiteral("Озеро"), (200 << 16) | (60 << 8) | 30}};
    vector.objects = {{QStringLiteral("POLYGON((7300300 6200300,7300700 6200300,7300700 6200700,7300300 6200700,7300300 6200300))"),
                       10, 1, 0, 100, 1, QString(), {QStringLiteral("Название=Светлое")}}};
    // An EXPECT, because an ASSERT can stand only in a function that returns void. A failed write
    // marks the test as failed, and the test goes on until the colour does not show.
    EXPECT_TRUE(kit::writeVectorMap(path, vector));
    return qRgb(30, 60, 200);
}

} // namespace

TEST_F(PanoramaStart, TheInformationToolOnAKitObjectSelectsItWhenTheSettingsAsk)
{
    const QString path = QDir(dir).filePath(QStringLiteral("озёра.map"));
    const QRgb lake = writeLake(path);
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    // The shortcut gives the information tool a key, and SelectByInformationTool is the setting
    // under test: with it a click of this tool also selects.
    KitProgram program(x, {path},
                       {{QStringLiteral("SelectByInformationTool"), true},
                        {QStringLiteral("Shortcuts"), QVariantHash{{QStringLiteral("InfoTool"), QStringLiteral("Ctrl+Shift+J")}}}});
    ASSERT_NE(program.window(), 0u) << program.log();
    ASSERT_GT(program.waitForPixels(lake, 2000), 2000) << program.log();
    program.focus(program.window());
    program.keys(QStringLiteral("ctrl+shift+j"));
    QThread::msleep(1000);
    const QRect object = boundsOf(x.grabScreen(), lake);
    // A null rectangle would send the click to the corner of the screen, and the failure would
    // show up far from its cause.
    ASSERT_FALSE(object.isEmpty());

    // The object listed under the click is opened at once, and the settings make it the selection.
    program.click(object.center());
    int red = 0;
    XvfbSession::waitUntil(
        [&] {
            red = pixelsOf(x.grabScreen(), qRgb(255, 0, 0), object.adjusted(-4, -4, 4, 4));
            return red > 2 * object.width();
        },
        20000);
    EXPECT_GT(red, 2 * object.width()) << program.log();
    EXPECT_EQ(program.closeAndWait(), 0) << program.log();
}

TEST_F(PanoramaStart, TheLayerPropertiesSwitchAKitMapToItsSchematicView)
{
    const QString path = QDir(dir).filePath(QStringLiteral("озёра.map"));
    const QRgb lake = writeLake(path);
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    KitProgram program(x, {path});
    ASSERT_NE(program.window(), 0u) << program.log();
    // The count of the filled lake is the measure for the schematic view below.
    const int filled = program.waitForPixels(lake, 2000);
    ASSERT_GT(filled, 2000) << program.log();

    // The layer control's menu on its first layer: "Свойства слоя".
    const QRect frame = x.windowGeometry(program.window());
    // A point in the layer control, as a share of the main window: 1400 by 1000 at the origin
    // gives (200, 578). It depends on the window's layout and has to be moved if the layer control
    // moves. The row it hits does not matter, because Home goes to the first one next.
    program.click(QPoint(frame.left() + frame.width() / 7, frame.top() + frame.height() * 578 / 1000));
    program.keys(QStringLiteral("Home Menu Down Return"));
    const unsigned long dialog = x.waitForWindow(QStringLiteral("^Свойства слоя$"), 20000);
    ASSERT_NE(dialog, 0u) << program.log();
    program.focus(dialog);
    // The view type has the focus: "Принтерный", then "Схематичный", and OK.
    program.keys(QStringLiteral("Down Down Return"));
    int shown = filled;
    XvfbSession::waitUntil(
        [&] {
            shown = pixelsOf(x.grabScreen(), lake);
            // Zero is ruled out because a layer that is gone, or a map caught while being redrawn,
            // would otherwise pass for an outline. With 40000 pixels filled, a 200 by 200 outline
            // has about 800, far below the limit of 10000.
            return shown > 0 && shown < filled / 4;
        },
        20000);
    // Only the outline is drawn now.
    EXPECT_GT(shown, 0) << program.log();
    EXPECT_LT(shown, filled / 4) << program.log();
    EXPECT_EQ(program.closeAndWait(), 0) << program.log();
}

TEST_F(PanoramaStart, HidingAKitLayerInTheLayerControlTakesItsObjectsOffTheMap)
{
    namespace kit = norvia::testing::kit;
    kit::VectorMap vector;
    vector.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    vector.layers = QStringList{QStringLiteral("Hydro"), QStringLiteral("Roads")};
    const QRgb lake = qRgb(30, 60, 200), field = qRgb(40, 160, 60);
    // The first number of each kind is its layer: 0 is Hydro with the lake, 1 is Roads with the
    // field. The objects below repeat it, so hiding one layer touches only one of the two colours.
    vector.classifier = {{0, 100, 1, QStringLiteral("Озеро"), (200 << 16) | (60 << 8) | 30},
                         {1, 200, 1, QStringLiteral("Поле"), (60 << 16) | (160 << 8) | 40}};
    vector.objects = {
        {QStringLiteral("POLYGON((7300100 6200300,7300450 6200300,7300450 6200700,7300100 6200700,7300100 6200300))"), 1, 1,
         0, 100, 1, QString(), {}},
        {QStringLiteral("POLYGON((7300550 6200300,7300900 6200300,7300900 6200700,7300550 6200700,7300550 6200300))"), 2, 1,
         1, 200, 1, QString(), {}},
    };
    const QString path = QDir(dir).filePath(QStringLiteral("слои.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, vector));
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    KitProgram program(x, {path});
    ASSERT_NE(program.window(), 0u) << program.log();
    ASSERT_GT(program.waitForPixels(lake, 2000), 2000) << program.log();
    // Measured while both are shown, to compare with after the lake's layer is hidden.
    const int fields = pixelsOf(x.grabScreen(), field);
    ASSERT_GT(fields, 2000);

    // The map's row in the layer control, then its first kit layer's row below it, unticked.
    const QRect frame = x.windowGeometry(program.window());
    // The same point of the layer control as in the schematic view test; it gives the control the
    // focus for the keys that follow.
    program.click(QPoint(frame.left() + frame.width() / 7, frame.top() + frame.height() * 578 / 1000));
    program.keys(QStringLiteral("Home Down space"));
    // Starts at -1, so a count of 0 can only come from a real look at the screen.
    int lakes = -1;
    XvfbSession::waitUntil(
        [&] {
            lakes = pixelsOf(x.grabScreen(), lake);
            return lakes == 0;
        },
        20000);
    EXPECT_EQ(lakes, 0) << program.log();
    // The other layer has to stay, which tells hiding one kit layer from hiding the whole map.
    EXPECT_GT(pixelsOf(x.grabScreen(), field), fields / 2) << program.log();
    EXPECT_EQ(program.closeAndWait(), 0) << program.log();
}

TEST_F(PanoramaStart, TheSelectedKitObjectsPropertiesShowTheKitPanelWithTheSignOfItsKind)
{
    const QString path = QDir(dir).filePath(QStringLiteral("озёра.map"));
    const QRgb lake = writeLake(path);
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    // Neither "Select" nor "PropsSelection" has a key of its own: the user's.
    KitProgram program(x, {path},
                       {{QStringLiteral("Shortcuts"),
                         QVariantHash{{QStringLiteral("Select"), QStringLiteral("Ctrl+Shift+L")},
                                      {QStringLiteral("PropsSelection"), QStringLiteral("Ctrl+Shift+U")}}}});
    ASSERT_NE(program.window(), 0u) << program.log();
    ASSERT_GT(program.waitForPixels(lake, 2000), 2000) << program.log();
    program.focus(program.window());
    program.keys(QStringLiteral("ctrl+shift+l"));
    QThread::msleep(1000);
    const QRect object = boundsOf(x.grabScreen(), lake);
    ASSERT_FALSE(object.isEmpty());
    program.click(object.center());
    // The selection has to be there before the properties are asked for, since the command works
    // on the selected object.
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] { return pixelsOf(x.grabScreen(), qRgb(255, 0, 0), object.adjusted(-4, -4, 4, 4)) > 2 * object.width(); },
        20000))
        << program.log();

    program.keys(QStringLiteral("ctrl+shift+u"));
    const unsigned long dialog = x.waitForWindow(QStringLiteral("^Свойства объекта$"), 20000);
    ASSERT_NE(dialog, 0u) << program.log();
    // Only the kit's panel has the sign of the object's kind: a square in the lake's colour.
    const QRect frame = x.windowGeometry(dialog);
    int sign = 0;
    XvfbSession::waitUntil(
        [&] {
            sign = pixelsOf(x.grabScreen(), lake, frame);
            return sign > 1500;
        },
        20000);
    EXPECT_GT(sign, 1500) << program.log();
    program.focus(dialog);
    program.keys(QStringLiteral("Escape"));
    // Here the wait is for a window to be gone: waitForWindow() gives 0 when no window has the
    // title. The main window is asked to close only after that.
    EXPECT_TRUE(XvfbSession::waitUntil([&] { return x.waitForWindow(QStringLiteral("^Свойства объекта$"), 100) == 0; },
                                       20000));
    EXPECT_EQ(program.closeAndWait(), 0) << program.log();
}

TEST_F(PanoramaStart, AnSxfFileOpenedThroughTheOpenDialogIsImportedAndItsMapShown)
{
    namespace sxf = norvia::testing::sxf;
    const QString latin = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("exchange"));
    QDir().mkpath(latin);
    const QString input = QDir(latin).filePath(QStringLiteral("sheet.sxf"));
    const QString output = QDir(latin).filePath(QStringLiteral("sheet.map"));
    ASSERT_TRUE(sxf::writeExchange(input, sxf::sampleExchange()));
    // The classifier is put into the folder of the SXF file, where the import dialog finds it to
    // propose; accepting the dialog with Return relies on that.
    ASSERT_TRUE(sxf::writeClassifier(QDir(latin).filePath(QStringLiteral("classes.rsc")), sxf::sampleClassifier()));
    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    KitProgram program(x, {});
    ASSERT_NE(program.window(), 0u) << program.log();
    QThread::msleep(1000);
    // Black inside the main window only: the screen beyond it is black too.
    const QRgb black = qRgb(0, 0, 0);
    const QRect window = x.windowGeometry(program.window());
    // The window has black of its own, such as text, so the count before the import is the base:
    // with 3000 pixels before, more than 11000 are needed afterwards.
    const int before = pixelsOf(x.grabScreen(), black, window);

    program.focus(program.window());
    program.keys(QStringLiteral("ctrl+o"));
    const unsigned long open = x.waitForWindow(QStringLiteral("^Открыть$"), 30000);
    ASSERT_NE(open, 0u) << program.log();
    program.focus(open);
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), input});
    program.keys(QStringLiteral("Return"));
    // The import dialog proposes the map and the classifier beside the file: OK.
    const unsigned long import = x.waitForWindow(QStringLiteral("^Открытие SXF$"), 30000);
    ASSERT_NE(import, 0u) << program.log();
    program.focus(import);
    program.keys(QStringLiteral("Return"));
    // The map is written under the input's name beside it, "sheet.sxf" giving "sheet.map", and is
    // awaited before anything is looked for on the screen.
    EXPECT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo(output).size() > 0; }, 30000)) << program.log();
    // The lake (with its island), black in a classifier without colours, fills part of the map.
    int shown = 0;
    XvfbSession::waitUntil(
        [&] {
            // The placing question is answered here and not by waitForPixels(), because that one
            // counts over the whole screen and this test counts inside the main window only.
            if (const unsigned long where = x.waitForWindow(QStringLiteral("^Открытие данных$"), 100)) {
                program.focus(where);
                program.keys(QStringLiteral("Return"));
            }
            shown = pixelsOf(x.grabScreen(), black, window);
            return shown > before + 8000;
        },
        60000);
    EXPECT_GT(shown, before + 8000) << program.log();
    EXPECT_EQ(program.closeAndWait(), 0) << program.log();
    // Opened after the program has ended, read-only and by GDAL's GeoPackage driver, so the result
    // is checked apart from the program that wrote it.
    norvia::testing::GdalPeer imported(output, norvia::testing::GdalAccess::ReadOnly, {QStringLiteral("GPKG")});
    EXPECT_TRUE(imported.isOpen());
}

TEST_F(PanoramaStart, DeletingAKitObjectIsStoredAndUndoneAndDoneAgainByTheEditKeys)
{
    namespace kit = norvia::testing::kit;
    kit::VectorMap vector;
    vector.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    vector.layers = QStringList{QStringLiteral("Hydro")};
    const QRgb lake = qRgb(30, 60, 200), field = qRgb(40, 160, 60);
    vector.classifier = {{0, 100, 1, QStringLiteral("Озеро"), (200 << 16) | (60 << 8) | 30},
                         {0, 200, 1, QStringLiteral("Поле"), (60 << 16) | (160 << 8) | 40}};
    vector.objects = {
        {QStringLiteral("POLYGON((7300100 6200300,7300450 6200300,7300450 6200700,7300100 6200700,7300100 6200300))"), 10, 1,
         0, 100, 1, QString(), {}},
        {QStringLiteral("POLYGON((7300550 6200300,7300900 6200300,7300900 6200700,7300550 6200700,7300550 6200300))"), 20, 1,
         0, 200, 1, QString(), {}},
    };
    const QString path = QDir(dir).filePath(QStringLiteral("edit.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, vector));
    // Reads the file again on each call. An object that is not there gives an empty string, which
    // matches neither "0" nor "1", so a missing record fails the checks too.
    const auto deleted = [&path](int key) {
        return kit::peerObjects(path).value(key).value(QStringLiteral("deleted")).toStdString();
    };

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    KitProgram program(x, {path}, {{QStringLiteral("Shortcuts"), QVariantHash{{QStringLiteral("Select"), QStringLiteral("Ctrl+Shift+L")}}}});
    ASSERT_NE(program.window(), 0u) << program.log();
    // The full counts of both colours are the measure for the steps below.
    const int lakes = program.waitForPixels(lake, 2000);
    ASSERT_GT(lakes, 2000) << program.log();
    const int fields = pixelsOf(x.grabScreen(), field);
    ASSERT_GT(fields, 2000);
    program.focus(program.window());
    program.keys(QStringLiteral("ctrl+shift+l"));
    QThread::msleep(1000);
    const QRect object = boundsOf(x.grabScreen(), lake);
    program.click(object.center());
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] { return pixelsOf(x.grabScreen(), qRgb(255, 0, 0), object.adjusted(-4, -4, 4, 4)) > 2 * object.width(); },
        20000))
        << program.log();

    // Delete: the lake leaves the map and the file, the field stays.
    struct Step
    {
        const char *what;
        const char *keys;
        bool lakeShown;
        const char *stored;
    };
    // The order is part of the test: each step works on the state the one before has left, so the
    // undo has a deletion to take back and the last step has an undo to repeat.
    const Step steps[] = {
        {"deleted", "Delete", false, "1"},
        {"undone", "ctrl+z", true, "0"},
        {"done again", "ctrl+shift+z", false, "1"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        program.focus(program.window());
        program.keys(QLatin1String(step.keys));
        // -1 means the screen has not been looked at yet; a 0 would already read as "the lake is
        // gone".
        int shown = -1;
        XvfbSession::waitUntil(
            [&] {
                shown = pixelsOf(x.grabScreen(), lake);
                // Shown again means more than half of the first count, because a selection drawn
                // over the lake may cover some of it: of 30000 pixels, more than 15000 have to be
                // back. Gone means none at all.
                return step.lakeShown ? shown > lakes / 2 : shown == 0;
            },
            20000);
        EXPECT_EQ(shown > lakes / 2, step.lakeShown) << shown << program.log();
        // Read while the program is still running, so the edit has to reach the file at once and
        // not on closing. A deleted object keeps its record and is marked "1"; undo sets the mark
        // back to "0".
        EXPECT_EQ(deleted(10), step.stored);
        EXPECT_EQ(deleted(20), "0");
        EXPECT_GT(pixelsOf(x.grabScreen(), field), fields / 2);
    }
    EXPECT_EQ(program.closeAndWait(), 0) << program.log();
}

TEST_F(PanoramaStart, AnObjectPastedIntoAKitMapGoesWhereTheInsertDialogSaysAndIsUndone)
{
    namespace kit = norvia::testing::kit;
    const QRgb lake = qRgb(30, 60, 200);
    // The lake has no semantics, so the "Name=square" found later can only have come from the
    // pasted object.
    const kit::VectorMap vector = lakeMap(QStringList());
    const QString path = QDir(dir).filePath(QStringLiteral("paste.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, vector));
    // An orange outline of a TAB table beside the lake.
    const QRgb orange = qRgb(255, 128, 0);
    const QString table = QDir(dir).filePath(QStringLiteral("square.tab"));
    ASSERT_TRUE(writeOrangeSquare(table));

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    // Both files are opened together; their shared coordinate system is what lets the pasted
    // geometry be compared figure by figure.
    KitProgram program(x, {path, table},
                       {{QStringLiteral("Shortcuts"), QVariantHash{{QStringLiteral("Select"), QStringLiteral("Ctrl+Shift+L")}}}});
    ASSERT_NE(program.window(), 0u) << program.log();
    const int lakes = program.waitForPixels(lake, 2000);
    ASSERT_GT(lakes, 2000) << program.log();
    ASSERT_GT(program.waitForPixels(orange, 200), 200) << program.log();
    program.focus(program.window());
    program.keys(QStringLiteral("ctrl+shift+l"));
    QThread::msleep(1000);
    const QRect outline = boundsOf(x.grabScreen(), orange);
    // Six pixels in from each side, past the two-pixel outline: bounds 212 wide leave 200. Inside
    // there is no lake colour yet, so whatever is counted there later is the pasted object.
    const QRect square = outline.adjusted(6, 6, -6, -6);
    EXPECT_EQ(pixelsOf(x.grabScreen(), lake, square), 0);
    program.click(outline.center());
    // The selection is not checked here, so a fixed pause gives it time before the copy.
    QThread::msleep(1000);
    program.keys(QStringLiteral("ctrl+c"));
    QThread::msleep(500);
    program.keys(QStringLiteral("ctrl+v"));
    const unsigned long dialog = x.waitForWindow(QStringLiteral("^Выбор слоя и оформления$"), 20000);
    ASSERT_NE(dialog, 0u) << program.log();
    program.focus(dialog);
    // The layer's row, then its one kind, and OK.
    program.keys(QStringLiteral("Down Right Down Return"));
    // The map held one object, key 10, so the pasted one is awaited under 11. Code 100 below is
    // the Lake kind chosen in the dialog.
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return kit::peerObjects(path).contains(11); }, 20000)) << program.log();
    EXPECT_EQ(kit::peerObjects(path).value(11).value(QStringLiteral("excode")).toInt(), 100);
    // The table's field goes with it as a semantic.
    EXPECT_EQ(kit::peerObjects(path).value(11).value(QStringLiteral("semantics")).toStdString(), "Name=square");
    // The corners come back unchanged and in the same order, because the table and the map are
    // both in UTM zone 37N.
    EXPECT_EQ(kit::peerObjects(path).value(11).value(QStringLiteral("geometry")).toStdString(),
              "POLYGON ((500600 6200400,500800 6200400,500800 6200600,500600 6200600,500600 6200400))");
    // The new lake fills the outline once the table's selection is let go.
    program.focus(program.window());
    program.click(outline.bottomRight() + QPoint(40, 40));
    int shown = 0;
    XvfbSession::waitUntil(
        [&] {
            shown = pixelsOf(x.grabScreen(), lake, square);
            // Half of the inside is enough: for 200 by 200 pixels, more than 20000 in the lake's
            // colour.
            return shown > square.width() * square.height() / 2;
        },
        20000);
    EXPECT_GT(shown, square.width() * square.height() / 2) << program.log();

    program.focus(program.window());
    program.keys(QStringLiteral("ctrl+z"));
    XvfbSession::waitUntil(
        [&] {
            shown = pixelsOf(x.grabScreen(), lake, square);
            return shown == 0;
        },
        20000);
    EXPECT_EQ(shown, 0) << program.log();
    // Undoing the paste keeps the record of object 11 in the file and marks it deleted, as the
    // Delete key does.
    EXPECT_EQ(kit::peerObjects(path).value(11).value(QStringLiteral("deleted")).toStdString(), "1");
    EXPECT_EQ(program.closeAndWait(), 0) << program.log();
}

TEST_F(PanoramaStart, AKitObjectCopiedIntoATabTableKeepsItsSemanticsAsFields)
{
    namespace kit = norvia::testing::kit;
    const QRgb lake = qRgb(30, 60, 200);
    // The semantic has the name of the table's only field, so its value has a column to go to. It
    // is in Latin letters, which spares the comparison any question of the table's encoding.
    const kit::VectorMap vector = lakeMap({QStringLiteral("Name=Svetloe")});
    const QString path = QDir(dir).filePath(QStringLiteral("copy.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, vector));
    const QRgb orange = qRgb(255, 128, 0);
    const QString table = QDir(dir).filePath(QStringLiteral("lakes.tab"));
    ASSERT_TRUE(writeOrangeSquare(table));

    XvfbSession x;
    ASSERT_TRUE(x.isRunning()) << x.error().toStdString();
    // Copy and paste have keys already; selecting, making the table editable and saving it are
    // given theirs here.
    KitProgram program(x, {path, table},
                       {{QStringLiteral("Shortcuts"), QVariantHash{{QStringLiteral("Select"), QStringLiteral("Ctrl+Shift+L")},
                                                                   {QStringLiteral("ToggleEdit"), QStringLiteral("Ctrl+Shift+E")},
                                                                   {QStringLiteral("SaveTables"), QStringLiteral("Ctrl+Shift+S")}}}});
    ASSERT_NE(program.window(), 0u) << program.log();
    ASSERT_GT(program.waitForPixels(lake, 2000), 2000) << program.log();
    ASSERT_GT(program.waitForPixels(orange, 200), 200) << program.log();
    program.focus(program.window());
    program.keys(QStringLiteral("ctrl+shift+l"));
    QThread::msleep(1000);
    const QRect object = boundsOf(x.grabScreen(), lake);
    ASSERT_FALSE(object.isEmpty());
    program.click(object.center());
    ASSERT_TRUE(XvfbSession::waitUntil(
        [&] { return pixelsOf(x.grabScreen(), qRgb(255, 0, 0), object.adjusted(-4, -4, 4, 4)) > 2 * object.width(); },
        20000))
        << program.log();

    // Copied, the table made editable (the map's only one), pasted and saved.
    program.keys(QStringLiteral("ctrl+c"));
    QThread::msleep(500);
    program.keys(QStringLiteral("ctrl+shift+e"));
    QThread::msleep(500);
    program.keys(QStringLiteral("ctrl+v"));
    QThread::msleep(500);
    program.keys(QStringLiteral("ctrl+shift+s"));
    QList<kit::PeerRow> rows;
    XvfbSession::waitUntil(
        [&] {
            // ogrinfo reads the table from the disk, so the second row shows that the paste was
            // not only made but saved. A table caught half-written gives another count and is
            // simply read again.
            rows = kit::ogrinfoRows({QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-q"), table});
            return rows.size() == 2;
        },
        20000);
    // An ASSERT, because rows[1] is used next. The square written first is row 0 and the pasted
    // lake row 1.
    ASSERT_EQ(rows.size(), 2) << program.log();
    EXPECT_EQ(rows[1].value(QStringLiteral("Name")).toStdString(), "Svetloe");
    const QString stored = rows[1].value(QStringLiteral("geometry"));
    // Dropping capital letters and parentheses from the WKT leaves the bare numbers, split at
    // spaces and commas. It works on a copy, because remove() changes the string and the original
    // is needed for the messages. Four corners and the repeated first one make five points, so ten
    // numbers.
    const QStringList numbers = QString(stored).remove(QRegularExpression(QStringLiteral("[A-Z()]"))).split(
        QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts);
    // The lake's corners, in whatever order the table keeps its ring.
    ASSERT_EQ(numbers.size(), 10) << stored.toStdString();
    QRectF bounds;
    // Each point becomes a tiny rectangle and not one of zero size, because uniting QRectF leaves
    // out a null rectangle and the point would be lost.
    for (int i = 0; i + 1 < numbers.size(); i += 2)
        bounds |= QRectF(QPointF(numbers[i].toDouble(), numbers[i + 1].toDouble()), QSizeF(1e-9, 1e-9));
    // A TAB file keeps coordinates as whole numbers on a grid, so they come back slightly rounded;
    // hence the tolerance of 0.1.
    EXPECT_NEAR(bounds.left(), 500100, 0.1) << stored.toStdString();
    EXPECT_NEAR(bounds.right(), 500450, 0.1) << stored.toStdString();
    // top() is the smallest y, which here is the southern edge, 6200300, and bottom() the northern
    // one.
    EXPECT_NEAR(bounds.top(), 6200300, 0.1) << stored.toStdString();
    EXPECT_NEAR(bounds.bottom(), 6200700, 0.1) << stored.toStdString();
    EXPECT_EQ(program.closeAndWait(), 0) << program.log();
}
