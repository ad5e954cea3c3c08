// Oracle tables and TAB files linked to them on a map, on the SQLite
// stand-in: the layers the plug-in's layer extensions make draw every
// polygon where GDAL burns the same geometry (read from the same
// coordinates, or from the local TAB copy), each in the style its row keeps,
// holes and the space between left empty.

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleLinkedObject.h>
#include <norvia/oracle/OracleTabFile.h>
#include <norvia/oracle/OracleTable.h>

#include <norvia/ServiceLocator.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DbObjectDefinition.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/PasswordDialog.h>
#include <norvia/handles/Handles.h>
#include <norvia/ora/testing/SqliteOraBackend.h>
#include <norvia/render/DatabaseFeatureLayer.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/style/StyleRegistration.h>
#include <norvia/style/TorvelStyleServiceImpl.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>

#include <map>

using namespace norvia;

namespace {

// Draws three parcels through the map renderer and compares the picture with a raster of parcel
// ids that GDAL burns from the same shapes. The Parcels table feeds both sides: its object texts
// fill the SQLite database the layers read, its well-known text goes to GDAL. The comparison looks
// up the expected colour by the burnt id and leaves out pixels near an edge. The fixture builds
// the database and the catalogue, installs the backend and opens the data source; one test draws
// the table itself, the other exports it to a TAB file and draws the linked copy.
const QColor Red(0xff, 0, 0), Blue(0, 0, 0xff), White(Qt::white);

// Ten pixels to the degree, north up: the three parcels side by side.
const QRectF Scene(-1, -1, 42, 12);
// Tied to Scene: 42 by 12 degrees at ten pixels each. GDAL's grid and the map viewport both use
// these values, so a change of one without the other distorts both pictures.
constexpr int Width = 420, Height = 120;

// The wkt and sdo texts must describe the same coordinates, or the two sides of the comparison
// differ. Ids start at 1 because 0 marks pixels without a parcel.
struct Parcel
{
    int id;
    const char *style; // null: the row has none
    const char *wkt;
    const char *sdo;
};

// A red square, a blue triangle and an unstyled square with a square hole.
const Parcel Parcels[] = {
    {1, "Pen (1, 1, 0) Brush (2, 16711680, 16777215)", "POLYGON ((0 0,10 0,10 10,0 10,0 0))",
     "SDO_GEOMETRY(2003, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1), SDO_ORDINATE_ARRAY(0, 0, 10, 0, 10, 10, 0, 10, 0, 0))"},
    {2, "Pen (1, 1, 0) Brush (2, 255, 16777215)", "POLYGON ((15 0,25 0,20 10,15 0))",
     "SDO_GEOMETRY(2003, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1), SDO_ORDINATE_ARRAY(15, 0, 25, 0, 20, 10, 15, 0))"},
    {3, nullptr, "POLYGON ((30 0,40 0,40 10,30 10,30 0),(33 3,33 7,37 7,37 3,33 3))",
     "SDO_GEOMETRY(2003, 8307, NULL, SDO_ELEM_INFO_ARRAY(1, 1003, 1, 11, 2003, 1), "
     "SDO_ORDINATE_ARRAY(30, 0, 40, 0, 40, 10, 30, 10, 30, 0, 33, 3, 33, 7, 37, 7, 37, 3, 33, 3))"},
};

// Waits for the program to end, so the file is complete before the backend opens it.
QString sqlite3(const QString &path, const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {path, command});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        ADD_FAILURE() << "sqlite3: " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The parcel id GDAL burns into each pixel (0 for none), in the map's grid.
std::vector<int> burnt(GDALDatasetH vector)
{
    // The -te option wants the lower y first. QRectF calls its smaller y top(), so top() = -1 goes
    // in as the minimum and bottom() = 11 as the maximum. The burnt value is the ID attribute,
    // hence an integer raster.
    const handles::CplStringList list = handles::stringList(QStringList{
        QStringLiteral("-a"), QStringLiteral("ID"), QStringLiteral("-ot"), QStringLiteral("Int32"), QStringLiteral("-ts"),
        QString::number(Width), QString::number(Height), QStringLiteral("-te"), QString::number(Scene.left()),
        QString::number(Scene.top()), QString::number(Scene.right()), QString::number(Scene.bottom()),
        QStringLiteral("-of"), QStringLiteral("MEM")});
    const handles::GdalRasterizeOptions options(GDALRasterizeOptionsNew(list.get(), nullptr));
    int failed = 0;
    const handles::GdalDataset raster(GDALRasterize("", nullptr, vector, options.get(), &failed));
    // Sized and zeroed up front, so that after a failure the caller still gets a full grid to
    // index.
    std::vector<int> ids(size_t(Width) * Height, 0);
    // The order matters: the band is read only when there is a raster. Buffer and raster have the
    // same size, so nothing is resampled.
    if (!raster || failed ||
        GDALRasterIO(GDALGetRasterBand(raster.get(), 1), GF_Read, 0, 0, Width, Height, ids.data(), Width, Height,
                     GDT_Int32, 0, 0) != CE_None)
        ADD_FAILURE() << "GDAL rasterized nothing: " << CPLGetLastErrorMsg();
    return ids;
}

// The parcels as GDAL reads their well-known text.
std::vector<int> burntFromText()
{
    GDALDriverH memory = GDALGetDriverByName("Memory");
    const handles::GdalDataset dataset(GDALCreate(memory, "", 0, 0, 0, GDT_Unknown, nullptr));
    // No spatial reference is given; the coordinates are plain degrees on the grid that Scene
    // describes.
    OGRLayerH layer = GDALDatasetCreateLayer(dataset.get(), "parcels", nullptr, wkbPolygon, nullptr);
    // The layer copies the definition, so this one is still ours to release. It is the layer's
    // first field, index 0 below.
    const handles::OgrFieldDefn field(OGR_Fld_Create("ID", OFTInteger));
    OGR_L_CreateField(layer, field.get(), TRUE);
    for (const Parcel &parcel : Parcels) {
        const handles::OgrFeature feature(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        OGR_F_SetFieldInteger(feature.get(), 0, parcel.id);
        OGRGeometryH geometry = nullptr;
        // GDAL moves this pointer along the text and does not write through it, so the cast leaves
        // the constant table intact.
        char *text = const_cast<char *>(parcel.wkt);
        EXPECT_EQ(OGR_G_CreateFromWkt(&text, nullptr, &geometry), OGRERR_NONE) << parcel.wkt;
        // The feature takes ownership of the geometry, which is why it is not destroyed here.
        OGR_F_SetGeometryDirectly(feature.get(), geometry);
        EXPECT_EQ(OGR_L_CreateFeature(layer, feature.get()), OGRERR_NONE);
    }
    // The layer belongs to the dataset, which has to live until the burning is done; the ids
    // returned are independent of it.
    return burnt(dataset.get());
}

// The fill colour of each parcel in the OGR style strings GDAL reads (white
// for none), and white where there is no parcel.
std::map<int, QColor> fillsOf(GDALDatasetH vector)
{
    std::map<int, QColor> fills{{0, White}};
    OGRLayerH layer = GDALDatasetGetLayer(vector, 0);
    // Starts from the first feature whatever was read before.
    OGR_L_ResetReading(layer);
    // Each feature is released at the end of its turn, and a null handle ends the loop.
    while (const handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
        const QString style = QString::fromUtf8(OGR_F_GetStyleString(feature.get()));
        // The prefix is nine characters long and the colour after it seven: "BRUSH(fc:#ff0000"
        // yields "#ff0000". A feature without a style string gives an empty text, no match and so
        // white.
        const int at = style.indexOf(QLatin1String("BRUSH(fc:"));
        fills[OGR_F_GetFieldAsInteger(feature.get(), OGR_F_GetFieldIndex(feature.get(), "ID"))] =
            at < 0 ? White : QColor(style.mid(at + 9, 7));
    }
    return fills;
}

// Pixels whose colour is not that of the parcel GDAL burns there, among the
// pixels away from every edge (GDAL burns pixel centres, we antialias); and
// how many such inner pixels each parcel has.
struct Comparison
{
    int wrong = 0;
    // Keyed by parcel id, with 0 for the background and the hole.
    std::map<int, int> inner;
};

// The image must be Width by Height like the ids, with row 0 at the north in both.
Comparison compare(const QImage &image, const std::vector<int> &ids, const std::map<int, QColor> &colours)
{
    Comparison result;
    // The outermost pixels are left out, so the 3 by 3 neighbourhood below stays inside the grid.
    for (int y = 1; y + 1 < Height; ++y)
        for (int x = 1; x + 1 < Width; ++x) {
            const int id = ids[size_t(y) * Width + x];
            bool inner = true;
            // A pixel is inner when all nine ids around it agree. That drops both sides of every
            // edge, where antialiasing mixes colours.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    inner = inner && ids[size_t(y + dy) * Width + x + dx] == id;
            if (!inner)
                continue;
            // Counted before the colour is looked at, so a caller can tell a clean result from one
            // where nothing was compared.
            ++result.inner[id];
            // at() throws for an id without an expected colour, so a parcel missing from the map
            // cannot slip by unnoticed.
            if (image.pixelColor(x, y) != colours.at(id))
                ++result.wrong;
        }
    return result;
}

class OracleLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        norvia::testing::shippedFactory();
        registerTorvelStyles();
        // The service is a single shared instance, and TearDown removes it by the same address so
        // it does not stay registered for later tests.
        serviceLocator.add<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
        dir = QDir(norvia::testing::newScratchDir());
        path = dir.filePath(QStringLiteral("gis.db"));
        QString rows;
        // A missing style becomes a bare NULL, not a quoted word. The texts are put between single
        // quotes as they are, so the parcels must not contain any.
        for (const Parcel &parcel : Parcels)
            rows += QStringLiteral("insert into PARCELS values (%1, %2, '%3');")
                        .arg(parcel.id)
                        .arg(parcel.style ? QStringLiteral("'%1'").arg(QLatin1String(parcel.style)) : QStringLiteral("NULL"),
                             QLatin1String(parcel.sdo));
        // GIS owns the index rows here and the catalogue row below, matching the user in dual and
        // the one set on the connection. The dictionary lists PARCELS_PK as a unique index on ID,
        // and the column itself is declared UNIQUE.
        sqlite3(path, QStringLiteral(
                          "create table dual(\"user\" VARCHAR2(30)); insert into dual values ('GIS');"
                          "create table all_tables(OWNER VARCHAR2(30), TABLE_NAME VARCHAR2(30));"
                          "insert into all_tables values ('MAPINFO', 'MAPINFO_MAPCATALOG');"
                          "create table all_indexes(OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), UNIQUENESS VARCHAR2(9));"
                          "create table all_ind_columns(INDEX_OWNER VARCHAR2(30), INDEX_NAME VARCHAR2(30), "
                          "TABLE_NAME VARCHAR2(30), COLUMN_NAME VARCHAR2(30));"
                          "insert into all_indexes values ('GIS', 'PARCELS_PK', 'UNIQUE');"
                          "insert into all_ind_columns values ('GIS', 'PARCELS_PK', 'PARCELS', 'ID');"
                          "create table PARCELS(ID NUMBER(10) UNIQUE, MI_STYLE VARCHAR2(254), SHAPE SDO_GEOMETRY);") +
                          rows);
        // The catalogue names the system and the style column (the stand-in has no Spatial metadata).
        const QString catalogue = dir.filePath(QStringLiteral("mapinfo.db"));
        // The bounds 0 to 40 by 0 to 10 enclose all three parcels; a parcel added outside them
        // needs wider ones.
        sqlite3(catalogue, QStringLiteral("create table MAPINFO_MAPCATALOG(SPATIALTYPE FLOAT, TABLENAME VARCHAR2(32), "
                                          "OWNERNAME VARCHAR2(32), SPATIALCOLUMN VARCHAR2(32), DB_X_LL FLOAT, DB_Y_LL FLOAT, "
                                          "DB_X_UR FLOAT, DB_Y_UR FLOAT, COORDINATESYSTEM VARCHAR2(1024), SYMBOL VARCHAR2(254), "
                                          "XCOLUMNNAME VARCHAR2(32), YCOLUMNNAME VARCHAR2(32), RENDITIONTYPE INTEGER, "
                                          "RENDITIONCOLUMN VARCHAR2(32), RENDITIONTABLE VARCHAR2(32));"
                                          "insert into MAPINFO_MAPCATALOG values (13.3, 'PARCELS', 'GIS', 'SHAPE', 0, 0, 40, 10, "
                                          "'Earth Projection 1, 104', NULL, 'NO_COLUMN', 'NO_COLUMN', 1, 'MI_STYLE', NULL);"));
        backend = std::make_shared<ora::testing::SqliteOraBackend>(path);
        // The catalogue lives in a file of its own and is attached under the MAPINFO schema name
        // before the data source is opened.
        backend->attachSchema(QStringLiteral("MAPINFO"), catalogue);
        ora::installBackend(backend);
        provider = std::make_unique<OracleDataProvider>();
        connection = std::make_shared<dp::DatabaseDefinition>(QStringLiteral("OracleDataProvider"), QStringLiteral("gis01"), 0,
                                                              QStringLiteral("ORCL"));
        connection->setUser(QStringLiteral("GIS"));
        source = std::dynamic_pointer_cast<OracleDataSource>(provider->openDataSource(connection));
        // A fatal failure here keeps the test body from running, so the tests can use the source
        // unchecked. TearDown still runs.
        ASSERT_TRUE(source);
        wgs = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    }
    void TearDown() override
    {
        // Taken down in reverse order of creation: the source, its provider, then the backend
        // beneath them.
        source.reset();
        provider.reset();
        ora::installBackend(nullptr);
        serviceLocator.remove<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
    }

