/*
 * Saves and restores which sublayers of a raster layer are hidden, as a short text of their
 * indexes. Visible sublayers are not written, so a layer with nothing hidden saves an empty text.
 */
#include <norvia/render/RasterSublayer.h>

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace norvia::render {

RasterSublayer::RasterSublayer(int index, const QString &name, QObject *layer) : MapItem(layer), m_index(index)
{
    setName(name);
}

RasterLayerWithSublayers::~RasterLayerWithSublayers() = default;

QString RasterLayerWithSublayers::saveSublayerOverrides() const
{
    QStringList hidden;
    for (const RasterSublayer *sublayer : sublayers())
        if (!sublayer->isVisible())
            hidden.append(QString::number(sublayer->index()));
    return hidden.isEmpty() ? QString() : QStringLiteral("hidden:%1;").arg(hidden.join(QLatin1Char(',')));
}

// The text "hidden:1,4;" hides sublayers 1 and 4 and shows the others. An empty text changes
// nothing, while a text without the pattern shows all of them.
void RasterLayerWithSublayers::loadSublayerOverrides(const QString &text)
{
    if (text.isEmpty())
        return;
    static const QRegularExpression pattern(QStringLiteral("hidden:([0-9,]*);"));
    QSet<int> hidden;
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch())
        for (const QString &number : match.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            hidden.insert(number.toInt());
    for (RasterSublayer *sublayer : sublayers())
        sublayer->setVisible(!hidden.contains(sublayer->index()));
}

} // namespace norvia::render
