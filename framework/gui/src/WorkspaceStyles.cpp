#include <norvia/gui/WorkspaceStyles.h>

#include <norvia/render/OverridenStyleTableLayer.h>
#include <norvia/serialization/Serialization.h>
#include <norvia/serialization/TextArchive.h>

#include <QTextStream>

namespace norvia::gui {

mxp::Style styleToArchive(const render::Style &style)
{
    QString text;
    {
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        archive.saveSerializable(&style);
    }
    return {style.class_id(), text};
}

render::StylePtr styleFromArchive(const mxp::Style &stored)
{
    QString text = stored.text;
    QTextStream stream(&text);
    serialization::TextInputArchive archive(stream);
    const auto style = std::dynamic_pointer_cast<render::Style>(archive.loadSerializable());
    if (!style || style->class_id() != stored.typeName)
        throw serialization::InputArchiveException(
            QObject::tr("Стиль вида '%1' не читается из рабочего набора").arg(stored.typeName));
    return style;
}

QList<mxp::Style> layerStyles(const render::Layer &layer)
{
    if (const auto *overriden = qobject_cast<const render::OverridenStyleTableLayer *>(&layer))
        if (const render::StylePtr style = overriden->overridenStyle())
            return {styleToArchive(*style)};
    return {};
}

void applyLayerStyles(render::Layer &layer, const QList<mxp::Style> &styles)
{
    auto *overriden = qobject_cast<render::OverridenStyleTableLayer *>(&layer);
    if (overriden && !styles.isEmpty())
        overriden->setOverridenStyle(styleFromArchive(styles.first()));
}

} // namespace norvia::gui
