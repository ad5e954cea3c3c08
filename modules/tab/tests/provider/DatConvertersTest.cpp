// Stored forms of DAT values: golden bytes both ways, defaults, nulls, and
// decimal text that never loses digits silently.

#include <norvia/tab/provider/DatConverters.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/decimal/QDecNumber.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>

using namespace norvia;

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Builds a descriptor named "f" for a converter under test. The decimals matter only to the
// decimal cases, so the binary ones leave them at 0.
dbf::DbfFieldDescriptor field(char letter, int length, int decimals = 0)
{
    return dbf::DbfFieldDescriptor(QStringLiteral("f"), letter, length, decimals);
}

// Wraps the parsed number as a QDecNumber inside the QVariant, so the converter is handed a
// decimal and not text. Cases that want the text path pass a QString themselves.
QVariant decimal(const char *text) { return QVariant::fromValue(QDecNumber::fromString(QString::fromLatin1(text))); }

struct BinaryCase
{
    const char *name;
    dbf::DbfFieldConverterPtr converter;
    // Width of the field in the DAT record. It can exceed what the value needs: a date takes 4
    // bytes, and in a field of 6 the rest is filled with zeros.
    int length;
    QVariant value;
    // Numbers are little-endian. E807 is 0x07E8 = 2024, followed by one byte for the month and one
    // for the day. The year is signed, so D4FF is -44. A time is milliseconds since midnight:
    // 13:45:30.250 is 49530250 = 0x02F3C58A, stored as 8AC5F302. A date-time is the four date
    // bytes followed by the four time bytes.
    QByteArray bytes;
};

TEST(DatConverters, BinaryValuesHaveTheirGoldenBytesBothWays)
{
    const dbf::DbfSchema schema;
    const QDate leapDay(2024, 2, 29);
    const QTime afternoon(13, 45, 30, 250);
    const BinaryCase cases[] = {
        {"leap day", DatDateConverter::instance(), 4, leapDay, hex("E807021D")},
        {"date in a wider field", DatDateConverter::instance(), 6, leapDay, hex("E807021D0000")},
        {"year before 1", DatDateConverter::instance(), 4, QDate(-44, 3, 15), hex("D4FF030F")},
        {"time of day", DatTimeConverter::instance(), 4, afternoon, hex("8AC5F302")},
        {"midnight", DatTimeConverter::instance(), 4, QTime(0, 0), hex("00000000")},
        {"last millisecond", DatTimeConverter::instance(), 4, QTime(23, 59, 59, 999), hex("FF5B2605")},
        {"date-time", DatDateTimeConverter::instance(), 8, QDateTime(leapDay, afternoon), hex("E807021D8AC5F302")},
        {"true", DatBoolConverter::instance(), 1, true, hex("01")},
        {"false", DatBoolConverter::instance(), 1, false, hex("00")},
    };
    // Each case runs in both directions against the same bytes, so a mistake made alike in writing
    // and reading cannot cancel itself out as it would in a plain round trip.
    for (const BinaryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto descriptor = field('C', c.length);
        EXPECT_EQ(c.converter->toByteArray(c.value, schema, descriptor).toHex(), c.bytes.toHex());
        EXPECT_EQ(c.converter->toVariant(c.bytes, schema, descriptor), c.value);
    }
}

// Midnight is all zero bytes, so a null time needs a mark of its own. A date can use zeros for
// null, because month 0 and day 0 make no valid date.
TEST(DatConverters, NullsKeepTheirMarksAndForeignMarksRead)
{
    const dbf::DbfSchema schema;
    const auto time = DatTimeConverter::instance();
    const auto dateTime = DatDateTimeConverter::instance();
    const auto date = DatDateConverter::instance();
    // A null time is -1, as other programs write it; written as 0 it would come back as midnight.
    EXPECT_EQ(time->toByteArray(QTime(), schema, field('C', 4)).toHex(), QByteArray("ffffffff"));
    // The default of a time field is the null mark too, so a time that was never given does not
    // turn into midnight.
    EXPECT_EQ(time->defaultBytes(4).toHex(), QByteArray("ffffffff"));
    EXPECT_TRUE(time->toVariant(hex("FFFFFFFF"), schema, field('C', 4)).toTime().isNull());
    EXPECT_EQ(time->toVariant(hex("00000000"), schema, field('C', 4)).toTime(), QTime(0, 0));

    EXPECT_EQ(dateTime->toByteArray(QDateTime(), schema, field('C', 8)).toHex(), QByteArray("0000000000000000"));
    // The date half decides here: its zero month and day make the whole date-time invalid,
    // although the zero time half alone would read as midnight.
    EXPECT_FALSE(dateTime->toVariant(hex("0000000000000000"), schema, field('C', 8)).toDateTime().isValid());
    EXPECT_EQ(date->toByteArray(QDate(), schema, field('C', 4)).toHex(), QByteArray("00000000"));
    EXPECT_FALSE(date->toVariant(hex("00000000"), schema, field('C', 4)).toDate().isValid());
    // Bytes that name an impossible day give an invalid date; they are not rolled over to 1 March.
    EXPECT_FALSE(date->toVariant(hex("E807021E"), schema, field('C', 4)).toDate().isValid()) << "30 February";

    // 0x54 is the letter T, the way a DBF logical field spells true. The converter writes 01
    // itself but has to accept this form as well.
    EXPECT_TRUE(DatBoolConverter::instance()->toVariant(hex("54"), schema, field('L', 1)).toBool());
}

