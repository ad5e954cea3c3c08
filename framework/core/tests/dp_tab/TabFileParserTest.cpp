/*
 * Checks TAB headers in both directions, with GDAL as an independent reader. Headers from the
 * shared data files are parsed and compared with a table of expected values, while small headers
 * given as text cover source kinds, clauses, quoting and raster styles. For writing, writeHeader
 * puts a header together from the parser's own print methods and the fields' texts, and the result
 * is read by GDAL and by a second parser. The remaining tests cover the conversions between field
 * types, meta types, attributes, charset names and codecs.
 */
#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/TabFileParser.h>
#include <norvia/dbf/DbfTable.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>

#include <ogr_api.h>

#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace norvia::dp;
using Type = TabFieldType;

namespace {

// What the parser should report for one field. The name is compared as UTF-8 because one of the
// headers has an accented letter in a field name.
struct ExpectedField
{
    const char *name; // UTF-8
    TabFieldType type;
    int length;
    int precision;
};

// One header file with its expected values. The list of fields may stop early, as fieldCount holds
// the full number: polygon_without_index.tab spells out 3 of its 16.
struct HeaderCase
{
    const char *file;
    TabFileParser::TypeSource kind;
    int version;
    // The name as QTextCodec reports it, which differs from the charset word in the header.
    const char *codec;
    QVector<ExpectedField> fields; // a prefix of the header's fields
    int fieldCount;
    bool gdalReads = true; // GDAL 3.6 refuses LargeInt fields
};

// Every TAB header of the shared test data: MapInfo, GDAL and hand-made ones,
// views, a DBF-backed table and Latin-1 field names.
const HeaderCase headerCases[] = {
    {"all_geoms.tab", TabFileParser::Native, 650, "windows-1251", {{"NAME", Type::Char, 1, 0}}, 1},
    {"all_possible_fields.tab", TabFileParser::Native, 900, "windows-1252",
     {{"field1", Type::Char, 10, 0}, {"Field2", Type::Integer, 4, 0}, {"Field3", Type::SmallInt, 2, 0},
      {"Field4", Type::LargeInt, 8, 0}, {"Field5", Type::Float, 8, 0}, {"Field6", Type::Decimal, 10, 2},
      {"Field7", Type::Date, 4, 0}, {"Field8", Type::Time, 4, 0}, {"Field9", Type::DateTime, 8, 0},
      {"Field10", Type::Logical, 1, 0}},
     10, false},
    {"aspatial-table.tab", TabFileParser::Native, 300, "windows-1251",
     {{"a", Type::Integer, 4, 0}, {"b", Type::Integer, 4, 0}, {"c", Type::Integer, 4, 0}, {"d", Type::Char, 254, 0}}, 4},
    {"aspatial.tab", TabFileParser::Native, 300, "windows-1251", {{"id", Type::Decimal, 10, 0}}, 1},
    {"first_table.tab", TabFileParser::Native, 300, "windows-1251",
     {{"joint_field", Type::Integer, 4, 0}, {"foo", Type::Char, 254, 0}}, 2},
    {"polygon_without_index.tab", TabFileParser::Native, 300, "windows-1252",
     {{"Nom_Commune", Type::Char, 50, 0}, {"INSEE_Commune", Type::Char, 5, 0}, {"INSEE_Région", Type::Char, 2, 0}},
     16},
    {"second_table.tab", TabFileParser::Native, 300, "windows-1251",
     {{"joint_field", Type::Integer, 4, 0}, {"ID", Type::Integer, 4, 0}}, 2},
    {"single_point_mapinfo.tab", TabFileParser::Native, 300, "windows-1252", {{"toto", Type::Char, 10, 0}}, 1},
    {"tab_with_dbf_with_delete_column.tab", TabFileParser::Dbf, 300, "windows-1251",
     {{"id", Type::Integer, 9, 0}, {"str", Type::Char, 80, 0}}, 2},
    {"view_first_table_second_table.tab", TabFileParser::Unknown, 100, "windows-1251", {}, 0},
    {"view_select_all_first_table_second_table.tab", TabFileParser::Unknown, 100, "windows-1251", {}, 0},
    {"poc_14529/first_table.tab", TabFileParser::Native, 300, "windows-1251",
     {{"joint_field", Type::Float, 8, 0}, {"foo", Type::Char, 254, 0}}, 2},
    {"poc_14529/second_table.tab", TabFileParser::Native, 300, "windows-1251",
     {{"joint_field", Type::Integer, 4, 0}, {"ID", Type::Integer, 4, 0}}, 2},
    {"poc_14529/my.tab", TabFileParser::Unknown, 100, "windows-1251", {}, 0},
};

// Opens a file through GDAL for comparison. The handle is null if GDAL could not open it, so tests
// assert it before asking for names.
struct GdalDataset
{
    explicit GdalDataset(const QString &path) : peer(path), handle(peer.dataset()) {}
    QStringList fieldNames() const
    {
        QStringList names;
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn(peer.layer());
        for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i)
            names.append(QString::fromUtf8(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, i))));
        return names;
    }
    // Must stay declared before handle: members are initialised in declaration order, and handle
    // is taken from peer.
    norvia::testing::GdalPeer peer;
    GDALDatasetH handle = nullptr;
};

