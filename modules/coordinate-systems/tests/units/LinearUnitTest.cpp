/*
 * Checks how a unit is classified, compared and validated, how units are grouped for a map, and
 * how a number with a unit code becomes a value. The first tests build units by hand and need no
 * catalogue. Those on DefaultCatalogue resolve codes through the process-wide default factory, so
 * its fixture must install a factory before any value is made from a code and take it away
 * afterwards.
 */
#include <norvia/cs/LinearUnit.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/ProjectionParamsManager.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <memory>

using namespace norvia::cs;

namespace {

// Builds a unit in which just the tested properties vary. The code and the localized name go in
// through setters because the constructor leaves them at -1 and empty.
LinearUnit unitWithCode(int code, double conversion = 1.0, const QString &localized = QString())
{
    LinearUnit unit(QStringLiteral("u"), QStringLiteral("unit"), conversion);
    unit.setUnitCode(code);
    unit.setLocalizedName(localized);
    return unit;
}

// The shipped catalogue of a language as the default factory's.
class DefaultCatalogue : public ::testing::Test
{
protected:
    // The catalogue is read before the factory becomes the default, so a failed read returns from
    // here with the previous default still in place. Tests may call this again to switch language.
    void useLanguage(const QString &language)
    {
        const QDir shipped(QStringLiteral(":/CoordSystem"));
        auto factory = std::make_shared<OrvexFactory>(shipped, QDir(norvia::testing::newScratchDir()), language);
        ASSERT_TRUE(factory->projectionParamsManager()->initFromXML(shipped, language));
        OrvexFactory::setDefaultOrvexFactory(factory);
    }
    void SetUp() override { useLanguage(QStringLiteral("ru")); }
    // The default factory outlives the test object, so without this reset later tests would
    // resolve codes through this catalogue.
    void TearDown() override { OrvexFactory::setDefaultOrvexFactory(nullptr); }
};

} // namespace

TEST(LinearUnitKinds, CodeRangesAndThePairingTable)
{
    // Each row gives a code, its kind and its partners, with -1 for no partner. Both partner
    // functions accept either kind: 7 gives area 21, and 21 gives linear 7 and itself as area.
    // Codes 0 to 9 in the table pair at a distance of 14, while 30 and 31 pair at a distance of 3.
    // Areas such as 28 have no linear partner but still return their own code.
    const struct
    {
        int code;
        bool linear;
        bool area;
        int linearCode;
        int areaCode;
    } cases[] = {
        {0, true, false, 0, 14},     {4, true, false, 4, 18},     {7, true, false, 7, 21},
        {9, true, false, 9, 23},     {10, false, false, -1, -1},  {12, false, false, -1, -1},
        {13, false, false, -1, -1},  {14, false, true, 0, 14},    {21, false, true, 7, 21},
        {23, false, true, 9, 23},    {24, false, false, -1, -1},  {28, false, true, -1, 28},
        {29, false, true, -1, 29},   {30, true, false, 30, 33},   {31, true, false, 31, 34},
        // the rod pairs with the rood, not with the square rod
        {32, true, false, 32, 37},   {33, false, true, 30, 33},   {34, false, true, 31, 34},
        {35, false, true, -1, 35},   {36, false, true, -1, 36},   {37, false, true, 32, 37},
        {38, false, false, -1, -1},  {-1, false, false, -1, -1},
    };
    for (const auto &c : cases) {
        const LinearUnit unit = unitWithCode(c.code);
        EXPECT_EQ(unit.isLinear(), c.linear) << c.code;
        EXPECT_EQ(unit.isArea(), c.area) << c.code;
        EXPECT_EQ(unit.linearUnitCodeForThis(), c.linearCode) << c.code;
        EXPECT_EQ(unit.areaUnitCodeForThis(), c.areaCode) << c.code;
    }
}

