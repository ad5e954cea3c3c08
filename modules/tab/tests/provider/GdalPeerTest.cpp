// Our reading and writing of TAB headers and DAT values beside GDAL's
// "MapInfo File" driver, both directions.

#include "ProviderTestSupport.h"

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/handles/Handles.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/utils/Paths.h>

#include <gtest/gtest.h>

#include <ogr_api.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QTextCodec>

#include <cmath>
#include <memory>

using namespace norvia;
using dp::TabFieldType;
using norvia::testing::readFile;
using norvia::testing::writeFile;

namespace {

using Dataset = handles::GdalDataset;
using Feature = handles::OgrFeature;

// Only the MapInfo driver may open the file, so no other driver can answer for it. A failed open
// gives an empty handle, which callers test before asking for a layer. Layers belong to the
// dataset and must not be used after it is gone.
Dataset openWithGdal(const QString &path)
{
    const char *const drivers[] = {"MapInfo File", nullptr};
    return Dataset(GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
}

QString fixture(const QString &name) { return QStringLiteral(NORVIA_TEST_SOURCE_DIR "/tests/provider/fixtures/") + name; }

// Lists the plain attribute columns in plan order, leaving out the graphic object. Index i
// therefore means the same column here, in GDAL's layer definition and in the DAT record. The
// pointers are borrowed: the definitions behind the schema have to stay alive while the list is
// used.
std::vector<const TabSimpleAttributeDefinition *> fieldsOf(const dp::TableSchema &schema)
{
    std::vector<const TabSimpleAttributeDefinition *> fields;
    for (const auto &item : *dp::attributePlan<TabSimpleAttributeDefinition>(schema))
        fields.push_back(item.definition);
    return fields;
}

// What GDAL reports for a field of ours: Char is String, the integers are
// Integer, Float and Decimal are Real, Logical is a String of one character.
OGRFieldType gdalTypeOf(TabFieldType type)
{
    switch (type) {
    case TabFieldType::Integer:
    case TabFieldType::SmallInt: return OFTInteger;
    case TabFieldType::Float:
    case TabFieldType::Decimal: return OFTReal;
    case TabFieldType::Date: return OFTDate;
    case TabFieldType::Time: return OFTTime;
    case TabFieldType::DateTime: return OFTDateTime;
    // Covers Char and Logical. A LargeInt would land here too, which agrees with GDAL only where
    // the header has been changed to call that field Char.
    default: return OFTString;
    }
}

// Compares name, type and, where it has a meaning, size, column by column.
void expectSameSchema(const TorvelTabFileParser &parser, OGRLayerH layer)
{
    const auto fields = fieldsOf(parser.tableSchema());
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test
    // still carries on after it.
    ASSERT_EQ(int(fields.size()), OGR_FD_GetFieldCount(definition));
    for (int i = 0; i < int(fields.size()); ++i) {
        const TabSimpleAttributeDefinition &ours = *fields[i];
        OGRFieldDefnH theirs = OGR_FD_GetFieldDefn(definition, i);
        SCOPED_TRACE(ours.name().toStdString());
        EXPECT_EQ(ours.name(), QString::fromUtf8(OGR_Fld_GetNameRef(theirs)));
        EXPECT_EQ(gdalTypeOf(ours.tabType()), OGR_Fld_GetType(theirs));
        // Char and Decimal declare their size in the header. The other types do not, so their
        // widths are compared only when the types were taken from a DBF, whose field descriptors
        // give a length for every column.
        const bool sized = ours.tabType() == TabFieldType::Char || ours.tabType() == TabFieldType::Decimal
                           || parser.typeSource() == dp::TabFileParser::Dbf;
        if (sized) {
            EXPECT_EQ(ours.length(), OGR_Fld_GetWidth(theirs));
        }
        if (ours.tabType() == TabFieldType::Decimal) {
            EXPECT_EQ(ours.precision(), OGR_Fld_GetPrecision(theirs));
        }
    }
}

// GDAL recodes text to UTF-8 exactly when the header names a code page; ours then is that code page.
void expectSameCharset(const TorvelTabFileParser &parser, OGRLayerH layer, const QByteArray &header)
{
    // Looks for the exact spelling in the raw header, so the expectation does not depend on our
    // own parser.
    const bool named = !header.contains("Charset \"Neutral\"");
    EXPECT_EQ(named, bool(OGR_L_TestCapability(layer, OLCStringsAsUTF8)));
    if (named) {
        EXPECT_TRUE(header.contains("Charset \"" + dp::TabFileParser::tabCharset(parser.codecData()).toLatin1() + "\""));
    } else {
        // A neutral header names no code page, and ours then falls back to Windows-1251. Codecs
        // are compared by MIB number, since one encoding can go by several names.
        EXPECT_EQ(parser.codecData()->mibEnum(), QTextCodec::codecForName("Windows-1251")->mibEnum());
    }
}

TEST(TabGdalPeer, EveryRealTableGivesTheSchemaGdalReports)
{
    norvia::testing::shippedFactory();
    QDirIterator it(norvia::testing::testDataPath(QStringLiteral("tab")), {QStringLiteral("*.tab")}, QDir::Files,
                    QDirIterator::Subdirectories);
    // Counts the tables that were really compared. Without the minimum at the end, a moved or
    // empty data directory would let the test pass with nothing checked.
    int compared = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        const QByteArray header = readFile(path);
        TorvelTabFileParser parser;
        // Parsing succeeds for views as well; only building the schema refuses them.
        ASSERT_TRUE(parser.parse(path));
        if (header.contains("Create View")) {
            // Views join other tables; they are no tables of this provider.
            EXPECT_THROW(parser.initSchema(), std::logic_error);
            continue;
        }
        parser.initSchema();
        QString gdalPath = path;
        if (header.contains("LargeInt")) {
            // GDAL 3.6 knows no large integers: it reads the other fields of a copy where those are text.
            const QString dir = norvia::testing::newScratchDir();
            // The whole data set is copied, because GDAL needs the files beside the header. Only
            // the header of the scratch copy is rewritten, never the test data.
            norvia::testing::copyTestDataSet(QDir(norvia::testing::testDataPath(QString())).relativeFilePath(QFileInfo(path).absolutePath()),
                                             QFileInfo(path).completeBaseName(), dir);
            gdalPath = dir + QLatin1Char('/') + QFileInfo(path).fileName();
            // Eight characters take the same room as the 64-bit integer, so the fields after it
            // keep their offsets in the record.
            writeFile(gdalPath, QByteArray(header).replace("LargeInt", "Char (8)"));
        }
        Dataset dataset = openWithGdal(gdalPath);
        ASSERT_TRUE(dataset) << CPLGetLastErrorMsg();
        OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
        // The copy has to be parsed again: the first parser still holds a LargeInt where GDAL now
        // sees a Char, and comparing those two would fail on the type.
        if (gdalPath != path) {
            TorvelTabFileParser patched;
            ASSERT_TRUE(patched.parse(gdalPath));
            patched.initSchema();
            expectSameSchema(patched, layer);
        } else {
            expectSameSchema(parser, layer);
        }
        // The original parser and header serve for the copy as well, since the replacement leaves
        // the charset clause alone.
        expectSameCharset(parser, layer, header);
        // Checked in one direction only: a layer with geometry must have our object column, while
        // a layer without geometry demands nothing.
        if (OGR_L_GetGeomType(layer) != wkbNone) {
            EXPECT_TRUE(parser.tableSchema().names().contains(QStringLiteral("object")));
        }
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

// The DAT values of a table as our converters read them, by column position.
QVector<dbf::DbfRecord> readDat(const TorvelTabFileParser &parser)
{
    QFile file(utils::findExistingFileWithExtension(parser.tabFile(), parser.datSuffix()).absoluteFilePath());
    dbf::DbfTable table(&file);
    // The header's code page decides how text is decoded, whatever the DAT file itself says.
    table.overrideTextCodec(parser.codecData());
    // An unreadable file gives an empty list and no failure of its own. Callers compare the number
    // of records, which is where it shows.
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const auto fields = fieldsOf(parser.tableSchema());
    // Converters can be set only after opening, when the field count is known. The loop stops at
    // the shorter of the two lists, so a DAT with fewer columns than its header is not indexed
    // past its end.
    for (int i = 0; i < int(fields.size()) && i < table.fieldCount(); ++i)
        table.setFieldConverter(i, fields[i]->dbfColumn().converter());
    QVector<dbf::DbfRecord> records;
    for (int row = 0; row < table.recordCount(); ++row)
        records.append(table.readRecord(row));
    return records;
}

// Compares one of our values with the same field of a GDAL feature. Only dates and times ask
// whether GDAL sees a null; there ours must be null as well, and the parts GDAL would hand out are
// not looked at.
void expectSameValue(const QVariant &ours, OGRFeatureH feature, int field, TabFieldType type)
{
    int y = 0, m = 0, d = 0, h = 0, min = 0, tz = 0;
    float s = 0;
    const bool set = OGR_F_IsFieldSetAndNotNull(feature, field);
    switch (type) {
    case TabFieldType::Char:
    case TabFieldType::Logical:
        // GDAL gives a logical as one character, so our bool is turned into T or F first.
        EXPECT_EQ(type == TabFieldType::Logical ? QString(ours.toBool() ? "T" : "F") : ours.toString(),
                  QString::fromUtf8(OGR_F_GetFieldAsString(feature, field)));
        break;
    case TabFieldType::Integer:
    case TabFieldType::SmallInt:
        EXPECT_EQ(ours.toInt(), OGR_F_GetFieldAsInteger(feature, field));
        break;
    case TabFieldType::Float:
        // Exact equality is meant: both sides read the same stored double and no arithmetic lies
        // between.
        EXPECT_EQ(ours.toDouble(), OGR_F_GetFieldAsDouble(feature, field));
        break;
    case TabFieldType::Decimal:
        // Goes through GDAL's text, which is formatted to the field's decimals, and so avoids
        // comparing a decimal with a binary double.
        EXPECT_EQ(ours.value<QDecNumber>(), QDecNumber::fromString(QString::fromUtf8(OGR_F_GetFieldAsString(feature, field))));
        break;
    case TabFieldType::Date:
        if (!set) {
            EXPECT_FALSE(ours.toDate().isValid());
            break;
        }
        OGR_F_GetFieldAsDateTimeEx(feature, field, &y, &m, &d, &h, &min, &s, &tz);
        EXPECT_EQ(ours.toDate(), QDate(y, m, d));
        break;
    case TabFieldType::Time:
        if (!set) {
            EXPECT_TRUE(ours.toTime().isNull());
            break;
        }
        OGR_F_GetFieldAsDateTimeEx(feature, field, &y, &m, &d, &h, &min, &s, &tz);
        // GDAL returns seconds as a float with the fraction included: 30.25 gives 30 seconds and
        // lround(30250) % 1000 = 250 milliseconds. Rounding is needed because a float holds many
        // thousandths only approximately, and cutting off could lose one.
        EXPECT_EQ(ours.toTime(), QTime(h, min, int(s), int(std::lround(s * 1000)) % 1000));
        break;
    case TabFieldType::DateTime:
        if (!set) {
            EXPECT_FALSE(ours.toDateTime().isValid());
            break;
        }
        OGR_F_GetFieldAsDateTimeEx(feature, field, &y, &m, &d, &h, &min, &s, &tz);
        EXPECT_EQ(ours.toDateTime(), QDateTime(QDate(y, m, d), QTime(h, min, int(s), int(std::lround(s * 1000)) % 1000)));
        break;
    default:
        ADD_FAILURE() << "no GDAL value for this type";
    }
}

// Walks our records and GDAL's features side by side. Both are taken in file order, so the equal
// count checked first is what allows them to be paired one to one.
void expectSameValues(const TorvelTabFileParser &parser, const QString &gdalPath)
{
    const QVector<dbf::DbfRecord> records = readDat(parser);
    Dataset dataset = openWithGdal(gdalPath);
    ASSERT_TRUE(dataset) << CPLGetLastErrorMsg();
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    ASSERT_EQ(records.size(), int(OGR_L_GetFeatureCount(layer, TRUE)));
    const auto fields = fieldsOf(parser.tableSchema());
    OGR_L_ResetReading(layer);
    for (const dbf::DbfRecord &record : records) {
        // The caller owns each feature it is given, and the handle frees it at the end of the
        // pass.
        Feature feature(OGR_L_GetNextFeature(layer));
        ASSERT_TRUE(feature);
        for (int i = 0; i < int(fields.size()); ++i) {
            SCOPED_TRACE(QStringLiteral("row %1, %2").arg(record.row()).arg(fields[i]->name()).toStdString());
            expectSameValue(record.value(i), feature.get(), i, fields[i]->tabType());
        }
    }
}

TEST(TabGdalPeer, DatValuesOfAGdalWrittenCyrillicTable)
{
    TorvelTabFileParser parser;
    ASSERT_TRUE(parser.parse(fixture(QStringLiteral("gdal_cyrillic.tab"))));
    parser.initSchema();
    // The Cyrillic name proves that the header was decoded with the right code page before any DAT
    // value is looked at.
    EXPECT_EQ(parser.tableSchema().attribute(0).name(), QStringLiteral("Наименование"));
    EXPECT_EQ(parser.tableSchema().count(), 7) << "no MAP file, so no graphics";
    const auto records = readDat(parser);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].value(0).toString(), QStringLiteral("Улица Ленина"));
    EXPECT_TRUE(records[1].value(5).toTime().isNull()) << "GDAL marks a null time with -1";
    expectSameValues(parser, fixture(QStringLiteral("gdal_cyrillic.tab")));
}

TEST(TabGdalPeer, DatValuesOfRealTables)
{
    for (const char *name : {"polygon_without_index", "first_table", "aspatial-table", "aspatial", "single_point_mapinfo",
                             "tab_with_dbf_with_delete_column"}) {
        SCOPED_TRACE(name);
        TorvelTabFileParser parser;
        ASSERT_TRUE(parser.parse(norvia::testing::testDataPath(QStringLiteral("tab/%1.tab").arg(name))));
        parser.initSchema();
        // The parser's own path goes to GDAL, so both sides read the same files.
        expectSameValues(parser, parser.tabFile().absoluteFilePath());
    }
    // The table with every type: GDAL reads all but the large integer, which the MID text gives.
    TorvelTabFileParser parser;
    ASSERT_TRUE(parser.parse(norvia::testing::testDataPath(QStringLiteral("tab/all_possible_fields.tab"))));
    parser.initSchema();
    const auto records = readDat(parser);
    ASSERT_EQ(records.size(), 2);
    // Far beyond the 32-bit range, so a reader that narrowed the value would fail here.
    EXPECT_EQ(records[0].value(3).toLongLong(), 123456789012345LL);
    EXPECT_EQ(records[0].value(7).toTime(), QTime(23, 59));
    EXPECT_EQ(records[0].value(8).toDateTime(), QDateTime(QDate(2022, 3, 23), QTime(14, 56)));
    EXPECT_TRUE(records[0].value(9).toBool());
    EXPECT_FALSE(records[1].value(9).toBool());
}

// A table of every type written by our header writer and DAT columns.
class OurTable
{
public:
    // Writes the header first and then a DAT whose columns come from the same schema. Assertions
    // that return cannot be used in a constructor, so failures of the DAT are collected in ok,
    // which tests have to check before they use the files.
    explicit OurTable(const QString &dir, bool withLargeInt)
    {
        dp::AttributeList attributes{
            tab("Улица", TabFieldType::Char, 30),  tab("Номер", TabFieldType::Integer),
            tab("Этаж", TabFieldType::SmallInt),   tab("Площадь", TabFieldType::Float),
            tab("Цена", TabFieldType::Decimal, 12, 2), tab("Дата", TabFieldType::Date),
            tab("Жилой", TabFieldType::Logical),   tab("Время", TabFieldType::Time),
            tab("Момент", TabFieldType::DateTime)};
        // Values stand in the order of the attributes, as records are filled by position. The
        // second row holds the nulls and zeros, to show what each type stores for them.
        values = {
            {QStringLiteral("Тверская «1»"), 7, 3, 52.25, QVariant::fromValue(QDecNumber::fromString("1234567.89")),
             QDate(2024, 2, 29), true, QTime(13, 45, 30, 250), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 250))},
            {QString(), 0, 0, 0.0, QVariant::fromValue(QDecNumber()), QDate(), false, QTime(), QDateTime()},
        };
        // The large integer goes last in the attributes and in both rows, so the earlier positions
        // are the same with and without it. Its value has 19 digits, more than a double can hold,
        // so a detour through floating point would change it.
        if (withLargeInt) {
            attributes.append(tab("Большое", TabFieldType::LargeInt));
            values[0].append(qlonglong(-1234567890123456789LL));
            values[1].append(qlonglong(0));
        }
        schema = dp::TableSchema(attributes);
        // Both codecs have to be set before saving: the field names are Cyrillic, and the header
        // must name the code page that the DAT text is written in.
        parser.setCodecFile(QTextCodec::codecForName("Windows-1251"));
        parser.setCodecData(QTextCodec::codecForName("Windows-1251"));
        path = dir + QStringLiteral("/ours.tab");
        parser.save(schema, QFileInfo(path), true);