// Default bytes depend on the field length alone. Dates start at 1900-01-01 (0x076C = 1900), and a
// date-time adds midnight to that. The decimal default is zero with one decimal place, shortened
// until it fits: "0.0" needs three characters, "0." two, "0" one, and a field of no length gets
// nothing.
TEST(DatConverters, DefaultsOfEveryKind)
{
    struct Case
    {
        const char *name;
        dbf::DbfFieldConverterPtr converter;
        int length;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"date", DatDateConverter::instance(), 4, hex("6C070101")},
        {"date-time", DatDateTimeConverter::instance(), 8, hex("6C07010100000000")},
        {"logical", DatBoolConverter::instance(), 1, hex("00")},
        {"decimal 5", DbfDecimalConverter::instance(), 5, "  0.0"},
        {"decimal 3", DbfDecimalConverter::instance(), 3, "0.0"},
        {"decimal 2", DbfDecimalConverter::instance(), 2, "0."},
        {"decimal 1", DbfDecimalConverter::instance(), 1, "0"},
        {"decimal 0", DbfDecimalConverter::instance(), 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.converter->defaultBytes(c.length).toHex(), c.bytes.toHex());
    }
}

// Ties round away from zero: 2.345 becomes 2.35 and -0.005 becomes -0.01, where rounding half to
// even would give 2.34 and zero. 1e-7 is spelt out in full, and text that is no number is stored
// as zero with the field's decimals.
TEST(DatConverters, DecimalTextIsQuantisedRightAlignedAndNeverScientific)
{
    struct Case
    {
        // Kept as a QVariant because the converter must take decimals, doubles, integers and
        // strings alike.
        QVariant value;
        int length;
        int decimals;
        QByteArray text;
    };
    const Case cases[] = {
        {decimal("3.14159"), 10, 2, "      3.14"},
        {decimal("2.345"), 8, 2, "    2.35"},
        {decimal("-0.005"), 8, 2, "   -0.01"},
        {decimal("1e-7"), 12, 10, "0.0000001000"},
        {decimal("12"), 6, 0, "    12"},
        {decimal("7"), 1, 0, "7"},
        {QVariant(2.5), 6, 1, "   2.5"},
        {QVariant(42), 6, 0, "    42"},
        {QVariant(QStringLiteral("-12.345")), 9, 3, "  -12.345"},
        {QVariant(QStringLiteral("not a number")), 6, 2, "  0.00"},
        // Wider than the 20 digits a decimal holds: scale at most 16, padded to the whole field.
        {decimal("3.14159265358979323846"), 25, 20, "       3.1415926535897932"},
    };
    const dbf::DbfSchema schema;
    const auto converter = DbfDecimalConverter::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.constData());
        const auto descriptor = field('N', c.length, c.decimals);
        const QByteArray bytes = converter->toByteArray(c.value, schema, descriptor);
        EXPECT_EQ(bytes, c.text);
        // What is read back is compared with the stored text and not with the original value,
        // since quantising has already dropped digits: 3.14159 comes back as 3.14.
        EXPECT_EQ(converter->toVariant(bytes, schema, descriptor).value<QDecNumber>(),
                  QDecNumber::fromString(QString::fromLatin1(c.text)));
    }
}

