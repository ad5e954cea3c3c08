// Schema drivers of TAB tables: the checks, the normalisation with its
// renaming and source indexes, and the types a table may hold.

#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TabSchemaDriver.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/decimal/QDecNumber.h>

#include <gtest/gtest.h>

#include <QTextCodec>

using namespace norvia;
using dp::TabFieldType;

namespace {

// Checks the drivers that decide whether a schema may become a TAB or DBF table. A foreign schema
// first passes normalizeSchema, which maps its attributes onto TAB ones, renames them and records
// where each came from; schemaErrors and namingErrors then judge a schema and return their texts
// as lists, empty when there is no objection. Normalising does not promise acceptable names, so
// the naming check is still needed afterwards. Drivers are shared instances, chosen by code page.
// The small builders here make the attributes that the test tables combine.
dp::AttributeDefinitionPtr tab(const QString &name, TabFieldType type = TabFieldType::Char)
{
    return dp::AttributeDefinitionPtr(new TabSimpleAttributeDefinition(name, type, 20, 0));
}

dp::AttributeDefinitionPtr simple(const QString &name, int type)
{
    return dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(name, type, 30, 0));
}

// Each geometry is called object, so two in one schema also collide by name. Without a system the
// pointer is null, which is what the check for a coordinate system reports.
dp::AttributeDefinitionPtr geometry(bool withSystem = true)
{
    return dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(
        QStringLiteral("object"), withSystem ? std::make_shared<cs::CoordSystem>() : nullptr));
}

dp::AttributeDefinitionPtr rendition()
{
    return dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl(QStringLiteral("style")));
}

const QString kMoreGeometries = QStringLiteral("В таблице Torvel не может быть более 1 геометрии");
const QString kNoSystem = QStringLiteral("Не указана координатная система");
const QString kNoSimple = QStringLiteral("Должен быть хотя бы один информационный атрибут");
const QString kNaming = QStringLiteral(
    "Имена атрибутов таблицы Torvel могут содержать только алфавитно-цифровые символы и подчеркивание");

TEST(TabSchemaDriver, TabChecksOfSchemas)
{
    struct Case
    {
        const char *name;
        dp::AttributeList attributes;
        QStringList errors;
    };
    // The lists are compared whole, so the order of the texts counts: two geometries give the
    // duplicate name first, then the limit. Fields must fill the positions from 0 without a gap,
    // before the geometry; the range in the text ends at the number of fields less one, 0 for one
    // field and 1 for two. A generic integer does not count as a TAB field, so a schema of it and
    // a geometry fails like an empty one.
    const Case cases[] = {
        {"field and geometry", {tab("a"), geometry()}, {}},
        {"fields only", {tab("a"), tab("b")}, {}},
        {"two geometries", {tab("a"), geometry(), geometry()}, {QStringLiteral("Повторяется имя атрибута 'object'"), kMoreGeometries}},
        {"geometry without system", {tab("a"), geometry(false)}, {kNoSystem}},
        {"field after the geometry", {geometry(), tab("a")},
         {QStringLiteral("В таблице Torvel информационные атрибуты должны идти по порядку с 0 до 0")}},
        {"gap between fields", {tab("a"), geometry(), tab("b")},
         {QStringLiteral("В таблице Torvel информационные атрибуты должны идти по порядку с 0 до 1")}},
        {"no TAB field", {simple("a", QMetaType::Int), geometry()}, {kNoSimple}},
        {"empty schema", {}, {kNoSimple}},
    };
    const TabSchemaDriver &driver = TabSchemaDriver::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(driver.schemaErrors(dp::TableSchema(c.attributes)), c.errors);
    }
}

TEST(TabSchemaDriver, NamesMustBeLettersDigitsAndUnderscoresOfWindows1251)
{
    struct Case
    {
        QString name;
        bool good;
    };
    // Being a letter is not enough: ß and 名字 are letters but have no code in Windows-1251. The
    // pair ёЁ deserves its own row because Unicode keeps it apart from the run of А to я, so a
    // simple range test would lose it.
    const Case cases[] = {
        {QStringLiteral("Дорога_2"), true}, {QStringLiteral("road_2"), true},   {QStringLiteral("ёЁ"), true},
        {QStringLiteral("a b"), false},     {QStringLiteral("a-b"), false},     {QStringLiteral("a%b"), false},
        {QString(), false},                 {QStringLiteral("Straße"), false}, {QStringLiteral("名字"), false},
    };
    const TabSchemaDriver &driver = TabSchemaDriver::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const dp::TableSchema schema({tab(QStringLiteral("ok")), tab(c.name)});
        EXPECT_EQ(driver.namingErrors(schema), c.good ? QStringList() : QStringList{kNaming});
    }
    // One text however many names fail.
    EXPECT_EQ(driver.namingErrors(dp::TableSchema({tab("a b"), tab("c-d")})), QStringList{kNaming});
}