        dbf::DbfSchema dat;
        dat.setCodec(parser.codecData());
        // The readers take the columns from this same plan, so header and DAT agree on their
        // order.
        for (const auto &item : *dp::attributePlan<TabSimpleAttributeDefinition>(schema))
            dat.append(item.definition->dbfColumn());
        QFile file(dir + QStringLiteral("/ours.dat"));
        dbf::DbfTable table(&file);
        ok = table.create(dat);
        // Once a step has failed, ok stays false and the remaining rows are skipped.
        for (const auto &row : values)
            ok = ok && table.appendRecord(dbf::DbfRecord(-1, row));
        // Closed before the constructor returns, because the tests open the file again by its
        // path.
        table.close();
    }

    // Types of fixed size leave length and precision at 0; only Char and Decimal are given sizes
    // here.
    static dp::AttributeDefinitionPtr tab(const QString &name, TabFieldType type, int length = 0, int precision = 0)
    {
        return dp::AttributeDefinitionPtr(new TabSimpleAttributeDefinition(name, type, length, precision));
    }

    TorvelTabFileParser parser;
    dp::TableSchema schema;
    QVector<QVector<QVariant>> values;
    QString path;
    bool ok = false;
};

TEST(TabGdalPeer, HeadersAndValuesWeWriteOpenInGdal)
{
    OurTable ours(norvia::testing::newScratchDir(), false);
    ASSERT_TRUE(ours.ok);
    TorvelTabFileParser reader;
    ASSERT_TRUE(reader.parse(ours.path));
    reader.initSchema();
    // Names are compared with the schema that was written, which catches a header that both
    // readers would misread alike.
    EXPECT_EQ(reader.tableSchema().names(), ours.schema.names());
    Dataset dataset = openWithGdal(ours.path);
    ASSERT_TRUE(dataset) << CPLGetLastErrorMsg();
    OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), 0);
    expectSameSchema(reader, layer);
    // Our null time and null dates are nulls for GDAL too, not midnight or a day.
    Feature blank(OGR_L_GetFeature(layer, 2));
    // Feature ids of this driver start at 1, so 2 is the second row, the one written with nulls.
    ASSERT_TRUE(blank);
    for (const char *name : {"Время", "Дата", "Момент"}) {
        EXPECT_FALSE(OGR_F_IsFieldSetAndNotNull(blank.get(), OGR_F_GetFieldIndex(blank.get(), name))) << name;
    }
    // The feature refers to the layer's definition, which the dataset owns, so it must be released
    // first. The value comparison then opens the file afresh.
    blank.reset();
    dataset.reset();
    expectSameValues(reader, ours.path);
}

