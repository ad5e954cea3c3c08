// Layer wrappers over native layers: the kind each layer gets, and what an
// owning wrapper does once a native group has taken and deleted its layer.

#include <norvia/python/render/ShadowLabelLayout.h>
#include <norvia/python/render/ShadowLayer.h>

#include <norvia/dp/Table.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/LayerProperties.h>
#include <norvia/render/RasterLayer.h>
#include <norvia/render/TableLayer.h>

#include <gtest/gtest.h>

#include <functional>

using namespace norvia;
using namespace norvia::python::render;
using norvia::render::LabelSection;

namespace {

// The least a TableLayer can be built on: a schema without attributes, a count of zero and a null
// cursor for the one query type it answers. A test that really reads rows needs another table.
class EmptyTable : public dp::Table, public dp::TableImpl<EmptyTable, dp::QuerySelectAll>
{
public:
    dp::TableSchema tableSchema() const override { return {}; }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const { return nullptr; }
    quint64 count_impl(const dp::QuerySelectAll &) const { return 0; }
};

// A layer that draws nothing, with the further bases given.
template <class... Bases>
class StubLayer : public render::Layer, public Bases...
{
public:
    // Gives a fresh stub and copies no state, so nothing set on the original is found in the
    // clone.
    Layer *clone() const override { return new StubLayer; }
    QString defaultName() const override { return QStringLiteral("raster"); }
    cs::CoordSystemPtr coordSystem() const override { return nullptr; }
    QRectF boundingRect() const override { return {}; }

protected:
    void render_impl(const render::MapContext &) const override {}
};

using PlainRaster = StubLayer<render::RasterLayerWithProperties>;
using OtherLayer = StubLayer<>;

// A wrapper that owns its layer, as a script's new layer does.
class OwnedVectorLayer : public ShadowVectorLayer
{
public:
    // The second argument is what gives the wrapper ownership; the watcher built later from a bare
    // layer pointer leaves it out.
    OwnedVectorLayer() : ShadowVectorLayer(new render::TableLayer(std::make_shared<EmptyTable>()), true) {}
};

// How often the sender emitted the signal.
template <class Sender, class Signal>
std::shared_ptr<int> counting(Sender *sender, Signal signal)
{
    // The counter is shared between the caller and the connected lambda. The connection has no
    // context object and lasts as long as the sender, so a counter on the caller's stack could be
    // written after it has gone.
    auto count = std::make_shared<int>(0);
    QObject::connect(sender, signal, [count] { ++*count; });
    return count;
}

std::string messageOf(const std::function<void()> &call)
{
    // Calls under test return values of different types; the callers' lambdas drop them, so one
    // helper without a result type serves them all.
    try {
        call();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(LayerWrappers, EachLayerGetsTheWrapperOfItsKind)
{
    // The layers live on the stack while the wrappers made by create are short-lived. A wrapper
    // that deleted its layer here would destroy a stack object.
    render::CosmeticLayer cosmetic;
    render::TableLayer table(std::make_shared<EmptyTable>());
    PlainRaster raster;
    OtherLayer other;

    EXPECT_NE(dynamic_cast<ShadowCosmeticLayer *>(ShadowLayer::create(&cosmetic).get()), nullptr);
    const auto vector = ShadowLayer::create(&table);
    EXPECT_NE(dynamic_cast<ShadowVectorLayer *>(vector.get()), nullptr);
    // Together with the check above, this pins the kind: the table layer's wrapper is a vector one
    // and not the cosmetic one.
    EXPECT_EQ(dynamic_cast<ShadowCosmeticLayer *>(vector.get()), nullptr);
    EXPECT_NE(dynamic_cast<ShadowRasterLayer *>(ShadowLayer::create(&raster).get()), nullptr);
    // A layer of no known kind and a null pointer end in the same error, so callers can't tell the
    // two apart by the message.
    EXPECT_EQ(messageOf([&] { ShadowLayer::create(&other); }), "Unknown layer type");
    EXPECT_EQ(messageOf([&] { ShadowLayer::create(nullptr); }), "Unknown layer type");
    // What create gives only watches.
    EXPECT_FALSE(vector->ownsLayer());
}

TEST(LayerWrappers, ALayerTheGroupDeletesLeavesTheWrapperSafelyEmpty)
{
    // Held by pointer so that the group can be destroyed in mid-test, while both wrappers are
    // still alive.
    auto group = std::make_unique<render::LayerGroup>();
    OwnedVectorLayer wrapper;
    ASSERT_TRUE(wrapper.ownsLayer());
    // A second wrapper over the same layer, without ownership. It shows which of the later effects
    // belong to the owner alone.
    ShadowVectorLayer watcher(wrapper.layer());
    const auto gone = counting(&wrapper, &ShadowLayer::internalDelete);
    const auto watcherGone = counting(&watcher, &ShadowLayer::internalDelete);
    group->append(wrapper.layer());
    wrapper.setName(QStringLiteral("roads"));
    // The name was set through the wrapper and is read through the group, so both hold the same
    // layer object and not a clone.
    EXPECT_EQ(group->item(0)->name(), "roads");

    // Destroying the group deletes the appended layer while the wrapper still counts as its owner.
    // The wrapper has to notice this and give up ownership, or its own destructor would delete the
    // layer again.
    group.reset();

    EXPECT_EQ(*gone, 1);
    // The layer has gone for the watcher too, but internalDelete is announced just by the wrapper
    // that owned it.
    EXPECT_EQ(*watcherGone, 0);
    EXPECT_FALSE(wrapper.ownsLayer());
    EXPECT_FALSE(wrapper.isValid());
    // With the layer gone, the former owner and the watcher still compare as equal.
    EXPECT_TRUE(ShadowLayer::isEquals(&wrapper, &watcher));
    const std::string missing = "Internal object of type 'N6norvia6render5LayerE' does not exist";
    EXPECT_EQ(messageOf([&] { wrapper.bounds(); }), missing);
    EXPECT_EQ(messageOf([&] { wrapper.coordSystem(); }), missing);
    EXPECT_EQ(messageOf([&] { wrapper.dataObject(); }), missing);
    EXPECT_EQ(messageOf([&] { wrapper.label(); }), missing);
    // Base setters do nothing; the vector settings refuse.
    wrapper.setName(QStringLiteral("other"));
    wrapper.setOpacity(10);
    wrapper.setZoomMin(5);
    // The getters fall back to defaults instead of throwing. Opacity reads 100 and not the 10 set
    // just before, which shows that the setter kept nothing in the wrapper.
    EXPECT_EQ(wrapper.name(), QString());
    EXPECT_EQ(wrapper.opacity(), 100);
    EXPECT_EQ(messageOf([&] { wrapper.setLabel(QStringLiteral("name")); }), "Слой не определен.");
    EXPECT_EQ(messageOf([&] { wrapper.setShadowLabelLayout({}, LabelSection::Point, render::PointMask); }),
              "Слой не определен.");
    // No refusal is expected from this setter, unlike the two calls above. It is called bare, so
    // an exception would fail the test.
    wrapper.setLabelLinePosition(2);
    // Leaving scope deletes nothing a second time.
}

TEST(LayerWrappers, SettingsReachTheLayerAndAskForOneRedrawEach)
{
    OwnedVectorLayer wrapper;
    const auto redraws = counting(&wrapper, &ShadowLayer::needRedraw);
    QList<int> reasons;
    // Listens on the layer itself, while the counter above listens on the wrapper. The two
    // together show that a setting reaches the layer and that the wrapper reports it once.
    QObject::connect(wrapper.layer(), &render::MapItem::redrawNeeded,
                     [&](render::MapItem *, int reason) { reasons.append(reason); });
    const auto *table = wrapper.vectorLayer();

    wrapper.setOpacity(40);
    wrapper.setLabelVisible(true);
    wrapper.setLabelPlacementPolicy(2);
    // Three setters give three wrapper signals, and below them three layer signals, each with
    // reason 1. A setter that emitted twice would break both checks.
    EXPECT_EQ(*redraws, 3);
    EXPECT_EQ(reasons, (QList<int>{1, 1, 1}));
    // A name change leaves the counter at 3, so renaming causes no redraw.
    wrapper.setName(QStringLiteral("quiet"));
    EXPECT_EQ(*redraws, 3);

    // The layout is stored without a redraw, in what the layer draws with.
    ShadowLabelLayout layout;
    layout.set_pos(2);
    // Both offsets lie outside the stored range, one on each side: 150 is read back as 100 and -5
    // as 0 further down.
    layout.set_offset({150, -5});
    layout.set_visible(false);
    // The mask limits which sections take the layout. With the area mask, hiding labels affects
    // the area section, and the point section stays visible.
    wrapper.setShadowLabelLayout(layout, LabelSection::Area, render::AreaMask);
    // The properties are fetched from the layer after the layout was stored, so the checks see
    // what the layer holds and not the local layout object.
    const auto drawn = table->featureLayerProperties();
    const render::LabelLayout &stored = drawn->labelProperties().labelLayout();
    EXPECT_EQ(stored.anchorEdges(LabelSection::Area), Qt::Edges(Qt::BottomEdge));
    EXPECT_EQ(stored.xOffset(LabelSection::Area), 100);
    EXPECT_EQ(stored.yOffset(LabelSection::Area), 0);
    EXPECT_FALSE(drawn->labelPlacementPolicy().isVisibleInCollection(LabelSection::Area));
    EXPECT_TRUE(drawn->labelPlacementPolicy().isVisibleInCollection(LabelSection::Point));
    // Opacity 40 and overlap policy 2 were set before the layout. Finding them unchanged shows
    // that storing a layout edits the existing properties and doesn't replace them with defaults.
    EXPECT_EQ(drawn->opacity(), 40);
    EXPECT_EQ(drawn->labelPlacementPolicy().overlapBits(), 2);
}

TEST(LayerWrappers, HaloWidthsReadTruncated)
{
    OwnedVectorLayer wrapper;
    // A whole width survives the round trip. Starting from 3 also matters for the last check,
    // since 2.9 rounded to the nearest number would give 3 again.
    wrapper.setLabelBackgroundSize(3);
    EXPECT_EQ(wrapper.labelBackgroundSize(), 3);
    auto properties = wrapper.vectorLayer()->featureLayerProperties();
    // The renderer is a local copy, so a new width reaches the layer only by putting the renderer
    // back into the properties and the properties back into the layer.
    render::TextRenderer renderer = properties->textRenderer();
    renderer.setHaloWidth(2.9);
    properties->setTextRenderer(renderer);
    wrapper.vectorLayer()->setProperties(properties);
    // The fraction is cut off: 2.9 reads as 2.
    EXPECT_EQ(wrapper.labelBackgroundSize(), 2);
}