    // Opens the table anew at each call and gives null if that yields another class, so the
    // callers assert the result.
    std::shared_ptr<OracleTable> oracleTable() const
    {
        return std::dynamic_pointer_cast<OracleTable>(
            source->openDataObject(std::make_shared<dp::DbObjectDefinition>(QStringLiteral("PARCELS"), wgs)));
    }

    // The layer is only borrowed for the call. The pixel rectangle and Scene together fix the same
    // grid that GDAL burns on.
    QImage draw(const render::Layer &layer) const
    {
        return render::MapRenderer().render(QList<const render::Layer *>{&layer},
                                            render::MapViewport(QRectF(0, 0, Width, Height), Scene, wgs), 96);
    }

    // What the layer fills an unstyled polygon with: the default style's colour.
    QColor defaultFill(const std::shared_ptr<dp::Table> &table) const
    {
        // Pixel (50, 60) lies near 4 degrees east and 5 north, inside parcel 1, whose row says
        // red. The plain TableLayer is used because it does not apply the row's style; if it did,
        // this would return red and the check of parcel 3 would fail.
        return draw(render::TableLayer(table)).pixelColor(50, 60);
    }

    QDir dir;
    QString path;
    std::shared_ptr<ora::testing::SqliteOraBackend> backend;
    std::unique_ptr<OracleDataProvider> provider;
    std::shared_ptr<dp::DatabaseDefinition> connection;
    std::shared_ptr<OracleDataSource> source;
    cs::CoordSystemPtr wgs;
    // The linked file's header holds no password: the prompt is answered.
    gui::ScopedDialogAnswerer answerer{[](const gui::DialogRequest &) {
        // Fills in every password dialog that exists at the moment. Any other dialog is accepted
        // as it is.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<gui::PasswordDialog *>(widget))
                dialog->setPassword(QStringLiteral("s3cret"));
        gui::DialogAnswer answer;
        answer.button = int(QDialog::Accepted);
        return answer;
    }};
};

