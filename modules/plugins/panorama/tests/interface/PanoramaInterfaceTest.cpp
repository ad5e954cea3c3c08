/*
 * Opens maps written to scratch folders through the map interface and compares its answers with
 * other sources: the kit's own C calls on the same handle, GDAL and PROJ, and figures worked out
 * from the grid or records that were written. KitFiles supplies a height matrix and a picture over
 * one grid, and Opened ties a map's closing to the end of its scope. Some kit calls take no handle
 * and answer for the whole process, such as the last access word, so they are read straight after
 * the step they describe. The tests that build coordinate systems first set up the shipped
 * factory. The later tests cover layer records in streams, vector layers, painting errors raised
 * on another thread, and the drawing of nodes.
 */
#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/Viewport.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// Kit files in a Cyrillic folder, made once per test.
struct KitFiles
{
    KitFiles()
    {
        dir = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("карты"));
        QDir().mkpath(dir);
        heights = QDir(dir).filePath(QStringLiteral("рельеф.mtw"));
        picture = QDir(dir).filePath(QStringLiteral("снимок.rsw"));
        // The last argument chooses between a height matrix (true) and a picture (false). Both use
        // the same grid, so one set of expected extents serves for either.
        EXPECT_TRUE(kit::writeRmf(heights, grid, true));
        EXPECT_TRUE(kit::writeRmf(picture, grid, false));
    }
    kit::Grid grid;
    QString dir, heights, picture;
};

QByteArray gdalSystem(const QString &path)
{
    // The spatial reference belongs to the dataset, which therefore stays open until the export is
    // done. The exported text is the caller's to free: the wrapper does that after the returned
    // array has taken its copy.
    handles::GdalDataset dataset(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
    char *wkt = nullptr;
    OSRExportToWkt(GDALGetSpatialRef(dataset.get()), &wkt);
    handles::CplText owned(wkt);
    return QByteArray(wkt);
}

// cs2cs: a plane point of the file's system in its own geodetic system (longitude first).
QPointF geodetic(const QByteArray &wkt, double easting, double northing)
{
    // The context is declared first and so destroyed last, after the PROJ objects made in it.
    handles::ProjContext context(proj_context_create());
    handles::ProjObject source(proj_create(context.get(), wkt.constData()));
    handles::ProjObject target(proj_crs_get_geodetic_crs(context.get(), source.get()));
    handles::ProjObject raw(proj_create_crs_to_crs_from_pj(context.get(), source.get(), target.get(), nullptr, nullptr));
    // Without this step PROJ keeps the axis order of each system's definition, which often puts
    // the northing or the latitude first. Normalised, the operation takes easting and northing and
    // gives longitude and latitude in degrees.
    handles::ProjObject op(proj_normalize_for_visualization(context.get(), raw.get()));
    PJ_COORD c = proj_trans(op.get(), PJ_FWD, proj_coord(easting, northing, 0, 0));
    return {c.xy.x, c.xy.y};
}

// Opens the map on construction and closes it on destruction, so a test that leaves early through
// an ASSERT closes it too. The map is closed even if opening failed; callers check ok before
// relying on it.
struct Opened
{
    explicit Opened(const QString &path) { ok = kitMap.openMapFile(path); }
    ~Opened() { kitMap.closeMap(); }
    PanoramaInterface kitMap;
    bool ok = false;
};

} // namespace

