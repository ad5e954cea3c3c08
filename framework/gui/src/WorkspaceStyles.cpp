/*
 * Converts styles to and from their workspace form, a type name with the style's archive text, and
 * moves them between that form and layers. Only layers with an overriding style take part, so the
 * written list has one entry or none. Unreadable input surfaces as mxp::WorkspaceError.
 */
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
        // The inner scope destroys the archive and then the stream before text is copied into the
        // result.
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        archive.saveSerializable(&style);
    }
    return {style.class_id(), text};
}

render::StylePtr styleFromArchive(const mxp::Style &stored)
{
    // Checked before parsing, so the user hears of an extension that is not loaded rather than of
    // a read error.
    if (!serialization::Serializable::isRegistered(stored.typeName))
        throw mxp::WorkspaceError(QObject::tr("Тип '%1' не зарегистрирован: его расширение не загружено").arg(stored.typeName));
    render::StylePtr style;
    try {
        QString text = stored.text;
        QTextStream stream(&text);
        serialization::TextInputArchive archive(stream);
        style = std::dynamic_pointer_cast<render::Style>(archive.loadSerializable());
    } catch (const std::exception &e) {
        throw mxp::WorkspaceError(
            QObject::tr("Стиль вида '%1' не читается: %2").arg(stored.typeName, QString::fromStdString(e.what())));
    }
    // Catches text that loads as something other than a style, and a style whose type disagrees
    // with the stored name.
    if (!style || style->class_id() != stored.typeName)
        throw mxp::WorkspaceError(QObject::tr("Стиль вида '%1' не читается из рабочего набора").arg(stored.typeName));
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
    // An empty list leaves the layer's present style alone; entries after the first are ignored.
    if (overriden && !styles.isEmpty())
        overriden->setOverridenStyle(styleFromArchive(styles.first()));
}

} // namespace norvia::gui
