// The TAB header parser: schemas from headers and MAP files, coordinate
// systems from the metadata, the version rule and the header text it writes.

#include "ProviderTestSupport.h"

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/geometry/StoreGrid.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <QTextCodec>
#include <QTextStream>

using namespace norvia;
using dp::TabFieldType;
using norvia::testing::readFile;
using norvia::testing::writeFile;

namespace {

// Drives the header parser in both directions: from a schema to header text, and from files on
// disk to a schema. The writer tests compare bytes produced in memory. The file tests mostly copy
// a real table set into a scratch folder, replace its header and go through parse, an init call
// and tableSchema in that order, since the schema is built only by the init step, which joins the
// header with the MAP file. Much of the detail is about which source wins when header, metadata
// and MAP file disagree on coordinate system or bounds.
dp::AttributeDefinitionPtr field(const QString &name, TabFieldType type, int length = 0, int precision = 0,
                                 bool readOnly = false)
{
    auto *definition = new TabSimpleAttributeDefinition(name, type, length, precision);
    definition->setReadOnly(readOnly);
    return dp::AttributeDefinitionPtr(definition);
}

QTextCodec *codec(const char *name) { return QTextCodec::codecForName(name); }

// The stream gets no codec here, so the encoding of the bytes is the parser's own doing and is
// part of what the golden texts check.
QByteArray headerOf(const TorvelTabFileParser &parser, const dp::TableSchema &schema)
{
    QByteArray bytes;
    QTextStream stream(&bytes);
    parser.save(schema, stream);
    // QTextStream buffers what it is given; without the flush the returned bytes could still lack
    // the text.
    stream.flush();
    return bytes;
}

TEST(TabHeaderWriter, GoldenHeaderTexts)
{
    struct Case
    {
        const char *name;
        dp::AttributeList attributes;
        const char *fileCodec;
        const char *dataCodec;
        dp::TabFileParser::TypeSource kind;
        QByteArray text;
    };
    const QByteArray cyrillicNames = QTextCodec::codecForName("Windows-1251")->fromUnicode(
        QStringLiteral("  Улица Char (40);\n  Дата Date;\n"));
    // The file codec decides the !charset line and the encoding of field names, the data codec
    // only the Charset on the Type line; the Latin-1 row with Cyrillic names sets them apart.
    // Names that the file codec cannot hold are transliterated, so Улица becomes Ulitsa. Fields
    // counts table fields alone: the row with six attributes writes 4, without geometry and style.
    // No version is set, so 300 is the starting value, and 900 appears where a Date, Time,
    // DateTime or LargeInt requires it.
    const Case cases[] = {
        {"character, decimal and read-only integer",
         {field("name", TabFieldType::Char, 30), field("price", TabFieldType::Decimal, 12, 2),
          field("id", TabFieldType::Integer, 4, 0, true)},
         "Windows-1251", "Windows-1251", dp::TabFileParser::Native,
         "!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n"
         "Type NATIVE Charset \"WindowsCyrillic\"\n Fields 3\n"
         "  name Char (30);\n  price Decimal (12, 2);\n  id Integer ReadOnly;\n"},
        {"Cyrillic names in Windows-1251",
         {field("Улица", TabFieldType::Char, 40), field("Дата", TabFieldType::Date)},
         "Windows-1251", "Windows-1251", dp::TabFileParser::Native,
         "!table\n!version 900\n!charset WindowsCyrillic\n\nDefinition Table\n"
         "Type NATIVE Charset \"WindowsCyrillic\"\n Fields 2\n" + cyrillicNames},
        {"Cyrillic names under Latin-1 are transliterated",
         {field("Улица", TabFieldType::Char, 40), field("Дата", TabFieldType::Date)},
         "Windows-1252", "Windows-1251", dp::TabFileParser::Native,
         "!table\n!version 900\n!charset WindowsLatin1\n\nDefinition Table\n"
         "Type NATIVE Charset \"WindowsCyrillic\"\n Fields 2\n  Ulitsa Char (40);\n  Data Date;\n"},
        {"geometry and style are no fields",
         {field("flag", TabFieldType::Logical), field("small", TabFieldType::SmallInt),
          field("real", TabFieldType::Float), field("big", TabFieldType::LargeInt),
          dp::AttributeDefinitionPtr(new TabGeometryAttributeDefinition(QStringLiteral("object"))),
          dp::AttributeDefinitionPtr(new TabRenditionAttributeDefinition())},
         "Windows-1252", "Windows-1252", dp::TabFileParser::Native,
         "!table\n!version 900\n!charset WindowsLatin1\n\nDefinition Table\n"
         "Type NATIVE Charset \"WindowsLatin1\"\n Fields 4\n"
         "  flag Logical;\n  small SmallInt;\n  real Float;\n  big LargeInt;\n"},
        {"DBF source", {field("t", TabFieldType::Time), field("dt", TabFieldType::DateTime, 0, 0, true)},
         "Windows-1251", "Windows-1251", dp::TabFileParser::Dbf,
         "!table\n!version 900\n!charset WindowsCyrillic\n\nDefinition Table\n"
         "Type DBF Charset \"WindowsCyrillic\"\n Fields 2\n  t Time;\n  dt DateTime ReadOnly;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TorvelTabFileParser parser;
        parser.setCodecFile(codec(c.fileCodec));
        parser.setCodecData(codec(c.dataCodec));
        parser.setTypeSource(c.kind);
        EXPECT_EQ(headerOf(parser, dp::TableSchema(c.attributes)), c.text);
    }
}

TEST(TabHeaderWriter, VersionRuleOnlyRaises)
{
    struct Case
    {
        const char *name;
        int version;
        dp::AttributeList attributes;
        int expected;
    };
    const auto generic = [](int type) {
        return dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("g"), type));
    };
    // The result is the larger of the set version and the one the types need: 300 and 450 rise to
    // 900 for a date or time, 1200 stays. LargeInt needs 900 too, and so do the generic unsigned
    // 64-bit and long types. A byte array raises nothing.
    const Case cases[] = {
        {"date from 300", 300, {field("d", TabFieldType::Date)}, 900},
        {"date keeps 1200", 1200, {field("d", TabFieldType::Date)}, 1200},
        {"time", 450, {field("c", TabFieldType::Char, 10), field("t", TabFieldType::Time)}, 900},
        {"date-time", 300, {field("dt", TabFieldType::DateTime)}, 900},
        {"large integer", 300, {field("n", TabFieldType::LargeInt)}, 900},
        {"plain types keep 300", 300,
         {field("c", TabFieldType::Char, 10), field("i", TabFieldType::Integer), field("s", TabFieldType::SmallInt),
          field("f", TabFieldType::Float), field("n", TabFieldType::Decimal, 10, 2), field("l", TabFieldType::Logical)},
         300},
        {"generic unsigned 64-bit", 300, {generic(QMetaType::ULongLong)}, 900},
        {"generic long", 300, {generic(QMetaType::Long)}, 900},
        {"raw bytes", 300, {generic(QMetaType::QByteArray)}, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TorvelTabFileParser parser;
        parser.setVersion(c.version);
        EXPECT_EQ(parser.versionByAttributeTypes(dp::TableSchema(c.attributes)), c.expected);
    }
}

class TabHeaderFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called for its effect, as the returned factory is not used here: the coordinate-system
        // factory has to stand before a header is parsed.
        norvia::testing::shippedFactory();
        // A new folder for each test, so that one test's files cannot reach another and the folder
        // listing in the save test sees only its own.
        dir = norvia::testing::newScratchDir();
    }

    // A copy of a real table set with another header: first_table is a point
    // in a plane system, polygon_without_index covers an area.
    QString firstTableWith(const QByteArray &header, const QString &base = QStringLiteral("first_table"))
    {
        // The order matters: the copied set brings its own header, which the write then replaces.
        // The MAP file stays, and it is what gives these tables their geometry.
        norvia::testing::copyTestDataSet(QStringLiteral("tab"), base, dir);
        const QString tab = dir + QLatin1Char('/') + base + QStringLiteral(".tab");
        writeFile(tab, header);
        return tab;
    }

    // The reference points into the parser's schema, so tests ask again after a call that may
    // change it. The cast to a reference throws if the attribute is no geometry.
    const dp::GeometryAttributeDefinition &geometryOf(const TorvelTabFileParser &parser)
    {
        const int at = parser.tableSchema().indexOf(QStringLiteral("object"));
        return dynamic_cast<const dp::GeometryAttributeDefinition &>(parser.tableSchema().attribute(at));
    }

    QString dir;
};

