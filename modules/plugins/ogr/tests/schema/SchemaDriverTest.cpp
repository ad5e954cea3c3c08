/*
 * Checks how the OGR table schema drivers describe, validate and rewrite a table schema, without
 * opening any data file. Tests hand a driver generic dp definitions and compare what comes back:
 * OGR attribute classes, error texts, a reordered schema, shortened names. Error expectations are
 * built in layers: the base dp driver's errors, then what the OGR driver adds, then what the
 * shapefile driver adds, so a change in a lower layer does not break the tests of the upper ones.
 */
#include <norvia/ogr/OgrGeometryAttributeDefinition.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrRenditionAttributeDefinition.h>
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>
#include <norvia/ogr/OgrTableSchemaDriver.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/decimal/QDecNumber.h>

#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// The id of a custom meta type is handed out at run time, so it cannot be written as a constant
// beside the QMetaType values. The tests rely on repeated calls giving the same number.
int decimalType()
{
    return QDecNumber::registerMetaType();
}

dp::AttributeDefinitionPtr simple(const QString &name, int type)
{
    return dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(name, type));
}

// The name is fixed, so two geometries made here share the name "shape". A null system is accepted
// and stands for the case where none was given.
dp::AttributeDefinitionPtr geometryWith(cs::CoordSystemPtr system)
{
    return dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl("shape", std::move(system)));
}

cs::CoordSystemPtr someSystem()
{
    return std::make_shared<cs::CoordSystem>();
}

TEST(SchemaDriverTest, TypesAndLimits)
{
    OgrTableSchemaDriver driver;
    // Vectors are compared element by element, so the order of the types is part of the
    // expectation.
    EXPECT_EQ(driver.allowedSimpleTypes(), (std::vector<int>{QMetaType::Int, QMetaType::LongLong, QMetaType::Double,
                                                             QMetaType::QString, QMetaType::QDate, decimalType()}));
    for (const int type : {int(QMetaType::Double), decimalType()}) {
        EXPECT_EQ(driver.allowedMaxLength(QMetaType::Type(type)), 17);
        // The precision limit depends on the length passed in: a length of 17 leaves 16, one less.
        EXPECT_EQ(driver.allowedMaxPrecision(QMetaType::Type(type), 17), 16);
    }
    EXPECT_EQ(driver.allowedMaxLength(QMetaType::QString), dp::TableSchemaDriver::instance().allowedMaxLength(QMetaType::QString));
    driver.overrideAllowedSimpleTypes({QMetaType::QString});
    EXPECT_EQ(driver.allowedSimpleTypes(), std::vector<int>{QMetaType::QString});
    // An empty override does not forbid all types: it brings back the six defaults.
    driver.overrideAllowedSimpleTypes({});
    EXPECT_EQ(driver.allowedSimpleTypes().size(), 6u);

    QTextCodec *koi8 = QTextCodec::codecForName("KOI8-R");
    EXPECT_TRUE(driver.setTextCodec(koi8));
    // A null codec is refused and the one set before stays, which the next two checks confirm for
    // the driver and for the spec it makes.
    EXPECT_FALSE(driver.setTextCodec(nullptr));
    EXPECT_EQ(driver.textCodec(), koi8);
    EXPECT_EQ(driver.makeSchemaSpec()->codec(), koi8);
}

TEST(SchemaDriverTest, MadeAttributesAreOgrOnes)
{
    const OgrTableSchemaDriver driver;
    const auto text = driver.makeSimpleAttribute("name", QMetaType::QString);
    const auto *textDefinition = dynamic_cast<const OgrSimpleAttributeDefinition *>(text.attribute.constData());
    // The cast gives null for any other class, so the test has to stop here before the pointer is
    // used.
    ASSERT_TRUE(textDefinition);
    EXPECT_EQ(textDefinition->name(), "name");
    EXPECT_EQ(textDefinition->length(), 254) << "QString is the default type: the length stays";
    const auto number = driver.makeSimpleAttribute("n", QMetaType::Int);
    EXPECT_EQ(number.attribute->type(), QMetaType::Int);
    const auto geometry = driver.makeGeometryAttribute("shape");
    EXPECT_TRUE(dynamic_cast<const OgrGeometryAttributeDefinition *>(geometry.attribute.constData()));
    EXPECT_EQ(geometry.attribute->name(), "shape");
    // A null name is replaced by the default geometry name.
    EXPECT_EQ(driver.makeGeometryAttribute(QString()).attribute->name(), "ogr_geom");

    const auto prototypes = driver.attributePrototypes();
    ASSERT_EQ(prototypes.size(), 2);
    EXPECT_TRUE(dynamic_cast<const OgrSimpleAttributeDefinition *>(prototypes[0].constData()));
    // The static_cast relies on the order of the prototypes: simple first, geometry second.
    EXPECT_FALSE(static_cast<const dp::GeometryAttributeDefinition &>(*prototypes[1]).mandatory());
    const auto shpPrototypes = ShpTableSchemaDriver().attributePrototypes();
    ASSERT_EQ(shpPrototypes.size(), 2);
    EXPECT_TRUE(dynamic_cast<const ShpGeometryAttributeDefinition *>(shpPrototypes[1].constData()));
}

// The expected list holds what the OGR driver adds, not the full list of errors.
struct ErrorCase
{
    const char *what;
    dp::AttributeList attributes;
    QStringList expected;
};