// The converter may return more bytes than the field holds. Catching that is left to
// checkRecordSizeOverflow, which works from the size of the converted text.
TEST(DatConverters, DecimalWiderThanItsFieldIsReportedNotCut)
{
    const dbf::DbfSchema schema;
    const auto converter = DbfDecimalConverter::instance();
    struct Case
    {
        const char *value;
        int length;
        int decimals;
    };
    // The second case has ten characters as typed and would fit its field; it overflows only
    // because two decimals make it 12345678.90, eleven characters. In the third the minus sign is
    // the character too many.
    const Case cases[] = {{"12345", 5, 2}, {"12345678.9", 10, 2}, {"-999999", 6, 0}, {"123456789012345678901", 20, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        dbf::DbfSchema one;
        // The check finds the converter through the column, so a schema of one column is enough to
        // measure one value.
        one.append(dbf::DbfColumn(field('N', c.length, c.decimals), converter));
        const auto overflow = dbf::checkRecordSizeOverflow(dbf::DbfRecord(-1, {decimal(c.value)}), one);
        ASSERT_EQ(overflow.size(), 1);
        EXPECT_GT(overflow[0].dataSize, c.length);
        // The text that would not fit still holds every digit of the value.
        const QByteArray text = converter->toByteArray(decimal(c.value), schema, field('N', c.length, c.decimals));
        EXPECT_EQ(QDecNumber::fromString(QString::fromLatin1(text)), QDecNumber::fromString(QString::fromLatin1(c.value)));
    }
}

// Values through a DAT table whose columns come from the attribute definitions.
TEST(DatConverters, ValuesAndNullsSurviveADatTable)
{
    const TabSimpleAttributeDefinition definitions[] = {
        {QStringLiteral("d"), dp::TabFieldType::Date, 0, 0},
        {QStringLiteral("t"), dp::TabFieldType::Time, 0, 0},
        {QStringLiteral("dt"), dp::TabFieldType::DateTime, 0, 0},
        {QStringLiteral("l"), dp::TabFieldType::Logical, 0, 0},
        {QStringLiteral("n"), dp::TabFieldType::Decimal, 12, 3},
    };
    dbf::DbfSchema schema;
    for (const auto &definition : definitions)
        schema.append(definition.dbfColumn());

    // Lives outside the writing block, so the finished table stays in memory for the second
    // DbfTable to open.
    QBuffer buffer;
    {
        dbf::DbfTable table(&buffer);
        ASSERT_TRUE(table.create(schema));
        const QDateTime stamp(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
        ASSERT_TRUE(table.appendRecord(dbf::DbfRecord(-1, {stamp.date(), stamp.time(), stamp, true, decimal("-1.5")})));
        // An empty QVariant means no value was given and stores the default bytes. The next record
        // holds typed nulls such as QDate(), which store the null marks. The two rows must
        // therefore read back differently.
        ASSERT_TRUE(table.appendRecord(dbf::DbfRecord(-1, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()})));
        ASSERT_TRUE(table.appendRecord(dbf::DbfRecord(-1, {QDate(), QTime(), QDateTime(), false, decimal("0")})));
        table.close();
    }
    dbf::DbfTable table(&buffer);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    // The reopened table gets the same converters by column position, now that its fields have
    // been read.
    for (int i = 0; i < schema.count(); ++i)
        table.setFieldConverter(i, schema.column(i).converter());
    ASSERT_EQ(table.recordCount(), 3);

    const dbf::DbfRecord full = table.readRecord(0);
    EXPECT_EQ(full.value(0).toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(full.value(1).toTime(), QTime(13, 45, 30, 250));
    EXPECT_EQ(full.value(2).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 30, 250)));
    EXPECT_TRUE(full.value(3).toBool());
    // Compared as text to show that the scale of the field survives: -1.5 in a field with 3
    // decimals comes back as -1.500.
    EXPECT_EQ(full.value(4).value<QDecNumber>().toString(), QStringLiteral("-1.500"));

    // A field given no value: dates take 1900-01-01 by the format's rule, times stay null.
    const dbf::DbfRecord blank = table.readRecord(1);
    EXPECT_EQ(blank.value(0).toDate(), QDate(1900, 1, 1));
    EXPECT_TRUE(blank.value(1).toTime().isNull());
    EXPECT_EQ(blank.value(2).toDateTime(), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    EXPECT_FALSE(blank.value(3).toBool());

    // Unlike the blank row, the dates stay invalid here and do not become 1900-01-01.
    const dbf::DbfRecord nulls = table.readRecord(2);
    EXPECT_FALSE(nulls.value(0).toDate().isValid());
    EXPECT_TRUE(nulls.value(1).toTime().isNull());
    EXPECT_FALSE(nulls.value(2).toDateTime().isValid());
}

} // namespace