// Ends with a line break so that tests can append a CoordSys clause or a metadata block. The
// reload test searches for part of this text, spacing included.
const QByteArray kFields = "!table\n!version 300\n!charset Neutral\n\nDefinition Table\n"
                           "  Type NATIVE Charset \"Neutral\"\n  Fields 1\n    id Integer ;\n";

TEST_F(TabHeaderFiles, SchemaOfARealTableWithItsMapFile)
{
    TorvelTabFileParser parser;
    ASSERT_TRUE(parser.parse(firstTableWith(readFile(norvia::testing::testDataPath("tab/first_table.tab")))));
    parser.initCommon();
    const dp::TableSchema &schema = parser.tableSchema();
    EXPECT_EQ(schema.names(), (QStringList{"joint_field", "foo", "object", "tr$$_rendition"}));
    EXPECT_NE(dynamic_cast<const TabRenditionAttributeDefinition *>(&schema.attribute(3)), nullptr);
    const auto &geometry = geometryOf(parser);
    ASSERT_TRUE(geometry.coordSystem());
    EXPECT_TRUE(geometry.coordSystem()->isNonEarth());
    ASSERT_TRUE(geometry.storeGrid());
    // The one point of the table lies on the grid.
    // Snapping puts a point on the grid, within one grid step.
    const auto [sx, sy] = geometry.storeGrid()->gridScale();
    const QPointF point(0.99001, 2.00002);
    const QPointF snapped = geometry.storeGrid()->snap(point);
    EXPECT_EQ(geometry.storeGrid()->snap(snapped), snapped);
    // gridScale() gives grid steps per coordinate unit, so one step is 1 divided by it; the
    // absolute value keeps the bound positive if a scale is negative.
    EXPECT_LE(std::abs(snapped.x() - point.x()), 1 / std::abs(sx));
    EXPECT_LE(std::abs(snapped.y() - point.y()), 1 / std::abs(sy));
    EXPECT_EQ(parser.version(), 300);
    EXPECT_EQ(parser.datSuffix(), QStringLiteral("dat"));
}

