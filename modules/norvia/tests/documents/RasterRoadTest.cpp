// Opened rasters reach the map when their own georeference binds them and
// the registration window otherwise; the window's TAB file is what GDAL
// reads as the image's georeference.

#include "DocumentTestSupport.h"

#include <norvia/app/RasterRoad.h>

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/RasterDataObject.h>
#include <norvia/gui/RasterRegistration.h>

#include <ogr_srs_api.h>

#include <norvia/cs/OrvexFactory.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Writes small rasters with GDAL, with or without a transform and a coordinate system, opens them
// through the main window and checks whether they end as a map layer or in a registration window.
// The registration tests then use that window as a user would, clicking points, typing coordinates
// and applying, and read the image again with GDAL to see the georeference that results. The
// transform below is the common yardstick: x = 500000 + 10 * column and y = 6000000 - 10 * row, in
// the system EPSG:32633.
const double UtmGeo[6] = {500000, 10, 0, 6000000, 0, -10};

class RasterRoad : public DocumentWindowTest
{
protected:
    // A 32 × 32 three-band picture written by GDAL.
    QString picture(const QString &name, const char *driver, bool georeferenced, bool srs, const char *option = nullptr)
    {
        const QString path = dataFile(name);
        // The picture is built in memory and then copied, because drivers such as PNG can write a
        // file just as a copy of a finished dataset.
        handles::GdalDataset memory(GDALCreate(GDALGetDriverByName("MEM"), "", 32, 32, 3, GDT_Byte, nullptr));
        if (georeferenced) {
            double geo[6];
            // GDALSetGeoTransform takes a pointer to non-const values, hence the local copy of the
            // constant.
            std::copy(UtmGeo, UtmGeo + 6, geo);
            GDALSetGeoTransform(memory.get(), geo);
        }
        if (srs) {
            handles::OgrSpatialReference utm(OSRNewSpatialReference(nullptr));
            OSRImportFromEPSG(utm.get(), 32633);
            char *wkt = nullptr;
            OSRExportToWkt(utm.get(), &wkt);
            GDALSetProjection(memory.get(), wkt);
            // OSRExportToWkt allocates the text and leaves it to the caller, who has to release it
            // with GDAL's own CPLFree.
            CPLFree(wkt);
        }
        // GDAL reads the option list up to a null pointer, so the closing entry is needed even for
        // a single option.
        char *options[] = {const_cast<char *>(option), nullptr};
        handles::GdalDataset copy(GDALCreateCopy(GDALGetDriverByName(driver), path.toUtf8().constData(), memory.get(),
                                                 FALSE, option ? options : nullptr, nullptr, nullptr));
        EXPECT_TRUE(copy);
        return path;
    }
    static QList<gui::RasterTransformWindow *> registrationWindows()
    {
        QList<gui::RasterTransformWindow *> found;
        // Registration windows stand on their own and not among the main window's subwindows, so
        // they are looked for in the whole application; hidden ones are left out.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<gui::RasterTransformWindow *>(widget); window && window->isVisible())
                found.append(window);
        return found;
    }
    int rasterLayers() const
    {
        int count = 0;
        for (QWidget *widget : windows()->subWindows())
            if (auto *view = qobject_cast<gui::MapView *>(windows()->getContent(widget)))
                count += view->map()->layers().size();
        return count;
    }
    void TearDown() override
    {
        // The search covers the whole process, so a window left open here would be counted by the
        // next test. registrationWindows() returns a list of its own, which deleting the windows
        // does not disturb.
        for (gui::RasterTransformWindow *shown : registrationWindows())
            delete shown;
        DocumentWindowTest::TearDown();
    }
};

} // namespace