// GDAL cannot check a large integer, so our own reader is held against the values that were
// written.
TEST(TabGdalPeer, TypesGdalCannotWriteReadBackFromOurWriter)
{
    OurTable ours(norvia::testing::newScratchDir(), true);
    ASSERT_TRUE(ours.ok);
    TorvelTabFileParser reader;
    ASSERT_TRUE(reader.parse(ours.path));
    reader.initSchema();
    // The large integer is what sets this table apart from the one GDAL opens, and its header has
    // to carry version 900.
    EXPECT_EQ(reader.version(), 900);
    const auto fields = fieldsOf(reader.tableSchema());
    const auto expected = fieldsOf(ours.schema);
    ASSERT_EQ(fields.size(), expected.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i]->tabType(), expected[i]->tabType()) << i;
        // The other types were defined with length 0, which says nothing about the width the
        // reader reports.
        if (fields[i]->tabType() == TabFieldType::Char || fields[i]->tabType() == TabFieldType::Decimal) {
            EXPECT_EQ(fields[i]->length(), expected[i]->length()) << i;
        }
        EXPECT_EQ(fields[i]->precision(), expected[i]->precision()) << i;
    }
    const auto records = readDat(reader);
    ASSERT_EQ(records.size(), ours.values.size());
    for (int row = 0; row < records.size(); ++row) {
        for (int i = 0; i < records[row].count(); ++i) {
            SCOPED_TRACE(QStringLiteral("row %1 field %2").arg(row).arg(i).toStdString());
            const QVariant &read = records[row].value(i);
            const QVariant &written = ours.values[row][i];
            // Text would be too strict for decimals, since reading brings back the field's two
            // decimals. Null dates and times are tested for being null, because a null that was
            // read need not print like the one written. What remains is compared as text, which
            // also lets a null string match an empty one.
            if (fields[i]->tabType() == TabFieldType::Decimal)
                EXPECT_EQ(read.value<QDecNumber>(), written.value<QDecNumber>());
            else if (fields[i]->tabType() == TabFieldType::Time && written.toTime().isNull())
                EXPECT_TRUE(read.toTime().isNull());
            else if (fields[i]->tabType() == TabFieldType::Date && !written.toDate().isValid())
                EXPECT_FALSE(read.toDate().isValid());
            else if (fields[i]->tabType() == TabFieldType::DateTime && !written.toDateTime().isValid())
                EXPECT_FALSE(read.toDateTime().isValid());
            else
                EXPECT_EQ(read.toString(), written.toString());
        }
    }
}

} // namespace