TEST_F(TabHeaderFiles, FieldlessHeadersNeedAMapFile)
{
    const QByteArray none = "!table\n!version 300\n!charset Neutral\n\nDefinition Table\n  Type NATIVE Charset \"Neutral\"\n  Fields 0\n";
    TorvelTabFileParser parser;
    ASSERT_TRUE(parser.parse(firstTableWith(none)));
    parser.initSchema();
    // The attribute list is the geometry and the style; normalisation gives the table its "ID".
    EXPECT_EQ(parser.tableSchema().names(), (QStringList{"ID", "object", "tr$$_rendition"}));

    // The same header without companion files: no geometry can be found, so there is nothing to
    // build a schema from. Parsing still succeeds, and only the init step refuses.
    const QString alone = dir + QStringLiteral("/alone.tab");
    writeFile(alone, none);
    TorvelTabFileParser lonely;
    ASSERT_TRUE(lonely.parse(alone));
    try {
        lonely.initSchema();
        FAIL() << "no attribute at all";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Необходимо наличие хотя бы одного атрибута.");
    }
}

TEST_F(TabHeaderFiles, HeaderBoundsWinOnlyWithAnArea)
{
    struct Case
    {
        const char *name;
        QByteArray clause;
        bool fromHeader;
    };
    // The first rectangle runs from x 5 to x 5, so its width is 0 and it is ignored in favour of
    // the MAP file's. The second covers 100 by 50 and wins.
    const Case cases[] = {
        {"zero width", "CoordSys NonEarth Units \"m\" Bounds (5, 0) (5, 10)\n", false},
        {"positive area", "CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 50)\n", true},
    };
    // first_table would not do: its single point gives the MAP file no area to compare with.
    const QString polygons = QStringLiteral("polygon_without_index");
    TorvelTabFileParser plain;
    ASSERT_TRUE(plain.parse(firstTableWith(kFields, polygons)));
    plain.initSchema();
    // The expected rectangle comes from the same files read without a clause, so its numbers need
    // not be repeated here; the check after it makes sure that the comparison is not with an empty
    // rectangle.
    const QRectF mapRect = geometryOf(plain).boundingRectF();
    EXPECT_GT(mapRect.width() + mapRect.height(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TorvelTabFileParser parser;
        ASSERT_TRUE(parser.parse(firstTableWith(kFields + c.clause, polygons)));
        parser.initSchema();
        EXPECT_EQ(geometryOf(parser).boundingRectF(), c.fromHeader ? QRectF(0, 0, 100, 50) : mapRect);
        // A later update replaces a rectangle that came from the MAP file, but not one fixed by
        // the header.
        parser.updateGeoRect(QRectF(1, 1, 2, 2));
        EXPECT_EQ(geometryOf(parser).boundingRectF(), c.fromHeader ? QRectF(0, 0, 100, 50) : QRectF(1, 1, 2, 2));
    }
}

TEST_F(TabHeaderFiles, CoordinateSystemFromTheMetadata)
{
    // The type is the first parameter but fills %2. Both go into one arg() call, so a percent sign
    // in the text is not taken for a place marker. The header says Neutral while the block is in
    // Windows-1251, so the description checked below also proves that such bytes are read back
    // correctly.
    const auto withMetadata = [](const char *type, const char *text) {
        const QString metadata = QStringLiteral("begin_metadata\n\"\\Norvia\\CoordSys\\Text\" = \"%1\"\n"
                                                "\"\\Norvia\\CoordSys\\Type\" = \"%2\"\n"
                                                "\"\\Norvia\\CoordSys\\Description\" = \"Своя\"\nend_metadata\n")
                                     .arg(QString::fromLatin1(text), QString::fromLatin1(type));
        return kFields + QTextCodec::codecForName("Windows-1251")->fromUnicode(metadata);
    };
    {
        SCOPED_TRACE("an EPSG system that differs from the MAP file's wins");
        TorvelTabFileParser parser;
        ASSERT_TRUE(parser.parse(firstTableWith(withMetadata("epsg", "4326"), QStringLiteral("polygon_without_index"))));
        parser.initSchema();
        const auto &geometry = geometryOf(parser);
        ASSERT_TRUE(geometry.coordSystem());
        EXPECT_TRUE(geometry.coordSystem()->isLatLong());
        EXPECT_EQ(geometry.coordSystem()->description(), QStringLiteral("Своя"));
        EXPECT_GT(geometry.boundingRectF().width() + geometry.boundingRectF().height(), 0) << "the MAP file's rectangle";
    }
    {
        SCOPED_TRACE("a catalogue clause keeps the MAP file's system");
        TorvelTabFileParser parser;
        // The clause names an Earth system while the MAP file holds a plane one, so isNonEarth()
        // tells which of them was kept.
        ASSERT_TRUE(parser.parse(firstTableWith(withMetadata("prj", "CoordSys Earth Projection 1, 104"))));
        parser.initSchema();
        ASSERT_TRUE(geometryOf(parser).coordSystem());
        EXPECT_TRUE(geometryOf(parser).coordSystem()->isNonEarth());
    }
    {
        SCOPED_TRACE("a definition that cannot be read is reported, the MAP file's system stays");
        QVector<Notification> pushed;
        QObject::connect(NotificationManager::instance(), &NotificationManager::pushed,
                         [&pushed](const Notification &n) { pushed.append(n); });
        TorvelTabFileParser parser;
        ASSERT_TRUE(parser.parse(firstTableWith(withMetadata("proj", "+proj=nonsense +units=m"))));
        parser.initSchema();
        QCoreApplication::processEvents();
        ASSERT_EQ(pushed.size(), 1);
        EXPECT_EQ(pushed[0].title(), QStringLiteral("Импорт СК из метаданных"));
        EXPECT_EQ(pushed[0].role(), Notification::Warning);
        EXPECT_EQ(pushed[0].msec(), 5000);
        ASSERT_TRUE(geometryOf(parser).coordSystem());
        EXPECT_TRUE(geometryOf(parser).coordSystem()->isNonEarth());
        // A null receiver and slot remove each connection of this signal, not only the one made
        // above. Left in place, the lambda would write to a dead vector on the next notification.
        QObject::disconnect(NotificationManager::instance(), &NotificationManager::pushed, nullptr, nullptr);
    }
}

TEST_F(TabHeaderFiles, ShapefileGraphicsTakeTheHeaderClause)
{
    const QString tab = dir + QStringLiteral("/roads.tab");
    writeFile(tab, "!table\n!version 300\n!charset WindowsCyrillic\n\nDefinition Table\n"
                   "  Type SHAPEFILE Charset \"WindowsCyrillic\"\n  Fields 1\n    name Char (20) ;\n"
                   "CoordSys Earth Projection 1, 104 Bounds (-10, 40) (30, 70)\n");
    // An empty file is enough here: the parser finds graphics by it, and takes the system and
    // bounds from the header.
    writeFile(dir + QStringLiteral("/roads.shp"), QByteArray());
    TorvelTabFileParser parser;
    ASSERT_TRUE(parser.parse(tab));
    ASSERT_TRUE(parser.hasGraphics());
    parser.initSchema();
    const auto &geometry = geometryOf(parser);
    ASSERT_TRUE(geometry.coordSystem());
    EXPECT_TRUE(geometry.coordSystem()->isLatLong());
    // The bounds are two corners, not a corner and a size: from (-10, 40) to (30, 70) is 40 wide
    // and 30 high.
    EXPECT_EQ(geometry.boundingRectF(), QRectF(QPointF(-10, 40), QPointF(30, 70)));
    // A shapefile stores its coordinates as doubles, so there is no grid to snap to.
    EXPECT_FALSE(geometry.storeGrid());
}

TEST_F(TabHeaderFiles, DbfTablesViewsAndReload)
{
    TorvelTabFileParser dbfParser;
    ASSERT_TRUE(dbfParser.parse(norvia::testing::testDataPath("tab/tab_with_dbf_with_delete_column.tab")));
    dbfParser.initSchema();
    EXPECT_EQ(dbfParser.datSuffix(), QStringLiteral("dbf"));
    EXPECT_NE(dynamic_cast<const TabDbfSimpleAttributeDefinition *>(&dbfParser.tableSchema().attribute(0)), nullptr);

    // A view joins other tables: it has no fields of its own to build a table of.
    TorvelTabFileParser view;
    ASSERT_TRUE(view.parse(norvia::testing::testDataPath("tab/view_first_table_second_table.tab")));
    EXPECT_THROW(view.initSchema(), std::logic_error);

    TorvelTabFileParser parser;
    const QString tab = firstTableWith(kFields);
    ASSERT_TRUE(parser.parse(tab));
    parser.initCommon();
    // QByteArray(kFields) makes a copy, so the shared constant stays as it is. The search text
    // must match it exactly, or nothing would be replaced.
    writeFile(tab, QByteArray(kFields).replace("Fields 1\n    id Integer ;", "Fields 2\n    id Integer ;\n    at Date ;"));
    parser.reload();
    EXPECT_EQ(parser.tableSchema().names(), (QStringList{"id", "at", "object", "tr$$_rendition"}));
    // The header on disk still says 300; the version rises to 900 because the reloaded schema now
    // has a Date.
    EXPECT_EQ(parser.version(), 900);
}

TEST_F(TabHeaderFiles, SaveReplacesTheFileAndRefusesWhatItMayNot)
{
    const dp::TableSchema schema({field("name", TabFieldType::Char, 30)});
    TorvelTabFileParser parser;
    const QString tab = dir + QStringLiteral("/t.tab");
    writeFile(tab, "old header");

    try {
        parser.save(schema, QFileInfo(tab), false);
        FAIL() << "the file exists";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "Файл 't.tab' существует");
    }
    EXPECT_EQ(readFile(tab), QByteArray("old header"));

    // The new header is written beside and renamed over: a reader of the old
    // file keeps the old text, and a failed write can never leave half a header.
    QFile old(tab);
    // Opened before the save, so this handle stays on the old file while the path comes to name
    // the new one.
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    parser.save(schema, QFileInfo(tab), true);
    EXPECT_EQ(old.readAll(), QByteArray("old header"));
    EXPECT_EQ(readFile(tab), headerOf(parser, schema));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"t.tab"});

    const QString missing = dir + QStringLiteral("/no/such/dir/t.tab");
    try {
        parser.save(schema, QFileInfo(missing), true);
        FAIL() << "the folder does not exist";
    } catch (const std::logic_error &e) {
        // Only the beginning is checked, because the text may go on after the path.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Не могу создать файл '%1'").arg(missing))) << e.what();
    }
}

} // namespace
