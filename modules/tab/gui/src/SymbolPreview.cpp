/*
 * Paints a symbol style on the preview background inside a frame: the style draws one point at the
 * widget's centre, and without a style a no-preview picture is drawn instead.
 */
#include <norvia/tabgui/SymbolPreview.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Context.h>
#include <norvia/tabgui/LineStylePreview.h>

#include <QPainter>

namespace norvia {

SymbolPreview::SymbolPreview(QWidget *parent)
    : QFrame(parent)
    , m_settings(lookUpSettings())
{
}

SymbolPreview::~SymbolPreview() = default;

void SymbolPreview::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    const QRectF rect(0, 0, width(), height());
    QPainter painter(this);
    painter.fillRect(rect, previewBackground(m_settings));
    render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect), render::defaultScreenPhysicalDpi());
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_style) {
        // Integer division keeps the centre on a whole pixel: a width of 100 gives 99 / 2 = 49.
        const QPointF centre((width() - 1) / 2, (height() - 1) / 2);
        m_style->draw(std::make_shared<geometry::PointImpl>(nullptr, centre), ctx);
        return;
    }
    drawNoPreview(painter, rect.toRect());
}

} // namespace norvia
