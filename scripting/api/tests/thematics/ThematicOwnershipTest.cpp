// Who owns a script's thematic layer, what a gone layer answers, and what
// a colour mode is sized by: none of it needs the table's values.
#include <norvia/python/render/ShadowThematic.h>

#include <norvia/render/LayerGroup.h>
#include <norvia/render/TableLayer.h>

#include <gtest/gtest.h>

#include <QPointer>

#include <stdexcept>

using namespace norvia::python::render;
namespace render = norvia::render;

namespace {

// The failing calls below give their error as text, so that a table of cases can hold it beside
// the expected one; "no error" means the call returned.
template <class Work>
std::string errorOf(Work work)
{
    try {
        work();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

// The type is the mangled C++ name, as compilers following the Itanium ABI write it. The expected
// texts below therefore change if a layer class is renamed or moved to another namespace.
std::string gone(const char *type)
{
    return std::string("Internal object of type '") + type + "' does not exist";
}

} // namespace

TEST(ThematicOwnership, ADetachedWrapperDeletesItsLayerAndAWatchingOneLeavesIt)
{
    auto detached = std::make_unique<ShadowThematicRange>(QStringLiteral("v"));
    // Taken while the wrapper still lives: a QPointer turns null when its object is destroyed,
    // which is how the deletion shows after the reset.
    const QPointer<render::ThematicLayer> made = detached->thematicLayer();
    EXPECT_EQ(detached->tableLayer(), nullptr);
    detached.reset();
    EXPECT_TRUE(made.isNull());

    render::TableLayer table(nullptr);
    auto *own = new render::RangeThematicLayer(nullptr, render::RangeThematicStyleProvider());
    table.prependLayer(own);
    // The list makes a new wrapper for a layer the table already has. Dropping that wrapper must
    // leave the group with its one layer, the very same object.
    std::unique_ptr<ShadowThematic> watching = ShadowThematicList(&table).at(0);
    // The list hands out the base class, so the cast checks that it chose the wrapper by the kind
    // of the layer.
    ASSERT_NE(dynamic_cast<ShadowThematicRange *>(watching.get()), nullptr);
    EXPECT_EQ(watching->tableLayer(), &table);
    watching.reset();
    EXPECT_EQ(table.thematicLayerGroup()->count(), 1);
    EXPECT_EQ(table.thematicLayerGroup()->item(0), own);
}

TEST(ThematicOwnership, GoneLayersRaiseTheMissingObjectError)
{
    auto table = std::make_unique<render::TableLayer>(nullptr);
    // Each layer is put in front of those before it, so the pie, added last, is at index 0 and the
    // density layer at 1.
    table->prependLayer(new render::DensityThematicLayer(nullptr, render::DensityThematicStyleProvider()));
    table->prependLayer(new render::PieThematicLayer(nullptr, render::PieThematicStyleProvider()));
    ShadowThematicList list(table.get());
    const std::unique_ptr<ShadowThematic> pie = list.at(0);
    const std::unique_ptr<ShadowThematic> dots = list.at(1);
    // Both wrappers were taken before this, so the pie's wrapper now outlives its layer's place in
    // the table, while the density one keeps working until the table goes.
    list.remove(0);
    EXPECT_EQ(list.count(), 1);
    const auto *density = dynamic_cast<ShadowThematicDensity *>(dots.get());
    // Stops the test on a null pointer, as density is dereferenced from here on.
    ASSERT_NE(density, nullptr);
    EXPECT_EQ(density->pointForMaximum(), 100) << "a layer's own dot count, not the default";
    table.reset();

    // The calls run while this array is being filled, so it has to come after table.reset(). The
    // list itself watches the table layer and names that type, while a wrapper names the type of
    // its own layer.
    const struct
    {
        std::string error;
        std::string expected;
    } cases[] = {
        {errorOf([&] { dynamic_cast<ShadowThematicPie &>(*pie).startAngle(); }),
         gone("N6norvia6render16PieThematicLayerE")},
        {errorOf([&] { dynamic_cast<ShadowThematicPie &>(*pie).style(0); }), gone("N6norvia6render16PieThematicLayerE")},
        {errorOf([&] { density->pointForMaximum(); }), gone("N6norvia6render20DensityThematicLayerE")},
        {errorOf([&] { density->color(); }), gone("N6norvia6render20DensityThematicLayerE")},
        {errorOf([&] { list.count(); }), gone("N6norvia6render10TableLayerE")},
        {errorOf([&] { list.at(0); }), gone("N6norvia6render10TableLayerE")},
        {errorOf([&] { list.remove(0); }), gone("N6norvia6render10TableLayerE")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.error, c.expected);

    // Adding to a list whose layer is gone does nothing: the thematic stays detached.
    ShadowThematicSymbol symbols(QStringLiteral("v"));
    list.add(symbols);
    EXPECT_EQ(symbols.tableLayer(), nullptr);
    // Only the absence of an exception is checked for a null layer; the result is dropped.
    EXPECT_EQ(errorOf([] { ShadowThematic::create(nullptr); }), "no error");
}

TEST(ThematicColourModes, AModeIsSizedByTheClassesWhenAssigned)
{
    // The cast is unchecked and relies on a range wrapper holding a range layer.
    const auto modeCount = [](const ShadowThematicRange &ranges) {
        const auto *layer = static_cast<render::RangeThematicLayer *>(ranges.thematicLayer());
        return layer->styleProvider().colorGenerator()->mode().count();
    };
    ShadowThematicRange ranges(QStringLiteral("v"));
    ranges.setRanges(2);
    ranges.assignGray(0, 255);
    // Changing the number of classes doesn't resize a mode already assigned: gray was assigned for
    // 2 classes and stays at 2, and only the next assignment takes up the 4.
    ranges.setRanges(4);
    EXPECT_EQ(modeCount(ranges), 2);
    ranges.assignRainbow(true, 1, 1);
    EXPECT_EQ(modeCount(ranges), 4);
    ShadowThematicIndividual values(QStringLiteral("k"));
    values.assignMonotone(Qt::red, 0, 255);
    // This wrapper has no table, so there are no individual values to count and the mode is sized
    // 0, without an error.
    const auto *individual = static_cast<render::IndividualThematicLayer *>(values.thematicLayer());
    EXPECT_EQ(individual->styleProvider().colorGenerator()->mode().count(), 0) << "no values before the table's";
}

TEST(ChartThematics, StylesWaitByIndexUntilAttachedAndShortListsAreRefused)
{
    // One expression is refused, while two are enough for the bars below.
    EXPECT_EQ(errorOf([] { ShadowThematicBar({QStringLiteral("a")}); }), "Expression list too short");
    ShadowThematicBar bars({QStringLiteral("a"), QStringLiteral("b;c")});
    // Reading a style before one is set at that index raises an error, whose text is left open
    // here.
    EXPECT_NE(errorOf([&] { bars.style(1); }), "no error");
    const render::StylePtr first = render::polygonStyleForColor(Qt::red);
    const render::StylePtr second = render::polygonStyleForColor(Qt::blue);
    bars.setStyle(1, first);
    // Setting the same index again replaces the waiting style, so the second one is read back.
    bars.setStyle(1, second);
    EXPECT_EQ(bars.style(1), second);
}
