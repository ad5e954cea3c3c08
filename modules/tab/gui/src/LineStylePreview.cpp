/*
 * Paints a sample of a line style as two crossing diagonals over the map background colour, or a
 * text if the style is missing or of another type. The settings are looked up once at
 * construction, but the colour is read from them at each paint, so a changed background shows on
 * the next repaint.
 */
#include <norvia/tabgui/LineStylePreview.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/render/Context.h>
#include <norvia/render/InverseColorPainterModifier.h>
#include <norvia/style/TorvelLineStyle.h>

#include <QPainter>

namespace norvia {

// May return null, which previewBackground accepts.
TypedSettings *lookUpSettings()
{
    const QReadLocker locker(&serviceLocator.lock());
    return serviceLocator.get<TypedSettings>();
}

QColor previewBackground(const TypedSettings *settings)
{
    // An invalid QColor stands both for missing settings and for a value that is no colour.
    if (!settings)
        return QColor();
    const QVariant value = settings->value(DefaultSettingsList::MapBackgroundColor);
    if (value.canConvert<QColor>())
        return value.value<QColor>();
    return QColor();
}

void drawNoPreview(QPainter &painter, const QRect &rect)
{
    render::InverseColorPainterModifier inverse(painter);
    QFont font{QString()};
    font.setPointSize(20);
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("NO PREVIEW"));
    painter.restore();
}

LineStylePreview::LineStylePreview(QWidget *parent)
    : QFrame(parent)
    , m_settings(lookUpSettings())
{
}

LineStylePreview::~LineStylePreview() = default;

void LineStylePreview::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const int w = width();
    const int h = height();
    const QRectF rect(0, 0, w, h);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Source and target are the same rectangle, so apart from the vertical flip nothing is scaled,
    // and the flip merely swaps the two diagonals.
    render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect, render::ViewportImpl::FlipY),
                              render::defaultScreenPhysicalDpi());
    painter.fillRect(rect, previewBackground(m_settings));
    if (const auto *pen = dynamic_cast<const TorvelLineStyle *>(m_style.get())) {
        pen->drawLine(QLineF(0, 0, w, h), ctx);
        pen->drawLine(QLineF(0, h, w, 0), ctx);
        return;
    }
    drawNoPreview(painter, rect.toRect());
}

} // namespace norvia
