// The styles of kit objects read as features: the kind's colour over the
// style of new objects, a black outline for areas of no colour (or a white
// one) where the TAB family's styles are, and labels laid on their baselines.

#include "PanoramaFeatures.h"
#include "PanoramaLayer.h"

#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ScopedService.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/dp/Cursor.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/StyleService.h>
#include <norvia/style/StyleRegistration.h>
#include <norvia/style/TorvelStyleServiceImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QDir>
#include <QLineF>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// Colours are packed with red in the low byte and blue in the third: 0x00FF0000 is expected back
// as QColor(0, 0, 255) and 0x000000FF as QColor(255, 0, 0).
constexpr int Blue = 0x00FF0000, Red = 0x000000FF, White = 0x00FFFFFF;

// Writes a map with one object for each colour case and opens it for reading. The tests find the
// objects by the keys 1 to 6 given here, so a changed key must be followed in the case table and
// in the label's test.
struct ColouredMap
{
    ColouredMap()
    {
        norvia::testing::shippedFactory();
        norvia::testing::registerGdalDrivers();
        // Texts take their natural size from the TAB family's text styles.
        registerTorvelStyles();
        kit::VectorMap map;
        map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
        map.layers = QStringList{QStringLiteral("Всё")};
        // An object finds its kind by layer, code and local number, where 1 is an area, 0 a line
        // and 3 a text. A colour of -1 means that the kind has none.
        map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), Blue},  {0, 101, 1, QStringLiteral("Пустошь"), -1},
                          {0, 102, 1, QStringLiteral("Снег"), White},  {0, 110, 0, QStringLiteral("Река"), Red},
                          {0, 111, 0, QStringLiteral("Тропа"), White}, {0, 300, 3, QStringLiteral("Подпись"), -1}};
        const QString square = QStringLiteral("POLYGON((7300000 6200000,7300100 6200000,7300100 6200100,7300000 6200000))");
        const QString line = QStringLiteral("LINESTRING(7300000 6200000,7300100 6200100)");
        map.objects = {
            {square, 1, 1, 0, 100, 1, QString(), {}},
            {square, 2, 1, 0, 101, 1, QString(), {}},
            {square, 3, 1, 0, 102, 1, QString(), {}},
            {line, 4, 1, 0, 110, 0, QString(), {}},
            {line, 5, 1, 0, 111, 0, QString(), {}},
            // The kit's baseline of the label: 500 m at 53.13° from the east.
            {QStringLiteral("LINESTRING(7300100 6200100,7300400 6200500)"), 6, 1, 0, 300, 3, QStringLiteral("Ока"), {}},
        };
        const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("цвета.map"));
        EXPECT_TRUE(kit::writeVectorMap(path, map));
        const dp::DataSourcePtr source =
            provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
        object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
        EXPECT_TRUE(object);
    }

    // The layer's features by key.
    QMap<int, dp::FeaturePtr> features() const
    {
        QMap<int, dp::FeaturePtr> byKey;
        dp::TableSchema schema;
        // A null cursor ends in an empty map, which the count in the first test reports. Two
        // objects with one key would lower that count too, as the later replaces the earlier.
        const dp::CursorPtr cursor = extension.layerAsCursor(object, 0, schema, nullptr);
        while (cursor && cursor->moveNext())
            byKey.insert(cursor->item()->id().toInt(), cursor->item());
        return byKey;
    }

    PanoramaDataProvider provider;
    std::shared_ptr<PanoramaDataObject> object;
    PanoramaRasterAsVectorExtension extension;
};

// The attribute holds a pointer to the common serializable base, so the wanted type is reached by
// a dynamic cast; a value of another type gives null. Column 0 is the geometry, column 1 the
// style.
template <class T>
std::shared_ptr<T> valueAt(const dp::Feature &feature, int column)
{
    return std::dynamic_pointer_cast<T>(feature.getAttribute(column).value<serialization::SerializablePtr>());
}

// A line's colour, or an area's fill colour.
QColor colourOf(const render::StylePtr &style)
{
    // A style that is not a coloured one is tried as a polygon's. An area without a fill style, or
    // a style of neither type, gives an invalid QColor, which equals none of the expected colours.
    if (const auto *coloured = dynamic_cast<const render::ColoredStyle *>(style.get()))
        return coloured->color();
    const auto *area = dynamic_cast<const render::PolygonStyle *>(style.get());
    return area && area->areaStyle() ? area->areaStyle()->color() : QColor();
}

} // namespace