TEST_F(RasterRoad, RastersBoundByTheirOwnGeoreferenceGoStraightToAMap)
{
    // The cast gives both tuples the same type; with a bare nullptr the list could not be deduced.
    for (const auto &[name, driver, option] :
         {std::tuple{"own.tif", "GTiff", (const char *)nullptr}, std::tuple{"world.png", "PNG", "WORLDFILE=YES"}}) {
        SCOPED_TRACE(name);
        const QString path = picture(QString::fromLatin1(name), driver, true, true, option);
        // Layers of the first case stay open during the second, so the check is for one more than
        // before: 0 to 1, then 1 to 2.
        const int before = rasterLayers();
        dialogs.requests.clear();
        // Added with the asking mode: the open-window question is the only dialog.
        dialogs.answer = [](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            if (request.title == QStringLiteral("Открытие данных"))
                reply.button = 1;
            return reply;
        };
        ASSERT_TRUE(impl()->openFile(path, gui::NewWindow));
        settle();
        EXPECT_TRUE(registrationWindows().isEmpty());
        EXPECT_EQ(rasterLayers(), before + 1);
        // A registration or coordinate system question would show up here under another title and
        // fail the test.
        for (const auto &request : dialogs.requests)
            EXPECT_EQ(request.title, QStringLiteral("Открытие данных"));
    }
}

