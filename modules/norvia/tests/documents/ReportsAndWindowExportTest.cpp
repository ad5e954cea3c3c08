// Map windows written as georeferenced pictures and GeoPDF, as GDAL reads
// them back; reports that frame a map with its legend and a text, painted
// on the screen as printed, printed to a PDF that poppler reads, copied,
// and left without their frames when the map window closes.

#include "DocumentTestSupport.h"

#include <norvia/app/WindowCommands.h>
#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/gui/WindowExport.h>
#include <norvia/Gui.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/render/Report.h>

#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Pixels of the image's part darker than a light grey (features, texts, lines).
int darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    // Clipping to the image keeps pixel() on valid coordinates. An area outside the picture, or a
    // null image, leaves an empty rectangle whose bottom() is above its top(), so the loops do not
    // run and the count is 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += qGray(image.pixel(x, y)) < 200 ? 1 : 0;
    return count;
}

// Returns the tool's standard output as UTF-8 text. A failure is recorded without ending the test
// and gives an empty string, so the caller's own checks on the text then fail too.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    // waitForFinished() is false both for a program that could not start and for one still running
    // after 60 seconds. The exit code is read after it, since it has a meaning only for a finished
    // process.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << tool.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

class WindowExport : public DocumentWindowTest
{
protected:
    // Opens the polygon table in a new window and returns its map view once the view has rendered,
    // so the viewport can be compared with what is exported. It may return null, because EXPECT
    // does not leave the function: callers assert the pointer.
    gui::MapView *openCommunes()
    {
        EXPECT_TRUE(impl()->openFile(dataFile(QStringLiteral("polygon_without_index.tab")), gui::NewWindow));
        settle();
        auto *view = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
        if (view)
            view->waitForRender();
        return view;
    }
};

// One output format. `pdf` picks the export function and drops the checks that need a raster of
// the window's own pixels; `world` also decides whether the coordinate system is read from the
// dataset or from the ".prj".
struct PictureCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char *name;
    const char *file;
    bool pdf;
    // The world file beside it, "" when the georeference is inside.
    const char *world;
};

class MapPicture : public WindowExport, public ::testing::WithParamInterface<PictureCase>
{
};

// GDAL reads the window's extent (to half a pixel) and system from each file.
TEST_P(MapPicture, GdalReadsTheWindowsExtentAndSystem)
{
    const PictureCase &c = GetParam();
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    const QString path = QDir(newScratchDir()).filePath(QString::fromLatin1(c.file));
    if (c.pdf)
        gui::exportMapGeoPdf(*view, path);
    else
        gui::exportMapImage(*view, path);
    // Tests the first character: a case without a world file skips this check here and the ".prj"
    // reading below.
    if (*c.world) {
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).path() + QLatin1Char('/') + QLatin1String(c.world)));
    }

    handles::GdalDataset read(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    ASSERT_TRUE(read) << CPLGetLastErrorMsg();
    double transform[6] = {};
    // GDAL reports an error here when a file has no georeference, so a plain picture stops the
    // test. The array holds the left edge in [0], the pixel width in [1], the top edge in [3] and
    // the pixel height in [5], negative when north is up.
    ASSERT_EQ(GDALGetGeoTransform(read.get(), transform), CE_None);
    const QRectF scene = view->mapViewport().sceneRect();
    // Map units per pixel: the same quantity as the pixel width GDAL reads from a raster, and the
    // unit of the tolerances below.
    const double pixel = view->mapViewport().scale();
    const QRectF device = view->mapViewport().deviceRect();
    // A PDF's page is in points: its pixels differ, its extent not.
    const double width = GDALGetRasterXSize(read.get()) * transform[1];
    // The minus sign turns the negative pixel height into a positive extent: 500 rows of -2 units
    // give 1000.
    const double height = -GDALGetRasterYSize(read.get()) * transform[5];
    EXPECT_NEAR(transform[0], scene.left(), pixel / 2);
    // The top of the picture is compared with bottom(): in a QRectF that is the larger y, which in
    // map coordinates is the northern edge.
    EXPECT_NEAR(transform[3], scene.bottom(), pixel / 2);
    // The size gets a whole pixel of tolerance, because a raster has whole columns and rows: a
    // window 640.4 pixels wide becomes 641 columns, 0.6 of a pixel too wide.
    EXPECT_NEAR(width, scene.width(), pixel);
    EXPECT_NEAR(height, scene.height(), pixel);
    if (!c.pdf) {
        EXPECT_EQ(GDALGetRasterXSize(read.get()), int(std::ceil(device.width())));
        // The tolerance is relative to the pixel, so it is equally strict whether the map's units
        // are degrees or metres.
        EXPECT_NEAR(transform[1], pixel, pixel * 1e-9);
    }
    // PNG and JPEG carry theirs in the ".prj" beside them.
    QByteArray wkt = GDALGetProjectionRef(read.get());
    if (*c.world) {
        // completeBaseName() drops the last suffix alone, so "map.png" leads to "map.prj" in the
        // same folder.
        QFile prj(QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".prj"));
        ASSERT_TRUE(prj.open(QIODevice::ReadOnly));
        wkt = prj.readAll();
    }
    ASSERT_FALSE(wkt.isEmpty()) << "no coordinate system";
    handles::OgrSpatialReference written(OSRNewSpatialReference(nullptr));
    // The text is parsed and not compared as a string, since the same system can be spelled
    // differently in WKT by different writers.
    ASSERT_EQ(OSRSetFromUserInput(written.get(), wkt.constData()), OGRERR_NONE) << wkt.constData();
    handles::OgrSpatialReference shown(
        OSRNewSpatialReference(view->mapViewport().coordSystem()->exportToWkt().toUtf8().constData()));
    // The order in which data axes are mapped is a setting of the two objects, not a part of the
    // system, so it must not make them differ. The list has to end with a null pointer.
    const char *criteria[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    EXPECT_TRUE(OSRIsSameEx(written.get(), shown.get(), criteria)) << wkt.constData();

    // The features are in the picture.
    QImage picture(path);
    if (!c.pdf) {
        ASSERT_FALSE(picture.isNull());
        // Guards against a picture with the right size and georeference but nothing drawn: a blank
        // light page has no dark pixels at all.
        EXPECT_GT(darkPixels(picture, picture.rect()), 200);
    }
}