TEST(KitFeatureStyles, TheKindsColourRulesTheStyle)
{
    const norvia::testing::ScopedService<render::StyleService> styles;
    ColouredMap m;
    enum Expect { Colour, NewObjects, BlackOutline };
    struct Case
    {
        const char *what;
        int key;
        // The rule expected before and after the TAB style service is registered. Only the area of
        // no colour and the white area change between the two.
        Expect plain, withTabStyles;
        QColor colour;
    };
    // Qt::color0 makes the same white as Qt::white. The white line keeps its colour in both
    // rounds, because the black outline is a rule for areas.
    const Case cases[] = {
        {"an area in its kind's colour", 1, Colour, Colour, QColor(0, 0, 255)},
        {"an area of no colour", 2, NewObjects, BlackOutline, {}},
        {"a white area", 3, Colour, BlackOutline, QColor(Qt::white)},
        {"a line in its kind's colour", 4, Colour, Colour, QColor(255, 0, 0)},
        {"a white line", 5, Colour, Colour, QColor(Qt::color0)},
    };
    for (const bool tabStyles : {false, true}) {
        if (tabStyles)
            serviceLocator.add<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
        // A failed ASSERT returns from the test at once, so the guard removes the service on that
        // path too. Left registered, it would change the styles that later tests see.
        const auto unregister = qScopeGuard([&] {
            if (tabStyles)
                serviceLocator.remove<render::TorvelStyleService>(&TorvelStyleServiceImpl::instance());
        });
        // Read afresh in each round, since the styles depend on the services present when the
        // features are made.
        const QMap<int, dp::FeaturePtr> features = m.features();
        ASSERT_EQ(features.size(), 6);
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << (tabStyles ? " with the TAB styles" : ""));
            const dp::Feature &feature = *features.value(c.key);
            const auto shape = valueAt<geometry::Geometry>(feature, 0);
            const auto style = valueAt<render::Style>(feature, 1);
            ASSERT_TRUE(shape && style);
            switch (tabStyles ? c.withTabStyles : c.plain) {
            case Colour:
                EXPECT_EQ(colourOf(style), c.colour);
                break;
            case NewObjects:
                // Compared with what the service gives for the same geometry, so the test holds no
                // copy of the default style.
                EXPECT_TRUE(render::style_equal(style, styles.get().newObjectStyle()->style(geometry::GeometryConstPtr(shape))));
                break;
            case BlackOutline: {
                const render::PolygonStyleData data = TorvelStyleServiceImpl::instance().createPolygonStyleData(style);
                EXPECT_EQ(data.border.pattern, 2);
                EXPECT_EQ(data.border.color, QColor(Qt::black));
                EXPECT_EQ(data.area.pattern, 0);
                break;
            }
            }
        }
    }
}

TEST(KitFeatureStyles, ALabelLiesOnItsBaseline)
{
    const norvia::testing::ScopedService<render::StyleService> styles;
    ColouredMap m;
    const dp::FeaturePtr label = m.features().value(6);
    ASSERT_TRUE(label);
    const auto text = valueAt<geometry::TextImpl>(*label, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Ока"));
    // The baseline runs 300 m east and 400 m north, hence the angle of 53.13° and the width of
    // sqrt(300² + 400²) = 500.
    EXPECT_NEAR(text->angle(), std::atan2(400, 300) * 180 / M_PI, 1e-6);
    EXPECT_NEAR(text->width(), 500, 1e-6);
    // The start moves by the text's height across the baseline.
    const QPointF shift = text->startPoint() - QPointF(7300100, 6200100);
    EXPECT_NEAR(std::hypot(shift.x(), shift.y()), text->height(), 1e-6);
    // A zero dot product with the baseline's direction (300, 400) means a right angle. That vector
    // is 500 long, so 1e-3 leaves about 2e-6 m of drift along the baseline.
    EXPECT_NEAR(shift.x() * 300 + shift.y() * 400, 0, 1e-3) << "across the baseline";
    // With no height and no shift the two checks above would hold without proving anything.
    EXPECT_GT(text->height(), 0);
}
