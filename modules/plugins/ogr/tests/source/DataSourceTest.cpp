/*
 * Checks what an OGR data source reports of the file it opens: layers, access mode, codec,
 * coordinate system, schema and the tables it hands out. Files are written on the spot: CSV text
 * goes through a GDAL driver into a scratch directory, the path goes into a file definition, and
 * the source is built from that definition and the provider. Results are compared with fixed
 * values or with what a second GDAL handle says of the same file. Where one rule has several
 * cases, they are rows of a table run through one loop.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrRenditionAttributeDefinition.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/OverrideTableSchemaDefinition.h>
#include <norvia/testing/QtPrinters.h>

#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

// Joined from string literals at compile time, so the macro must expand to a literal.
const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");
// Two rows with one point each; the vector tile test counts on exactly these two features.
const QByteArray pointCsv = "wkt,name\n\"POINT (1 2)\",a\n\"POINT (3 4)\",b\n";

class OgrDataSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs again before each test in the same process, so the registration has to bear being
        // repeated.
        registerOgrTypes();
        nt::shippedOrvexFactory();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
        m_dir = QDir(nt::newScratchDir());
    }

    // The constructor does the opening, so a path that cannot be opened throws from here. The
    // source gets the provider as a raw pointer; the fixture owns the provider and outlives the
    // locals of a test body.
    std::shared_ptr<OgrDataSource> open(const QString &path, dp::AccessMode mode = dp::Access_ReadWrite)
    {
        auto definition = std::make_shared<OgrFileDefinition>(path);
        definition->setAccessMode(mode);
        return std::make_shared<OgrDataSource>(definition, m_provider.get());
    }

    // The options are ogr2ogr arguments, such as "-nln zeta" for the layer name or "-lco" for a
    // layer creation option.
    QString make(const char *file, const char *driver, const QStringList &options = {}, const QByteArray &csv = pointCsv)
    {
        return nt::makeFromCsv(m_dir.filePath(QString::fromLatin1(file)), QString::fromLatin1(driver), csv, {}, options);
    }

    std::unique_ptr<OgrDataProvider> m_provider;
    QDir m_dir;
};

// The expected order is not written down but asked of GDAL through a second handle on the same
// file, so the test holds whatever order the driver lists the layers in.
TEST_F(OgrDataSourceTest, LayersInGdalsOrder)
{
    const QString path = make("many.gpkg", "GPKG", {"-nln", "zeta"});
    // "-update" adds to the GeoPackage that already holds zeta, which makes four layers in one
    // file.
    for (const char *name : {"alpha", "Roads", "mid"})
        nt::makeFromCsv(path, QStringLiteral("GPKG"), pointCsv, {}, {"-update", "-nln", name});
    const auto source = open(path);
    const auto peer = nt::openPeer(path);
    QStringList expected;
    for (int i = 0; i < GDALDatasetGetLayerCount(peer->dataset()); ++i)
        expected << QString::fromUtf8(OGR_L_GetName(GDALDatasetGetLayer(peer->dataset(), i)));
    QStringList names;
    for (const auto &layer : source->layers())
        names << layer.first;
    EXPECT_EQ(names, expected);
    ASSERT_EQ(source->contents().size(), expected.size());
    EXPECT_EQ(source->contents().front()->displayName(), expected.front());

    // Names match ignoring case; a named definition of a many-layer source needs its layer.
    EXPECT_TRUE(source->getLayerByName(QStringLiteral("ROADS")));
    // Asked for as "ROADS", the table comes back with the layer's own spelling, "Roads".
    const auto roads = source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("ROADS")));
    ASSERT_TRUE(roads);
    EXPECT_EQ(roads->name(), QStringLiteral("Roads"));
    // An unknown name and an empty one both give null rather than an exception; with four layers
    // an empty name singles out none of them.
    EXPECT_FALSE(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("none"))));
    EXPECT_FALSE(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(QString())));
}

// With a single layer, a definition without a name opens that layer. A name that matches no layer
// is accepted from an override definition but not from a plain one, and a LIBKML source refuses it
// even from an override.
TEST_F(OgrDataSourceTest, OneLayerRule)
{
    const QString shp = make("roads.shp", "ESRI Shapefile", {"-a_srs", "EPSG:4326"});
    const QString kml = make("roads.kml", "LIBKML");
    struct Case
    {
        const char *name;
        QString path;
        // Legal as a field name: the word is special only after a member function's declarator.
        bool override;
        QString requested;
        bool opens;
    };
    const Case cases[] = {
        {"nameless", shp, false, QString(), true},
        {"override under another name", shp, true, QStringLiteral("other"), true},
        {"plain definition under another name", shp, false, QStringLiteral("other"), false},
        {"override of a LIBKML source under another name", kml, true, QStringLiteral("other"), false},
        {"nameless LIBKML", kml, false, QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = open(c.path);
        std::shared_ptr<const dp::NamedObjectDefinition> definition =
            c.override ? std::make_shared<dp::OverrideTableSchemaDefinition>(c.requested)
                       : std::make_shared<dp::NamedObjectDefinition>(c.requested);
        const auto table = std::dynamic_pointer_cast<OgrTable>(source->openDataObject(definition));
        // A refused request gives null and the cast passes null on, so one comparison serves the
        // rows that open and those that do not.
        ASSERT_EQ(table != nullptr, c.opens);
        if (!table)
            continue;
        // Asked for as "other", the table's definition still carries the layer's real name, while
        // its kind, override or plain, stays as requested.
        const auto opened = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(table->definition());
        EXPECT_EQ(opened->name(), source->layers().front().first);
        EXPECT_EQ(c.override, dynamic_cast<const dp::OverrideTableSchemaDefinition *>(opened.get()) != nullptr);
    }
}

// The source ends up with the weaker of the mode asked for and what the driver allows: the
// shapefile and the GeoPackage keep read-write, GeoJSON and LIBKML drop to read-only without an
// error.
TEST_F(OgrDataSourceTest, AccessModes)
{
    const QString shp = make("edit.shp", "ESRI Shapefile");
    const QString geojson = make("edit.geojson", "GeoJSON");
    const QString kml = make("edit.kml", "LIBKML");
    const QString gpkg = make("edit.gpkg", "GPKG");
    struct Case
    {
        QString path;
        dp::AccessMode asked;
        dp::AccessMode expected;
    };
    const Case cases[] = {
        {shp, dp::Access_ReadWrite, dp::Access_ReadWrite},   {shp, dp::Access_ReadOnly, dp::Access_ReadOnly},
        {gpkg, dp::Access_ReadWrite, dp::Access_ReadWrite},  {geojson, dp::Access_ReadWrite, dp::Access_ReadOnly},
        {kml, dp::Access_ReadWrite, dp::Access_ReadOnly},    {geojson, dp::Access_ReadOnly, dp::Access_ReadOnly},
    };
    for (const Case &c : cases) {
        // Some paths occur in two rows, so the mode is added, as its number, to tell them apart.
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.asked));
        const auto source = open(c.path, c.asked);
        EXPECT_EQ(source->accessMode(), c.expected);
        // Opened for update only when editable.
        EXPECT_EQ(GDALDatasetTestCapability(source->dataset(), ODsCCreateLayer) != 0, c.expected == dp::Access_ReadWrite);
    }
    // A temporary source keeps its own mode whatever the driver.
    const auto memory = m_provider->createMemoryDataSource();
    EXPECT_EQ(memory->accessMode(), dp::Access_ReadWrite);
}

// A .gdbtable path is opened through its folder, yet the message must name the path the caller
// gave.
TEST_F(OgrDataSourceTest, OpeningFailureQuotesThePathPassedIn)
{
    const QString missing = m_dir.filePath(QStringLiteral("nowhere/a00000009.gdbtable"));
    try {
        nt::GdalQuietErrors quiet;
        open(missing);
        // Returns from the test at once, so the check of the null definition below is skipped too.
        FAIL() << "opened";
    } catch (const std::runtime_error &e) {
        // Only the first line of the message is fixed; whatever follows the line break is left
        // open.
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Не могу открыть источник данных %1\n").arg(missing))) << e.what();
    }
    // A null definition is told apart by type: std::invalid_argument is not a std::runtime_error,
    // so a handler like the one above would not catch it.
    EXPECT_THROW(OgrDataSource(nullptr, m_provider.get()), std::invalid_argument);
}

TEST_F(OgrDataSourceTest, GdbtableOpensItsFolder)
{
    const QString gdb = make("city.gdb", "OpenFileGDB", {"-nlt", "POINT"});
    // The first table file listed is taken, whichever it is, because the layer is looked up by
    // name in the whole folder afterwards.
    const QStringList tables = QDir(gdb).entryList({QStringLiteral("*.gdbtable")});
    ASSERT_FALSE(tables.isEmpty());
    const auto source = open(QDir(gdb).filePath(tables.front()));
    EXPECT_TRUE(source->isGDB());
    EXPECT_TRUE(source->getLayerByName(QStringLiteral("data")));
}

// The column is spelled "Ogr_Style" to show that case does not matter. From the same CSV the
// GeoPackage gives one rendition attribute and the LIBKML source two.
TEST_F(OgrDataSourceTest, StyleFieldInAnyCaseIsARendition)
{
    const QByteArray csv = "wkt,name,Ogr_Style\n\"POINT (1 2)\",a,\"SYMBOL(id:ogr-sym-1)\"\n";
    const QString gpkg = nt::makeFromCsv(m_dir.filePath(QStringLiteral("styled.gpkg")), QStringLiteral("GPKG"), csv);
    const QString kml = nt::makeFromCsv(m_dir.filePath(QStringLiteral("styled.kml")), QStringLiteral("LIBKML"), csv);
    struct Case
    {
        QString path;
        int renditions;
    };
    // Bare braces have no type that a range-for could deduce, so the elements name Case
    // themselves.
    for (const Case &c : {Case{gpkg, 1}, Case{kml, 2}}) {
        SCOPED_TRACE(c.path.toStdString());
        const auto source = open(c.path);
        cs::CoordSystemPtr system;
        const dp::TableSchema schema = source->getSchemaForLayer(source->layers().front().second, system, QString());
        int renditions = 0;
        for (int i = 0; i < schema.count(); ++i) {
            renditions += dynamic_cast<const OgrRenditionAttributeDefinition *>(&schema.attribute(i)) != nullptr;
            // Fails only when both halves hold: the name is ogr_style in some case and the
            // definition is a simple one. Other attributes, such as "name", may be simple.
            EXPECT_NE(schema.attribute(i).name().compare(QLatin1String("ogr_style"), Qt::CaseInsensitive) == 0
                          && dynamic_cast<const OgrSimpleAttributeDefinition *>(&schema.attribute(i)),
                      true);
        }
        EXPECT_EQ(renditions, c.renditions);
        EXPECT_TRUE(dynamic_cast<const OgrGeometryAttributeDefinition *>(&schema.attribute(0)));
    }
}

TEST_F(OgrDataSourceTest, ShapefileSystemFromPrjOrDefinition)
{
    const QString withPrj = make("with.shp", "ESRI Shapefile", {"-a_srs", "EPSG:4326"});
    const QString without = make("without.shp", "ESRI Shapefile");
    // Guards the premise: if the driver had written a .prj here, the checks on the missing file
    // would prove nothing.
    ASSERT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("without.prj"))));

    // One capture spans both files, so order matters: the error text must be absent after the
    // first source and may appear only once the file without a .prj is opened.
    log::LogCapture capture;
    const auto fromPrj = open(withPrj);
    EXPECT_TRUE(fromPrj->getOrvexFromExternalSource());
    EXPECT_TRUE(capture.contains(log::Level::Info, QStringLiteral("From prj esri format file:")));
    EXPECT_FALSE(capture.contains(log::Level::Error, QStringLiteral("Ошибка открытия файла")));
    const auto table = std::dynamic_pointer_cast<OgrTable>(fromPrj->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->coordSystem());

    // No .prj: the definition's default system, else none.
    EXPECT_FALSE(open(without)->getOrvexFromExternalSource());
    EXPECT_TRUE(capture.contains(log::Level::Error, QStringLiteral("Ошибка открытия файла")));
    // Built by hand instead of through open(), because the default system has to be on the
    // definition before the source is constructed from it.
    auto definition = std::make_shared<OgrFileDefinition>(without);
    const cs::CoordSystemPtr mercator = nt::shippedOrvexFactory()->coordSystemEpsg3857();
    definition->setDefaultCoordSystem(mercator);
    const auto source = std::make_shared<OgrDataSource>(definition, m_provider.get());
    const auto contents = source->contents();
    ASSERT_EQ(contents.size(), 1);
    // The default system travels in the listed definition, which therefore has to be an override
    // and not a plain named one.
    const auto *override = dynamic_cast<const dp::OverrideTableSchemaDefinition *>(contents.front().get());
    ASSERT_TRUE(override);
    EXPECT_EQ(override->coordSystem(), mercator);
    const auto withDefault = std::dynamic_pointer_cast<OgrTable>(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
    ASSERT_TRUE(withDefault);
    EXPECT_EQ(withDefault->coordSystem(), mercator);
    // Lacking both a .prj and a default is no failure: the table opens and simply has no system.
    const auto bare = std::dynamic_pointer_cast<OgrTable>(open(without)->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->coordSystem());
}

TEST_F(OgrDataSourceTest, FormatsAndCodecs)
{
    const QString cpg = make("cpg.shp", "ESRI Shapefile", {"-lco", "ENCODING=KOI8-R"});
    // The CSV has no wkt column, so there is no geometry and a bare .dbf is what gets opened:
    // isDBF() holds and isShapefile() does not.
    const QString dbfOnly = m_dir.filePath(QStringLiteral("table.dbf"));
    nt::makeFromCsv(dbfOnly, QStringLiteral("ESRI Shapefile"), "name,num\na,1\n");
    // Only the DBF's language byte names the code page.
    const QString ldid = make("ldid.shp", "ESRI Shapefile", {"-lco", "ENCODING=CP866"});
    // While the .cpg exists it names the encoding as well, and the language byte would go
    // untested.
    ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("ldid.cpg"))));
    {
        // GDAL leaves the byte 0; 0x26 is code page 866.
        QFile dbf(m_dir.filePath(QStringLiteral("ldid.dbf")));
        // WriteOnly alone would truncate the file; ReadWrite lets one header byte be replaced in
        // place. The block closes the file before the source opens it.
        ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
        dbf.seek(29);
        dbf.write("\x26", 1);
    }
    const QString geojson = make("a.geojson", "GeoJSON");
    const QString gml = make("a.gml", "GML");
    const QString fgb = make("a.fgb", "FlatGeobuf");
    struct Case
    {
        QString path;
        bool shapefile;
        bool dbf;
        bool gml;
        // Null skips the codec check for that row.
        const char *codec;
    };
    const Case cases[] = {
        {cpg, true, false, false, "KOI8-R"},
        {ldid, true, false, false, "IBM866"},
        {dbfOnly, false, true, false, nullptr},
        {geojson, false, false, false, "UTF-8"},
        {gml, false, false, true, "UTF-8"},
        {fgb, false, false, false, "UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto source = open(c.path);
        EXPECT_EQ(source->isShapefile(), c.shapefile);
        EXPECT_EQ(source->isDBF(), c.dbf);
        EXPECT_EQ(source->isGML(), c.gml);
        if (c.codec) {
            EXPECT_EQ(source->dataSourceCodec(), QTextCodec::codecForName(c.codec));
        }
        const auto table = std::dynamic_pointer_cast<OgrTable>(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
        ASSERT_TRUE(table);
        // The .dbf holds one row and the point files two, hence a lower bound.
        EXPECT_GE(table->count(dp::QuerySelectAll()), 1u);
    }
}

// A tile of a vector-tile pyramid: opened by the hidden MVT driver, in web Mercator.
TEST_F(OgrDataSourceTest, VectorTile)
{
    const QString pyramid = m_dir.filePath(QStringLiteral("tiles"));
    // With both zoom limits at 0 the pyramid is the single tile 0/0/0, which holds both points.
    // "-a_srs" declares the CSV numbers to be degrees, and the tile is still expected in web
    // Mercator.
    nt::makeFromCsv(pyramid, QStringLiteral("MVT"), pointCsv, {},
                    {"-a_srs", "EPSG:4326", "-dsco", "MINZOOM=0", "-dsco", "MAXZOOM=0", "-dsco", "COMPRESS=NO"});
    const QString tile = QDir(pyramid).filePath(QStringLiteral("0/0/0.pbf"));
    ASSERT_TRUE(QFileInfo::exists(tile));
    const auto source = open(tile);
    EXPECT_TRUE(source->isOfDriver(QStringLiteral("MVT")));
    // open() asked for read-write, so this is the mode the driver leaves.
    EXPECT_EQ(source->accessMode(), dp::Access_ReadOnly);
    ASSERT_EQ(source->layers().size(), 1);
    EXPECT_EQ(source->getOrvexFromExternalSource(), nt::shippedOrvexFactory()->coordSystemEpsg3857());
    const auto table = std::dynamic_pointer_cast<OgrTable>(source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->count(dp::QuerySelectAll()), 2u);
}

} // namespace