TEST_F(RasterRoad, AnImageBoundByATabFileOrByNothingOpensTheRegistrationWindowCentred)
{
    // Same pixels in both files, but just this one carries a transform and a system; whatever GDAL
    // later reports for the plain image cannot come from the image file itself.
    const QString bound = picture(QStringLiteral("снимок.tif"), "GTiff", true, true);
    const QString plain = picture(QStringLiteral("plain.tif"), "GTiff", false, false);
    // The TAB file written for the plain image under the bound one's georeference.
    dp::DataProvider *provider = gui->dataProviderManager()->providerById(QStringLiteral("GdalDataProvider"));
    ASSERT_TRUE(provider);
    const auto georeferenced = std::dynamic_pointer_cast<dp::Raster>(
        provider->openDataSource(std::make_shared<dp::FileDefinition>(bound))->openDataObject(nullptr));
    ASSERT_TRUE(georeferenced);
    // The binding is taken from the raster object as the provider read it, so this also covers the
    // way from GDAL's georeference to a binding definition and back.
    const QString tab = createTabForRegisteredRaster(*gui, *impl(), plain, georeferenced->bindingDefinition());
    EXPECT_TRUE(QFileInfo::exists(tab));
    handles::GdalDataset reread(GDALOpen(plain.toUtf8().constData(), GA_ReadOnly));
    double geo[6];
    ASSERT_EQ(GDALGetGeoTransform(reread.get(), geo), CE_None);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(geo[i], UtmGeo[i], 1e-6);
    handles::OgrSpatialReference read(OSRNewSpatialReference(GDALGetProjectionRef(reread.get())));
    handles::OgrSpatialReference utm(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(utm.get(), 32633);
    // The systems are compared by meaning and not as text, because a system that has passed
    // through a TAB file need not come back with the same wording.
    EXPECT_TRUE(OSRIsSame(read.get(), utm.get())) << GDALGetProjectionRef(reread.get());
    // The projection text belongs to the dataset, so the dataset is released after its last use,
    // and before the window opens the same image.
    reread.reset();

    ASSERT_TRUE(impl()->openFile(plain, gui::NewWindow));
    settle();
    const auto shown = registrationWindows();
    ASSERT_EQ(shown.size(), 1);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QWidget *view = shown.first();
    // QRect::right() is left + width - 1. On a screen 1920 wide the middle is (0 + 1919) / 2 =
    // 959, and a window 400 wide starts at 959 - 200 = 759; computing from the screen's width
    // would give 760.
    EXPECT_EQ(view->pos(), QPoint((screen.left() + screen.right()) / 2 - view->width() / 2,
                                  (screen.top() + screen.bottom()) / 2 - view->height() / 2));
    EXPECT_EQ(rasterLayers(), 0);

    // The window's TAB file request writes the TAB file.
    QFile::remove(tab);
    shown.first()->apply();
    EXPECT_TRUE(QFileInfo::exists(tab));
}

TEST_F(RasterRoad, AWorldFileWithoutSystemAsksForOneAndACancelAddsNothing)
{
    const QString path = picture(QStringLiteral("world-no-srs.png"), "PNG", true, false, "WORLDFILE=YES");
    // No answer is scripted, so the question about the system gets the default reply, which stands
    // for the cancel. openFile still returns true, so the outcome has to be read from the layers.
    ASSERT_TRUE(impl()->openFile(path, gui::NewWindow));
    settle();
    EXPECT_TRUE(registrationWindows().isEmpty());
    EXPECT_FALSE(dialogs.requests.isEmpty());
    EXPECT_EQ(rasterLayers(), 0);
}

TEST_F(RasterRoad, RegisteringTheOneOpenRasterAsksNoChoice)
{
    const QString path = picture(QStringLiteral("own.tif"), "GTiff", true, true);
    ASSERT_TRUE(impl()->openFile(path, gui::NewWindow));
    settle();
    // Taken after the opening has settled, so that a question asked by registerRaster() itself
    // would be the one to raise the number.
    const int asked = dialogs.requests.size();
    impl()->registerRaster();
    EXPECT_EQ(registrationWindows().size(), 1);
    EXPECT_EQ(dialogs.requests.size(), asked);
}

TEST_F(RasterRoad, TheRegistrationPartsGoWithTheirWindowAndTheWindowsWithTheMainWindow)
{
    const QString plain = picture(QStringLiteral("plain.tif"), "GTiff", false, false);
    struct Watched
    {
        // A QPointer turns null when its object is destroyed, so the parts can be watched without
        // being owned or kept alive.
        QPointer<QObject> window, points, selection, layer, facade, delegates, placeholder;
    };
    QList<Watched> watched;
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_TRUE(impl()->openFile(plain, gui::NewWindow));
        settle();
        QList<gui::RasterTransformWindow *> shown = registrationWindows();
        ASSERT_EQ(shown.size(), opening + 1);
        // The order of top-level widgets is not fixed, so the new window is found by taking away
        // those already watched.
        for (const Watched &earlier : watched)
            shown.removeAll(static_cast<gui::RasterTransformWindow *>(earlier.window.data()));
        ASSERT_EQ(shown.size(), 1);
        gui::RasterTransformWindow *view = shown.first();
        gui::RasterTransformLayerWidget *layer = view->layerWidget();
        // The window took the layer widget over; the placeholder is a hidden child.
        EXPECT_EQ(layer->window(), view);
        QWidget *placeholder = nullptr;
        // The placeholder has no accessor and is recognised by its state: a direct child that is
        // hidden and has no children.
        for (QWidget *child : view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isHidden() && child->children().isEmpty())
                placeholder = child;
        EXPECT_NE(placeholder, nullptr);
        watched.append({view, view->points(), view->selectionModel(), layer, layer->facade(),
                        view->delegateManager(), placeholder});
        EXPECT_NE(watched.last().delegates, nullptr);
    }
    emit impl()->signalClosed();
    // Objects released with deleteLater() die when their DeferredDelete event is delivered. No
    // event loop runs at this point, so those events are sent by hand before the pointers are
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const Watched &w : watched)
        for (const QPointer<QObject> &part :
             {w.window, w.points, w.selection, w.layer, w.facade, w.delegates, w.placeholder})
            EXPECT_TRUE(part.isNull()) << (part ? part->metaObject()->className() : "");
}