TEST(LinearUnitValues, ConstructionChecksAndComparison)
{
    const LinearUnit invalid;
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(invalid.unitCode(), -1);
    EXPECT_EQ(invalid.conversion(), 0.0);
    EXPECT_TRUE(invalid.name().isEmpty() && invalid.localizedName().isEmpty() && invalid.description().isEmpty());

    const LinearUnit plain(QStringLiteral("m"), QStringLiteral("metres"), 1.0);
    EXPECT_EQ(plain.unitCode(), -1);
    EXPECT_TRUE(plain.localizedName().isEmpty());

    // The exception text must be exactly the name of the rejected argument. The call comes wrapped
    // in a function so that the throw happens inside the try block; an exception of another type
    // passes through and fails the test.
    const auto expectInvalidArgument = [](const std::function<void()> &f, const char *what) {
        try {
            f();
            ADD_FAILURE() << "no exception for " << what;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), what);
        }
    };
    expectInvalidArgument([] { LinearUnit(QString(), QStringLiteral("d"), 1.0); }, "name");
    expectInvalidArgument([] { LinearUnit(QStringLiteral("m"), QStringLiteral("d"), -0.5); }, "conversion");
    // Works on a copy of a valid unit, so the checks after the two failed setters can show that
    // the old name and conversion survive.
    LinearUnit unit = plain;
    expectInvalidArgument([&] { unit.setName(QString()); }, "name");
    expectInvalidArgument([&] { unit.setConversion(-1); }, "conversion");
    EXPECT_EQ(unit.name(), QStringLiteral("m"));
    EXPECT_EQ(unit.conversion(), 1.0);
    // Zero is the lower bound and is accepted; a conversion is rejected when it is negative.
    unit.setConversion(0.0);
    EXPECT_EQ(unit.conversion(), 0.0);

    // Equal by code alone; ordered by size.
    EXPECT_TRUE(unitWithCode(7, 1.0).isEqual(unitWithCode(7, 3.0)));
    EXPECT_FALSE(unitWithCode(7).isEqual(unitWithCode(6)));
    EXPECT_TRUE(unitWithCode(3, 0.3048) < unitWithCode(7, 1.0));
    EXPECT_FALSE(unitWithCode(7, 1.0) < unitWithCode(3, 0.3048));

    // The degree is told by its localized name, whatever the code.
    EXPECT_TRUE(unitWithCode(7, 1.0, QStringLiteral("°")).isDegree());
    EXPECT_FALSE(unitWithCode(13, 1.0, QStringLiteral("deg")).isDegree());
    // The whole localized name has to be the degree sign; containing it is not enough.
    EXPECT_FALSE(unitWithCode(13, 1.0, QStringLiteral("°°")).isDegree());
}

TEST(LinearUnitValues, CalculationAndMapUnitsNullness)
{
    const LinearUnit valid = unitWithCode(7);
    const LinearUnit invalid;
    // isNull means that no unit of the group is valid, isAnyNull that at least one is invalid. In
    // the fourth row just the distance is valid, so both groups are not null, yet both have a null
    // part.
    const struct
    {
        LinearUnit coord, distance, area;
        bool calcNull, calcAnyNull, mapNull, mapAnyNull;
    } cases[] = {
        {invalid, invalid, invalid, true, true, true, true},
        {valid, invalid, invalid, true, true, false, true},
        {invalid, valid, valid, false, false, false, true},
        {invalid, valid, invalid, false, true, false, true},
        {valid, valid, valid, false, false, false, false},
    };
    for (const auto &c : cases) {
        const MapCalcUnits calc(c.distance, c.area);
        EXPECT_EQ(calc.isNull(), c.calcNull);
        EXPECT_EQ(calc.isAnyNull(), c.calcAnyNull);
        const MapUnits map(c.coord, calc);
        EXPECT_EQ(map.isNull(), c.mapNull);
        EXPECT_EQ(map.isAnyNull(), c.mapAnyNull);
        // Passing three separate units must give the same answers as passing a ready calculation
        // pair.
        const MapUnits same(c.coord, c.distance, c.area);
        EXPECT_EQ(same.isNull(), c.mapNull);
        EXPECT_EQ(same.isAnyNull(), c.mapAnyNull);
    }
    EXPECT_TRUE(MapUnits().isNull());
    MapUnits units;
    units.setCoordUnit(valid);
    units.setAreaUnit(valid);
    EXPECT_EQ(units.coordUnit().unitCode(), 7);
    EXPECT_EQ(units.areaUnit().unitCode(), 7);
    // The unit that was not set stays invalid; setting its neighbours does not fill it in.
    EXPECT_FALSE(units.distanceUnit().isValid());
}

