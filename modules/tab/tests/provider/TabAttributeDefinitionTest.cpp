// TAB attribute definitions: type changes and their sizes, the clamps of
// lengths and precisions, DAT columns, and the geometry and style attributes.

#include <norvia/tab/provider/DatConverters.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/Feature.h>
#include <norvia/dp/TableSchema.h>

#include <gtest/gtest.h>

using namespace norvia;
using dp::TabFieldType;

namespace {

// Pins down how a TAB attribute definition turns a requested type, length and precision into the
// values it holds, and which DAT or DBF column it then describes. Sizes and columns are checked by
// tables: a row gives input and expected result, a loop builds a definition from it, and a trace
// names the row that failed. Other checks cover what must survive renaming, cloning and conversion
// from a generic definition. The decimal type is asked for at run time because QDecNumber gets its
// id by registration and has no constant.
QMetaType::Type decimalType() { return QMetaType::Type(QDecNumber::registerMetaType()); }

TEST(TabSimpleAttribute, SetTypeGivesTheSizesOfTheNewType)
{
    struct Case
    {
        const char *name;
        TabFieldType from;
        int length;
        int precision;
        QMetaType::Type to;
        int expectedLength;
        int expectedPrecision;
    };
    // A whole-number type becomes a decimal wide enough for its longest value with sign:
    // -2147483648 takes 11 characters, -32768 takes 6 and -9223372036854775808 takes 20. Text and
    // dates give no digit count, so they get 20 and 10. A decimal that stays a decimal keeps its
    // sizes, and so does text that stays text.
    const Case cases[] = {
        {"integer to decimal", TabFieldType::Integer, 4, 0, decimalType(), 11, 0},
        {"small integer to decimal", TabFieldType::SmallInt, 2, 0, decimalType(), 6, 0},
        {"logical to decimal", TabFieldType::Logical, 1, 0, decimalType(), 1, 0},
        {"large integer to decimal", TabFieldType::LargeInt, 8, 0, decimalType(), 20, 0},
        {"character to decimal", TabFieldType::Char, 50, 0, decimalType(), 20, 10},
        {"date to decimal", TabFieldType::Date, 4, 0, decimalType(), 20, 10},
        {"decimal 20.16 stays", TabFieldType::Decimal, 20, 16, decimalType(), 20, 16},
        {"decimal 10.8 stays", TabFieldType::Decimal, 10, 8, decimalType(), 10, 8},
        {"decimal 1 to decimal", TabFieldType::Decimal, 1, 0, decimalType(), 1, 0},
        {"date to character", TabFieldType::Date, 4, 0, QMetaType::QString, 30, 0},
        {"character stays", TabFieldType::Char, 80, 0, QMetaType::QString, 80, 0},
        {"decimal to integer keeps sizes", TabFieldType::Decimal, 12, 2, QMetaType::Int, 12, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TabSimpleAttributeDefinition definition(QStringLiteral("f"), c.from, c.length, c.precision);
        definition.setType(c.to);
        EXPECT_EQ(definition.type(), int(c.to));
        EXPECT_EQ(definition.length(), c.expectedLength);
        EXPECT_EQ(definition.precision(), c.expectedPrecision);
    }
}

TEST(TabSimpleAttribute, DecimalLimitsOfAnOldDecimalAreApplied)
{
    // A decimal asked for 25 digits with 18 decimals holds at most 20 and 16.
    dp::SimpleAttributeDefinitionImpl generic(QStringLiteral("f"), decimalType(), 25, 18);
    TabSimpleAttributeDefinition wide(generic);
    wide.setType(decimalType());
    EXPECT_EQ(wide.length(), 20);
    EXPECT_EQ(wide.precision(), 16);

    // Precision may be at most the length less 2, here 10 - 2 = 8, so these sizes sit exactly on
    // the limit and must not be cut again.
    TabSimpleAttributeDefinition narrow(QStringLiteral("f"), TabFieldType::Decimal, 10, 8);
    narrow.setType(decimalType());
    EXPECT_EQ(narrow.length(), 10);
    EXPECT_EQ(narrow.precision(), 8);
}

TEST(TabSimpleAttribute, LengthAndPrecisionAreClampedWithAWarning)
{
    struct Case
    {
        const char *name;
        TabFieldType type;
        int length;
        int precision;
        int expectedLength;
        int expectedPrecision;
        const char *warning; // empty: none
    };
    // A decimal's length is held to 1..20 and a character field's to 0..254. The precision limit
    // follows from the length: length - 2, but not above 16 nor below 0. So length 4 allows 2,
    // length 20 allows 16 and not 18, and length 1 allows 0. An integer's precision is left alone,
    // hence 3 passes silently. Length warnings quote the refused number in brackets, precision
    // warnings quote only the limit.
    const Case cases[] = {
        {"decimal length 0", TabFieldType::Decimal, 0, 0, 1, 0, "Длина dec не может быть меньше 1 (0)"},
        {"decimal length 30", TabFieldType::Decimal, 30, 2, 20, 2, "Длина dec не может быть больше 20 (30)"},
        {"character length 300", TabFieldType::Char, 300, 0, 254, 0, "Длина dec не может быть больше 254 (300)"},
        {"character length -1", TabFieldType::Char, -1, 0, 0, 0, "Длина dec не может быть меньше 0 (-1)"},
        {"decimal precision 5 of 4", TabFieldType::Decimal, 4, 5, 4, 2, "Точность dec не может быть больше 2"},
        {"decimal precision 17 of 20", TabFieldType::Decimal, 20, 17, 20, 16, "Точность dec не может быть больше 16"},
        {"decimal precision of length 1", TabFieldType::Decimal, 1, 1, 1, 0, "Точность dec не может быть больше 0"},
        {"negative precision", TabFieldType::Decimal, 10, -1, 10, 0, "Точность dec не может быть меньше 0"},
        {"integer precision 3", TabFieldType::Integer, 4, 3, 4, 3, ""},
        {"decimal in range", TabFieldType::Decimal, 12, 2, 12, 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the definition is built, because the constructor does the clamping and
        // logs the warning; a new capture for each row keeps the warnings of earlier rows out.
        log::LogCapture capture;
        const TabSimpleAttributeDefinition definition(QStringLiteral("dec"), c.type, c.length, c.precision);
        EXPECT_EQ(definition.length(), c.expectedLength);
        EXPECT_EQ(definition.precision(), c.expectedPrecision);
        if (*c.warning)
            EXPECT_TRUE(capture.contains(log::Level::Warning, QString::fromUtf8(c.warning))) << capture.messages(log::Level::Warning).join('\n').toStdString();
        else
            EXPECT_TRUE(capture.messages(log::Level::Warning).isEmpty());
    }
}

TEST(TabSimpleAttribute, NamesUniquenessAndCopies)
{
    log::LogCapture capture;
    TabSimpleAttributeDefinition definition(QStringLiteral("road"), TabFieldType::Char, 40, 0);
    definition.setReadOnly(true);
    EXPECT_FALSE(definition.setName(QString()));
    EXPECT_EQ(definition.name(), QStringLiteral("road"));
    EXPECT_TRUE(definition.setName(QStringLiteral("street")));

    // The call leaves the flag false and only logs a warning that names the setter, so a caller
    // has to read isUnique() back to know the outcome.
    definition.setUnique(true);
    EXPECT_FALSE(definition.isUnique());
    EXPECT_TRUE(capture.contains(log::Level::Warning, QStringLiteral("setUnique()")));

    // clone() returns a raw pointer, handed at once to the counted pointer that will own it. The
    // copy must keep its concrete type and carry the changed state, the new name and the flag, not
    // only the constructor's values.
    dp::AttributeDefinitionPtr copy(definition.clone());
    const auto *same = dynamic_cast<const TabSimpleAttributeDefinition *>(copy.constData());
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->name(), QStringLiteral("street"));
    EXPECT_EQ(same->length(), 40);
    EXPECT_TRUE(same->isReadOnly());

    const TabDbfSimpleAttributeDefinition dbf(QStringLiteral("d"), TabFieldType::Date, 0, 0);
    dp::AttributeDefinitionPtr dbfCopy(dbf.clone());
    EXPECT_NE(dynamic_cast<const TabDbfSimpleAttributeDefinition *>(dbfCopy.constData()), nullptr);

    // From a generic definition: flags, name and type; the sizes pass the clamps.
    dp::SimpleAttributeDefinitionImpl generic(QStringLiteral("когда"), QMetaType::QDate, 254, 0);
    generic.setReadOnly(true);
    const TabSimpleAttributeDefinition converted(generic);
    EXPECT_EQ(converted.name(), QStringLiteral("когда"));
    EXPECT_EQ(converted.tabType(), TabFieldType::Date);
    EXPECT_TRUE(converted.isReadOnly());
}

TEST(TabSimpleAttribute, DatColumnsOfEveryType)
{
    struct Case
    {
        TabFieldType type;
        char letter;
        int length;
        dbf::DbfFieldConverterPtr converter;
        char dbfLetter;
        int dbfLength;
        dbf::DbfFieldConverterPtr dbfConverter;
    };
    // Each definition asks for length 7, so a 7 here means the column took the asked length, and
    // another number means the type fixes it, such as 4 for an Integer in a DAT file. In a DBF
    // file numbers become text in N columns and keep the 7, while dates take 8 characters. Time
    // and DateTime also get a date column there, which holds no time of day; the DBF schema driver
    // refuses such fields. The comparison needs instance() to return the same converter for the
    // same arguments.
    const Case cases[] = {
        {TabFieldType::None, 0, 7, dbf::DbfByteArrayConverter::instance(), 0, 7, dbf::DbfByteArrayConverter::instance()},
        {TabFieldType::Char, 'C', 7, dbf::DbfStringConverter::instance(), 'C', 7, dbf::DbfStringConverter::instance()},
        {TabFieldType::Integer, 'C', 4, dbf::DbfIntConverter::instance(), 'N', 7, DbfTextNumberConverter::instance(QMetaType::Int)},
        {TabFieldType::SmallInt, 'C', 2, dbf::DbfSmallIntConverter::instance(), 'N', 7, DbfTextNumberConverter::instance(QMetaType::Short)},
        {TabFieldType::Float, 'C', 8, dbf::DbfBinaryDoubleConverter::instance(), 'N', 7, DbfTextNumberConverter::instance(QMetaType::Double)},
        {TabFieldType::Decimal, 'N', 7, DbfDecimalConverter::instance(), 'N', 7, DbfDecimalConverter::instance()},
        {TabFieldType::Date, 'C', 4, DatDateConverter::instance(), 'D', 8, dbf::DbfDateConverter::instance()},
        {TabFieldType::Logical, 'L', 1, DatBoolConverter::instance(), 'L', 1, dbf::DbfBoolConverter::instance()},
        {TabFieldType::Time, 'C', 4, DatTimeConverter::instance(), 'D', 8, dbf::DbfDateConverter::instance()},
        {TabFieldType::DateTime, 'C', 8, DatDateTimeConverter::instance(), 'D', 8, dbf::DbfDateConverter::instance()},
        {TabFieldType::LargeInt, 'C', 8, dbf::DbfLargeIntConverter::instance(), 'N', 7, DbfTextNumberConverter::instance(QMetaType::LongLong)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        const TabSimpleAttributeDefinition dat(QStringLiteral("Поле"), c.type, 7, 0);
        const dbf::DbfColumn column = dat.dbfColumn();
        EXPECT_EQ(column.descriptor().name(), QStringLiteral("Поле"));
        EXPECT_EQ(column.descriptor().type(), c.letter);
        EXPECT_EQ(column.descriptor().length(), c.length);
        EXPECT_EQ(column.converter(), c.converter);

        const TabDbfSimpleAttributeDefinition inDbf(QStringLiteral("Поле"), c.type, 7, 0);
        const dbf::DbfColumn dbfColumn = inDbf.dbfColumn();
        EXPECT_EQ(dbfColumn.descriptor().type(), c.dbfLetter);
        EXPECT_EQ(dbfColumn.descriptor().length(), c.dbfLength);
        EXPECT_EQ(dbfColumn.converter(), c.dbfConverter);
    }
    // A DBF file keeps numbers as text and logicals as letters, as other programs write them.
    const dbf::DbfSchema schema;
    // The definition is a temporary that is gone after this statement, so the column must hold its
    // descriptor and converter itself.
    const dbf::DbfColumn integer = TabDbfSimpleAttributeDefinition(QStringLiteral("id"), TabFieldType::Integer, 9, 0).dbfColumn();
    const QVariant one = integer.converter()->toVariant("        1", schema, integer.descriptor());
    EXPECT_EQ(one.userType(), int(QMetaType::Int));
    EXPECT_EQ(one.toInt(), 1);
    // Writing pads on the left to the full width of 9: -42 takes three characters, so six blanks
    // come before it.
    EXPECT_EQ(integer.converter()->toByteArray(-42, schema, integer.descriptor()), QByteArray("      -42"));
    // A blank column means no value; reading it as 0 would turn null into a number.
    EXPECT_FALSE(integer.converter()->toVariant("         ", schema, integer.descriptor()).isValid());
    const dbf::DbfColumn logical = TabDbfSimpleAttributeDefinition(QStringLiteral("l"), TabFieldType::Logical, 1, 0).dbfColumn();
    EXPECT_FALSE(logical.converter()->toVariant("F", schema, logical.descriptor()).toBool());
    // Decimals keep their precision in the column.
    EXPECT_EQ(TabSimpleAttributeDefinition(QStringLiteral("n"), TabFieldType::Decimal, 12, 3).dbfColumn().descriptor().decimals(), 3);
}

TEST(TabGeometryAndRendition, CompatibilityOverrideAndFixedName)
{
    const TabGeometryAttributeDefinition tab(QStringLiteral("object"));
    const dp::GeometryAttributeDefinitionImpl plain(QStringLiteral("object"));
    // A generic geometry and a null pointer give the same answer, so a caller may ask without a
    // null check; a TAB geometry against itself gives 0.
    EXPECT_EQ(tab.checkCompatibility(&plain), 4);
    EXPECT_EQ(tab.checkCompatibility(nullptr), 4);
    EXPECT_EQ(tab.checkCompatibility(&tab), 0);
    EXPECT_EQ(tab.displayDescription(), tab.displayClassName());

    TabGeometryAttributeDefinition withOverride(QStringLiteral("object"));
    withOverride.setOverrideCoordSystem(std::make_shared<cs::CoordSystem>());
    // The cast selects the constructor for generic geometries in place of the copy constructor.
    // That path sees only the base type, yet must still find the override and share it.
    const TabGeometryAttributeDefinition copied(static_cast<const dp::GeometryAttributeDefinition &>(withOverride));
    EXPECT_EQ(copied.overrideCoordSystem(), withOverride.overrideCoordSystem());
    dp::AttributeDefinitionPtr cloned(withOverride.clone());
    EXPECT_EQ(static_cast<const TabGeometryAttributeDefinition *>(cloned.constData())->overrideCoordSystem(),
              withOverride.overrideCoordSystem());
    EXPECT_FALSE(TabGeometryAttributeDefinition(plain).overrideCoordSystem());

    // The style attribute's name is fixed: setName() reports failure and changes nothing, and a
    // clone keeps the same name.
    TabRenditionAttributeDefinition rendition;
    EXPECT_FALSE(rendition.setName(QStringLiteral("style")));
    EXPECT_EQ(rendition.name(), QStringLiteral("tr$$_rendition"));
    dp::AttributeDefinitionPtr copy(rendition.clone());
    EXPECT_NE(dynamic_cast<const TabRenditionAttributeDefinition *>(copy.constData()), nullptr);
    EXPECT_EQ(copy->name(), QStringLiteral("tr$$_rendition"));
}

} // namespace

namespace {

// A 64-bit number, as SQLite and GeoPackage tables hold them, does not fit a
// TAB Integer field: it is refused with field and value, not wrapped.
TEST(TabSimpleAttribute, AnIntegerFieldRefusesANumberBeyondThirtyTwoBits)
{
    const dp::TableSchema schema(
        {dp::AttributeDefinitionPtr(new TabSimpleAttributeDefinition(QStringLiteral("count"), TabFieldType::Integer, 4, 0))});
    dp::Feature feature(schema, 1);
    // A try block and not EXPECT_THROW, because the message matters: it has to name the field and
    // the value. ADD_FAILURE lets the test go on to the boundary below.
    try {
        // Cut to 32 bits, 5000000000 would be stored as 5000000000 - 4294967296 = 705032704, a
        // plausible but false number.
        feature.setAttribute(0, QVariant(qlonglong(5000000000)));
        ADD_FAILURE() << "stored as " << feature.getAttribute(0).toString().toStdString();
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("'count'")) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("5000000000")) << e.what();
    }
    // The refusal depends on the value and not on the variant's type: 2147483647, the largest
    // signed 32-bit number, also arrives as qlonglong and is stored.
    feature.setAttribute(0, QVariant(qlonglong(2147483647)));
    EXPECT_EQ(feature.getAttribute(0), QVariant(2147483647));
}

} // namespace
