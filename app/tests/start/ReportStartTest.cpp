// The built program on a display of its own, worked as a user works it: F5
// makes a report of the open map, its context menu adds the map's frame, its
// legend and a text, Delete removes an item; the report prints to a PDF and
// the map window exports as a georeferenced PNG and a GeoPDF, which poppler
// and GDAL read; the workspace saved then comes back in the next start's
// last-session offer, as a fresh process saves it again byte for byte.

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/XvfbSession.h>

#include <norvia/handles/Handles.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

using norvia::testing::XvfbSession;

namespace {

// Drives the built program with synthetic X input and judges it by screenshots, window titles and
// the files it writes. Session pairs one virtual display with one process and sends the keys and
// clicks. The free helpers reduce what comes out to comparable values: rectangles from
// screenshots, a Georeference from a GDAL dataset, a list of strings from the workspace XML. The
// single test starts the program twice in the same Session, so the second start finds the settings
// directory the first one left. Settings must be written before a start, and a window focused
// before keys are sent to it.
const QString MainTitle = QStringLiteral("ГИС Норвия");
constexpr int StartMs = 120000;

// The program started (again) on one display, with the session's settings.
class Session
{
public:
    // A failed ASSERT returns from the test at once, so the destructor is what ends a program left
    // running, while its display still exists.
    ~Session() { stop(); }

    XvfbSession &x() { return m_x; }
    // Read from the display's environment rather than the test's own, because that environment is
    // what the program is started with; both then use the same ini file.
    QString configDir() const { return m_x.environment().value(QStringLiteral("XDG_CONFIG_HOME")); }
    QString settingsFile() const { return configDir() + QStringLiteral("/KOLVAT/Norvia.GIS.ini"); }