TEST(KitMapInterface, OpensEachKindWithItsAccessWord)
{
    KitFiles files;
    const QString vector = QDir(files.dir).filePath(QStringLiteral("план.map"));
    QFile text(vector);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The name promises a vector map and the content is none, so opening must fail, but only after
    // the access word has been chosen.
    text.write("not a map");
    text.close();
    // A TAB file named in capitals that points at the raster map, in the TAB's own code page.
    const QString tab = QDir(files.dir).filePath(QStringLiteral("СНИМОК.TAB"));
    QFile tabFile(tab);
    ASSERT_TRUE(tabFile.open(QIODevice::WriteOnly));
    // The text is stored in the code page that its !charset line names. Read as UTF-8, the
    // Cyrillic file name inside would not lead to the picture.
    tabFile.write(QTextCodec::codecForName("Windows-1251")->fromUnicode(QStringLiteral(
        "!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n  File \"снимок.rsw\"\n  Type \"RASTER\"\n")));
    tabFile.close();

    // The path is what the caller opened and kitFile what the kit was given; they differ for the
    // TAB file, which leads to the picture. Matrices and pictures are opened for reading, vector
    // maps for writing.
    const struct
    {
        QString path;
        bool opens;
        std::int64_t access;
        QString kitFile;
    } cases[] = {
        {files.heights, true, KIT_ACCESS_READ, files.heights},
        {files.picture, true, KIT_ACCESS_READ, files.picture},
        {tab, true, KIT_ACCESS_READ, files.picture},
        {vector, false, KIT_ACCESS_WRITE, vector},
    };
    for (const auto &c : cases) {
        Opened map(c.path);
        EXPECT_EQ(map.ok, c.opens) << c.path.toStdString();
        EXPECT_EQ(mapGetLastOpenAccess(), c.access) << c.path.toStdString();
        EXPECT_EQ(map.kitMap.getOpenedFileInfo().absoluteFilePath(), c.path);
        EXPECT_EQ(map.kitMap.getPanoramaOpenedFileInfo().absoluteFilePath(), c.kitFile);
        // The vector file is the one row that does not open, so !opens also picks out the vector
        // kind. The answer and the file names are expected even after the failure.
        EXPECT_EQ(map.kitMap.canVectorEdit(), !c.opens);
        if (c.opens) {
            // The name follows the kit's file: for the TAB it is "снимок" in small letters, not
            // the TAB's own capitals.
            EXPECT_EQ(map.kitMap.name(), QFileInfo(c.kitFile).baseName()) << c.path.toStdString();
        }
    }

    // The language belongs to the kit and not to a map, so an interface with nothing open can set
    // it. "EN" and "en" give the same code, so case does not matter.
    PanoramaInterface language;
    for (const auto &[word, code] : {std::pair{"EN", 1}, {"en", 1}, {"ru", 2}, {"", 2}}) {
        language.setLanguage(QString::fromLatin1(word));
        EXPECT_EQ(mapGetMapAccessLanguage(), code) << word;
    }
}

