// What each thematic kind computes from a table and how it draws.

#include <norvia/render/LayerGroup.h>
#include <norvia/render/Legend.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/ThematicColors.h>
#include <norvia/render/ThematicLayer.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/geometry/PolygonImpl.h>

#include <QPainter>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::render;

namespace {

// Squares 4 units wide along the middle of a 40 × 16 scene, with two numbers each.
class SquaresTable : public dp::Table, public dp::TableImpl<SquaresTable, dp::QuerySelectAll>
{
public:
    // Row i gets the id i + 1 and a square from x = 1 + 5i to 5 + 5i, y = 6 to 10. The size is
    // read before the append, so the first row has left = 1 and id 1. The gap of one unit keeps
    // neighbours apart, and eight rows fill the 40 units of width.
    explicit SquaresTable(const QList<std::pair<double, double>> &values)
        : m_schema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("a", QMetaType::Double)),
                    dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("b", QMetaType::Double)),
                    dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl("geometry"))})
    {
        for (const auto &[a, b] : values) {
            const double left = 1 + 5 * m_rows.size();
            const QPolygonF square(QRectF(left, 6, 4, 4));
            m_rows.append(std::make_shared<dp::Feature>(
                m_schema, m_rows.size() + 1,
                QVector<QVariant>{a, b,
                                  QVariant::fromValue(serialization::SerializablePtr(
                                      std::make_shared<geometry::PolygonImpl>(nullptr, square)))}));
        }
    }

    dp::TableSchema tableSchema() const override { return m_schema; }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const
    {
        // Ignores the page range and hands out a new cursor over every row, so a table can be read
        // again for each calculation and each drawing pass.
        return std::make_unique<dp::InMemorySequence>(m_rows);
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return quint64(m_rows.size()); }

private:
    dp::TableSchema m_schema;
    QVector<dp::FeaturePtr> m_rows;
};

// 10 pixels a unit.
QImage draw(const Layer &layer)
{
    QImage image(400, 160, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const MapContext ctx(&painter, MapViewport(QRectF(0, 0, 400, 160), QRectF(0, 0, 40, 16)));
    EXPECT_TRUE(layer.render(ctx));
    return image;
}

// Pixels of the colour inside the square of feature i.
int pixelsInSquare(const QImage &image, int i, const QColor &colour)
{
    int count = 0;
    // At 10 pixels a unit, square i covers x from 10 + 50i to 50 + 50i and y from 60 to 100. Two
    // pixels are left out on each side so that blended edges do not count. That leaves 36 × 36 =
    // 1296 pixels, so the tests' limit of 900 asks for about 70 percent of them.
    const QRect square(12 + 50 * i, 62, 36, 36);
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x)
            count += image.pixel(x, y) == colour.rgb() ? 1 : 0;
    return count;
}

// An expression of one attribute times a factor, as the engine's evaluators answer.
class ScaledAttribute : public sql::FeatureExpressionEvaluator
{
public:
    ScaledAttribute(QString attribute, double factor) : m_attribute(std::move(attribute)), m_factor(factor) {}
    // The text is only stored. The answer comes from the attribute and the factor given to the
    // constructor, so a test has to pass a text that agrees with them.
    bool setExpression(const QString &expression) override
    {
        m_expression = expression;
        return true;
    }
    QString error() const override { return {}; }
    QString expression() const override { return m_expression; }
    QVariant evaluate(const dp::Feature &feature) override
    {
        ++evaluations;
        return feature.getAttribute(feature.schema().tryIndexOf(m_attribute)).toDouble() * m_factor;
    }

    // Counts the calls of evaluate, which lets the tests tell values that were kept from values
    // computed again.
    int evaluations = 0;

private:
    QString m_attribute;
    double m_factor;
    QString m_expression;
};

// A ranges map of `a` drawing every feature in the colour.
RangeThematicLayer *oneColourRanges(const QColor &colour)
{
    // The single range from 0 to 100 takes in all the values of the table it is used with, and its
    // style is marked as assigned. The layer is made without a table, so it has to be put into a
    // table layer before it can draw anything.
    RangeThematicStyleProvider provider{ThematicValueSource(QStringLiteral("a"))};
    provider.initIntervals(1);
    ThematicRangeStyleParam all{0.0, 100.0, IndividualThematicLayer::colourStyle(colour), true};
    provider.setThematicStyleParam(0, all);
    provider.setTypeSplitting(RangeThematicStyleProvider::ByHand);
    return new RangeThematicLayer(nullptr, provider);
}

} // namespace