TEST_F(RasterRoad, PointsClickedOnTheImageAndTheirMapCoordinatesBindIt)
{
    const QString plain = picture(QStringLiteral("plain.tif"), "GTiff", false, false);
    ASSERT_TRUE(impl()->openFile(plain, gui::NewWindow));
    settle();
    const auto shown = registrationWindows();
    ASSERT_EQ(shown.size(), 1);
    gui::RasterTransformWindow *view = shown.first();
    gui::RasterTransformLayerWidget *layer = view->layerWidget();
    ASSERT_TRUE(view->points()->points().isEmpty());

    // The first three corners fix the transform; the fourth point is there to be removed again.
    const QPointF pixels[] = {{0, 0}, {32, 0}, {0, 32}, {16, 16}};
    for (const QPointF &pixel : pixels)
        QTest::mouseClick(layer, Qt::LeftButton, Qt::NoModifier, layer->positionOf(pixel).toPoint());
    const QVector<dp::ControlPoint> clicked = view->points()->points();
    ASSERT_EQ(clicked.size(), 4);
    for (int i = 0; i < 4; ++i) {
        // A mouse click falls on a whole widget pixel, so the position read back is slightly off
        // the one asked for.
        EXPECT_NEAR(clicked[i].pixel.x(), pixels[i].x(), 0.25) << i;
        EXPECT_NEAR(clicked[i].pixel.y(), pixels[i].y(), 0.25) << i;
    }
    // The last click is selected; removing the selection drops it.
    EXPECT_EQ(view->selectionModel()->selectedPointRows(), QList<int>{3});
    view->removeSelectedPoints();
    ASSERT_EQ(view->points()->points().size(), 3);

    // The user types the exact pixels and the map coordinates in the table.
    const double map[3][2] = {{500000, 6000000}, {500320, 6000000}, {500000, 5999680}};
    gui::CoordinateDelegateManager *delegates = view->delegateManager();
    ASSERT_NE(delegates, nullptr);
    EXPECT_EQ(delegates->mapDecimals(), 2);
    // Degrees need more decimals than metres, so the number follows the system: 6 for the
    // geographic one, 2 for UTM. The switch back also matters for the rest of the test, since the
    // coordinates typed below are UTM metres.
    view->setCoordSystem(cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326));
    EXPECT_EQ(delegates->mapDecimals(), 6);
    view->setCoordSystem(cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(32633));
    EXPECT_EQ(delegates->mapDecimals(), 2);
    raster::GCPListModel *points = view->points();
    // Columns 0 and 1 hold the pixel, 2 and 3 the map coordinates. The clicked pixels are
    // overwritten because an error of 0.25 pixel would be 2.5 metres on the map, far beyond the
    // tolerance below.
    for (int row = 0; row < 3; ++row) {
        points->setData(points->index(row, 0), pixels[row].x(), Qt::EditRole);
        points->setData(points->index(row, 1), pixels[row].y(), Qt::EditRole);
        points->setData(points->index(row, 2), map[row][0], Qt::EditRole);
        points->setData(points->index(row, 3), map[row][1], Qt::EditRole);
    }
    view->apply();
    handles::GdalDataset reread(GDALOpen(plain.toUtf8().constData(), GA_ReadOnly));
    double geo[6];
    ASSERT_EQ(GDALGetGeoTransform(reread.get(), geo), CE_None);
    // Three points that are not on one line determine the six coefficients exactly, so the result
    // can be held to a tight tolerance.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(geo[i], UtmGeo[i], 1e-6) << i;
    handles::OgrSpatialReference read(OSRNewSpatialReference(GDALGetProjectionRef(reread.get())));
    handles::OgrSpatialReference utm(OSRNewSpatialReference(nullptr));
    OSRImportFromEPSG(utm.get(), 32633);
    EXPECT_TRUE(OSRIsSame(read.get(), utm.get())) << GDALGetProjectionRef(reread.get());
}

TEST(BindPoints, TabAndMapFilesAreNotForeign)
{
    // The extension is compared without regard to case, a name without an extension counts as
    // foreign, and a missing definition does not.
    for (const auto &[file, foreign] : {std::pair{"a.TAB", false}, std::pair{"a.map", false}, std::pair{"a.wld", true},
                                        std::pair{"a.tif", true}, std::pair{"a", true}}) {
        auto binding = std::make_shared<dp::BindingDefinition>();
        binding->setSourceFileOfBindPoints(QString::fromLatin1(file));
        EXPECT_EQ(isForeignBindPointFile(binding), foreign) << file;
    }
    EXPECT_FALSE(isForeignBindPointFile(nullptr));
}