TEST(KitMapInterface, HeightsExtentsAndCoordinateSystemAsGdalSeesThem)
{
    norvia::testing::shippedFactory();
    KitFiles files;
    Opened heights(files.heights);
    ASSERT_TRUE(heights.ok);
    EXPECT_TRUE(heights.kitMap.hasZCoordinate());
    bool ok = false;
    const kit::Grid &g = files.grid;
    // The point is 150 m east and 250 m south of the north-west corner, which falls in column 1
    // and row 2. The next point lies 150 m west of the matrix: it gives the no-height value, and
    // ok turns false.
    EXPECT_EQ(heights.kitMap.height(QPointF(g.west + 150, g.north - 250), ok), kit::cellValue(1, 2));
    EXPECT_TRUE(ok);
    EXPECT_EQ(heights.kitMap.height(QPointF(g.west - 150, g.north - 250), ok), KIT_NO_HEIGHT);
    EXPECT_FALSE(ok);

    Opened picture(files.picture);
    ASSERT_TRUE(picture.ok);
    EXPECT_FALSE(picture.kitMap.hasZCoordinate());

    // Frames in metres (the map's own system), then in kilometres.
    const QRectF frame(g.west, g.north - g.rows * g.cell, g.columns * g.cell, g.rows * g.cell);
    const auto own = heights.kitMap.coordSystemFromMap();
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->isLatLong());
    EXPECT_EQ(heights.kitMap.boundingRect(), frame);
    QString kmClause = own->prjStr();
    // Only the unit is changed in the map's own clause, so the frame must come back divided by
    // 1000 and otherwise the same.
    kmClause.replace(QStringLiteral("\"m\""), QStringLiteral("\"km\""));
    const auto km = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(kmClause);
    ASSERT_TRUE(heights.kitMap.setRenderCoordSystem(km));
    const QRectF inKm = heights.kitMap.boundingRect();
    EXPECT_NEAR(inKm.left(), frame.left() / 1000, 1e-6);
    EXPECT_NEAR(inKm.top(), frame.top() / 1000, 1e-6);
    EXPECT_NEAR(inKm.width(), frame.width() / 1000, 1e-6);
    // Back to the map's own system, so that the checks below do not start from kilometres.
    heights.kitMap.clearRenderCoordSystem();

    const QByteArray wkt = gdalSystem(files.heights);
    // The frame starts at its southern edge, because northings grow upwards: top() is the south
    // and bottom() the north, the reverse of a screen rectangle.
    const QPointF sw = geodetic(wkt, frame.left(), frame.top()), ne = geodetic(wkt, frame.right(), frame.bottom());
    const QPointF nw = geodetic(wkt, frame.left(), frame.bottom()), se = geodetic(wkt, frame.right(), frame.top());
    const QRectF geo = heights.kitMap.boundingRectGeo();
    // A frame that is straight in metres is usually skewed in degrees, so each side of the
    // geographic box is the outermost of two corners. The tolerance of 1e-7 degrees is about a
    // centimetre on the ground.
    EXPECT_NEAR(geo.left(), std::min(sw.x(), nw.x()), 1e-7);
    EXPECT_NEAR(geo.right(), std::max(ne.x(), se.x()), 1e-7);
    EXPECT_NEAR(geo.top(), std::min(sw.y(), se.y()), 1e-7);
    EXPECT_NEAR(geo.bottom(), std::max(ne.y(), nw.y()), 1e-7);

    // Picture pixels: metres over (show scale x 0.0254 / 96), from the frame's top-left.
    for (double scale : {10000.0, 25000.0}) {
        mapSetRealShowScale(heights.kitMap.mapHandle(), scale);
        // At 1:10000 a pixel covers 10000 * 0.0254 / 96 = 2.646 m, and at 1:25000 it covers 6.615
        // m. Two scales show that the size follows the scale and is not a fixed one.
        const double perPixel = scale * 0.0254 / 96;
        const QRectF picturRect = heights.kitMap.boundingPictureRect();
        EXPECT_NEAR(picturRect.left(), 0, 1e-9) << scale;
        EXPECT_NEAR(picturRect.top(), 0, 1e-9) << scale;
        EXPECT_NEAR(picturRect.width(), frame.width() / perPixel, 1e-6) << scale;
        EXPECT_NEAR(picturRect.height(), frame.height() / perPixel, 1e-6) << scale;
    }
}

TEST(KitMapInterface, MapWithoutAClauseUnitHasNoCoordinateSystem)
{
    norvia::testing::shippedFactory();
    KitFiles files;
    Opened map(files.picture);
    ASSERT_TRUE(map.ok);
    MAPREGISTEREX reg{};
    DATUMPARAM datum{};
    ELLIPSOIDPARAM ellipsoid{};
    // Reads the whole projection record first, so that writing it back changes nothing but the
    // unit.
    ASSERT_TRUE(mapGetDocProjection(map.kitMap.mapHandle(), &reg, &datum, &ellipsoid));
    reg.MaterialProjection = 1; // a kit unit with no clause name
    ASSERT_TRUE(mapSetDocProjection(map.kitMap.mapHandle(), &reg, &datum, &ellipsoid));
    // Caught by hand and not with EXPECT_THROW, since the message matters too: it must be UTF-8
    // and end with the map's name.
    try {
        map.kitMap.coordSystemFromMap();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Координатная система не определена для снимок"));
    }
}

