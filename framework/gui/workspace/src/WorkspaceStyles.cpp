#include <norvia/gui/WorkspaceStyles.h>

#include <norvia/gui/MxpConverters.h>

#include <norvia/render/LayerProperties.h>
#include <norvia/render/TableLayer.h>
#include <norvia/render/ThematicLayer.h>

#include <QCoreApplication>

namespace norvia::gui {

QList<mxp::Style> layerStyles(const render::Layer &layer)
{
    if (const auto *overriden = qobject_cast<const render::TableLayer *>(&layer))
        if (const render::StylePtr style = overriden->overridenStyle())
            return {StyleConverter::convertToMxp(*style)};
    return {};
}

void applyLayerStyles(render::Layer &layer, const QList<mxp::Style> &styles)
{
    auto *overriden = qobject_cast<render::TableLayer *>(&layer);
    if (overriden && !styles.isEmpty())
        overriden->setOverridenStyle(StyleConverter::convertFromMxp(styles.first()));
}

void saveDisplay(const render::Layer &layer, mxp::Layer &saved)
{
    const std::shared_ptr<render::LayerProperties> properties = layer.mapItemProperties();
    saved.opacity = properties->opacity();
    const render::VisibilityConstraints &zoom = properties->visibilityConstraints();
    saved.zoomLimited = zoom.enabled();
    saved.zoomMin = zoom.enabled() ? zoom.zoomMin() : 0.0;
    saved.zoomMax = zoom.enabled() ? zoom.zoomMax() : 0.0;
    if (const auto *table = qobject_cast<const render::TableLayer *>(&layer))
        saved.hotLink = table->hotLink();
}

void applyDisplay(render::Layer &layer, const mxp::Layer &saved)
{
    const std::shared_ptr<render::LayerProperties> properties = layer.mapItemProperties();
    properties->setOpacity(saved.opacity);
    render::VisibilityConstraints zoom;
    zoom.setEnabled(saved.zoomLimited);
    zoom.setZoomMin(saved.zoomMin);
    zoom.setZoomMax(saved.zoomMax);
    properties->setVisibilityConstraints(zoom);
    layer.setProperties(properties);
    if (auto *table = qobject_cast<render::TableLayer *>(&layer))
        table->setHotLink(saved.hotLink);
}

bool saveThematic(const render::Layer &layer, mxp::Layer &saved)
{
    const auto *individual = qobject_cast<const render::IndividualThematicLayer *>(&layer);
    if (!individual || individual->attributeName().isEmpty())
        return false;
    saved.thematicKind = mxp::ThematicKind::IndividualValues;
    saved.thematicAttribute = individual->attributeName();
    for (const auto &[value, style] : individual->valueStyles()) {
        mxp::ThematicClass saving;
        if (!value.isNull()) {
            saving.valueType = QString::fromLatin1(value.typeName());
            saving.value = value.toString();
        }
        if (style)
            saving.style = StyleConverter::convertToMxp(*style);
        saved.thematicClasses.append(saving);
    }
    return true;
}

std::unique_ptr<render::Layer> createThematic(const std::shared_ptr<dp::Table> &table, const mxp::Layer &saved)
{
    if (saved.thematicKind != mxp::ThematicKind::IndividualValues)
        throw mxp::WorkspaceError(
            QCoreApplication::translate("WorkspaceStyles", "Неизвестный вид тематической карты '%1'").arg(saved.thematicKind));
    render::IndividualThematicLayer::ValueStyles styles;
    for (const mxp::ThematicClass &saving : saved.thematicClasses) {
        QVariant value;
        if (!saving.valueType.isEmpty()) {
            value = saving.value;
            const int type = QMetaType::type(saving.valueType.toLatin1().constData());
            if (type == QMetaType::UnknownType || !value.convert(type))
                throw mxp::WorkspaceError(QCoreApplication::translate("WorkspaceStyles", "Значение '%1' не читается как %2")
                                              .arg(saving.value, saving.valueType));
        }
        styles.append({value, StyleConverter::convertFromMxp(saving.style)});
    }
    return std::make_unique<render::IndividualThematicLayer>(table, saved.thematicAttribute, styles);
}

} // namespace norvia::gui