// Goes from the choice of the layer, through its links to the wrapper and the table, to the
// pixels, then to a copy and to the style override.
TEST_F(OracleLayer, ATableDrawsItsPolygonsWhereGdalBurnsThemEachInItsRowsStyle)
{
    const std::shared_ptr<OracleTable> oracle = oracleTable();
    ASSERT_TRUE(oracle);
    // The map shows the editing wrapper; the extension finds the table behind it.
    const auto shown = std::make_shared<dp::TransactionalTable>(oracle);
    // Both extensions are asked about the object, so the test shows that one takes it and that the
    // other leaves it alone.
    const render::TableLayerExtensionTemplate<OracleTable, render::DatabaseFeatureLayer> tables;
    const render::TableLayerExtensionTemplate<OracleLinkedObject, render::LinkedFeatureLayer> links;
    EXPECT_TRUE(tables.accepts(*shown->originalObject()));
    EXPECT_FALSE(links.accepts(*shown->originalObject()));
    // createLayer returns a bare pointer, which the caller owns.
    const std::unique_ptr<render::Layer> layer(tables.createLayer(shown));
    ASSERT_TRUE(layer);
    const auto *database = dynamic_cast<const render::DatabaseFeatureLayer *>(layer.get());
    ASSERT_TRUE(database);
    EXPECT_EQ(database->table(), shown);
    // The layer keeps both: table() is the wrapper and databaseObject() the wrapped table. The
    // cast puts both sides on the same base type for comparing addresses.
    EXPECT_EQ(database->databaseObject().get(), static_cast<const dp::DatabaseObject *>(oracle.get()));
    EXPECT_EQ(layer->name(), shown->name());

    const QColor unstyled = defaultFill(shown);
    // If the default fill were white, parcel 3 could not be told from its hole or the background.
    ASSERT_NE(unstyled, White);
    // The hole in parcel 3 is burnt as 0, so it has to come out white like the space between the
    // parcels.
    const Comparison result = compare(draw(*layer), burntFromText(), {{0, White}, {1, Red}, {2, Blue}, {3, unstyled}});
    EXPECT_EQ(result.wrong, 0);
    // A low floor that shows real areas were compared. A full square covers about 10000 pixels and
    // the triangle about half as many, against limits of 1000 and 333.
    for (int id : {0, 1, 2, 3})
        EXPECT_GT(result.inner.at(id), 1000 / (id == 2 ? 3 : 1)) << "parcel " << id;

    // A copy draws the same; the layer's style override wins over the rows' styles.
    const std::unique_ptr<render::Layer> copy(layer->clone());
    EXPECT_EQ(draw(*copy), draw(*layer));
    const QColor green(0, 0xc0, 0);
    // The dynamic_cast above has proved the class; its result is a pointer to const, so the setter
    // needs this cast.
    static_cast<render::DatabaseFeatureLayer *>(layer.get())
        ->setOverridenStyle(std::make_shared<render::PolygonFillStyleImpl>(green));
    // The override reaches the unstyled parcel as well, while id 0 must stay white.
    EXPECT_EQ(compare(draw(*layer), burntFromText(), {{0, White}, {1, green}, {2, green}, {3, green}}).wrong, 0);
}

