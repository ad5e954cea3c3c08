/*
 * Checks conversion between points, pixels and millimetres, the screen resolutions used when none
 * is given, and the values and sizes built on units. Physical units reach pixels through a dpi,
 * whereas pixels stay as they are. Each unit is one shared object, so the tests compare units by
 * address. One test registers settings in the global service locator and has to remove them again,
 * because the default physical resolution depends on them.
 */
#include <norvia/render/Units.h>

#include "../common/RoundTrip.h"

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/testing/TestSupport.h>

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace norvia::render;

namespace {

// One row of the conversion table: value in from equals expected in to at the given dpi. The units
// are held by reference because the test compares the address of the resulting unit with that of
// to.
struct Conversion
{
    const Unit &from;
    double value;
    const Unit &to;
    double dpi;
    double expected;
};

TEST(Units, ConvertBetweenPointsPixelsAndMillimetres)
{
    // Points become pixels by dpi / 72 and millimetres by dpi / 25.4. At 192 dpi, 96 pixels are
    // half an inch, hence 36 points or 12.7 millimetres.
    const Conversion cases[] = {
        {Unit::point(), 72.0, Unit::pixel(), 96.0, 96.0},
        {Unit::point(), 72.0, Unit::pixel(), 192.0, 192.0},
        {Unit::point(), 1.0, Unit::pixel(), 96.0, 96.0 / 72.0},
        {Unit::pixel(), 96.0, Unit::point(), 96.0, 72.0},
        {Unit::pixel(), 96.0, Unit::point(), 192.0, 36.0},
        {Unit::millimeter(), 25.4, Unit::pixel(), 96.0, 96.0},
        {Unit::millimeter(), 10.0, Unit::pixel(), 192.0, 10.0 / 25.4 * 192.0},
        {Unit::pixel(), 96.0, Unit::millimeter(), 96.0, 25.4},
        {Unit::pixel(), 96.0, Unit::millimeter(), 192.0, 12.7},
        // Physical units convert the same at every resolution.
        {Unit::point(), 72.0, Unit::millimeter(), 96.0, 25.4},
        {Unit::point(), 72.0, Unit::millimeter(), 192.0, 25.4},
        {Unit::millimeter(), 2.0, Unit::point(), 192.0, 2.0 / 25.4 * 72.0},
        {Unit::pixel(), 7.0, Unit::pixel(), 192.0, 7.0},
    };
    for (const Conversion &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 -> %3 at %4").arg(c.value).arg(c.from.id(), c.to.id()).arg(c.dpi).toStdString());
        // conversion() gives only a factor to multiply by, while convertedTo() gives a new value
        // that carries the target unit. Both have to agree.
        EXPECT_NEAR(c.value * c.from.conversion(c.to, c.dpi), c.expected, 1e-9);
        const UnitValue converted = UnitValue(c.from, c.value).convertedTo(c.to, c.dpi);
        EXPECT_EQ(converted.unit(), &c.to);
        EXPECT_NEAR(converted.value(), c.expected, 1e-9);
        // And back again.
        EXPECT_NEAR(converted.convertedTo(c.from, c.dpi).value(), c.value, 1e-9);
    }
}

TEST(Units, DeviceUnitsFollowTheResolution)
{
    for (double dpi : {96.0, 192.0}) {
        EXPECT_DOUBLE_EQ(Unit::point().toDeviceUnits(12.0, dpi), 12.0 * dpi / 72.0);
        EXPECT_DOUBLE_EQ(Unit::point().fromDeviceUnits(12.0 * dpi / 72.0, dpi), 12.0);
        EXPECT_DOUBLE_EQ(Unit::millimeter().toDeviceUnits(25.4, dpi), dpi);
        EXPECT_DOUBLE_EQ(Unit::pixel().toDeviceUnits(5.0, dpi), 5.0);
        // 36 by 72 points is half an inch by one inch, so the size in pixels is dpi / 2 by dpi.
        const QSizeF size = UnitSize(Unit::point(), 36.0, 72.0).toDeviceUnits(dpi);
        EXPECT_DOUBLE_EQ(size.width(), dpi / 2.0);
        EXPECT_DOUBLE_EQ(size.height(), dpi);
    }
}

// Without a resolution, points and pixels relate as they do for Qt's fonts.
TEST(Units, DefaultResolutionMatchesFontSizes)
{
    QFont font;
    font.setPointSizeF(30.0);
    // QFontInfo gives the pixel size as a whole number, so up to one pixel of difference is
    // allowed.
    EXPECT_NEAR(Unit::point().toDeviceUnits(30.0), QFontInfo(font).pixelSize(), 1.0);
    EXPECT_DOUBLE_EQ(Unit::point().toDeviceUnits(30.0), 30.0 * defaultScreenLogicalDpi() / 72.0);
    // Passing the same dpi both ways makes this check independent of the screen.
    EXPECT_DOUBLE_EQ(Unit::point().fromDeviceUnits(Unit::point().toDeviceUnits(30.0, DefaultDpi), DefaultDpi), 30.0);
    EXPECT_GT(defaultScreenPhysicalDpi(), 0.0);
}

TEST(Units, StatedScreenSizeSetsThePhysicalResolution)
{
    // The locator is given the address of this local object, so it must be removed before the test
    // returns. The scratch directory keeps the test away from real settings.
    norvia::TypedSettings settings(norvia::testing::newScratchDir() + "/settings.ini", nullptr);
    norvia::serviceLocator.add<norvia::TypedSettings>(&settings);
    const double screenHeight = QGuiApplication::primaryScreen()->size().height();
    // The height in millimetres is pixels / dpi * 25.4: a screen 1080 pixels high at 120 dpi is
    // 228.6 mm. The width stays at 400 in both settings, so only the height decides the result.
    settings.setValue(norvia::DefaultSettingsList::PhysicalScreenSize, QSizeF(400.0, screenHeight / 120.0 * 25.4));
    EXPECT_NEAR(defaultScreenPhysicalDpi(), 120.0, 1e-9);
    // A second size shows that a changed setting replaces the resolution found before.
    settings.setValue(norvia::DefaultSettingsList::PhysicalScreenSize, QSizeF(400.0, screenHeight / 200.0 * 25.4));
    EXPECT_NEAR(defaultScreenPhysicalDpi(), 200.0, 1e-9);
    // Drawing threads see what the GUI thread found last.
    double onThread = 0.0;
    // The check above must run first, as it makes this thread find 200 before the other one asks.
    // join() completes the write to onThread before it is read.
    std::thread([&] { onThread = defaultScreenPhysicalDpi(); }).join();
    EXPECT_NEAR(onThread, 200.0, 1e-9);
    norvia::serviceLocator.remove<norvia::TypedSettings>(&settings);
    // Without settings the resolution comes from what Qt reports for the screen.
    EXPECT_NEAR(defaultScreenPhysicalDpi(), QGuiApplication::primaryScreen()->physicalDotsPerInchY(), 1e-9);
}

TEST(Units, IdsAndLookUp)
{
    EXPECT_EQ(Unit::pixel().id(), "px");
    EXPECT_EQ(Unit::point().id(), "pt");
    EXPECT_EQ(Unit::millimeter().id(), "mm");
    EXPECT_TRUE(Unit::pixel().isDeviceUnit());
    EXPECT_FALSE(Unit::point().isDeviceUnit());
    for (const Unit *unit : Unit::units())
        EXPECT_EQ(Unit::byId(unit->id()), unit);
    // An unknown id gives null rather than a default unit, so callers have to check.
    EXPECT_EQ(Unit::byId("furlong"), nullptr);
}

TEST(Units, ValuesCompareByUnitAndValue)
{
    EXPECT_EQ(UnitValue(Unit::point(), 1.0), UnitValue(Unit::point(), 1.0));
    // Equality does not convert: the same number in another unit is a different value.
    EXPECT_NE(UnitValue(Unit::point(), 1.0), UnitValue(Unit::pixel(), 1.0));
    EXPECT_NE(UnitValue(Unit::point(), 1.0), UnitValue(Unit::point(), 1.5));
    EXPECT_EQ(UnitValue(Unit::point(), 2.0) * 1.5, UnitValue(Unit::point(), 3.0));
    EXPECT_EQ(UnitValue(), UnitValue(Unit::pixel(), 0.0));
    // A size given one number is square.
    EXPECT_TRUE(UnitSize(Unit::point(), 24.0).isEqual(UnitSize(Unit::point(), 24.0, 24.0)));
    EXPECT_FALSE(UnitSize(Unit::point(), 24.0).isEqual(UnitSize(Unit::point(), 24.0, 12.0)));
}

TEST(Units, MapBasicColourNumbers)
{
    // The number is red * 65536 + green * 256 + blue, so (1, 2, 3) gives 65536 + 512 + 3 = 66051.
    const std::pair<QColor, const char *> cases[] = {
        {Qt::black, "0"},
        {Qt::white, "16777215"},
        {Qt::red, "16711680"},
        {Qt::blue, "255"},
        {QColor(1, 2, 3), "66051"},
        {QColor(1, 2, 3, 0), "66051"}, // alpha plays no part
    };
    for (const auto &[color, text] : cases)
        EXPECT_EQ(mbColorStr(color), QString::fromLatin1(text)) << color.name().toStdString();
}

TEST(Units, ValuesAndSizesRoundTripThroughArchives)
{
    const UnitValue value(Unit::millimeter(), 0.35);
    const UnitSize size(Unit::point(), 12.5, 24.0);
    // Default values are zero pixels, so a load that leaves this untouched fails the comparison.
    UnitValue valueRead;
    UnitSize sizeRead;
    norvia::render::test::roundTrip(
        [&](norvia::serialization::OutputArchive &a) {
            norvia::serialization::saveNestedItem(a, {"width", 0}, value);
            norvia::serialization::saveNestedItem(a, {"size", 1}, size);
        },
        [&](norvia::serialization::InputArchive &a) {
            norvia::serialization::loadNestedItem(a, {"width", 0}, valueRead);
            norvia::serialization::loadNestedItem(a, {"size", 1}, sizeRead);
        });
    EXPECT_EQ(valueRead, value);
    EXPECT_EQ(sizeRead, size);
}

TEST(Units, UnknownUnitInArchiveIsRefused)
{
    UnitValue read;
    EXPECT_THROW(norvia::render::test::roundTrip(
                     [](norvia::serialization::OutputArchive &a) {
                         // Written by hand because a UnitValue takes a Unit object and so cannot
                         // carry an unknown id. The item and field names follow the layout that
                         // loading a UnitValue expects.
                         a.openItem({"width", 0});
                         norvia::serialization::saveItem(a, {"unit", 0}, QStringLiteral("furlong"));
                         a.closeItem();
                     },
                     [&](norvia::serialization::InputArchive &a) {
                         norvia::serialization::loadNestedItem(a, {"width", 0}, read);
                     }),
                 norvia::serialization::InputArchiveException);
}

} // namespace