TEST(TabFileParser, readsEveryHeaderOfTheTestData)
{
    QStringList covered;
    for (const auto &c : headerCases) {
        SCOPED_TRACE(c.file);
        covered.append(QString::fromLatin1(c.file));
        const QString path = norvia::testing::testDataPath(QStringLiteral("tab/") + c.file);
        TabFileParser parser;
        // A fatal check leaves the whole test, so later rows are not visited once a file fails to
        // parse.
        ASSERT_TRUE(parser.parse(path));
        EXPECT_EQ(parser.tabFile().absoluteFilePath(), QFileInfo(path).absoluteFilePath());
        EXPECT_EQ(parser.typeSource(), c.kind);
        EXPECT_EQ(parser.version(), c.version);
        EXPECT_EQ(parser.codecData()->name(), QByteArray(c.codec));
        // Fatal because the loop below indexes the parsed list, which a shorter result would
        // overrun.
        ASSERT_EQ(parser.attributeList().size(), c.fieldCount);
        for (int i = 0; i < c.fields.size(); ++i) {
            const TabField &field = parser.attributeList()[i];
            EXPECT_EQ(field.name(), QString::fromUtf8(c.fields[i].name));
            EXPECT_EQ(field.type(), c.fields[i].type) << i;
            EXPECT_EQ(field.length(), c.fields[i].length) << i;
            EXPECT_EQ(field.precision(), c.fields[i].precision) << i;
        }
        // The Unknown rows are views without fields of their own, so there is nothing to compare.
        if (c.kind == TabFileParser::Unknown || !c.gdalReads)
            continue;
        // GDAL sees the same fields in the same order.
        GdalDataset gdal(path);
        ASSERT_TRUE(gdal.handle);
        QStringList names;
        for (const TabField &field : parser.attributeList())
            names.append(field.name());
        EXPECT_EQ(gdal.fieldNames(), names);
    }
    // A new header in the shared data gets its row here.
    QStringList all;
    // The reverse check: every header on disk must have a row above. entryList does not descend
    // into folders, so poc_14529 is listed separately, and another subfolder would need its own
    // loop.
    const QDir dir(norvia::testing::testDataPath(QStringLiteral("tab")));
    for (const QString &name : dir.entryList({"*.tab"}, QDir::Files))
        all.append(name);
    for (const QString &name : QDir(dir.filePath("poc_14529")).entryList({"*.tab"}, QDir::Files))
        all.append("poc_14529/" + name);
    // A non-fatal check, so one run names all the files that lack a row.
    for (const QString &name : all)
        EXPECT_TRUE(covered.contains(name)) << name.toStdString();
}

TEST(TabFileParser, readsMetadataIndexAndReadOnlyMarks)
{
    TabFileParser parser;
    ASSERT_TRUE(parser.parse(norvia::testing::testDataPath("tab/all_possible_fields.tab")));
    EXPECT_EQ(parser.readMetadata(TabMetaKey::IsReadOnly), "FALSE");
    EXPECT_EQ(parser.readMetadata("\\mapinfo\\tableid"), "e0a3eb67-013c-4607-9e8e-2fee2290514a");
    EXPECT_TRUE(parser.metadata().contains("\\MapInfo"));
    // A key that is present gives a non-null text, while an absent one, such as Toolkit on the
    // next line, gives null. Callers can tell the two apart with isNull.
    EXPECT_FALSE(parser.readMetadata("\\MapInfo").isNull());
    EXPECT_TRUE(parser.readMetadata(TabMetaKey::Toolkit).isNull());

    // The same parser is used again on purpose: the metadata of the previous header must be gone
    // after this parse.
    ASSERT_TRUE(parser.parse(norvia::testing::testDataPath("tab/first_table.tab")));
    EXPECT_EQ(parser.attributeList()[0].indexNumber(), 1);
    EXPECT_TRUE(parser.metadata().isEmpty());
    EXPECT_TRUE(parser.orvexString().isEmpty());

    // A failed parse also clears the old result, so the fields of first_table.tab do not linger.
    EXPECT_FALSE(parser.parse(norvia::testing::testDataPath("tab/first_table.dat")));
    EXPECT_TRUE(parser.attributeList().isEmpty());
    EXPECT_FALSE(parser.parse(QStringLiteral("/nonexistent/x.tab")));
}