    // Returns before the program is ready, so callers wait for its main window next. An earlier
    // process must have ended first, since a QProcess that is still running refuses to start
    // again.
    void start(const QStringList &arguments)
    {
        {
            // The inner block matters: QSettings writes its changes out at the latest when
            // destroyed, so the ini file is complete before the program starts. On a second start
            // the same two entries are set again and the others in the file stay.
            QSettings settings(settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Language"), QStringLiteral("ru"));
            // Keys of the user's own for the File menu's commands.
            QVariantHash keys;
            keys.insert(QStringLiteral("PrintReport"), QStringLiteral("Ctrl+Alt+P"));
            keys.insert(QStringLiteral("ExportRaster"), QStringLiteral("Ctrl+Alt+E"));
            keys.insert(QStringLiteral("ExportToGeoPDF"), QStringLiteral("Ctrl+Alt+G"));
            keys.insert(QStringLiteral("SaveWorkspace"), QStringLiteral("Ctrl+Alt+S"));
            settings.setValue(QStringLiteral("Shortcuts"), keys);
        }
        m_program.setProcessEnvironment(m_x.environment());
        m_program.start(QStringLiteral(NORVIA_PROGRAM), arguments);
    }
    void stop()
    {
        // Does nothing after a successful closeAndWait. Otherwise the program is killed with no
        // chance to save, so this suits cleanup and not the step that leaves a last session
        // behind.
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }
    QProcess &program() { return m_program; }
    // Reading empties the buffer: a second call returns just what was written to standard error
    // since the first.
    std::string log() { return m_program.readAllStandardError().toStdString(); }

    unsigned long window(const QString &title, int timeoutMs = StartMs)
    {
        // The title is used as a regular expression and must match as a whole, so special
        // characters in it need escaping by the caller, as in "Norvia\\.GIS". Callers take a
        // result of 0 as "no such window in time".
        return m_x.waitForWindow(QLatin1Char('^') + title + QLatin1Char('$'), timeoutMs);
    }
    QImage settled()
    {
        QImage last = m_x.grabScreen();
        // Two successive equal screenshots, 400 ms apart, count as settled; a null grab never
        // does. A screen that keeps changing takes all 60 rounds, at least 24 s, and then yields
        // its last picture instead of a failure.
        for (int i = 0; i < 60; ++i) {
            QThread::msleep(400);
            QImage next = m_x.grabScreen();
            if (!next.isNull() && next == last)
                return next;
            last = next;
        }
        return last;
    }
    void keys(const QStringList &keys)
    {
        // One xdotool call and a pause for each key let the program act on it, for example move a
        // menu's highlight, before the next arrives.
        for (const QString &key : keys) {
            m_x.xdotool({QStringLiteral("key"), key});
            QThread::msleep(250);
        }
    }
    // xdotool binds a spare key to each Cyrillic letter and unbinds it after the delay; a loaded program that reads
    // the key after the unbinding loses the letter ("Коммуны" came as "Комуны"): a long delay keeps it bound.
    void type(const QString &text) { m_x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), text}); }
    void focus(unsigned long window)
    {
        // With no window manager to pass the focus on, each dialog must be given it explicitly;
        // --sync holds the call until the focus has changed, so keys sent next reach this window.
        m_x.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    }
    void click(const QPoint &p, int button = 1)
    {
        // The point is in screen coordinates, the same as in the grabbed images. The click acts
        // wherever the pointer is, hence the move first.
        m_x.xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        m_x.xdotool({QStringLiteral("click"), QString::number(button)});
        QThread::msleep(300);
    }
    // The report's context menu, its n-th command (from 0).
    void reportCommand(const QPoint &inside, int n)
    {
        click(inside, 3);
        QThread::msleep(500);
        QStringList down;
        // The menu opens with nothing highlighted, so the first Down lands on command 0 and n + 1
        // presses are needed: n = 2 sends Down three times, then Return.
        for (int i = 0; i <= n; ++i)
            down << QStringLiteral("Down");
        keys(down << QStringLiteral("Return"));
    }
    // A file dialog: the path typed over its name, and Return.
    bool answerFile(const QString &title, const QString &path)
    {
        // False means either that the dialog did not come within 20 s or that the file stayed
        // missing or empty. The path must be new, since a file already there with content would
        // end the wait at once.
        const unsigned long dialog = window(title, 20000);
        if (!dialog)
            return false;
        focus(dialog);
        keys({QStringLiteral("ctrl+a")});
        type(path);
        keys({QStringLiteral("Return")});
        // A fresh QFileInfo in each poll avoids a cached size, and a missing file has size 0. A
        // positive size tells that writing has begun, not that it is complete.
        return XvfbSession::waitUntil([&] { return QFileInfo(path).size() > 0; }, StartMs);
    }
    int closeAndWait(unsigned long window)
    {
        // The request is repeated, up to 30 times with 2 s of waiting each, because the program
        // may not act on the first one. The loop stops as soon as the process has ended.
        for (int i = 0; i < 30 && m_program.state() != QProcess::NotRunning; ++i) {
            m_x.requestClose(window);
            m_program.waitForFinished(2000);
        }
        // Still running and crashed both give -1, as an exit code has meaning only after a normal
        // exit; callers expect 0.
        if (m_program.state() != QProcess::NotRunning || m_program.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_program.exitCode();
    }

private:
    // Declared before the process so that it is destroyed after it: members go in reverse order.
    XvfbSession m_x;
    QProcess m_program;
};