TEST(RangeThematic, BoundsFollowTheSplitType)
{
    // The outlier 100 sets the split types apart: equal intervals follow the spread of the values,
    // equal counts follow their positions in the list. The input is already sorted.
    const QVector<double> sorted{1, 2, 3, 4, 5, 6, 7, 8, 9, 100};
    struct Case
    {
        RangeThematicStyleProvider::TypeSplitting type;
        int count;
        QVector<double> bounds;
    };
    // n classes give n + 1 bounds. Three equal intervals are (100 − 1) / 3 = 33 wide, hence 1, 34,
    // 67, 100. Two equal counts put five of the ten values in each class, so the second starts at
    // the sixth value, 6. No classes give no bounds.
    const Case cases[] = {
        {RangeThematicStyleProvider::EqualIntervals, 3, {1, 34, 67, 100}},
        {RangeThematicStyleProvider::EqualCount, 2, {1, 6, 100}},
        {RangeThematicStyleProvider::EqualCount, 5, {1, 3, 5, 7, 9, 100}},
        {RangeThematicStyleProvider::EqualIntervals, 1, {1, 100}},
        {RangeThematicStyleProvider::EqualIntervals, 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RangeThematicStyleProvider::splitBounds(sorted, c.count, c.type), c.bounds)
            << c.type << " " << c.count;
    EXPECT_TRUE(RangeThematicStyleProvider::splitBounds({}, 3, RangeThematicStyleProvider::EqualCount).isEmpty());
    // About the mean (14.5), one deviation (about 28.6) apart, within the values.
    const QVector<double> deviation =
        RangeThematicStyleProvider::splitBounds(sorted, 4, RangeThematicStyleProvider::StandardDeviation);
    // Four classes give five bounds. One deviation below the mean is 14.5 − 28.6 = −14.1, under
    // the smallest value, so that bound is held at 1. Two deviations above would be about 71.7,
    // yet the last bound is the largest value, 100, so that no value falls outside.
    ASSERT_EQ(deviation.size(), 5);
    EXPECT_EQ(deviation[0], 1);
    EXPECT_EQ(deviation[1], 1);
    EXPECT_NEAR(deviation[2], 14.5, 1e-9);
    EXPECT_NEAR(deviation[3], 43.1, 0.1);
    EXPECT_EQ(deviation[4], 100);
}

TEST(RangeThematic, EachFeatureDrawsInTheColourOfItsRangeAndBoundsByHandStay)
{
    const auto table = std::make_shared<SquaresTable>(QList<std::pair<double, double>>{{1, 0}, {5, 0}, {10, 0}});
    RangeThematicStyleProvider provider{ThematicValueSource(QStringLiteral("a"))};
    // The values, the number of ranges and the colours are all set before splitValuesToIntervals,
    // which works out the bounds from them.
    provider.initValues(thematicNumbers(*table, provider.source()));
    provider.initIntervals(3);
    provider.resetColorGenerator(std::make_shared<ThematicColorGenerator>(
        std::make_unique<TwoColorGradientMode>(3, false, QColor(Qt::red), QColor(Qt::blue))));
    provider.splitValuesToIntervals();
    ASSERT_EQ(provider.rangesCount(), 3);
    // The width is (10 − 1) / 3 = 3, so the ranges are 1 to 4, 4 to 7 and 7 to 10, and the values
    // 1, 5 and 10 each fall in a different one.
    EXPECT_EQ(provider.thematicStyleParam(0).high.toDouble(), 4);
    EXPECT_EQ(provider.rangeOf(10), 2) << "the last range holds its high bound";
    // A value past the last high bound belongs to no range, which is reported as −1.
    EXPECT_EQ(provider.rangeOf(10.5), -1);

    RangeThematicLayer layer(table, provider);
    QImage image = draw(layer);
    EXPECT_GT(pixelsInSquare(image, 0, Qt::red), 900);
    EXPECT_GT(pixelsInSquare(image, 1, TwoColorGradientMode(3, false, Qt::red, Qt::blue).generateColor(1)), 900);
    EXPECT_GT(pixelsInSquare(image, 2, Qt::blue), 900);

    // Bounds by hand: 1 and 5 share the first range; a style set by hand survives recolouring.
    ThematicRangeStyleParam first = provider.thematicStyleParam(0);
    // The edge between the first two ranges moves from 4 to 6. Both sides are changed, the high
    // bound here and the low bound of the second range below, so that no gap or overlap is left.
    // The value 5 now falls in the first range.
    first.high = 6.0;
    first.style = IndividualThematicLayer::colourStyle(Qt::green);
    first.styleAssigned = true;
    provider.setThematicStyleParam(0, first);
    ThematicRangeStyleParam second = provider.thematicStyleParam(1);
    second.low = 6.0;
    provider.setThematicStyleParam(1, second);
    // Set before the next split. Under equal intervals that call would work the edge out again as
    // 4 and lose the 6.
    provider.setTypeSplitting(RangeThematicStyleProvider::ByHand);
    provider.splitValuesToIntervals();
    EXPECT_EQ(provider.thematicStyleParam(0).high.toDouble(), 6);
    layer.setStyleProvider(provider);
    // Draws a clone, which shows that the edited ranges and the green style go along with a copy.
    image = draw(*std::unique_ptr<Layer>(layer.clone()));
    EXPECT_GT(pixelsInSquare(image, 0, Qt::green), 900);
    EXPECT_GT(pixelsInSquare(image, 1, Qt::green), 900);

    const std::unique_ptr<LegendItem> legend(layer.createLegend());
    ASSERT_EQ(legend->styleItems().size(), 3);
    EXPECT_EQ(legend->styleItems()[0].description, QStringLiteral("1 – 6"));
    // The legend shares the style object that was assigned by hand, so its sample cannot differ
    // from the map.
    EXPECT_EQ(legend->styleItems()[0].style, first.style);
}

TEST(ThematicColours, EachModeColoursItsEndsAndItsMiddle)
{
    struct Case
    {
        const char *name;
        std::shared_ptr<AutomaticColorMode> mode;
        QColor first, middle, last;
    };
    // The middle colours are worked out by hand. Half way from black to white is 0.5 in each
    // channel; the monotone value runs from 55 to 255 with (55 + 255) / 2 = 155 between. The
    // rainbow's hues are 0, 0.4 and 0.8: it stops short of 1.0, where the hue would be red again.
    const Case cases[] = {
        {"two RGB", std::make_shared<TwoColorGradientMode>(3, false, Qt::black, Qt::white), Qt::black,
         QColor::fromRgbF(0.5, 0.5, 0.5), Qt::white},
        // Red to blue the short way round through magenta.
        {"two HSV", std::make_shared<TwoColorGradientMode>(3, true, Qt::red, Qt::blue), Qt::red,
         QColor::fromHsvF(300.0 / 360, 1, 1), Qt::blue},
        {"three", std::make_shared<ThreeColorGradientMode>(5, 2, false, Qt::red, Qt::blue, Qt::white), Qt::red,
         Qt::white, Qt::blue},
        {"grey", std::make_shared<GrayMode>(3, 0, 200), QColor(0, 0, 0), QColor(100, 100, 100), QColor(200, 200, 200)},
        {"monotone", std::make_shared<MonotoneGradientMode>(3, QColor(Qt::green), 55, 255),
         QColor::fromHsv(120, 255, 55), QColor::fromHsv(120, 255, 155), QColor(Qt::green)},
        {"rainbow", std::make_shared<RainbowColorMode>(3, RainbowColorMode::Sequential, 0.0, 1.0, 1.0), Qt::red,
         QColor::fromHsvF(0.4, 1, 1), QColor::fromHsvF(0.8, 1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The modes have 3 or 5 classes, so last / 2 is the exact middle, 1 or 2. An even count
        // would have no middle class to compare.
        const int last = c.mode->count() - 1;
        // Compared through rgb() because QColor's own comparison also looks at the colour model,
        // and some expected colours are given as HSV.
        EXPECT_EQ(c.mode->generateColor(0).rgb(), c.first.rgb());
        EXPECT_EQ(c.mode->generateColor(last / 2).rgb(), c.middle.rgb());
        EXPECT_EQ(c.mode->generateColor(last).rgb(), c.last.rgb());
        EXPECT_EQ(c.mode->generateColor(last + 5).rgb(), c.last.rgb()) << "clamped";
    }
    // Alternating hues: the second class takes the hue of the sequential third.
    const RainbowColorMode alternating(5, RainbowColorMode::Alternating, 0.0, 1.0, 1.0);
    // With five classes, alternating class 1 takes sequential hue 2 and class 3 takes hue 1, so
    // classes next to each other do not get hues next to each other.
    const RainbowColorMode sequential(5, RainbowColorMode::Sequential, 0.0, 1.0, 1.0);
    EXPECT_EQ(alternating.generateColor(1), sequential.generateColor(2));
    EXPECT_EQ(alternating.generateColor(3), sequential.generateColor(1));
}

TEST(ChartThematics, PiesAndBarsTakeTheirSizeFromTheTablesMaximum)
{
    // The rows add up to 2, 40 and 0: a small pie, the largest one, and one with nothing to show.
    const auto table = std::make_shared<SquaresTable>(QList<std::pair<double, double>>{{1, 1}, {30, 10}, {0, 0}});
    PieThematicStyleProvider pie;
    pie.setExpressions({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(pie.calculateMaxSum(*table), 40);
    // The maximum is the sum that gets the full size. It has to be set before the layer is made
    // and drawn, since the other pies are scaled against it.
    pie.setMaximum(pie.calculateMaxSum(*table));
    pie.setSize(30);
    BarThematicStyleProvider bar;
    bar.setExpressions({QStringLiteral("a"), QStringLiteral("b")});
    // Bars side by side are measured by the largest single value, 30. Stacked bars are as tall as
    // their sum, so the maximum becomes 30 + 10 = 40.
    EXPECT_EQ(bar.calculateMaximum(*table), 30);
    bar.setIsStacked(true);
    EXPECT_EQ(bar.calculateMaximum(*table), 40);

    const PieThematicLayer layer(table, pie);
    const QImage image = draw(layer);
    // The expressions were given as text only, without styles, so the slices are expected in the
    // first two colours of the predefined mode, in the order of the expressions.
    const QColor a = PredefinedPriorityColorMode().generateColor(0);
    const QColor b = PredefinedPriorityColorMode().generateColor(1);
    // The full pie (30 points, 40 pixels) a quarter its value b, three quarters a; the small one far smaller.
    const int aPixels = pixelsInSquare(image, 1, a);
    const int bPixels = pixelsInSquare(image, 1, b);
    // 30 to 10 gives a ratio of 3. The tolerance allows for blended pixels along the slice edges,
    // which match neither colour.
    EXPECT_NEAR(double(aPixels) / bPixels, 3.0, 0.4) << aPixels << " " << bPixels;
    EXPECT_GT(aPixels + bPixels, 900);
    // Feature 0 adds up to 2 of 40, a twentieth, so it must show less than a tenth of the full
    // pie's pixels.
    EXPECT_LT(pixelsInSquare(image, 0, a) + pixelsInSquare(image, 0, b), (aPixels + bPixels) / 10);
    // A row whose values add up to zero has no shares to divide and draws nothing at all.
    EXPECT_EQ(pixelsInSquare(image, 2, a) + pixelsInSquare(image, 2, b), 0);

    const std::unique_ptr<LegendItem> legend(layer.createLegend());
    ASSERT_EQ(legend->styleItems().size(), 2);
    EXPECT_EQ(legend->styleItems()[1].description, QStringLiteral("b"));
    EXPECT_EQ(legend->styleItems()[1].style, layer.styleProvider().expressions()[1].style);
}

TEST(SizeThematics, SymbolHeightsAndDotCountsFollowTheValues)
{
    const auto table = std::make_shared<SquaresTable>(QList<std::pair<double, double>>{{10, 0}, {20, 0}, {30, 0}});
    SymbolThematicStyleProvider symbols{ThematicValueSource(QStringLiteral("a"))};
    symbols.setMinHeight(6);
    symbols.setMaxHeight(26);
    // The limits come from the table, 10 and 30. They are the values that get the smallest and the
    // largest height.
    symbols.setLimitsValues(symbols.calculateLimitsValues(*table));
    EXPECT_EQ(symbols.limitsValues(), std::make_pair(10.0, 30.0));
    struct Case
    {
        double value, height;
    };
    // Heights run linearly between the limits: 20 is half way from 10 to 30, so 6 + 0.5 × (26 − 6)
    // = 16. Values outside the limits are held at the nearest end, 99 at 26 and 0 at 6.
    for (const Case c : {Case{10, 6}, Case{20, 16}, Case{30, 26}, Case{99, 26}, Case{0, 6}})
        EXPECT_EQ(symbols.heightOf(c.value), c.height) << c.value;
    const SymbolThematicLayer symbolLayer(table, symbols);
    const QImage drawn = draw(symbolLayer);
    // Heights of 6 and 26 make the areas differ about nineteen times. Asking for four leaves room
    // for blended edges, which weigh more on the small symbol.
    EXPECT_LT(pixelsInSquare(drawn, 0, Qt::red), pixelsInSquare(drawn, 2, Qt::red) / 4);
    EXPECT_GT(pixelsInSquare(drawn, 2, Qt::red), 300);

    DensityThematicStyleProvider dots{ThematicValueSource(QStringLiteral("a"))};
    EXPECT_EQ(dots.densitySizeParam().pointsForMaximum, 100);
    // Sixty dots stand for the maximum of 30, which makes two dots for each unit of value.
    dots.setDensitySizeParam({60, dots.calculateMaximum(*table)});
    EXPECT_EQ(dots.densitySizeParam().maximum.toDouble(), 30);
    // Here `height` holds the expected number of dots. 15 gives 15 × 60 / 30 = 30, zero and
    // negative values give none, and 60, twice the maximum, still gives 60.
    for (const Case c : {Case{30, 60}, Case{15, 30}, Case{0, 0}, Case{-5, 0}, Case{60, 60}})
        EXPECT_EQ(dots.dotsOf(c.value), c.height) << c.value;
    dots.setDensityStyleParam({Qt::blue, UnitSize(Unit::pixel(), 2)});
    const DensityThematicLayer dotLayer(table, dots);
    const QImage first = draw(dotLayer);
    // Compares whole images, so the places of the dots must be repeatable and not drawn anew at
    // random; otherwise they would jump about at each redraw.
    EXPECT_EQ(first, draw(*std::unique_ptr<Layer>(dotLayer.clone()))) << "the same dots every pass";
    // Unlike pixelsInSquare, this scans the full square and accepts colours near blue, because
    // small dots may lie at the edge or be blended. The limit on red keeps out the white
    // background, whose blue is also 255.
    const auto dotPixels = [&](int i) {
        int count = 0;
        for (int y = 60; y < 100; ++y)
            for (int x = 10 + 50 * i; x < 50 + 50 * i; ++x)
                count += first.pixelColor(x, y).blue() > 200 && first.pixelColor(x, y).red() < 100 ? 1 : 0;
        return count;
    };
    // The values 30 and 10 give 60 and 20 dots. Dots may cover one another, so only more than
    // twice the pixels is asked for, not three times.
    EXPECT_GT(dotPixels(2), dotPixels(0) * 2);
    EXPECT_GT(dotPixels(0), 0);
    const std::unique_ptr<LegendItem> legend(dotLayer.createLegend());
    ASSERT_EQ(legend->styleItems().size(), 1);
    // One dot stands for 30 / 60 = 0.5. The comma is swapped for the locale's decimal sign so that
    // the test does not depend on the machine's settings.
    EXPECT_EQ(legend->styleItems()[0].description, QStringLiteral("1 точка = 0,5").replace(',', QLocale().decimalPoint()));
}

TEST(LayerThematics, DrawOverTheLayerNewestOnTopAndGoWithItsCopies)
{
    const auto table = std::make_shared<SquaresTable>(QList<std::pair<double, double>>{{1, 0}, {5, 0}});
    TableLayer layer(table);
    // Both thematics fill every square completely, so the colour of a square tells which of them
    // was drawn last.
    RangeThematicLayer *older = oneColourRanges(Qt::red);
    ASSERT_EQ(older->table(), nullptr);
    layer.prependLayer(older);
    EXPECT_EQ(older->table(), table) << "a thematic made without a table takes its layer's";
    EXPECT_EQ(older->parentLayer(), &layer);
    EXPECT_GT(pixelsInSquare(draw(layer), 1, Qt::red), 900);

    RangeThematicLayer *newer = oneColourRanges(Qt::blue);
    layer.prependLayer(newer);
    ASSERT_EQ(layer.thematicLayerGroup()->count(), 2);
    // Item 0 is the newest and is drawn on top, so the group's order is the reverse of the drawing
    // order.
    EXPECT_EQ(layer.thematicLayerGroup()->item(0), newer);
    EXPECT_GT(pixelsInSquare(draw(layer), 0, Qt::blue), 900);

    // A drawing pass works on a copy: the copy has copies of the thematics, its own.
    const std::unique_ptr<TableLayer> copy(layer.clone());
    ASSERT_EQ(copy->thematicLayerGroup()->count(), 2);
    const auto *copied = qobject_cast<ThematicLayer *>(copy->thematicLayerGroup()->item(0));
    // Stops the test here if the cast failed, because the lines below use the pointer.
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, newer);
    EXPECT_EQ(copied->parentLayer(), copy.get());
    EXPECT_GT(pixelsInSquare(draw(*copy), 0, Qt::blue), 900);

    // With the blue thematic hidden, the red one beneath it shows again, which proves that it was
    // covered and not dropped.
    newer->setVisible(false);
    EXPECT_GT(pixelsInSquare(draw(layer), 0, Qt::red), 900);
    int redraws = 0;
    // Connected only after the visibility change, so the count holds nothing but what the deletion
    // causes.
    QObject::connect(&layer, &MapItem::redrawNeeded, [&] { ++redraws; });
    // Deleted directly, without first being taken out of the layer. The group has to drop its
    // pointer by itself, or the next drawing would use a deleted object.
    delete older;
    EXPECT_EQ(layer.thematicLayerGroup()->count(), 1);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(pixelsInSquare(draw(layer), 0, Qt::red), 0);
}

TEST(IndividualThematic, ClassesFollowTheDistinctValuesOfTheExpression)
{
    // Times 10 the rows give 20, 10, 20 and 30: four evaluations but three classes. The classes
    // are sorted by value, so 10 comes first although the first row gives 20.
    const auto table =
        std::make_shared<SquaresTable>(QList<std::pair<double, double>>{{2, 0}, {1, 0}, {2, 0}, {3, 0}});
    IndividualThematicStyleProvider provider;
    auto evaluator = std::make_shared<ScaledAttribute>(QStringLiteral("a"), 10);
    evaluator->setExpression(QStringLiteral("a * 10"));
    provider.setEvaluator(evaluator);
    // The one place where the evaluator runs, once for each row. The classes and the drawing below
    // work from the values kept here.
    provider.initValuesFromTable(*table, nullptr);
    EXPECT_EQ(evaluator->evaluations, 4);
    provider.reallocateColorByValues(false, nullptr);
    ASSERT_EQ(provider.thematicStyleParamCount(), 3);
    EXPECT_EQ(provider.thematicStyleParam(0).value.toDouble(), 10);
    EXPECT_EQ(provider.thematicStyleParam(2).value.toDouble(), 30);

    // Class 1 is the value 20, which belongs to features 0 and 2.
    ThematicIndividualStyleParam twenty = provider.thematicStyleParam(1);
    twenty.style = IndividualThematicLayer::colourStyle(Qt::green);
    twenty.styleAssigned = true;
    provider.setThematicStyleParam(1, twenty);
    // A grey ramp from 0 to 0 makes every generated colour black, so a class that is still green
    // can only have kept its style set by hand.
    provider.resetColorGenerator(std::make_shared<ThematicColorGenerator>(std::make_unique<GrayMode>(3, 0, 0)));
    provider.resetStylesForParams(nullptr);
    provider.reallocateColorByValues(true, nullptr);
    TableLayer base(table);
    base.prependLayer(new IndividualThematicLayer(nullptr, provider));
    const QImage image = draw(base);
    EXPECT_GT(pixelsInSquare(image, 0, Qt::green), 900) << "a style by hand stays";
    EXPECT_GT(pixelsInSquare(image, 2, Qt::green), 900);
    EXPECT_GT(pixelsInSquare(image, 1, Qt::black), 900);
    EXPECT_EQ(evaluator->evaluations, 4) << "drawing reads the values by id";
}

TEST(ChartThematics, ExpressionsAreEvaluatedOnceAndSizeTheCharts)
{
    const auto table = std::make_shared<SquaresTable>(QList<std::pair<double, double>>{{1, 2}, {4, 1}});
    PieThematicStyleProvider pie;
    auto doubled = std::make_shared<ScaledAttribute>(QStringLiteral("a"), 2);
    // The first expression has an evaluator, the second has none and is read as the attribute b.
    // Doubling a gives the sums 2 + 2 = 4 and 8 + 1 = 9, so the maximum shows that both kinds are
    // added together.
    pie.setExpressions(QList<ThematicColorExpressionParam>{{QStringLiteral("a * 2"), polygonStyleForColor(Qt::red), false, doubled},
                                                           {QStringLiteral("b"), polygonStyleForColor(Qt::blue), false, nullptr}});
    pie.initValuesFromTable(*table, nullptr);
    EXPECT_EQ(pie.calculateMaxSum(*table), 9);
    // Two rows, two evaluations: calculateMaxSum has used the values kept by initValuesFromTable.
    EXPECT_EQ(doubled->evaluations, 2);
}
