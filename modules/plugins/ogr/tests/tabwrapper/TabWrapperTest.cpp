/*
 * Checks the way from an open OGR table to a saved TAB header and back. Sources are made from CSV
 * text with GDAL drivers in scratch folders, opened through an OgrDataProvider and saved through a
 * manager that holds an OgrTabFileExtension. The header is then read with a bare TabFileParser to
 * check its contents, or opened through a workflow to compare name, codec, rows and coordinate
 * system with the first table. The last tests leave this path: they write headers by hand, drive
 * OgrTabFileParser directly, and export over a target with a TAB file beside it.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>
#include <norvia/ogr/OgrTabFileExtension.h>
#include <norvia/ogr/OgrTabFileParser.h>
#include <norvia/ogr/OgrTable.h>
#include <norvia/ogr/ShpExportTarget.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/Feature.h>
#include <norvia/dp/Json.h>
#include <norvia/testing/QtPrinters.h>

#include <QTextCodec>
#include <QTextStream>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");
// The names are Cyrillic so that a wrong codec shows up as soon as rows are compared; plain ASCII
// would read the same in most code pages.
const QByteArray csvRows = "wkt,name,num\n\"POINT (1 2)\",один,1\n\"POINT (3 4)\",два,2\n";
// Without a system given here the sources would have none for the reopened table to be compared
// with.
const QStringList csvOptions{QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326"), QStringLiteral("-nlt"),
                             QStringLiteral("POINT")};

// A file that can't be opened gives an empty array, the same as an empty file. Comparisons of
// "before" and "after" therefore mean something only when the file was written first, as the tests
// do.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Features as "name|num", in reading order.
QStringList rows(const dp::Table &table)
{
    QStringList result;
    const auto names = dp::attributeNames<dp::AttributeDefinition>(table.tableSchema());
    const dp::CursorPtr cursor = table.select(dp::QuerySelectAll(*names));
    while (cursor->moveNext()) {
        QStringList values;
        for (const auto &item : *dp::attributePlan<dp::SimpleAttributeDefinition>(table.tableSchema()))
            values << cursor->item()->getAttribute(item.position).toString();
        // With the columns name and num, the first row of csvRows becomes "один|1".
        result << values.join(QLatin1Char('|'));
    }
    return result;
}

// An object of another provider.
class OtherObject : public dp::DataObject
{
public:
    // The data source is null: the object serves only to be refused by the extension.
    OtherObject() : dp::DataObject(nullptr) {}
};

// Gives each test its own provider, extension, manager and scratch folder, so that headers saved
// by one test can't be found by another.
class TabWrapperTest : public ::testing::Test
{
protected:
    // The types are registered before the provider is constructed, which is why the provider is a
    // pointer filled here and not a plain member.
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        nt::rawShapefileText();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
        // Registered by address, so the extension has to stay alive as long as the manager uses
        // it.
        m_manager.registerExtension(&m_extension);
        m_dir = QDir(nt::newScratchDir());
    }

    // Opens one layer read-only. A null codec leaves the choice to the definition, and an empty
    // layer name asks for no particular layer. The function returns a value, so it can't use the
    // fatal ASSERT macros: a failure is recorded here, and callers must still check the result
    // before using it.
    std::shared_ptr<OgrTable> open(const QString &path, const char *codec = nullptr, const QString &layer = QString())
    {
        auto definition = std::make_shared<OgrFileDefinition>(path);
        if (codec)
            definition->setCodecByName(codec);
        definition->setAccessMode(dp::Access_ReadOnly);
        auto source = std::make_shared<OgrDataSource>(definition, m_provider.get());
        auto table = std::dynamic_pointer_cast<OgrTable>(
            source->openDataObject(std::make_shared<dp::NamedObjectDefinition>(layer)));
        EXPECT_TRUE(table) << path.toStdString();
        return table;
    }

    // Returns the manager's result code. The tests below expect 1 when a header was written and 0
    // when the source is of a kind that gets none.
    int saveAsTab(dp::DataObject *object, const QString &tab)
    {
        return m_manager.exportToTabFile(object, QFileInfo(tab), m_provider.get());
    }

    // The workflow knows only the OGR provider and this manager. A header whose kind the extension
    // doesn't claim therefore gives null, not a table of another provider.
    std::shared_ptr<OgrTable> reopen(const QString &tab)
    {
        const dp::FileOpeningWorkflow workflow({m_provider.get()}, &m_manager);
        return std::dynamic_pointer_cast<OgrTable>(workflow.tryOpenTabFile(tab));
    }

    // Makes a source in the current m_dir and returns the path to open it by. The driver is a GDAL
    // driver name, and the options go to the conversion as they are.
    QString make(const QString &name, const char *driver, const QByteArray &csv = csvRows,
                 const QStringList &options = csvOptions)
    {
        return nt::makeFromCsv(m_dir.filePath(name), QString::fromLatin1(driver), csv, {}, options);
    }

    std::unique_ptr<OgrDataProvider> m_provider;
    // Declared before the manager, so that it is destroyed after the manager that was given its
    // address.
    OgrTabFileExtension m_extension;
    dp::TabFileExtensionManager m_manager;
    // Assigned in SetUp; the first test replaces it for each of its cases.
    QDir m_dir;
};

// What is saved as TAB opens again, through the header, to the same data.
TEST_F(TabWrapperTest, SavedWrappersReopenToTheSameTable)
{
    const struct
    {
        const char *file;
        const char *driver;
        QStringList options;
        // Null opens the table with the codec it finds by itself.
        const char *codec;
        dp::TabFileParser::TypeSource kind;
        const char *format; // the FME format, when any
    } cases[] = {
        {"roads.shp", "ESRI Shapefile", csvOptions + QStringList{"-lco", "ENCODING=CP1251"}, "windows-1251",
         dp::TabFileParser::Shapefile, nullptr},
        {"roads.shp", "ESRI Shapefile", csvOptions + QStringList{"-lco", "ENCODING=UTF-8"}, nullptr,
         dp::TabFileParser::Shapefile, nullptr},
        {"places.kml", "LIBKML", csvOptions, nullptr, dp::TabFileParser::Kml, "OGCKML"},
        {"places.gml", "GML", csvOptions, nullptr, dp::TabFileParser::Gml, "GML"},
        {"places.gdb", "OpenFileGDB", csvOptions, nullptr, dp::TabFileParser::FileGdb, "GEODATABASE_FILE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.codec ? c.codec : "default"));
        // Two cases make a "roads.shp" with different encodings; a new folder keeps the second
        // from meeting the files of the first.
        m_dir = QDir(nt::newScratchDir());
        const QString path = make(QString::fromLatin1(c.file), c.driver, csvRows, c.options);
        const auto table = open(path, c.codec);
        ASSERT_TRUE(table);
        // Saved elsewhere: the header finds its source from another folder.
        const QString tab = QDir(nt::newScratchDir()).filePath(QStringLiteral("saved.tab"));
        ASSERT_EQ(saveAsTab(table.get(), tab), 1);

        dp::TabFileParser parser;
        ASSERT_TRUE(parser.parse(tab));
        // A shapefile has a header kind of its own, while the other cases are told apart by the
        // format in the metadata.
        EXPECT_EQ(parser.typeSource(), c.kind);
        if (c.format) {
            EXPECT_EQ(parser.readMetadata(dp::TabMetaKey::FmeFormat), QString::fromLatin1(c.format));
        }
        // Codecs are compared by MIB number, which stays the same whatever alias a codec was asked
        // for by.
        EXPECT_EQ(parser.codecData()->mibEnum(), table->codec()->mibEnum());
        const QString charset = dp::TabFileParser::tabCharset(table->codec());
        // The charset decides both the version and the byte order mark. The windows-1251 case is
        // written as WindowsCyrillic, so it gets version 300 and no mark; a UTF-8 table gets 1520
        // and starts with EF BB BF.
        EXPECT_EQ(parser.version(), charset == QLatin1String("UTF-8") ? 1520 : 300) << charset.toStdString();
        const QByteArray bytes = fileBytes(tab);
        EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), charset == QLatin1String("UTF-8"));

        const auto reopened = reopen(tab);
        ASSERT_TRUE(reopened);
        // Compared as QFileInfo, so that two spellings of one path count as equal.
        EXPECT_EQ(QFileInfo(reopened->sourcefilePath()), QFileInfo(path));
        EXPECT_EQ(reopened->name(), table->name());
        EXPECT_EQ(reopened->codec()->mibEnum(), table->codec()->mibEnum());
        EXPECT_EQ(rows(*reopened), rows(*table));
        // Fatal, because the next check reads row 0. It also keeps the comparison above from
        // passing on two empty lists.
        ASSERT_EQ(rows(*reopened).size(), 2);
        // Looks for a part of the row only, since a driver may put columns of its own around name
        // and num.
        EXPECT_TRUE(rows(*reopened)[0].contains(QStringLiteral("один|"))) << rows(*reopened)[0].toStdString();
        ASSERT_TRUE(reopened->coordSystem());
        EXPECT_TRUE(reopened->coordSystem()->isEqual(*table->coordSystem()));
    }
}

// A DBF table writes a header of its own kind, which the TAB provider opens.
TEST_F(TabWrapperTest, DbfHeadersNameTheDbfAndAreLeftToTheTabProvider)
{
    const QString shp = make(QStringLiteral("table.shp"), "ESRI Shapefile");
    const QString dbf = m_dir.filePath(QStringLiteral("table.dbf"));
    // Without the .shp and .shx only the attribute table is left to open, and the table reports
    // itself as a DBF.
    QFile::remove(shp);
    QFile::remove(m_dir.filePath(QStringLiteral("table.shx")));
    const auto table = open(dbf);
    ASSERT_TRUE(table);
    ASSERT_TRUE(table->isDBF());
    const QString tab = m_dir.filePath(QStringLiteral("table.tab"));
    // Saving succeeds although the extension won't open the result: writing a header and claiming
    // one are separate decisions.
    ASSERT_EQ(saveAsTab(table.get(), tab), 1);
    dp::TabFileParser parser;
    ASSERT_TRUE(parser.parse(tab));
    EXPECT_EQ(parser.typeSource(), dp::TabFileParser::Dbf);
    EXPECT_EQ(parser.externalFile(), QFileInfo(dbf));
    EXPECT_EQ(parser.attributeList().size(), 2);
    EXPECT_FALSE(m_extension.isSupport(parser));
    // Null because no TAB provider is in the workflow that reopen builds.
    EXPECT_FALSE(reopen(tab));
}

// Only headers of OGR sources are saved; a refused save leaves an older TAB file as it was.
TEST_F(TabWrapperTest, ResultsOfSavingAndWhatTheyLeave)
{
    const QString json = make(QStringLiteral("a.geojson"), "GeoJSON");
    const auto geojson = open(json);
    ASSERT_TRUE(geojson);
    const QString tab = m_dir.filePath(QStringLiteral("a.tab"));
    // A GeoJSON source gets no header: the result is 0 and no file appears.
    EXPECT_EQ(saveAsTab(geojson.get(), tab), 0);
    EXPECT_FALSE(QFile::exists(tab));

    // From here on a TAB file already exists, and its bytes are compared after every kind of
    // refusal. A save that emptied or replaced it before finding out that it can't go on would be
    // caught.
    nt::writeBytes(tab, "!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n  Type NATIVE\n");
    const QByteArray before = fileBytes(tab);
    EXPECT_EQ(saveAsTab(geojson.get(), tab), 0);
    // Asked of the extension directly as well, with a null provider, to show that the refusal
    // doesn't come from the manager.
    EXPECT_EQ(m_extension.exportToTabFile(geojson.get(), QFileInfo(tab), nullptr), 0);
    EXPECT_EQ(fileBytes(tab), before);

    OtherObject other;
    // A missing object and one that isn't an OGR table give 2, distinct from the 0 for an OGR
    // table whose source kind has no header.
    EXPECT_EQ(m_extension.exportToTabFile(nullptr, QFileInfo(tab), nullptr), 2);
    EXPECT_EQ(m_extension.exportToTabFile(&other, QFileInfo(tab), nullptr), 2);
    EXPECT_EQ(fileBytes(tab), before);

    // A shapefile whose DBF has gone fails before anything is replaced.
    const QString shp = make(QStringLiteral("b.shp"), "ESRI Shapefile");
    const auto shapefile = open(shp);
    ASSERT_TRUE(shapefile);
    // Removed only after the table is open, so that the error comes from the saving and not from
    // the opening.
    QFile::remove(m_dir.filePath(QStringLiteral("b.dbf")));
    try {
        m_extension.exportToTabFile(shapefile.get(), QFileInfo(tab), nullptr);
        // Reached only when nothing was thrown. The try block is written out because the text of
        // the error is checked too: it names the file without its folder.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Не найден файл: 'b.dbf'"));
    }
    EXPECT_EQ(fileBytes(tab), before);
    // The trailing "*" and the hidden files in the filter would also show a temporary file left
    // beside the header.
    EXPECT_EQ(m_dir.entryList({QStringLiteral("*.tab*")}, QDir::Files | QDir::Hidden), QStringList{"a.tab"});
}

// When a source holds several layers, the layer name goes between the base name and the suffix:
// saving layer "two" as x.tab writes x.two.tab. A source with a single layer keeps the name asked
// for, and one that can't be saved gives an empty result.
TEST_F(TabWrapperTest, LayersOfSeveralLayerSourcesGetTheirOwnTabFiles)
{
    // Layers of a KML are its folders, whose names may hold anything.
    const QString kml = m_dir.filePath(QStringLiteral("multi.kml"));
    nt::writeBytes(kml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n"
                        "<Folder><name>first</name><Placemark><name>один</name>"
                        "<Point><coordinates>1,2</coordinates></Point></Placemark></Folder>\n"
                        "<Folder><name>../up/and</name><Placemark><name>два</name>"
                        "<Point><coordinates>3,4</coordinates></Point></Placemark></Folder>\n"
                        "</Document></kml>\n");
    // The geodatabase starts with the layer "one"; the next command copies it inside the same file
    // as "two", which makes it a source of several layers.
    const QString gdb = make(QStringLiteral("multi.gdb"), "OpenFileGDB", csvRows, csvOptions + QStringList{"-nln", "one"});
    nt::runGdalProgram(QStringLiteral("ogr2ogr"), {"-update", gdb, gdb, "one", "-nln", "two"});
    const QString single = make(QStringLiteral("single.shp"), "ESRI Shapefile");
    const QFileInfo tab(m_dir.filePath(QStringLiteral("x.tab")));

    const struct
    {
        QString path;
        QString layer;
        // In "../up/and" the leading "../" turns into two underscores and the later "/" into one,
        // which gives x.__up_and.tab, a plain file name in the same folder.
        QString expected; // empty: no TAB file
    } cases[] = {
        {gdb, QStringLiteral("two"), QStringLiteral("x.two.tab")},
        {kml, QStringLiteral("first"), QStringLiteral("x.first.tab")},
        {kml, QStringLiteral("../up/and"), QStringLiteral("x.__up_and.tab")},
        {single, QString(), QStringLiteral("x.tab")},
        {make(QStringLiteral("c.geojson"), "GeoJSON"), QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layer.toStdString() + " of " + c.path.toStdString());
        const auto table = open(c.path, nullptr, c.layer);
        ASSERT_TRUE(table);
        const QFileInfo result = m_extension.resultFileInfo(table.get(), tab);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(result.filePath().isEmpty());
            continue;
        }
        EXPECT_EQ(result, QFileInfo(m_dir.filePath(c.expected)));
        // The name passed is the one asked for, x.tab; the export has to arrive at the layer's own
        // name by itself, and reopen then looks for it under the name resultFileInfo gave.
        ASSERT_EQ(saveAsTab(table.get(), tab.filePath()), 1);
        const auto reopened = reopen(result.filePath());
        ASSERT_TRUE(reopened);
        // The rows alone wouldn't tell the layers of the geodatabase apart, as "two" is a copy of
        // "one"; the name does.
        EXPECT_EQ(reopened->name(), table->name());
        EXPECT_EQ(rows(*reopened), rows(*table));
    }
    // The layer name with "../" must not have led to a folder outside the scratch folder.
    EXPECT_FALSE(QDir(m_dir.filePath(QStringLiteral("../up"))).exists());
}

// Where a header finds its source file when the item naming it is missing, relative, absolute or stale.
TEST_F(TabWrapperTest, SourceFileOfFmeHeaders)
{
    const QString kmz = make(QStringLiteral("k.kmz"), "LIBKML");
    const QString gml = make(QStringLiteral("g.gml"), "GML");
    const QString elsewhere = QDir(nt::newScratchDir()).filePath(QStringLiteral("far.gml"));
    // This copy lies in another folder under another name, so only the absolute path in the header
    // can lead to it.
    QFile::copy(gml, elsewhere);
    // A file of the same relative name in the working directory is not the one meant.
    const QDir work(nt::newScratchDir());
    QDir().mkpath(work.filePath(QStringLiteral("sub")));
    QFile::copy(gml, work.filePath(QStringLiteral("sub/g.gml")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("sub")));
    QFile::copy(gml, m_dir.filePath(QStringLiteral("sub/g.gml")));
    // The working directory belongs to the whole process, so it is kept here and set again after
    // the loop.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());

    const struct
    {
        const char *tab;
        const char *format;
        QString dataset; // null: no item
        // A missing item, or a stale one such as gone.gml, leads to the file beside the header
        // with its base name: g.tab gives g.gml, and k.tab gives k.kmz as there is no k.kml. A
        // relative item counts from the header's folder. For z.tab nothing exists, and the
        // expected path is still z.gdb.zip.
        QString expected;
    } cases[] = {
        {"k.tab", "OGCKML", QString(), kmz},
        {"g.tab", "GML", QString(), gml},
        {"g.tab", "GML", QStringLiteral("sub/g.gml"), m_dir.filePath(QStringLiteral("sub/g.gml"))},
        {"g.tab", "GML", elsewhere, elsewhere},
        {"g.tab", "GML", QStringLiteral("gone.gml"), gml},
        {"z.tab", "GEODATABASE_FILE", QString(), m_dir.filePath(QStringLiteral("z.gdb.zip"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " " + c.dataset.toStdString());
        QByteArray text = "!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n"
                          " Type FME Charset \"WindowsCyrillic\"\n Fields 0\nbegin_metadata\n\"\\FME\\Format\" = \"";
        text += c.format;
        text += "\"\n";
        // Tests for null and not for empty, as only a null dataset means that the item is left
        // out.
        if (!c.dataset.isNull())
            text += "\"\\FME\\Dataset\" = \"" + c.dataset.toUtf8() + "\"\n";
        text += "end_metadata\n";
        const QString tab = m_dir.filePath(QString::fromLatin1(c.tab));
        nt::writeBytes(tab, text);
        dp::TabFileParser parser;
        ASSERT_TRUE(parser.parse(tab));
        // The format item matters here: it makes this "Type FME" header one of the kinds the
        // extension claims, while the bare Fme kind is refused in the next test.
        ASSERT_TRUE(m_extension.isSupport(parser));
        const auto definition = std::dynamic_pointer_cast<OgrFileDefinition>(m_extension.sourceDefinition(parser));
        ASSERT_TRUE(definition);
        EXPECT_EQ(definition->path(), QFileInfo(c.expected).absoluteFilePath());
        // 2251 is the MIB number of windows-1251, the codec that the header's WindowsCyrillic
        // charset stands for.
        EXPECT_EQ(definition->codec()->mibEnum(), 2251);
    }
    QDir::setCurrent(previous);
}

// The SHAPEFILE header gives wide decimals the width of their text; the header kinds the extension claims.
TEST_F(TabWrapperTest, ShapefileHeaderFieldsAndClaimedKinds)
{
    const QString shp = make(QStringLiteral("d.shp"), "ESRI Shapefile");
    OGRFieldDefnH narrow = OGR_Fld_Create("narrow", OFTReal);
    OGR_Fld_SetWidth(narrow, 10);
    OGR_Fld_SetPrecision(narrow, 2);
    OGRFieldDefnH wide = OGR_Fld_Create("wide", OFTReal);
    OGR_Fld_SetWidth(wide, 19);
    OGR_Fld_SetPrecision(wide, 3);
    // Both definitions are used after the OGR handles are destroyed below, so they must not depend
    // on those handles.
    const OgrSimpleAttributeDefinition first(narrow, 0, nullptr), second(wide, 1, nullptr);
    OGR_Fld_Destroy(narrow);
    OGR_Fld_Destroy(wide);
    // The plan holds plain pointers to the two definitions, which therefore have to outlive the
    // writing.
    auto plan = std::make_shared<std::vector<dp::AttributePlanItem<OgrSimpleAttributeDefinition>>>();
    plan->push_back({0, &first});
    plan->push_back({1, &second});

    const QString tab = m_dir.filePath(QStringLiteral("d.tab"));
    // The codec passed here decides the version of the header; UTF-8 leads to the 1520 checked
    // below.
    OgrTabFileParser writer(QTextCodec::codecForName("UTF-8"));
    writer.setTabFile(QFileInfo(tab));
    writer.setExternalFile(QFileInfo(shp));
    // The callback only fills the stream; opening the file and finishing it are left to writeFile.
    // The fields come from the plan, so the header lists narrow and wide and not the name and num
    // of d.shp.
    OgrTabFileParser::writeFile(QFileInfo(tab), [&](QTextStream &stream) {
        writer.saveShpTab(stream, nt::shippedOrvexFactory()->createFromEpsg(4326), plan);
    });
    dp::TabFileParser parser;
    ASSERT_TRUE(parser.parse(tab));
    ASSERT_EQ(parser.attributeList().size(), 2);
    EXPECT_EQ(parser.attributeList()[0].type(), dp::TabFieldType::Decimal);
    // The field of width 10 and precision 2 comes back as a decimal of length 13 with the same
    // precision; the one of width 19 comes back as a float.
    EXPECT_EQ(parser.attributeList()[0].length(), 13);
    EXPECT_EQ(parser.attributeList()[0].precision(), 2);
    EXPECT_EQ(parser.attributeList()[1].type(), dp::TabFieldType::Float);
    EXPECT_EQ(parser.version(), 1520);
    // The writer was given d.shp, but the header names the DBF beside it.
    EXPECT_EQ(parser.externalFile(), QFileInfo(m_dir.filePath(QStringLiteral("d.dbf"))));
    EXPECT_FALSE(parser.orvexString().isEmpty());

    for (const auto kind : {dp::TabFileParser::Native, dp::TabFileParser::Raster, dp::TabFileParser::Dbf,
                            dp::TabFileParser::NativeX, dp::TabFileParser::Gpkg, dp::TabFileParser::Fme}) {
        // The same parsed header is reused with only its kind changed, so the answer can depend on
        // nothing else.
        parser.setTypeSource(kind);
        EXPECT_FALSE(m_extension.isSupport(parser)) << int(kind);
    }
    for (const auto kind : {dp::TabFileParser::Shapefile, dp::TabFileParser::Kml, dp::TabFileParser::Gml,
                            dp::TabFileParser::FileGdb}) {
        parser.setTypeSource(kind);
        EXPECT_TRUE(m_extension.isSupport(parser)) << int(kind);
    }
}

// An export over a.shp rewrites the a.tab beside it as the header of the last shapefile made; it makes none.
TEST_F(TabWrapperTest, ExportRewritesTheTabFileBesideItsTarget)
{
    // The layer holds a point and a line. A shapefile takes one kind of geometry, so the export
    // has to split it into several files.
    const QString gpkg = make(QStringLiteral("source.gpkg"), "GPKG",
                              "wkt,name,num\n\"POINT (1 2)\",один,1\n\"LINESTRING (0 0,1 1)\",два,2\n",
                              {"-a_srs", "EPSG:4326", "-nlt", "GEOMETRY"});
    const auto source = open(gpkg);
    ASSERT_TRUE(source);
    const auto exportTo = [&](const QDir &out) {
        dp::JsonDefinition definition;
        dp::JsonController::setSource(definition, out.filePath(QStringLiteral("a.shp")));
        dp::JsonController::setCodec(definition, QStringLiteral("windows-1251"));
        dp::ProviderExportContext context;
        context.sourceSchema = source->tableSchema();
        const dp::CursorPtr cursor =
            source->select(dp::QuerySelectAll(*dp::attributeNames<dp::AttributeDefinition>(source->tableSchema())));
        // The call needs somewhere to count; the value isn't checked.
        quint64 count = 0;
        EXPECT_EQ(m_provider->exportFeatures(*cursor, context, definition, count), dp::Opening_Accepted);
    };

    const QDir plain(nt::newScratchDir());
    exportTo(plain);
    EXPECT_TRUE(plain.entryList({QStringLiteral("*.tab")}, QDir::Files).isEmpty());

    const QDir withTab(nt::newScratchDir());
    // The name is in capitals while the target is a.shp, so the match must not depend on case. The
    // old header is of kind Native, which makes the rewriting visible in the kind read below.
    nt::writeBytes(withTab.filePath(QStringLiteral("A.TAB")), "!table\n!version 300\n\nDefinition Table\n  Type NATIVE\n");
    exportTo(withTab);
    const QString tab = withTab.filePath(QStringLiteral("A.TAB"));
    dp::TabFileParser parser;
    ASSERT_TRUE(parser.parse(tab));
    EXPECT_EQ(parser.typeSource(), dp::TabFileParser::Shapefile);
    // The line went to the shapefile with the MULTILINESTRING suffix, made last, and the header
    // points to the DBF of that one.
    EXPECT_EQ(parser.externalFile(), QFileInfo(withTab.filePath(QStringLiteral("a_MULTILINESTRING.dbf"))));
    EXPECT_EQ(dp::TabFileParser::tabCharset(parser.codecData()), QStringLiteral("WindowsCyrillic"));
    EXPECT_EQ(parser.attributeList().size(), 2);
    const auto reopened = reopen(tab);
    ASSERT_TRUE(reopened);
    // Only the row of the line is there; the point was written to another shapefile.
    EXPECT_EQ(rows(*reopened), QStringList{"два|2"});
    EXPECT_FALSE(parser.orvexString().isEmpty());
}

} // namespace