// The expected side comes from the exported file, so this checks the drawing of the copy and,
// through the two named colours, what the export put in it.
TEST_F(OracleLayer, ALinkedTabFileDrawsItsLocalCopyWhereGdalBurnsTheCopy)
{
    const QString tab = dir.filePath(QStringLiteral("parcels.tab"));
    // Declared before the manager that keeps its address, so it is destroyed after it.
    OracleTabFileExtension extension(nullptr);
    const std::shared_ptr<OracleTable> oracle = oracleTable();
    ASSERT_TRUE(oracle);
    ASSERT_EQ(extension.exportToTabFile(oracle.get(), QFileInfo(tab), nullptr), 1);
    dp::TabFileExtensionManager manager;
    manager.registerExtension(&extension);
    // The cast gives null if the file opens as anything but a linked object. The provider is lent
    // as a bare pointer and stays owned by the fixture.
    const auto linked = std::dynamic_pointer_cast<OracleLinkedObject>(
        dp::FileOpeningWorkflow({provider.get()}, &manager).tryOpenTabFile(tab));
    ASSERT_TRUE(linked);
    const auto shown = std::make_shared<dp::TransactionalTable>(linked);

    const render::TableLayerExtensionTemplate<OracleTable, render::DatabaseFeatureLayer> tables;
    const render::TableLayerExtensionTemplate<OracleLinkedObject, render::LinkedFeatureLayer> links;
    // The answers are the reverse of those for a plain table.
    EXPECT_FALSE(tables.accepts(*shown->originalObject()));
    ASSERT_TRUE(links.accepts(*shown->originalObject()));
    const std::unique_ptr<render::Layer> layer(links.createLayer(shown));
    const auto *local = dynamic_cast<const render::LinkedFeatureLayer *>(layer.get());
    ASSERT_TRUE(local);
    EXPECT_EQ(local->linkedObject(), linked);
    EXPECT_EQ(layer->name(), shown->name());

    // GDAL reads the TAB file itself, not the Parcels text, so any rounding of coordinates in the
    // file affects both pictures alike.
    const handles::GdalDataset copy(GDALOpenEx(tab.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr,
                                               nullptr, nullptr));
    ASSERT_TRUE(copy) << CPLGetLastErrorMsg();
    // The copy keeps the rows' styles as the TAB family's own (the unstyled
    // row got the family's default), each drawn in the fill GDAL reads.
    const std::map<int, QColor> fills = fillsOf(copy.get());
    // Checked against the fixed colours first; otherwise a style lost in the export would go
    // unnoticed, because the map below is compared with the file's own fills.
    EXPECT_EQ(fills.at(1), Red);
    EXPECT_EQ(fills.at(2), Blue);
    const Comparison result = compare(draw(*layer), burnt(copy.get()), fills);
    EXPECT_EQ(result.wrong, 0);
    // The background and the three parcels: a parcel missing from the copy would leave fewer ids,
    // even with no wrong pixel.
    EXPECT_EQ(result.inner.size(), 4u);
}

} // namespace