struct KindCase
{
    const char *header;
    TabFileParser::TypeSource kind;
};

// The word after Type decides the kind, quoted or not, in upper or mixed case, and with either
// line ending. FME alone is ambiguous, so the \FME\Format metadata refines it: OGCKML gives Kml,
// and without that entry the kind stays Fme.
TEST(TabFileParser, tellsSourceKindsApart)
{
    const KindCase cases[] = {
        {"!table\nDefinition Table\n Type NATIVE Charset \"Neutral\"\n", TabFileParser::Native},
        {"!Table\r\nDefinition Table\r\n  Type Dbf\r\n", TabFileParser::Dbf},
        {"!table\nDefinition Table\n  Type SHAPEFILE Charset \"WindowsLatin1\"\n", TabFileParser::Shapefile},
        {"!table\nDefinition Table\n  Type \"RASTER\"\n", TabFileParser::Raster},
        {"!table\nDefinition Table\n  Type \"WMS\"\n", TabFileParser::Wms},
        {"!table\nDefinition Table\n  Type LINKED\n", TabFileParser::Linked},
        {"!table\nDefinition Table\n Type FME\nbegin_metadata\n\"\\FME\\Format\" = \"OGCKML\"\nend_metadata\n", TabFileParser::Kml},
        {"!table\nDefinition Table\n Type FME\nbegin_metadata\n\"\\FME\\Format\" = \"GML\"\nend_metadata\n", TabFileParser::Gml},
        {"!table\nDefinition Table\n Type FME\nbegin_metadata\n\"\\FME\\Format\" = \"GEODATABASE_FILE\"\nend_metadata\n", TabFileParser::FileGdb},
        {"!table\nDefinition Table\n Type FME\n", TabFileParser::Fme},
        {"!table\nDefinition Table\n Type GPKG\n", TabFileParser::Gpkg},
        {"!table\nDefinition Table\n Type SOMETHING\n", TabFileParser::Unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        TabFileParser parser;
        // An unfamiliar type word is no parse error; the header is accepted and its kind is
        // Unknown.
        ASSERT_TRUE(parser.parseHeader(c.header));
        EXPECT_EQ(parser.typeSource(), c.kind);
    }
    TabFileParser parser;
    // Without the leading !table line the text is refused, even though the rest is well formed.
    EXPECT_FALSE(parser.parseHeader("Definition Table\n Type NATIVE\n"));
}

TEST(TabFileParser, readsExternalFilesClausesAndQuotedValues)
{
    TabFileParser parser;
    // parseHeader receives only text, so the folder against which relative File entries are
    // resolved has to come from here.
    parser.setTabFile(QFileInfo("/data/maps/photo.tab"));
    ASSERT_TRUE(parser.parseHeader(
        "!table\n!version 300\n!charset WindowsLatin1\n\nDefinition Table\n"
        "  File \"tiles\\photo.tif\"\n  Type \"RASTER\"\n"
        "  (0,0) (0,0) Label \"Pt 1\",\n"
        "  CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0 Bounds (-7745844.29, -9997964.94) (8745844.29, 9997964.94)\n"
        "  Units \"m\"\n"
        "begin_metadata\n\"\\Quoted\" = \"say \"\"hi\"\"\"\nend_metadata\n"));
    // The backslash of the header becomes a slash, and tiles\photo.tif is placed under /data/maps.
    EXPECT_EQ(parser.externalFile().absoluteFilePath(), "/data/maps/tiles/photo.tif");
    // The clause is kept word for word, Bounds included, and ends before the Units line.
    EXPECT_EQ(parser.orvexString(),
              "CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0 Bounds (-7745844.29, -9997964.94) "
              "(8745844.29, 9997964.94)");
    EXPECT_EQ(parser.orvexType(), "prj");
    // The first pair of Bounds is the lower corner and the second the upper one, so the
    // rectangle's top holds the smallest y.
    EXPECT_EQ(parser.bounds(), QRectF(QPointF(-7745844.29, -9997964.94), QPointF(8745844.29, 9997964.94)));
    // Inside a quoted value a doubled quote stands for a single one.
    EXPECT_EQ(parser.readMetadata("\\Quoted"), "say \"hi\"");

    // A system recorded in another form wins over the clause.
    parser.setMetadata(TabMetaKey::CoordSysText, "3857");
    parser.setMetadata(TabMetaKey::CoordSysType, "epsg");
    parser.setMetadata(TabMetaKey::CoordSysDescription, "Web Mercator");
    // Before the three entries were set, the same getters answered with the clause and "prj".
    EXPECT_EQ(parser.orvexString(), "3857");
    EXPECT_EQ(parser.orvexType(), "epsg");
    EXPECT_EQ(parser.orvexDescription(), "Web Mercator");
}

// The header a TAB table writes: the frame's blocks around the type and field lines.
QByteArray writeHeader(const TabFileParser &parser, const QVector<TabField> &fields)
{
    QByteArray bytes;
    QTextStream stream(&bytes);
    // Two codecs are at work: the file codec encodes the header's own text, while the data codec
    // is only named in the Charset word.
    stream.setCodec(parser.codecFile());
    parser.printHeaderBlock(stream);
    stream << "Type " << parser.tabTypeSource() << " Charset \"" << TabFileParser::tabCharset(parser.codecData()) << "\"\n";
    stream << " Fields " << fields.size() << "\n";
    for (const TabField &field : fields)
        stream << "  " << field.toString() << ";\n";
    parser.printMetadataBlock(stream);
    // QTextStream buffers its output; without the flush the returned bytes could lack the end of
    // the header.
    stream.flush();
    return bytes;
}

TEST(TabFileParser, writesHeadersThatGdalAndWeReadBack)
{
    // The last argument of amount is its read-only mark. It has to pass through the field's text
    // form for the comparison with the parsed fields to hold.
    const QVector<TabField> fields = {
        {QString::fromUtf8("Название"), Type::Char, 30},       {"amount", Type::Decimal, 12, 2, true},
        {"count", Type::Integer, 4},                            {"small", Type::SmallInt, 2},
        {"ratio", Type::Float, 8},                              {"day", Type::Date, 4},
        {"flag", Type::Logical, 1},
    };
    TabFileParser parser;
    parser.setCodecFile(QTextCodec::codecForName("Windows-1251"));
    parser.setCodecData(QTextCodec::codecForName("Windows-1251"));
    parser.setVersion(450);
    // The clause carries no Bounds itself; bounds and affine are set apart and must come back
    // apart. All the numbers are exact in binary, so they can be compared for equality. The affine
    // maps (1, 1) to (12, 22).
    TabOrvexParams params;
    params.clause = "CoordSys NonEarth Units \"m\"";
    params.bounds = QRectF(QPointF(-1000.5, -2000), QPointF(3000, 4000.25));
    params.affine = QTransform(2, 0, 0, 2, 10, 20);
    parser.setCoordSystemParams(params);
    parser.setMetadata(TabMetaKey::IsReadOnly, "FALSE");
    parser.setMetadata(TabMetaKey::CoordSysText, "+proj=merc +datum=WGS84");
    parser.setMetadata(TabMetaKey::CoordSysType, "proj");

    const QDir dir(norvia::testing::newScratchDir());
    {
        // The block closes both the header and the data file before GDAL opens them.
        QFile tab(dir.filePath("written.tab"));
        ASSERT_TRUE(tab.open(QIODevice::WriteOnly));
        tab.write(writeHeader(parser, fields));
        dbf::DbfSchema schema;
        schema.setCodec(parser.codecData());
        // One column per field, in the same order, since the loop below uses one index for both.
        // Integer, SmallInt, Float and Date are declared as C columns as wide as the field's
        // length: 4, 2, 8 and 4.
        const struct
        {
            char type;
            int length, decimals;
        } columns[] = {{'C', 30, 0}, {'N', 12, 2}, {'C', 4, 0}, {'C', 2, 0}, {'C', 8, 0}, {'C', 4, 0}, {'L', 1, 0}};
        for (int i = 0; i < fields.size(); ++i)
            schema.append(dbf::DbfColumn(dbf::DbfFieldDescriptor(fields[i].name(), columns[i].type, columns[i].length,
                                                                 columns[i].decimals)));
        dbf::DbfTable dat(new QFile(dir.filePath("written.dat")));
        // Gives the table charge of the QFile allocated above, so it is not deleted here.
        dat.destroyDeviceAtExit(true);
        ASSERT_TRUE(dat.create(schema));
    }

    GdalDataset gdal(dir.filePath("written.tab"));
    ASSERT_TRUE(gdal.handle);
    QStringList names;
    for (const TabField &field : fields)
        names.append(field.name());
    EXPECT_EQ(gdal.fieldNames(), names);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(GDALDatasetGetLayer(gdal.handle, 0));
    // GDAL has fewer types than TAB: Decimal and Float are both real, Integer and SmallInt both
    // integer. The list ends before the seventh field, so the type of flag is not compared.
    const OGRFieldType gdalTypes[] = {OFTString, OFTReal, OFTInteger, OFTInteger, OFTReal, OFTDate};
    for (int i = 0; i < int(std::size(gdalTypes)); ++i)
        EXPECT_EQ(OGR_Fld_GetType(OGR_FD_GetFieldDefn(defn, i)), gdalTypes[i]) << i;
    EXPECT_EQ(OGR_Fld_GetWidth(OGR_FD_GetFieldDefn(defn, 0)), 30);
    // Width and precision are what tell the decimal field from the plain float, as both arrive as
    // OFTReal.
    EXPECT_EQ(OGR_Fld_GetWidth(OGR_FD_GetFieldDefn(defn, 1)), 12);
    EXPECT_EQ(OGR_Fld_GetPrecision(OGR_FD_GetFieldDefn(defn, 1)), 2);

    TabFileParser back;
    ASSERT_TRUE(back.parse(dir.filePath("written.tab")));
    EXPECT_EQ(back.version(), 450);
    EXPECT_EQ(back.typeSource(), TabFileParser::Native);
    EXPECT_EQ(back.codecFile()->name(), "windows-1251");
    // Compares whole fields, so names, types, lengths, precision and the read-only mark must all
    // survive.
    EXPECT_EQ(back.attributeList(), fields);
    EXPECT_EQ(back.metadata(), parser.metadata());
    EXPECT_EQ(back.coordSystemParams().clause, params.clause);
    EXPECT_EQ(back.coordSystemParams().bounds, params.bounds);
    EXPECT_EQ(back.coordSystemParams().affine, params.affine);
    EXPECT_EQ(back.bounds(), params.bounds);
    // The text and type stored as metadata take precedence, although the clause was written and
    // read back as well.
    EXPECT_EQ(back.orvexString(), "+proj=merc +datum=WGS84");
    EXPECT_EQ(back.orvexType(), "proj");
    // Written again, the header is the same text.
    EXPECT_EQ(writeHeader(back, back.attributeList()), writeHeader(parser, fields));
}

TEST(TabField, comesFromAttributesAndMetaTypes)
{
    QDecNumber::registerMetaType();
    // The id of the decimal type is known only at run time, so the return value of the
    // registration is used as the type.
    SimpleAttributeDefinitionImpl amount("amount", QDecNumber::registerMetaType(), 12, 3);
    amount.setReadOnly(true);
    EXPECT_EQ(TabField::fromAttribute(amount), TabField("amount", Type::Decimal, 12, 3, true));
    // The attribute's 254 and 5 are ignored: an Integer field has a fixed length of 4.
    EXPECT_EQ(TabField::fromAttribute(SimpleAttributeDefinitionImpl("n", QMetaType::Int, 254, 5)),
              TabField("n", Type::Integer, 4));
    EXPECT_EQ(TabField::fromAttribute(SimpleAttributeDefinitionImpl("s", QMetaType::QString, 40)).toString(), "s Char (40)");

    // Each value from 0 to 10 must return unchanged from its meta type and from its name. This
    // demands a meta type of its own for each: if two shared one, the way back could give only one
    // of them. Upper-casing the name shows that its case does not matter.
    for (int t = 0; t <= 10; ++t) {
        const auto type = TabFieldType(t);
        const QMetaType::Type meta = tabFieldTypeToMetaType(type);
        EXPECT_EQ(tabFieldTypeFromMetaType(meta), type) << t;
        // Starts with the opposite of the expected answer, so a conversion that never sets it is
        // caught; the check of "Blob" below does the same.
        bool ok = false;
        EXPECT_EQ(tabFieldTypeFromString(tabFieldTypeToString(type).toUpper(), &ok), type);
        EXPECT_TRUE(ok);
    }
    // These work one way only: an unsigned 64-bit number goes to LargeInt, and a type without a
    // TAB counterpart falls back to Char.
    EXPECT_EQ(tabFieldTypeFromMetaType(QMetaType::ULongLong), Type::LargeInt);
    EXPECT_EQ(tabFieldTypeFromMetaType(QMetaType::QPointF), Type::Char);
    bool ok = true;
    // An unknown name does not fall back to Char as an unknown meta type does; it gives None and
    // clears ok.
    EXPECT_EQ(tabFieldTypeFromString("Blob", &ok), Type::None);
    EXPECT_FALSE(ok);
}

TEST(TabFileParser, namesCodePagesAndExternalFiles)
{
    // Charset names are matched without regard to case. Both Neutral and an unknown name give
    // windows-1251, so a codec is always returned for them.
    const struct
    {
        const char *tab;
        const char *codec;
    } charsets[] = {{"WindowsCyrillic", "windows-1251"}, {"windowslatin1", "windows-1252"},
                    {"CodePage866", "IBM866"},           {"UTF-8", "UTF-8"},
                    {"ISO8859_5", "ISO-8859-5"},         {"Neutral", "windows-1251"},
                    {"NoSuchCharset", "windows-1251"}};
    for (const auto &c : charsets)
        EXPECT_EQ(TabFileParser::codecForTabCharset(c.tab)->name(), QByteArray(c.codec)) << c.tab;
    EXPECT_EQ(TabFileParser::tabCharset(QTextCodec::codecForName("Windows-1251")), "WindowsCyrillic");
    EXPECT_EQ(TabFileParser::tabCharset(QTextCodec::codecForName("UTF-8")), "UTF-8");
    // The way back is not symmetrical: windows-1251 is written as WindowsCyrillic, and Neutral
    // stands for having no codec.
    EXPECT_EQ(TabFileParser::tabCharset(nullptr), "Neutral");

    QString text;
    QTextStream stream(&text);
    // A file under the given folder is written relative to it, so the folder can be moved as a
    // whole; the next one lies outside and keeps its full path.
    printExternalFileName(stream, "/data/maps", "/data/maps/sub/a.shp");
    printExternalFileName(stream, "/data/maps", "/other/b.dbf");
    stream.flush();
    EXPECT_EQ(text, "  File \"sub/a.shp\"\n  File \"/other/b.dbf\"\n");
}

} // namespace