// The smallest rectangle holding every differing pixel in the area. Differences at (3,4) and (7,5)
// give a rectangle at (3,4), 5 wide and 2 high. Equal images give a null rectangle of width 0,
// which the callers' width checks reject.
QRect changedBounds(const QImage &a, const QImage &b, const QRect &area)
{
    QRect bounds;
    // Clipping to both images keeps pixel() within range, even if their sizes differ.
    const QRect inside = area.intersected(a.rect()).intersected(b.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The active sub-window's title bar: the first row of the area with a long
// run of its blue; its left end.
QPoint activeTitleBar(const QImage &screen, const QRect &area)
{
    // A range instead of one exact colour; red 48, green 140, blue 198 passes, for instance, while
    // white and greys fail on red or blue.
    const auto blue = [](QRgb p) { return qBlue(p) > 170 && qRed(p) < 90 && qGreen(p) > 110 && qGreen(p) < 180; };
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int run = 0;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // Any other pixel resets the run, so short blue icons or scattered text do not count.
            // A run starting at x = 200 reaches 150 at x = 349, and 349 - 150 + 1 gives back 200.
            run = blue(screen.pixel(x, y)) ? run + 1 : 0;
            if (run >= 150)
                return QPoint(x - run + 1, y);
        }
    }
    // The null point stands for "not found"; the test checks it with isNull().
    return {};
}

int darkPixels(const QImage &image)
{
    // Anything a little darker than near-white counts, thin or pale lines included. A picture that
    // failed to load has no size and gives 0, so a missing file fails the caller's check too.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 235 ? 1 : 0;
    return count;
}

QString run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env = {})
{
    QProcess tool;
    if (!env.isEmpty())
        tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    // A tool that cannot start, runs over two minutes or exits with an error is recorded as a
    // non-fatal failure with its output. The test goes on with an empty string, so callers that
    // ignore the result still have the exit code checked.
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << tool.readAllStandardError().toStdString() << tool.readAllStandardOutput().toStdString();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// GDAL's extent and system of a georeferenced file.
struct Georeference
{
    // In map units with y growing northwards, so QRectF's top() holds the smaller, southern y.
    // Both readers below fill it that way, which lets contains() compare them; it stays empty if
    // the file cannot be read.
    QRectF extent;
    QByteArray wkt;
};

Georeference georeferenceOf(const QString &path)
{
    Georeference g;
    norvia::handles::GdalDataset read(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    if (!read)
        return g;
    double t[6] = {};
    // The file's origin is its upper left corner and t[5] is negative for a north-up image. With
    // origin (100, 500), pixels of 2 by -2 and 50 x 40 pixels, x runs from 100 to 200 and y from
    // 500 - 80 = 420 to 500. The rotation terms are not used.
    if (GDALGetGeoTransform(read.get(), t) == CE_None)
        g.extent = QRectF(QPointF(t[0], t[3] + GDALGetRasterYSize(read.get()) * t[5]),
                          QPointF(t[0] + GDALGetRasterXSize(read.get()) * t[1], t[3]));
    g.wkt = GDALGetProjectionRef(read.get());
    return g;
}

// The layer's extent and system as GDAL reads the table.
Georeference tableOf(const QString &path)
{
    Georeference g;
    norvia::handles::GdalDataset read(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!read)
        return g;
    OGRLayerH layer = GDALDatasetGetLayer(read.get(), 0);
    OGREnvelope e;
    // TRUE makes GDAL compute the extent from the features if it has no ready one.
    if (OGR_L_GetExtent(layer, &e, TRUE) == OGRERR_NONE)
        g.extent = QRectF(QPointF(e.MinX, e.MinY), QPointF(e.MaxX, e.MaxY));
    char *wkt = nullptr;
    if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer); srs && OSRExportToWkt(srs, &wkt) == OGRERR_NONE)
        g.wkt = wkt;
    // OSRExportToWkt allocates the text for the caller to free; the QByteArray holds its own copy
    // by now. If there was no system the pointer is still null, which CPLFree accepts.
    CPLFree(wkt);
    return g;
}

