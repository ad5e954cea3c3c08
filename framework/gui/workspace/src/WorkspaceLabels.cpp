/*
 * Carries the label settings of a table layer, and the labels set for single features, between a
 * live map and its saved workspace form. saveLabels fills the labels part of a saved layer, and
 * applyLabels writes the same values back to a layer and its map. Layers that are not table layers
 * pass through both unchanged. The text renderer travels as archive text plus a class id, while
 * single labels live in the map's label container, keyed by layer and feature id.
 */
#include <norvia/gui/WorkspaceLabels.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Labels.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>
#include <norvia/serialization/TextArchive.h>

#include <QCoreApplication>
#include <QTextStream>

namespace norvia::gui {

namespace {

using Overlap = render::LabelPlacementPolicy::LabelingAlgorithmType;

mxp::Archive rendererArchive(const render::TextRenderer &renderer)
{
    QString text;
    {
        // The inner block ends the archive and then the stream before the text goes into the
        // result.
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        archive.saveSerializable(&renderer);
    }
    return {renderer.class_id(), text};
}

render::TextRenderer rendererFrom(const mxp::Archive &stored)
{
    std::shared_ptr<render::TextRenderer> loaded;
    try {
        // QTextStream needs a string it may modify, so the const archive text is copied first.
        QString text = stored.text;
        QTextStream stream(&text);
        serialization::TextInputArchive archive(stream);
        loaded = std::dynamic_pointer_cast<render::TextRenderer>(archive.loadSerializable());
    } catch (const std::exception &) {
    }
    // A failed read and an object of another class both leave the pointer null, so both end in
    // this one error, which names the stored type.
    if (!loaded)
        throw mxp::WorkspaceError(
            QCoreApplication::translate("WorkspaceLabels", "Оформление подписей '%1' не читается").arg(stored.typeName));
    return *loaded;
}

// A saved id back in the type tables give theirs: a number when it reads as one.
QVariant featureId(const QString &text)
{
    // "12" becomes the number 12, while "12a", an empty text or a value beyond 64 bits stays a
    // string.
    bool number = false;
    const qlonglong value = text.toLongLong(&number);
    return number ? QVariant(value) : QVariant(text);
}

} // namespace

void saveLabels(const render::Layer &layer, const render::Map &map, mxp::Layer &saved)
{
    const auto *table = qobject_cast<const render::TableLayer *>(&layer);
    if (!table)
        return;
    const std::shared_ptr<render::FeatureLayerProperties> properties = table->featureLayerProperties();
    mxp::Labels &labels = saved.labels;
    labels.shown = properties->showLabels();
    labels.attribute = properties->labelingAttributeName();
    const render::LabelPlacementPolicy &policy = properties->labelPlacementPolicy();
    labels.overlap = int(policy.overlap());
    labels.zoomLimited = policy.visibilityConstraints().enabled();
    // With the zoom limit off, zeros are stored in place of the layer's own bounds.
    labels.zoomMin = labels.zoomLimited ? policy.visibilityConstraints().zoomMin() : 0.0;
    labels.zoomMax = labels.zoomLimited ? policy.visibilityConstraints().zoomMax() : 0.0;
    // A default renderer is not written, and applyLabels then leaves the layer's renderer alone.
    if (!(properties->textRenderer() == render::TextRenderer()))
        labels.renderer = rendererArchive(properties->textRenderer());
    const render::FeatureLabelContainer &container = map.labelContainer();
    for (const QVariant &id : container.ids(&layer)) {
        const render::LabelProperties label = container.value(&layer, id);
        mxp::CustomLabel custom;
        custom.featureId = id.toString();
        custom.text = label.textProperties().text();
        custom.angle = label.textProperties().angle();
        custom.endType = int(label.callout().endType());
        // A label without a position gives a null cast here and skips the block.
        if (const auto *point = dynamic_cast<const geometry::PointImpl *>(label.position().get())) {
            // Coordinates are stored in the layer's system because applyLabels rebuilds the point
            // with that system.
            const geometry::GeometryUPtr inLayer = point->transformed(layer.coordSystem());
            const auto *kept = dynamic_cast<const geometry::PointImpl *>(inLayer.get());
            custom.placed = kept != nullptr;
            custom.x = kept ? kept->x() : 0.0;
            custom.y = kept ? kept->y() : 0.0;
        }
        labels.custom.append(custom);
    }
}

void applyLabels(render::Layer &layer, render::Map &map, const mxp::Layer &saved)
{
    auto *table = qobject_cast<render::TableLayer *>(&layer);
    if (!table)
        return;
    const mxp::Labels &labels = saved.labels;
    for (const mxp::CustomLabel &custom : labels.custom) {
        render::LabelProperties label;
        label.setTextProperties(render::TextProperties(custom.text, custom.angle));
        render::Callout callout;
        // Enum numbers from the saved data are clamped before the cast: 7 becomes 2 and -1 becomes
        // 0.
        callout.setEndType(render::Callout::EndType(qBound(0, custom.endType, 2)));
        label.setCallout(callout);
        if (custom.placed)
            label.setPosition(std::make_shared<geometry::PointImpl>(layer.coordSystem(), custom.x, custom.y));
        map.labelContainer().insert(&layer, featureId(custom.featureId), label);
    }
    const std::shared_ptr<render::FeatureLayerProperties> properties = table->featureLayerProperties();
    properties->setShowLabels(labels.shown);
    properties->setLabelingAttributeName(labels.attribute);
    render::LabelPlacementPolicy &policy = properties->labelPlacementPolicy();
    policy.setOverlap(Overlap(qBound(0, labels.overlap, 2)));
    policy.visibilityConstraints().setEnabled(labels.zoomLimited);
    policy.visibilityConstraints().setZoomMin(labels.zoomMin);
    policy.visibilityConstraints().setZoomMax(labels.zoomMax);
    if (!labels.renderer.typeName.isEmpty())
        properties->setTextRenderer(rendererFrom(labels.renderer));
    // The properties go back to the table only after every setting above is in place.
    table->setProperties(properties);
}

} // namespace norvia::gui