TEST(TabFileParser, rasterStylesRoundTripAndDefaultWhenAbsent)
{
    TabFileParser plain;
    ASSERT_TRUE(plain.parseHeader("!table\nDefinition Table\n  File \"a.tif\"\n  Type \"RASTER\"\n"));
    // The flag tells a header without styles from one that happens to hold the default values, as
    // the properties alone would look the same.
    EXPECT_FALSE(plain.hasRasterProperties());
    EXPECT_EQ(plain.rasterLayerProperties(), TabRasterLayerProperties());

    TabRasterLayerProperties settings;
    settings.useTransparentColor = true;
    settings.grayscale = true;
    // Written as 224 * 65536 + 16 * 256 + 1 = 14684161, with red in the highest byte. Three
    // different components would expose a swapped order.
    settings.transparentColor = QColor(224, 16, 1);
    // Opacity is counted to 100 but written as an alpha up to 255: 60 becomes 255 * 0.6 = 153, and
    // reading must get back to exactly 60.
    settings.opacity = 60;
    settings.brightness = 30;
    settings.contrast = 70;
    TabFileParser writer;
    writer.setRasterProperties(settings);
    QString text;
    QTextStream stream(&text);
    // printRasterProperties adds only the style lines, so the start that parseHeader requires is
    // written by hand.
    stream << "!table\nDefinition Table\n  File \"a.tif\"\n  Type \"RASTER\"\n";
    writer.printRasterProperties(stream);
    stream.flush();
    // The colour as one RGB number, the opacity as an alpha.
    EXPECT_TRUE(text.contains("RasterStyle 7 14684161\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("RasterStyle 8 153\n")) << text.toStdString();
    TabFileParser reader;
    ASSERT_TRUE(reader.parseHeader(text.toUtf8()));
    EXPECT_TRUE(reader.hasRasterProperties());
    // Also covers grayscale, brightness and contrast, whose written form is not checked above.
    EXPECT_EQ(reader.rasterLayerProperties(), settings);
}