TEST(SchemaDriverTest, GeometryErrors)
{
    const ErrorCase cases[] = {
        {"no geometry", {simple("a", QMetaType::Int)}, {}},
        {"one geometry with a system", {geometryWith(someSystem())}, {}},
        {"one geometry without system", {geometryWith(nullptr)}, {QString::fromUtf8("Не указана координатная система")}},
        {"two geometries",
         {geometryWith(someSystem()), geometryWith(someSystem())},
         {QString::fromUtf8("В таблице этого типа не может быть более 1 геометрии")}},
    };
    const OgrTableSchemaDriver driver;
    for (const auto &c : cases) {
        const dp::TableSchema schema(c.attributes);
        // Whatever the base driver may say about the same schema, for instance about two
        // attributes named "shape", ends up here. The sum below also fixes the order: base errors
        // first.
        const QStringList base = dp::TableSchemaDriver::instance().schemaErrors(schema);
        EXPECT_EQ(driver.schemaErrors(schema), base + c.expected) << c.what;
    }
}

TEST(SchemaDriverTest, NormalisedSchemaPutsGeometryAndStyleFirst)
{
    // Source positions are name 0, shape 1, style 2, id 3 and a second geometry 4. The result
    // takes them as 1, 2, 0, 3: geometry, style, then the simple fields in their old order, with
    // the second geometry dropped.
    const dp::TableSchema schema({simple("name", QMetaType::QString), geometryWith(someSystem()),
                                  dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl("style")),
                                  simple("id", QMetaType::Int), geometryWith(nullptr)});
    const dp::ModifiedTableSchema normalized = OgrTableSchemaDriver().normalizeSchema(schema);
    ASSERT_EQ(normalized.count(), 4);
    EXPECT_EQ(normalized.indexesInSource(), (QVector<int>{1, 2, 0, 3}));
    const auto *geometry = dynamic_cast<const OgrGeometryAttributeDefinition *>(&normalized.attribute(0));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->name(), "shape");
    // Of the two geometries just the first has a system, so this shows which one was kept.
    EXPECT_TRUE(geometry->coordSystem());
    const auto *style = dynamic_cast<const OgrRenditionAttributeDefinition *>(&normalized.attribute(1));
    ASSERT_TRUE(style);
    // The style attribute gets a fixed name, whatever it was called in the source.
    EXPECT_EQ(style->name(), "OGR_STYLE");
    const auto *name = dynamic_cast<const OgrSimpleAttributeDefinition *>(&normalized.attribute(2));
    const auto *id = dynamic_cast<const OgrSimpleAttributeDefinition *>(&normalized.attribute(3));
    ASSERT_TRUE(name && id);
    EXPECT_EQ(name->name(), "name");
    // The index counts simple fields alone: "name" stands at position 2 of the schema but is field
    // 0.
    EXPECT_EQ(name->index(), 0);
    EXPECT_EQ(id->name(), "id");
    EXPECT_EQ(id->index(), 1);
    EXPECT_EQ(id->type(), QMetaType::Int);
    EXPECT_EQ(OgrTableSchemaDriver().normalizeSchema(dp::TableSchema()).count(), 0);
}

struct NameCase
{
    const char *codec;
    QString name;
    QString expected;
};

TEST(SchemaDriverTest, ShapefileNamesAreCutAtTenBytesOfTheCodec)
{
    // Six letters of two bytes each in UTF-8 make 12 bytes, so five remain; in windows-1251 they
    // make 6 and all fit. A letter is not split: "abc" plus three Cyrillic letters is 9 bytes, and
    // a fourth would make 11.
    const QString cyrillic = QString::fromUtf8("абвгде");
    const NameCase cases[] = {
        {"UTF-8", "ABCDEFGHIJKL", "ABCDEFGHIJ"},
        {"UTF-8", "short", "short"},
        {"UTF-8", cyrillic, QString::fromUtf8("абвгд")},
        {"windows-1251", cyrillic, cyrillic},
        {"UTF-8", QString::fromUtf8("abcбвгд"), QString::fromUtf8("abcбвг")},
        {"UTF-8", QString::fromUtf8("abcdeбвгд"), QString::fromUtf8("abcdeбв")},
    };
    for (const auto &c : cases) {
        ShpTableSchemaDriver driver;
        driver.setTextCodec(QTextCodec::codecForName(c.codec));
        EXPECT_EQ(driver.normalizeName(c.name), c.expected) << c.codec << " " << c.name.toStdString();
    }
}

TEST(SchemaDriverTest, LongShapefileNamesAreWarnedAbout)
{
    const ShpTableSchemaDriver driver;
    // "long_name_1" has 11 bytes, so the text shows its first ten in bold. One long name gives
    // this text alone; two give it once, followed by a line with the total.
    const QString first = QString::fromUtf8(
        "Имя \"<b>long_name_</b>...\" слишком длинное для формата SHP в кодировке UTF-8 и будет усечено при записи");
    EXPECT_EQ(driver.shpAttributeNameErrors({"a", "long_name_1", "long_name_2"}),
              (QStringList{first, QString::fromUtf8("Всего длинных имен 2 шт.")}));
    EXPECT_EQ(driver.shpAttributeNameErrors({"long_name_1"}), QStringList{first});
    EXPECT_TRUE(driver.shpAttributeNameErrors({"a", "b"}).isEmpty());

    // The missing coordinate system adds an error of its own, so the sum below shows that name
    // warnings come after the general OGR errors.
    const dp::TableSchema schema({simple("long_name_1", QMetaType::QString), geometryWith(nullptr)});
    EXPECT_EQ(driver.schemaErrors(schema), OgrTableSchemaDriver().schemaErrors(schema) + QStringList{first});
}

} // namespace