TEST(KitMapInterface, RenderCoordinateSystemsTheKitTakesAndRefuses)
{
    norvia::testing::shippedFactory();
    KitFiles files;
    Opened map(files.heights);
    ASSERT_TRUE(map.ok);
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    const HMAP handle = map.kitMap.mapHandle();
    // Asks the kit for its current projection on each call. The tests compare these numbers
    // because they show whether the document itself was changed, not just the system remembered by
    // the interface.
    auto docProjection = [handle] {
        MAPREGISTEREX reg{};
        DATUMPARAM datum{};
        ELLIPSOIDPARAM ellipsoid{};
        mapGetDocProjection(handle, &reg, &datum, &ellipsoid);
        return reg.MapProjection;
    };
    // The projection before any change, to which each clearing and each trial must return.
    const int own = docProjection();

    // The first two rows reach the same kit projection by different ways of making a system, a
    // clause and an EPSG code. The third has no linear unit and takes the degrees path.
    const struct
    {
        const char *name;
        std::shared_ptr<cs::CoordSystem> cs;
        int kitProjection;
    } taken[] = {
        {"clause", factory->createFromPrj(QStringLiteral("CoordSys Earth Projection 10, 104, \"m\", 0")), 8},
        {"EPSG", factory->createFromEpsg(3395), 8},
        {"degrees", factory->createFromPrj(QStringLiteral("CoordSys Earth Projection 1, 104")), 33},
    };
    for (const auto &c : taken) {
        ASSERT_TRUE(c.cs) << c.name;
        ASSERT_TRUE(map.kitMap.setRenderCoordSystem(c.cs)) << c.name;
        EXPECT_EQ(map.kitMap.renderCoordSystem(), c.cs);
        EXPECT_EQ(docProjection(), c.kitProjection) << c.name;
        map.kitMap.clearRenderCoordSystem();
        EXPECT_EQ(docProjection(), own);

        // Asking whether a system can be set must leave no trace: no render system remains and the
        // document keeps its own projection.
        EXPECT_TRUE(map.kitMap.canSetRenderCoordSystem(c.cs)) << c.name;
        EXPECT_FALSE(map.kitMap.renderCoordSystem());
        EXPECT_EQ(docProjection(), own);
    }

    // A map the kit cannot place takes no system and keeps its state.
    kit::Grid plane;
    // A grid with the code 0 gives a picture tied to no place on the Earth. Its own system is a
    // plane one, so both the setting and the trial are refused.
    plane.epsg = 0;
    const QString planePath = QDir(files.dir).filePath(QStringLiteral("план.rsw"));
    ASSERT_TRUE(kit::writeRmf(planePath, plane, false));
    Opened planeMap(planePath);
    ASSERT_TRUE(planeMap.ok);
    EXPECT_FALSE(planeMap.kitMap.setRenderCoordSystem(taken[0].cs));
    EXPECT_FALSE(planeMap.kitMap.canSetRenderCoordSystem(taken[0].cs));
    EXPECT_FALSE(planeMap.kitMap.renderCoordSystem());
    EXPECT_TRUE(planeMap.kitMap.coordSystemFromMap()->isNonEarth());
    EXPECT_EQ(mapMessageEnable(1), 1); // messages are on again
}