bool sameSystem(const QByteArray &a, const QByteArray &b)
{
    // The texts are parsed and compared as systems because the same one can be written in
    // different WKT forms. A text GDAL cannot parse makes the result false.
    norvia::handles::OgrSpatialReference one(OSRNewSpatialReference(nullptr));
    norvia::handles::OgrSpatialReference two(OSRNewSpatialReference(nullptr));
    if (OSRSetFromUserInput(one.get(), a.constData()) != OGRERR_NONE
        || OSRSetFromUserInput(two.get(), b.constData()) != OGRERR_NONE)
        return false;
    // Leaves the mapping of data axes to system axes out of the comparison, since it concerns
    // coordinate order in use and not the system itself.
    const char *criteria[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    return OSRIsSameEx(one.get(), two.get(), criteria);
}

// The report windows' items of a saved workspace: kind, map reference and scale.
QStringList reportItems(const QString &workspace, QString *page)
{
    // A file that cannot be opened or parsed yields one entry, "unreadable", which the caller's
    // count of three rejects; page is then left as it was. With several report windows, page keeps
    // the last one's size.
    QDomDocument document;
    QFile file(workspace);
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {QStringLiteral("unreadable")};
    QStringList items;
    const QDomNodeList windows = document.elementsByTagName(QStringLiteral("Window"));
    for (int i = 0; i < windows.size(); ++i) {
        const QDomElement window = windows.at(i).toElement();
        if (window.attribute(QStringLiteral("kind")) != QLatin1String("Report"))
            continue;
        *page = window.attribute(QStringLiteral("pageWidth")) + QLatin1Char('x') + window.attribute(QStringLiteral("pageHeight"));
        const QDomNodeList children = window.elementsByTagName(QStringLiteral("Item"));
        for (int j = 0; j < children.size(); ++j) {
            const QDomElement item = children.at(j).toElement();
            // Absent attributes and texts become empty strings but both spaces stay, so a legend
            // reads "Legend" with two spaces after it.
            items << item.attribute(QStringLiteral("kind")) + QLatin1Char(' ')
                         + item.attribute(QStringLiteral("scale")) + QLatin1Char(' ')
                         + item.firstChildElement(QStringLiteral("Text")).text();
        }
    }
    return items;
}

class ReportStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GDAL opens nothing until its drivers are registered, so this precedes each read in the
        // test.
        GDALAllRegister();
        const QStringList missing = XvfbSession::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "Not installed: " << missing.join(' ').toStdString() << " (scripts/install-deps.sh)";
        for (const char *tool : {"pdfinfo", "pdftotext", "pdftoppm"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " not installed (poppler-utils, scripts/install-deps.sh)";
    }
};

TEST_F(ReportStart, AReportOfTheMapPrintsTheMapExportsAndAllComesBackInTheNextSession)
{
    // One long test, because each stage works on what the one before left on the screen or disk.
    // ASSERT guards what later steps depend on; EXPECT lets the remaining checks run.
    Session session;
    ASSERT_TRUE(session.x().isRunning()) << session.x().error().toStdString();
    const QString out = norvia::testing::newScratchDir();
    // The print dialog's PDF goes to the documents folder.
    {
        // Must be in place before the program starts, for the PDF is later looked for in this
        // folder. The block closes the file, and so flushes it, ahead of the start.
        QFile dirs(session.configDir() + QStringLiteral("/user-dirs.dirs"));
        ASSERT_TRUE(QDir().mkpath(session.configDir()) && dirs.open(QIODevice::WriteOnly));
        dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(out).toUtf8());
    }
    const QString table = norvia::testing::sampleTabCopy(QStringLiteral("polygon_without_index"));
    session.start({table});
    const unsigned long main = session.window(MainTitle);
    ASSERT_NE(main, 0u) << session.log();
    const QRect frame = session.x().windowGeometry(main);
    // Leaves out the window's top 60 and bottom 30 rows, so changes there do not count as the
    // report window: a window 800 high at y = 0 is compared from row 60 to 769.
    const QRect body = frame.adjusted(0, 60, 0, -30);
    session.focus(main);
    const QImage withMap = session.settled();

    // F5: a report window over the map's.
    session.keys({QStringLiteral("F5")});
    const QImage withReport = session.settled();
    const QRect report = changedBounds(withMap, withReport, body);
    ASSERT_GT(report.width(), 200) << "no report window came";
    // Inside the report's page, below its title bar.
    const QPoint inside = activeTitleBar(withReport, body) + QPoint(150, 120);
    session.reportCommand(inside, 0);
    const QImage framed = session.settled();
    EXPECT_GT(changedBounds(withReport, framed, report).width(), 100) << "the map frame is not painted";
    session.reportCommand(inside, 1);
    session.settled();
    // The second text is there to be deleted: its absence from the PDF shows that Delete worked,
    // and the first one's presence that it removed nothing more. The order matters, as the last
    // added is the one selected.
    for (const QString &text : {QStringLiteral("Коммуны"), QStringLiteral("Лишний")}) {
        session.reportCommand(inside, 2);
        const unsigned long input = session.window(QStringLiteral("Текст отчёта"), 20000);
        ASSERT_NE(input, 0u) << session.log();
        session.focus(input);
        session.keys({QStringLiteral("ctrl+a")});
        session.type(text);
        session.keys({QStringLiteral("Return")});
        session.settled();
    }
    // The text just added is the selected item: Delete removes it. A closed
    // dialog leaves no X focus behind (there is no window manager).
    session.focus(main);
    session.keys({QStringLiteral("Delete")});
    session.settled();

    // Printed to the PDF file the print dialog offers.
    session.keys({QStringLiteral("ctrl+alt+p")});
    const unsigned long print = session.window(QStringLiteral("Печать"), 20000);
    ASSERT_NE(print, 0u) << session.log();
    session.focus(print);
    session.keys({QStringLiteral("Return")});
    const QString pdf = QDir(out).filePath(QStringLiteral("Отчёт.pdf"));
    ASSERT_TRUE(XvfbSession::waitUntil([&] { return QFileInfo(pdf).size() > 0; }, StartMs)) << session.log();
    // The wait above ends with the first bytes on disk; the pause gives the program time to finish
    // the file before poppler reads it.
    QThread::msleep(500);
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Коммуны"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("polygon_without_index"))) << "the legend: " << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Лишний"))) << text.toStdString();
    const QString picture = QDir(out).filePath(QStringLiteral("page"));
    // With -singlefile the output is the given name plus ".png", without a page number. At 50 dpi
    // an A4 page is about 413 x 585 pixels.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                     QStringLiteral("-singlefile"), pdf, picture});
    EXPECT_GT(darkPixels(QImage(picture + QStringLiteral(".png"))), 300) << "the page holds no drawing";

    // The map window's title bar shows above the report's: a click makes it active.
    const QPoint title = activeTitleBar(withReport, body);
    ASSERT_FALSE(title.isNull()) << "no active window's title bar";
    session.focus(main);
    session.click(title + QPoint(60, -8));
    session.settled();
    session.keys({QStringLiteral("ctrl+alt+e")});
    const QString png = QDir(out).filePath(QStringLiteral("map.png"));
    ASSERT_TRUE(session.answerFile(QStringLiteral("Экспорт окна"), png)) << session.log();
    session.focus(main);
    session.keys({QStringLiteral("ctrl+alt+g")});
    const QString geopdf = QDir(out).filePath(QStringLiteral("map.pdf"));
    ASSERT_TRUE(session.answerFile(QStringLiteral("Экспорт в GeoPDF"), geopdf)) << session.log();
    QThread::msleep(500);
    const Georeference source = tableOf(table);
    ASSERT_FALSE(source.extent.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("map.pgw"))));
    for (const QString &path : {png, geopdf}) {
        const Georeference written = georeferenceOf(path);
        // The window shows the whole table.
        EXPECT_TRUE(written.extent.contains(source.extent.adjusted(1, 1, -1, -1))) << path.toStdString();
        // The upper bound rejects an export of far too large an area, which would also contain the
        // table: for a table 1000 units wide the file must cover less than 3000.
        EXPECT_LT(written.extent.width(), source.extent.width() * 3) << path.toStdString();
        QByteArray wkt = written.wkt;
        // For the PNG the system is checked in the .prj file written beside it; the GeoPDF carries
        // its own.
        if (path == png) {
            QFile prj(QDir(out).filePath(QStringLiteral("map.prj")));
            EXPECT_TRUE(prj.open(QIODevice::ReadOnly));
            wkt = prj.readAll();
        }
        EXPECT_TRUE(sameSystem(wkt, source.wkt)) << path.toStdString() << ": " << wkt.constData();
    }
    const QString gdalinfo = run(QStringLiteral("gdalinfo"), {geopdf});
    EXPECT_TRUE(gdalinfo.contains(QStringLiteral("Origin ="))) << gdalinfo.toStdString();

    // The workspace, then the next start without arguments offers the session.
    const QString workspace = QDir(out).filePath(QStringLiteral("report.mws"));
    session.focus(main);
    session.keys({QStringLiteral("ctrl+alt+s")});
    ASSERT_TRUE(session.answerFile(QStringLiteral("Сохранение рабочего набора"), workspace)) << session.log();
    run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                    QStringLiteral(NORVIA_SOURCE_DIR "/framework/mxp/workspace.xsd"), workspace});
    QString page;
    const QStringList items = reportItems(workspace, &page);
    EXPECT_EQ(page, QStringLiteral("210x297"));
    ASSERT_EQ(items.size(), 3) << items.join(" | ").toStdString();
    // With neither scale nor text the entry would be "MapFrame" and two spaces, exactly 10
    // characters; more than 10 means that the frame has a value saved.
    EXPECT_TRUE(items[0].startsWith(QStringLiteral("MapFrame ")) && items[0].size() > 10) << items[0].toStdString();
    EXPECT_EQ(items[1], QStringLiteral("Legend  "));
    EXPECT_EQ(items[2], QStringLiteral("Text  Коммуны"));
    // A regular close, not a kill: the session file checked next has to exist once the program has
    // ended.
    EXPECT_EQ(session.closeAndWait(main), 0) << session.log();
    const QString lastSession = QFileInfo(session.settingsFile()).absoluteDir().filePath(QStringLiteral("NorviaWorkspace.mws"));
    ASSERT_TRUE(QFileInfo::exists(lastSession));

    session.start({});
    // The new process has a new window, so the id from the first start no longer serves.
    const unsigned long next = session.window(MainTitle);
    ASSERT_NE(next, 0u) << session.log();
    const unsigned long offer = session.window(QStringLiteral("Norvia\\.GIS"));
    ASSERT_NE(offer, 0u) << session.log();
    session.focus(offer);
    session.keys({QStringLiteral("Return")});
    session.settled();
    session.focus(next);
    session.settled();
    const QString again = QDir(out).filePath(QStringLiteral("again.mws"));
    session.keys({QStringLiteral("ctrl+alt+s")});
    ASSERT_TRUE(session.answerFile(QStringLiteral("Сохранение рабочего набора"), again)) << session.log();
    QString pageAgain;
    EXPECT_EQ(reportItems(again, &pageAgain), items);
    EXPECT_EQ(pageAgain, page);
    EXPECT_EQ(session.closeAndWait(next), 0) << session.log();

    // A fresh process writes the reopened workspace again byte for byte.
    const QString resaved = QDir(out).filePath(QStringLiteral("resaved.mws"));
    // The offscreen platform lets this process run without a display, so it is given the test's
    // own environment and not the session's.
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run(QStringLiteral(NORVIA_RESAVE), {again, resaved}, offscreen);
    QFile one(again);
    QFile two(resaved);
    ASSERT_TRUE(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
    // The same but for the workspace's name, its path.
    EXPECT_EQ(QString::fromUtf8(two.readAll()).replace(QStringLiteral("resaved.mws"), QStringLiteral("again.mws")).toStdString(),
              QString::fromUtf8(one.readAll()).toStdString());
}

} // namespace