// A table's driver checks names against the table's own code page: a
// Latin-1 table keeps accented names and refuses Cyrillic ones.
TEST(TabSchemaDriver, NamesAreCheckedAgainstTheTablesCodePage)
{
    struct Case
    {
        const char *codec;
        QString name;
        bool good;
    };
    // é has a code in Windows-1252 and none in Windows-1251, and the Cyrillic letters the other
    // way round. UTF-8 can encode each of these names, so there only the letter rule is left.
    const Case cases[] = {
        {"Windows-1252", QStringLiteral("INSEE_Région"), true},
        {"Windows-1252", QStringLiteral("Дорога"), false},
        {"Windows-1251", QStringLiteral("INSEE_Région"), false},
        {"Windows-1251", QStringLiteral("Дорога"), true},
        {"UTF-8", QStringLiteral("名字"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.name.toStdString());
        QTextCodec *codec = QTextCodec::codecForName(c.codec);
        ASSERT_NE(codec, nullptr);
        const TabSchemaDriver &driver = TabSchemaDriver::instance(codec);
        EXPECT_EQ(driver.codec(), codec);
        const dp::TableSchema schema({tab(QStringLiteral("ok")), tab(c.name)});
        EXPECT_EQ(driver.namingErrors(schema), c.good ? QStringList() : QStringList{kNaming});
        EXPECT_EQ(TabDbfSchemaDriver::instance(codec).namingErrors(schema), driver.namingErrors(schema));
    }
    // Addresses are compared: a driver is found by its codec and reused, not built anew for each
    // call.
    EXPECT_EQ(&TabSchemaDriver::instance(QTextCodec::codecForName("Windows-1252")),
              &TabSchemaDriver::instance(QTextCodec::codecForName("Windows-1252")))
        << "one driver per code page";
    // Without a codec the driver works in Windows-1251, which the tests that call instance() with
    // no argument rely on.
    EXPECT_EQ(TabSchemaDriver::instance().codec(), QTextCodec::codecForName("Windows-1251"));
}

TEST(TabSchemaDriver, NormalisationMapsAForeignSchemaOntoTabAttributes)
{
    log::LogCapture capture;
    const dp::TableSchema source({simple("a b", QMetaType::QString), simple("a_b", QMetaType::Int),
                                  simple("blob", QMetaType::QByteArray), simple("a-b", QMetaType::Double),
                                  simple("x%", QMetaType::QDate), geometry(), rendition()});
    const dp::ModifiedTableSchema result = TabSchemaDriver::instance().normalizeSchema(source);

    // The first to claim a name keeps it, even against a column that bore it from the start: "a b"
    // becomes a_b, so the real a_b has to become a_b1, and "a-b", also turned into a_b, ends as
    // a_b2.
    EXPECT_EQ(result.names(), (QStringList{"a_b", "a_b1", "a_b2", "x%", "object", "style"}));
    // Position 2 is absent because the byte-array column was dropped. Later entries still point at
    // the original positions, so result 4 comes from source 5, and data can be taken from the
    // right column.
    EXPECT_EQ(result.indexesInSource(), (QVector<int>{0, 1, 3, 4, 5, 6}));
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(dynamic_cast<const TabSimpleAttributeDefinition *>(&result.attribute(i)), nullptr) << i;
    EXPECT_EQ(static_cast<const TabSimpleAttributeDefinition &>(result.attribute(1)).tabType(), TabFieldType::Integer);
    EXPECT_NE(dynamic_cast<const TabGeometryAttributeDefinition *>(&result.attribute(4)), nullptr);
    // The style attribute is taken as it is, shared with the source.
    EXPECT_EQ(result.attributePtr(5).constData(), source.attributePtr(6).constData());
    EXPECT_TRUE(capture.contains(log::Level::Error, QStringLiteral("Пропущено поле 'blob' с неподдерживаемым типом данных 'QByteArray'.")));
    // Renaming copies: the source keeps its names.
    EXPECT_EQ(source.attribute(0).name(), QStringLiteral("a b"));
    // The percent sign survives normalisation and is then refused by the check.
    EXPECT_EQ(TabSchemaDriver::instance().namingErrors(result), QStringList{kNaming});
}

TEST(TabSchemaDriver, NormalisationTable)
{
    struct Case
    {
        const char *name;
        dp::AttributeList attributes;
        QStringList names;
        QVector<int> indexes;
    };
    // Index -1 marks an attribute with no source. A table needs a field, so a lone geometry gets
    // an ID in front and a style behind; fields without a geometry get neither. A duplicate that
    // already ends in a number counts on from it: the second a1 takes a2, and the real a2 then has
    // to move to a3. A letter outside the code page is replaced by an underscore, one for one.
    const Case cases[] = {
        {"only a geometry gets ID and a style", {geometry()}, {"ID", "object", "tr$$_rendition"}, {-1, 0, -1}},
        {"TAB fields stay in place", {tab("b"), tab("a")}, {"b", "a"}, {0, 1}},
        {"Latin letters outside Windows-1251", {simple("Straße", QMetaType::QString)}, {"Stra_e"}, {0}},
        {"numbered duplicates count on", {tab("a1"), tab("a1"), tab("a2")}, {"a1", "a2", "a3"}, {0, 0, 2}},
        {"Cyrillic kept", {simple("Улица дом", QMetaType::QString)}, {"Улица_дом"}, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const dp::ModifiedTableSchema result = TabSchemaDriver::instance().normalizeSchema(dp::TableSchema(c.attributes));
        EXPECT_EQ(result.names(), c.names);
        EXPECT_EQ(result.indexesInSource(), c.indexes);
    }
    // Run again to look at the added attributes themselves, which the table compares only by name:
    // ID is a TAB Integer, and the style is of the TAB kind.
    const dp::ModifiedTableSchema id = TabSchemaDriver::instance().normalizeSchema(dp::TableSchema({geometry()}));
    EXPECT_EQ(static_cast<const TabSimpleAttributeDefinition &>(id.attribute(0)).tabType(), TabFieldType::Integer);
    EXPECT_NE(dynamic_cast<const TabRenditionAttributeDefinition *>(&id.attribute(2)), nullptr);
}

TEST(TabSchemaDriver, AllowedTypesAttributesAndSpecs)
{
    const TabSchemaDriver &driver = TabSchemaDriver::instance();
    EXPECT_EQ(driver.allowedSimpleTypes(),
              (std::vector<int>{QMetaType::QString, QMetaType::Int, QMetaType::Short, QMetaType::Double,
                                QDecNumber::registerMetaType(), QMetaType::Bool, QMetaType::QDate, QMetaType::QTime,
                                QMetaType::QDateTime, QMetaType::LongLong}));

    const dp::AttributeResult made = driver.makeSimpleAttribute(QStringLiteral("n"), QMetaType::Double);
    const auto *attribute = dynamic_cast<const TabSimpleAttributeDefinition *>(made.attribute.constData());
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->tabType(), TabFieldType::Float);
    EXPECT_TRUE(made.messages.isEmpty());
    const dp::AttributeResult inDbf = TabDbfSchemaDriver::instance().makeSimpleAttribute(QStringLiteral("n"), QMetaType::Int);
    EXPECT_NE(dynamic_cast<const TabDbfSimpleAttributeDefinition *>(inDbf.attribute.constData()), nullptr);

    const dp::AttributeList prototypes = driver.attributePrototypes();
    ASSERT_EQ(prototypes.size(), 2);
    EXPECT_EQ(prototypes[0]->name(), QStringLiteral("TabSimpleAttributeDefinition"));
    EXPECT_EQ(static_cast<const TabSimpleAttributeDefinition &>(*prototypes[0]).tabType(), TabFieldType::Char);
    EXPECT_EQ(prototypes[1]->name(), QStringLiteral("TabGeometryAttributeDefinition"));
    EXPECT_NE(dynamic_cast<const TabDbfSimpleAttributeDefinition *>(
                  TabDbfSchemaDriver::instance().attributePrototypes()[0].constData()),
              nullptr);

    const auto spec = driver.makeSchemaSpec();
    ASSERT_NE(dynamic_cast<TabSchemaSpec *>(spec.get()), nullptr);
    EXPECT_EQ(spec->driver(), &driver);
    EXPECT_TRUE(spec->schema().isEmpty());
    EXPECT_EQ(spec->displayText(), QStringLiteral("Спецификация схемы таблицы Torvel"));
}

// A DBF file stores only dates: a time of day would be lost, so such fields are refused.
TEST(TabSchemaDriver, DbfTablesRefuseTimesAndDateTimes)
{
    const auto dbfTab = [](const QString &name, TabFieldType type) {
        return dp::AttributeDefinitionPtr(new TabDbfSimpleAttributeDefinition(name, type, 20, 0));
    };
    // The geometry comes last so that the rule on field positions adds no text of its own; the
    // date field is there to show that it passes.
    const dp::TableSchema schema({dbfTab("когда", TabFieldType::Date), dbfTab("t", TabFieldType::Time),
                                  dbfTab("dt", TabFieldType::DateTime), geometry()});
    const QStringList errors = TabDbfSchemaDriver::instance().schemaErrors(schema);
    // Unlike the naming check, this one gives a text for each refused field, in schema order and
    // with the field named.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Поле 't': файл DBF не хранит время, допустимы только даты"),
                                   QStringLiteral("Поле 'dt': файл DBF не хранит время, допустимы только даты")}));
    // The same schema passes the native driver, so the refusal belongs to the DBF format alone; it
    // also shows that DBF definitions count as TAB fields there.
    EXPECT_TRUE(TabSchemaDriver::instance().schemaErrors(schema).isEmpty());
}

} // namespace