TEST(KitMapInterface, ViewSettingsLayersAndSheets)
{
    KitFiles files;
    Opened map(files.picture);
    ASSERT_TRUE(map.ok);
    const HMAP handle = map.kitMap.mapHandle();

    map.kitMap.setBackColor(QColor(10, 20, 30));
    // The kit's colour has red in the low byte: 10 + 20 * 256 + 30 * 65536 = 1971210.
    EXPECT_EQ(mapGetBackColor(handle), 10u + 20u * 256 + 30u * 65536);
    EXPECT_EQ(map.kitMap.getBackColor(), QColor(10, 20, 30));
    map.kitMap.setViewType(PanoramaPrinterView);
    EXPECT_EQ(map.kitMap.getViewType(), PanoramaPrinterView);
    // In the printer view the colour goes to the kit's separate print background. getBackColor
    // still gives the first colour, so a value set in this view is not read back through it.
    map.kitMap.setBackColor(QColor(200, 100, 50));
    EXPECT_EQ(mapGetBackPrintColor(handle), 200u + 100u * 256 + 50u * 65536);
    EXPECT_EQ(map.kitMap.getBackColor(), QColor(10, 20, 30));
    map.kitMap.setNodeView(true);
    EXPECT_TRUE(map.kitMap.getNodeView());

    EXPECT_TRUE(map.kitMap.listLayers().isEmpty());
    // A picture has no layers whose state could be compared, so the test counts how often the
    // view's selection is written: exactly once for the call.
    const int writes = mapGetViewSelectWrites(handle);
    map.kitMap.showAllLayers(false);
    EXPECT_EQ(mapGetViewSelectWrites(handle), writes + 1);

    auto sheets = map.kitMap.getSheetsInfo();
    // A picture counts as one sheet. Its nomenclature is the file's base name, and its name is the
    // file name with the extension.
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0].number, 1);
    EXPECT_EQ(sheets[0].nomenclature, QStringLiteral("снимок"));
    EXPECT_EQ(sheets[0].name, QStringLiteral("снимок.rsw"));
    EXPECT_TRUE(sheets[0].visible);
    map.kitMap.showAllSheets(false);
    EXPECT_FALSE(map.kitMap.getSheetsInfo()[0].visible);
    // Sheets are numbered from 1, while the list returned by getSheetsInfo is indexed from 0.
    map.kitMap.setSheetVisible(1, true);
    EXPECT_TRUE(map.kitMap.getSheetsInfo()[0].visible);

    map.kitMap.setLabelsVisible(false);
    // The kit fills a selection context that the caller creates, and the test has to delete it
    // again. Local 3 is texts and local 0 lines, so hiding the labels must switch off the first
    // and leave the second.
    const HSELECT view = mapCreateMapSelectContext(handle);
    mapGetViewSelect(handle, view);
    EXPECT_FALSE(mapCheckLocal(view, 3));
    EXPECT_TRUE(mapCheckLocal(view, 0));
    mapDeleteSelectContext(view);

    // Without a map the setters do nothing and the getters are empty.
    PanoramaInterface closed;
    closed.showAllSheets(false);
    EXPECT_TRUE(closed.getSheetsInfo().isEmpty());
    EXPECT_TRUE(closed.listLayers().isEmpty());
    EXPECT_EQ(closed.boundingRect(), QRectF());
}

TEST(KitMapInterface, LayerRecordsTravelInVariantsAndStreams)
{
    // Registration has to come first: it makes the type known by name and gives QVariant the
    // operators with which it is written and read.
    registerPanoramaMetaTypes();
    PanoramaLayerMetadataParam layer;
    layer.name = QStringLiteral("Гидрография");
    layer.index = 3;
    PanoramaClassifierObject river;
    river.name = QStringLiteral("Река");
    river.excode = 31410000;
    // Each bit of locals stands for one local number, here lines (0) and texts (3). One classifier
    // object can thus appear in several forms.
    river.locals.setBit(0);
    river.locals.setBit(3);
    layer.objects = {river, PanoramaClassifierObject{QStringLiteral("Озеро"), 31120000, QBitArray(6, true)}};

    const int full = QMetaType::type("norvia::PanoramaLayerMetadataParam");
    ASSERT_NE(full, QMetaType::UnknownType);
    // A stream stores a QVariant of a user type under the type's name, so both spellings must lead
    // to one type for data written under either to be readable.
    EXPECT_EQ(QMetaType::type("PanoramaLayerMetadataParam"), full);

    const QVariant value = QVariant::fromValue(layer);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << value;
    }
    QVariant read;
    QDataStream in(bytes);
    in >> read;
    // Checked before the value is used, because a type that could not be read would leave the
    // variant without a record.
    ASSERT_EQ(in.status(), QDataStream::Ok);
    const auto back = read.value<PanoramaLayerMetadataParam>();
    EXPECT_EQ(back.name, layer.name);
    EXPECT_EQ(back.index, 3);
    ASSERT_EQ(back.objects.size(), 2);
    EXPECT_EQ(back.objects[0].name, QStringLiteral("Река"));
    EXPECT_EQ(back.objects[0].excode, 31410000);
    EXPECT_EQ(back.objects[0].locals, river.locals);
    EXPECT_EQ(back.objects[1].locals, QBitArray(6, true));

    // A negative count reads no objects.
    QByteArray empty;
    {
        QDataStream out(&empty, QIODevice::WriteOnly);
        out.setVersion(12);
        // Follows the record's layout by hand: name, index, then the count of objects. The reader
        // must treat -2 as nothing to read and not use it as a size.
        out << QStringLiteral("x") << qint32(1) << qint32(-2);
    }
    QDataStream shortIn(empty);
    PanoramaLayerMetadataParam none;
    shortIn >> none;
    EXPECT_TRUE(none.objects.isEmpty());
}

