// A layer's labels and its features' custom labels go into a workspace and
// come back: the reopened map draws the same picture.

#include "DocumentTestSupport.h"

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Labels.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/TableLayer.h>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Checks that labels survive a workspace by comparing pictures as well as settings. The test draws
// the map plain, turns on labels, adds a custom label and draws again; then it saves to a string,
// closes everything, reopens and draws a third time. The settings are compared one by one first,
// so a failure names the lost property before the picture comparison reports a mere difference.
class LabelsWorkspace : public DocumentWindowTest
{
protected:
    static render::TableLayer *firstLayer(const gui::MapView *view)
    {
        const QList<render::Layer *> layers = view->map()->layers();
        return layers.isEmpty() ? nullptr : qobject_cast<render::TableLayer *>(layers.first());
    }

    // The viewport is built from a fixed size and the layer's own bounds, not from the window, so
    // pictures taken before and after reopening can be compared pixel by pixel. The layer must
    // exist, which the callers check first.
    static QImage picture(const gui::MapView *view)
    {
        render::TableLayer *layer = firstLayer(view);
        const render::MapViewport viewport(QRectF(0, 0, 400, 300), layer->boundingRect(), layer->coordSystem());
        return render::MapRenderer().render(*view->map(), viewport, 96);
    }
};

TEST_F(LabelsWorkspace, LabelSettingsAndCustomLabelsComeBackAndDrawTheSame)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("polygon_without_index.tab")), gui::NewWindow));
    settle();
    auto *view = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
    ASSERT_NE(view, nullptr);
    render::TableLayer *layer = firstLayer(view);
    ASSERT_NE(layer, nullptr);
    const QImage plain = picture(view);

    const auto properties = layer->featureLayerProperties();
    properties->setShowLabels(true);
    properties->setLabelingAttributeName(QStringLiteral("Nom_Commune"));
    properties->labelPlacementPolicy().setOverlap(render::LabelPlacementPolicy::LabelingAlgorithmType::TryOtherPosition);
    render::TextRenderer renderer;
    renderer.setColor(Qt::red);
    renderer.setTextBackground(render::TextRenderer::Halo);
    properties->setTextRenderer(renderer);
    layer->setProperties(properties);
    render::LabelProperties custom;
    custom.setTextProperties(render::TextProperties(QStringLiteral("Ici"), 15));
    // Moved 500 map units inwards on both axes, so the label is anchored within the drawn area and
    // not on its edge.
    const QPointF corner = layer->boundingRect().topLeft() + QPointF(500, 500);
    custom.setPosition(std::make_shared<geometry::PointImpl>(layer->coordSystem(), corner));
    view->map()->labelContainer().insert(layer, qlonglong(2), custom);
    const QImage labelled = picture(view);
    // Without a visible difference here, the equality at the end would hold even if the labels
    // were lost.
    ASSERT_NE(labelled, plain);

    const QString saved = impl()->saveWorkspaceToString();
    EXPECT_TRUE(saved.contains(QStringLiteral("<Labels "))) << saved.toStdString();
    // Closing first makes sure that the one map found afterwards comes from the string.
    ASSERT_TRUE(impl()->closeAll());
    settle();
    impl()->openWorkspaceFromString(saved);
    settle();
    const auto views = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(views.size(), 1);
    render::TableLayer *reopened = firstLayer(views.first());
    ASSERT_NE(reopened, nullptr);
    const auto back = reopened->featureLayerProperties();
    EXPECT_TRUE(back->showLabels());
    EXPECT_EQ(back->labelingAttributeName(), QStringLiteral("Nom_Commune"));
    EXPECT_EQ(back->labelPlacementPolicy().overlap(), render::LabelPlacementPolicy::LabelingAlgorithmType::TryOtherPosition);
    EXPECT_TRUE(back->textRenderer() == renderer);
    const render::FeatureLabelContainer &labels = views.first()->map()->labelContainer();
    // Looked up by the reopened layer, because the old one went with its map; the feature id 2 has
    // to be the same.
    ASSERT_TRUE(labels.contains(reopened, 2));
    EXPECT_EQ(labels.value(reopened, 2).textProperties(), custom.textProperties());
    EXPECT_EQ(picture(views.first()), labelled);
}

} // namespace