// The world file's suffix is the first and last letter of the picture's suffix with a "w" added:
// png gives pgw, jpg gives jgw. GeoTIFF and GeoPDF carry the georeference inside.
INSTANTIATE_TEST_SUITE_P(Formats, MapPicture,
                         ::testing::Values(PictureCase{"Png", "map.png", false, "map.pgw"},
                                           PictureCase{"Jpeg", "map.jpg", false, "map.jgw"},
                                           PictureCase{"GeoTiff", "map.tif", false, ""},
                                           PictureCase{"GeoPdf", "map.pdf", true, ""}),
                         [](const ::testing::TestParamInfo<PictureCase> &param) { return std::string(param.param.name); });

TEST_F(WindowExport, AFileThatCannotBeWrittenIsAnErrorNotASilentSuccess)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    // The folders in this path are not created, so the writer has nowhere to put the file.
    const QString missing = QDir(newScratchDir()).filePath(QStringLiteral("no/such/folder/map.png"));
    EXPECT_THROW(gui::exportMapImage(*view, missing), std::runtime_error);
    EXPECT_THROW(gui::exportMapGeoPdf(*view, QDir(newScratchDir()).filePath(QStringLiteral("no/map.pdf"))),
                 std::runtime_error);
    // No missing folder is added to the path here: it is the suffix, which names no picture
    // format, that has to be refused.
    EXPECT_THROW(gui::exportMapImage(*view, QDir(newScratchDir()).filePath(QStringLiteral("map.xyz"))),
                 std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// The commands follow the active window: a map exports both ways, a report
// exports as a picture and prints.
TEST_F(WindowExport, CommandsAreEnabledByTheActiveWindow)
{
    // An id without a registered action also counts as not enabled. The later checks that expect
    // true show that the ids used here do have actions.
    const auto enabled = [this](const QString &id) {
        QAction *action = gui->actionManager()->actionByName(id);
        return action && action->isEnabled();
    };
    namespace ids = gui::ActionIds;
    EXPECT_FALSE(enabled(ids::ExportRaster));
    EXPECT_FALSE(enabled(ids::PrintReport));
    gui::MapView *map = openCommunes();
    ASSERT_NE(map, nullptr);
    impl()->setActiveSubWindow(map);
    settle();
    EXPECT_TRUE(enabled(ids::ExportRaster));
    EXPECT_TRUE(enabled(ids::ExportToGeoPDF));
    EXPECT_FALSE(enabled(ids::PrintReport));
    gui::ReportView *report = impl()->newReport();
    impl()->setActiveSubWindow(report);
    settle();
    // The picture export is shared by both kinds of window, while GeoPDF belongs to maps and
    // printing to reports. GeoPDF must therefore switch off again when the report takes over from
    // the map.
    EXPECT_TRUE(enabled(ids::ExportRaster));
    EXPECT_FALSE(enabled(ids::ExportToGeoPDF));
    EXPECT_TRUE(enabled(ids::PrintReport));
    EXPECT_TRUE(enabled(ids::PrintPreviewReport));
}

class Reports : public WindowExport
{
protected:
    // A report of the communes' map: its frame, its legend and a title.
    gui::ReportView *communesReport(gui::MapView *map)
    {
        // The items are added in the order frame, legend, text. Tests depend on it: they take the
        // frame as the first item and reach the text as number 2.
        gui::ReportView *report = impl()->newReport();
        // The rectangles are in millimetres of the page. They do not overlap (text from 10 to 25
        // down the page, frame from 30 to 180, legend from 190 to 230), so the dark pixels of one
        // area belong to one item.
        EXPECT_GE(report->addMapFrame(map, QRectF(10, 30, 190, 150)), 0);
        EXPECT_GE(report->addLegend(map, QRectF(10, 190, 90, 40)), 0);
        QFont font;
        font.setPointSize(20);
        EXPECT_GE(report->addText(QStringLiteral("Коммуны"), QRectF(10, 10, 190, 15), font), 0);
        return report;
    }
};

TEST_F(Reports, ThePageShowsTheMapAtTheFramesOwnScaleAndTheLegendAndText)
{
    gui::MapView *map = openCommunes();
    ASSERT_NE(map, nullptr);
    gui::ReportView *report = communesReport(map);
    const QImage page = report->waitForPage();
    ASSERT_FALSE(page.isNull());
    // Pixels per millimetre on the screen.
    const double zoom = report->zoom();
    // Turns millimetres into page pixels and moves 3 pixels inwards, so that rounding or a line
    // along the edge does not count as content. At a zoom of 4 the text's box becomes 760 by 60
    // pixels, of which 754 by 54 are examined.
    const auto area = [zoom](const QRectF &mm) {
        return QRectF(mm.topLeft() * zoom, mm.size() * zoom).toRect().adjusted(3, 3, -3, -3);
    };
    const QRect frame = area(QRectF(10, 30, 190, 150));
    // Kept for the comparison after the map window is zoomed.
    const int drawn = darkPixels(page, frame);
    EXPECT_GT(drawn, 500) << "the frame draws no features";
    EXPECT_GT(darkPixels(page, area(QRectF(10, 190, 90, 40))), 50) << "the legend draws nothing";
    EXPECT_GT(darkPixels(page, area(QRectF(10, 10, 190, 15))), 50) << "the text is not drawn";

    // Zooming the window leaves the frame's map as it is.
    const double scale = report->report()->items().first().mapScale;
    map->zoomAt(QPointF(50, 50), 4);
    map->waitForRender();
    settle();
    // Compared exactly: the frame's stored scale must stay untouched, not be computed again to
    // nearly the same value.
    EXPECT_EQ(report->report()->items().first().mapScale, scale);
    const QImage after = report->waitForPage();
    // The same number of dark pixels in the same area shows that the painted frame did not follow
    // the window either.
    EXPECT_EQ(darkPixels(after, frame), drawn);

    // A hidden item is not painted.
    report->report()->setItemVisible(2, false);
    // Number 2 is the text, the third item added. Its area held more than 50 dark pixels before,
    // and nearly none may remain.
    EXPECT_LT(darkPixels(report->waitForPage(), area(QRectF(10, 10, 190, 15))), 5);
}

TEST_F(Reports, APrintToPdfHasThePageTheTextsAndTheMapAsTheScreenShowsThem)
{
    gui::MapView *map = openCommunes();
    ASSERT_NE(map, nullptr);
    gui::ReportView *report = communesReport(map);
    // The screen's picture is the reference that the printed page is compared with below.
    const QImage screen = report->waitForPage();
    const QString pdf = QDir(newScratchDir()).filePath(QStringLiteral("report.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    gui::printReport(*report->report(), printer);

    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    // A4 is 210 by 297 mm, and 210 / 25.4 * 72 gives 595.276 points. The second form accepts a
    // page rounded to whole points.
    EXPECT_TRUE(info.contains(QStringLiteral("595.276 x 841.89 pts (A4)")) || info.contains(QStringLiteral("595 x 842")))
        << info.toStdString();
    // The "-" sends the text to standard output, where runTool() picks it up. Finding the words
    // proves that they are stored as text and not just as drawn shapes.
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Коммуны"))) << text.toStdString();
    // The test never adds this name as a text, so it must come from the items made from the map.
    EXPECT_TRUE(text.contains(QStringLiteral("polygon_without_index"))) << text.toStdString();

    // The printed page's picture at the screen's resolution matches it where the features are.
    const QString stem = QDir(newScratchDir()).filePath(QStringLiteral("page"));
    // Pixels per millimetre become dots per inch, so both pictures can be addressed with the same
    // coordinates: a zoom of 4 gives 101.6, rounded to 102.
    const int dpi = int(std::lround(report->zoom() * 25.4));
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                         QStringLiteral("-singlefile"), pdf, stem});
    // With -singlefile the tool adds no page number, so the picture is exactly the stem plus
    // ".png".
    const QImage printed(stem + QStringLiteral(".png"));
    ASSERT_FALSE(printed.isNull());
    const double zoom = report->zoom();
    const QRect frame = QRectF(QPointF(10, 30) * zoom, QSizeF(190, 150) * zoom).toRect().adjusted(4, 4, -4, -4);
    int same = 0;
    int dark = 0;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x)
            if (qGray(screen.pixel(x, y)) < 200) {
                // Only pixels that are dark on the screen are judged. The comparison runs one way:
                // features missing from the print lower the share, extra ink in the print does
                // not.
                ++dark;
                // Within two pixels: the PDF's vectors land a fraction off, its
                // thin lines come out lighter at this resolution.
                bool found = false;
                // Both loops stop at the first match, as one inked neighbour in the 5 by 5 block
                // is enough.
                for (int dy = -2; dy <= 2 && !found; ++dy)
                    for (int dx = -2; dx <= 2 && !found; ++dx)
                        found = printed.valid(x + dx, y + dy) && qGray(printed.pixel(x + dx, y + dy)) < 245;
                same += found ? 1 : 0;
            }
    // Without enough dark pixels the share below would say nothing about the features.
    ASSERT_GT(dark, 500);
    // Integer arithmetic: with 505 dark pixels the limit is 454, so at least 455 must be matched.
    EXPECT_GT(same, dark * 9 / 10) << same << " of " << dark;
}