TEST(KitMapInterface, VectorMapLayersAndTheirClassifier)
{
    KitFiles files;
    kit::VectorMap written;
    written.kind = 2;
    written.sheets = {{QStringLiteral("N-37-001"), QStringLiteral("Лист")}};
    written.layers = QStringList{QStringLiteral("Гидрография"), QStringLiteral("Дороги"), QStringLiteral("Подписи")};
    // The river is entered twice under one code, as a line and as a text, and once with blanks
    // around its name. The list must join the two into one object with both bits set and trim the
    // name, so the three rows of layer 0 become two objects. Layer 2 has no rows and stays empty.
    written.classifier = {{0, 31410000, 0, QStringLiteral("  Река "), 0x00FF0000},
                          {0, 31410000, 3, QStringLiteral("Река"), 0x00FF0000},
                          {0, 31120000, 1, QStringLiteral("Озеро"), -1},
                          {1, 62131000, 0, QStringLiteral("Дорога"), -1}};
    const QString path = QDir(files.dir).filePath(QStringLiteral("план.sit"));
    ASSERT_TRUE(kit::writeVectorMap(path, written));

    Opened map(path);
    ASSERT_TRUE(map.ok);
    EXPECT_EQ(mapGetLastOpenAccess(), KIT_ACCESS_WRITE);
    EXPECT_TRUE(map.kitMap.canVectorEdit());
    EXPECT_FALSE(map.kitMap.hasZCoordinate());

    const QList<QVariant> layers = map.kitMap.listLayers();
    ASSERT_EQ(layers.size(), 3);
    const auto water = layers[0].value<PanoramaLayerMetadataParam>();
    EXPECT_EQ(water.name, QStringLiteral("Гидрография"));
    EXPECT_EQ(water.index, 0);
    ASSERT_EQ(water.objects.size(), 2);
    EXPECT_EQ(water.objects[0].name, QStringLiteral("Река"));
    EXPECT_EQ(water.objects[0].excode, 31410000);
    QBitArray lineAndText(6);
    lineAndText.setBit(0);
    lineAndText.setBit(3);
    EXPECT_EQ(water.objects[0].locals, lineAndText);
    EXPECT_EQ(layers[2].value<PanoramaLayerMetadataParam>().objects.size(), 0);
    EXPECT_EQ(map.kitMap.getLayerName(1), QStringLiteral("Дороги"));

    // The set holds layer numbers counted from 0, all of them visible on a newly opened map.
    EXPECT_EQ(map.kitMap.getVisibleLayersFromMap(), (QSet<int>{0, 1, 2}));
    // Hiding all layers must cost one write of the view's selection, not one for each of the three
    // layers.
    const int writes = mapGetViewSelectWrites(map.kitMap.mapHandle());
    map.kitMap.showAllLayers(false);
    EXPECT_EQ(mapGetViewSelectWrites(map.kitMap.mapHandle()), writes + 1);
    EXPECT_TRUE(map.kitMap.getVisibleLayersFromMap().isEmpty());
    // Shown after everything was hidden, so the set must hold this one layer and the others must
    // stay hidden.
    map.kitMap.setLayerVisible(1, true);
    EXPECT_EQ(map.kitMap.getVisibleLayersFromMap(), QSet<int>{1});
    EXPECT_TRUE(map.kitMap.isLayerVisible(1));
    EXPECT_FALSE(map.kitMap.isLayerVisible(0));
}

