/*
 * Checks that an override style takes the place of a feature's own style and that clearing it
 * brings the own style back. The first half asks a bare provider; the second asks a table layer
 * which provider it would use, before, during and after an override. Styles and providers are
 * compared by pointer, so an equal-looking copy would not pass, and nothing is drawn.
 */
#include <norvia/render/MapContext.h>
#include <norvia/render/OverridenStyleTableLayer.h>
#include <norvia/render/SimpleStyles.h>

#include <norvia/dp/Table.h>

#include <QPainter>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::render;

namespace {

// A table without rows: the layer only needs one to stand on.
class EmptyTable : public dp::Table, public dp::TableImpl<EmptyTable, dp::QuerySelectAll>
{
public:
    dp::TableSchema tableSchema() const override { return {}; }
    // A null cursor is enough here because the test never renders the layer or reads rows from it.
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const { return nullptr; }
    quint64 count_impl(const dp::QuerySelectAll &) const { return 0; }
};

// Gives each feature a style of its own colour.
class OwnColourProvider : public OverridenFeatureStyleProvider
{
protected:
    StylePtr featureStyle(const dp::FeaturePtr &, const MapContext &) const override { return own; }

public:
    // Public so that the test can compare the returned pointer with this very object.
    StylePtr own = std::make_shared<PointStyleImpl>(Qt::green);
};

} // namespace

TEST(OverridenStyle, TheOverrideWinsWhileItIsSet)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    QPainter painter(&image);
    const MapContext ctx(&painter, MapViewport(QRectF(0, 0, 8, 8), QRectF(0, 0, 8, 8)));
    const auto red = std::make_shared<PointStyleImpl>(Qt::red);

    OwnColourProvider provider;
    EXPECT_EQ(provider.style(nullptr, ctx), provider.own);
    provider.setOverrideStyle(red);
    EXPECT_EQ(provider.style(nullptr, ctx), red);
    provider.setOverrideStyle(nullptr);
    EXPECT_EQ(provider.style(nullptr, ctx), provider.own);

    // Brings the layer's choice of provider out to the test without a drawing pass.
    struct Layer : OverridenStyleTableLayer
    {
        using OverridenStyleTableLayer::OverridenStyleTableLayer;
        const FeatureStyleProvider *provider(const MapContext &c) const { return featureStyleProvider(c); }
    };
    Layer layer(std::make_shared<EmptyTable>());
    // Kept as a raw pointer, to check at the end that clearing the override returns to this same
    // provider object and not to a new one.
    const FeatureStyleProvider *own = layer.provider(ctx);
    ASSERT_TRUE(own);
    EXPECT_EQ(layer.overridenStyleProvider(), nullptr);
    EXPECT_EQ(layer.overridenStyle(), nullptr);

    layer.setOverridenStyle(red);
    ASSERT_TRUE(layer.overridenStyleProvider());
    EXPECT_EQ(layer.provider(ctx), layer.overridenStyleProvider());
    EXPECT_EQ(layer.provider(ctx)->style(nullptr, ctx), red);

    std::unique_ptr<OverridenStyleTableLayer> copy(layer.clone());
    EXPECT_EQ(copy->overridenStyle(), red) << "a drawing pass's copy keeps the override";
    // Clearing the override on the layer must not reach the copy, which holds its setting on its
    // own.
    layer.setOverridenStyle(nullptr);
    EXPECT_EQ(layer.provider(ctx), own);
    EXPECT_EQ(copy->overridenStyle(), red);
}