TEST(LinearUnitValues, UnknownUnitMessages)
{
    // The message is held as UTF-8 bytes, so it has to be decoded before the comparison. A unit
    // given by name is quoted as it is, one given by code gets a leading #.
    EXPECT_EQ(QString::fromUtf8(UnknownUnitException(QStringLiteral("furlong")).what()),
              QStringLiteral("Неизвестная единица измерения: furlong"));
    EXPECT_EQ(QString::fromUtf8(UnknownUnitException(42).what()), QStringLiteral("Неизвестная единица измерения: #42"));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((std::is_base_of_v<std::logic_error, UnknownUnitException>));
}

TEST_F(DefaultCatalogue, ValuesByCodeTakeTheCatalogueUnit)
{
    // The value is the number times the catalogue's conversion: 2.5 yards at 0.914 give 2.285, and
    // 2.5 sq km at 1000000 give 2500000.
    const struct
    {
        int code;
        const char *name;
        double conversion;
        double value;
    } cases[] = {
        {1, "km", 1000.0, 2500.0},           // 2.5 km
        {4, "yd", 0.914, 2.285},             // the yard as the catalogue has it
        {7, "m", 1.0, 2.5},
        {13, "degree", 1.0, 2.5},
        {15, "sq km", 1000000.0, 2500000.0}, // area units are found too
        {32, "rd", 5.02921005842012, 2.5 * 5.02921005842012},
        {37, "rood", 1011.718152469, 2.5 * 1011.718152469},
    };
    for (const auto &c : cases) {
        const LinearUnitValue v(2.5, static_cast<LinearUnit::MIUnitCode>(c.code));
        EXPECT_EQ(v.unit().unitCode(), c.code);
        EXPECT_EQ(v.unit().name(), QString::fromLatin1(c.name));
        EXPECT_DOUBLE_EQ(v.unit().conversion(), c.conversion);
        EXPECT_DOUBLE_EQ(v.value(), c.value) << c.code;
        // The entered number must come back exactly, hence no rounding tolerance here, unlike for
        // the converted value.
        EXPECT_EQ(v.valueInUnits(), 2.5);
    }

    LinearUnitValue v;
    EXPECT_EQ(v.value(), 0.0);
    EXPECT_FALSE(v.unit().isValid());
    v.set(3.0, LinearUnit::Feet);
    EXPECT_DOUBLE_EQ(v.value(), 3 * 0.3048);
    try {
        // The cast lets through a code for which the catalogue has no unit. The look-up has to
        // fail before the stored 3 feet, 0.9144, are touched.
        v.set(1.0, static_cast<LinearUnit::MIUnitCode>(12));
        FAIL() << "no exception";
    } catch (const UnknownUnitException &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Неизвестная единица измерения: #12"));
    }
    EXPECT_DOUBLE_EQ(v.value(), 3 * 0.3048) << "a failed set keeps the value";
    EXPECT_THROW(LinearUnitValue(1.0, static_cast<LinearUnit::MIUnitCode>(12)), UnknownUnitException);
}

TEST_F(DefaultCatalogue, DegreeIsTheDegreeInEveryLanguageAndNoFactoryKnowsNoUnit)
{
    EXPECT_TRUE(LinearUnitValue(1.0, LinearUnit::Degrees).unit().isDegree());
    EXPECT_FALSE(LinearUnitValue(1.0, LinearUnit::Meters).unit().isDegree());
    // Replaces the default factory in the middle of the test; the next value takes its unit from
    // the English catalogue.
    useLanguage(QStringLiteral("en"));
    EXPECT_TRUE(LinearUnitValue(1.0, LinearUnit::Degrees).unit().isDegree());

    // Without a default factory even metres cannot be resolved, and this is reported with the same
    // exception as an unknown code.
    OrvexFactory::setDefaultOrvexFactory(nullptr);
    EXPECT_THROW(LinearUnitValue(1.0, LinearUnit::Meters), UnknownUnitException);
}