TEST_F(Reports, ACopyHasThePageAndItemsAndClosingTheMapRemovesItsFrameAndLegend)
{
    gui::MapView *map = openCommunes();
    ASSERT_NE(map, nullptr);
    gui::ReportView *report = communesReport(map);
    // A landscape page, set before copying, so that the copy has a chosen size to carry over.
    report->report()->setPageSize(QSizeF(297, 210));
    const int before = windows()->subWindows().size();
    // The signal is emitted directly, as a request for a copy from the window would do, and
    // whoever is connected to it makes the new report.
    emit report->duplicate();
    settle();
    ASSERT_EQ(windows()->subWindows().size(), before + 1);
    const auto reports = viewsOf<gui::ReportView>(*windows());
    ASSERT_EQ(reports.size(), 2);
    // Takes the report that is not the original, so the test does not depend on the order in which
    // the windows are listed.
    gui::ReportView *copy = reports.last() == report ? reports.first() : reports.last();
    EXPECT_EQ(copy->report()->pageSize(), QSizeF(297, 210));
    ASSERT_EQ(copy->report()->items().size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The copy keeps the order of the items as well as their places and ids, so the two lists
        // are compared index by index.
        EXPECT_EQ(copy->report()->items()[i].rect, report->report()->items()[i].rect);
        EXPECT_EQ(copy->report()->items()[i].id, report->report()->items()[i].id);
    }
    // Shows that the copied frame still draws its map. The block is given in pixels, and
    // darkPixels() clips it if the page is smaller.
    EXPECT_GT(darkPixels(copy->waitForPage(), QRect(QPoint(40, 120), QSize(600, 500))), 500);

    // The map window goes as its view is destroyed.
    delete windows()->windowOf(map);
    // `map` must not be used from here on, since its window has just been deleted.
    settle();
    // Both reports framed the same map, so the original and the copy must each drop the frame and
    // the legend and keep the text.
    for (gui::ReportView *view : {report, copy}) {
        ASSERT_EQ(view->report()->items().size(), 1);
        EXPECT_EQ(view->report()->items().first().text, QStringLiteral("Коммуны"));
    }
}

} // namespace