TEST(KitMapInterface, APaintingFailureOffTheGuiThreadIsShownOnItOnce)
{
    QList<norvia::gui::DialogRequest> boxes;
    // Takes the place of the real message boxes: each request is recorded and answered at once, so
    // the test never waits for a user.
    norvia::gui::ScopedDialogAnswerer answerer([&](const norvia::gui::DialogRequest &request) {
        boxes << request;
        return norvia::gui::DialogAnswer{};
    });
    // A map that is not open has no frame: painting fails.
    norvia::PanoramaInterface kitMap;
    const norvia::render::MapViewport viewport(QRectF(0, 0, 100, 100), QRectF(0, 0, 1000, 1000));
    bool empty = false;
    // Two paintings fail on the second thread. The && runs the second only if the first gave no
    // image, so empty becomes true only when both did.
    std::thread renderer([&] {
        empty = kitMap.image(viewport, 1000).image.isNull() && kitMap.image(viewport, 1000).image.isNull();
    });
    // Joining comes before empty is read, since the other thread writes it without a lock.
    renderer.join();
    EXPECT_TRUE(empty);
    // Nothing may be shown from the painting thread. The message waits until this thread handles
    // its events, and the two failures have then become one box.
    EXPECT_TRUE(boxes.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Панорама"));
    EXPECT_FALSE(boxes[0].text.isEmpty());
    // Answered, the next failure shows again.
    kitMap.image(viewport, 1000);
    // The third failure is raised on this thread, yet the test still handles events before
    // counting. It must add a box, as the earlier one has been answered.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), 2);
}

TEST(KitMapInterface, WithNodesShownThePictureIsTheBitmapsButForTheNodes)
{
    namespace kit = norvia::testing::kit;
    kit::VectorMap written;
    written.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    written.layers = QStringList{QStringLiteral("Гидрография")};
    written.classifier = {{0, 31120000, 1, QStringLiteral("Озеро"), 0x00FF0000}};
    // The same corners as in the polygon below, and they must be kept in step with it: the
    // comparison looks for nodes at these places only.
    const QList<QPointF> corners = {{7300200, 6200200}, {7300800, 6200300}, {7300500, 6200800}};
    written.objects = {{QStringLiteral("POLYGON ((7300200 6200200,7300800 6200300,7300500 6200800,7300200 6200200))"), 1, 1,
                        0, 31120000, 1, QString(), {}}};
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("озеро.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, written));
    norvia::PanoramaInterface kitMap;
    ASSERT_TRUE(kitMap.openMapFile(path));
    const QRectF frame = kitMap.boundingRect();
    const norvia::render::MapViewport viewport(QRectF(0, 0, 200, 200), frame);
    // Both pictures use the same viewport and scale and differ only in the node setting, so any
    // pixel that differs is due to it.
    kitMap.setNodeView(false);
    const QImage plain = kitMap.image(viewport, 1000).image;
    kitMap.setNodeView(true);
    const QImage nodes = kitMap.image(viewport, 1000).image;
    kitMap.closeMap();
    ASSERT_FALSE(plain.isNull());
    // Equal sizes are needed before the loop, which reads both images with the same x and y.
    ASSERT_EQ(plain.size(), nodes.size());
    // Where the nodes lie in the picture: y up in the map, down in the picture.
    const auto nearANode = [&](int x, int y) {
        // Turns a corner into pixels by its share of the frame: one at a quarter of the width lies
        // at x = 50 in a picture 200 wide. A node mark may reach 4 pixels from its centre on
        // either axis.
        for (const QPointF &c : corners) {
            const double px = (c.x() - frame.left()) / frame.width() * plain.width();
            const double py = (frame.bottom() - c.y()) / frame.height() * plain.height();
            if (std::abs(px - x) <= 4 && std::abs(py - y) <= 4)
                return true;
        }
        return false;
    };
    // Differing pixels are counted in two groups. Some near the corners prove that the nodes were
    // drawn, and none elsewhere proves that showing them left the rest of the picture as it was.
    int atNodes = 0, elsewhere = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (plain.pixel(x, y) != nodes.pixel(x, y))
                ++(nearANode(x, y) ? atNodes : elsewhere);
    EXPECT_GT(atNodes, 0);
    EXPECT_EQ(elsewhere, 0);
}
