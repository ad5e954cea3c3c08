/*
 * Fills the pen and brush pickers and draws their sample cells. Loading turns each catalogue
 * number into a style object, which the model stores as a row. Drawing goes the other way: the
 * row's style is fetched, cast to the kind expected, drawn on a SampleCanvas, then labelled with
 * its number. Looking up a row compares numbers alone, so a style in another colour still finds
 * its sample.
 */
#include <norvia/stylemodels/PatternStyleModels.h>

#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/render/Context.h>
#include <norvia/style/TorvelPatternManager.h>

#include <QPainter>

namespace norvia {

namespace {

// A white cell with a painter and a context whose scene is the cell itself.
class SampleCanvas
{
public:
    explicit SampleCanvas(const QSize &size)
        : m_pixmap(size)
    {
        m_pixmap.fill(Qt::white);
        m_painter.begin(&m_pixmap);
        const QRectF rect(0, 0, size.width(), size.height());
        m_ctx = std::make_unique<render::ContextHelper>(
            &m_painter, render::ViewportImpl(rect, rect, render::ViewportImpl::FlipY), render::defaultScreenPhysicalDpi());
    }

    // Valid only until finish(), which destroys the context.
    const render::Context &context() const { return *m_ctx; }
    void drawFrame()
    {
        // The grey pen and empty brush must not leak into what is drawn later through the same
        // painter.
        m_painter.save();
        m_painter.setPen(Qt::gray);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(0, 0, m_pixmap.width() - 1, m_pixmap.height() - 2);
        m_painter.restore();
    }
    QPixmap finish()
    {
        // The order matters: the context works on the painter, and the painter on the pixmap, so
        // each is let go before the one it uses. The member order gives the same sequence if
        // finish() is never reached.
        m_ctx.reset();
        m_painter.end();
        return m_pixmap;
    }

private:
    QPixmap m_pixmap;
    QPainter m_painter;
    std::unique_ptr<render::ContextHelper> m_ctx;
};

// Catalogue numbers run on past 127, but bit 7 of a code is the crossroad
// flag, so the higher bits move up by one.
int codeOfNumber(int number)
{
    // Numbers up to 127 stay as they are; 130 becomes (1 << 8) | 2 = 258, which leaves bit 7
    // clear.
    return ((number >> 7) << 8) | (number & 0x7F);
}

// One line of a fixed colour is enough for false. Empty sub-patterns and those without a line are
// passed over, so a pattern with no lines at all counts as taking the style's colour.
bool takesStyleColour(const TorvelStrokePattern &pattern)
{
    for (const auto &sub : pattern.subPatterns()) {
        if (sub && sub->line && !sub->line->useStyleColor)
            return false;
    }
    return true;
}

} // namespace

QModelIndex TorvelLineStyleModel::indexFromItem(const render::StylePtr &style) const
{
    return findRow<TorvelLineStyle>(style, [](const TorvelLineStyle &a, const TorvelLineStyle &b) {
        return a.pattern().number() == b.pattern().number();
    });
}

QPixmap TorvelLineStyleModel::pixmapAt(const QModelIndex &index) const
{
    const render::StylePtr row = styleAtIndex(index);
    // The cast is to the general line style, so a line of another kind is still drawn, only
    // without a number.
    const auto *style = dynamic_cast<const render::LineStringStyle *>(row.get());
    if (!style)
        return QPixmap();
    const QSize size = pixmapSize();
    const int w = size.width();
    const int h = size.height();
    SampleCanvas canvas(size);
    canvas.drawFrame();
    // Integer division leaves about a tenth of the width free at each side: a cell 48 wide gets a
    // line from 4 to 43.
    const auto line = std::make_shared<geometry::LineStringImpl>(
        nullptr, QPolygonF(QVector<QPointF>{QPointF(w / 10, h / 2), QPointF(9 * w / 10, h / 2)}));
    row->draw(line, canvas.context());
    if (const auto *pen = dynamic_cast<const TorvelLineStyle *>(style))
        drawNumberOverPixmap(canvas.context(), pen->pattern().number(), size);
    return canvas.finish();
}

QModelIndex TorvelFillStyleModel::indexFromItem(const render::StylePtr &style) const
{
    return findRow<TorvelFillStyle>(style, [](const TorvelFillStyle &a, const TorvelFillStyle &b) {
        return a.fillStyle() == b.fillStyle();
    });
}

QPixmap TorvelFillStyleModel::pixmapAt(const QModelIndex &index) const
{
    const render::StylePtr row = styleAtIndex(index);
    const auto *style = dynamic_cast<const TorvelFillStyle *>(row.get());
    if (!style)
        return QPixmap();
    const QSize size = pixmapSize();
    SampleCanvas canvas(size);
    const auto cell = std::make_shared<geometry::PolygonImpl>(
        nullptr, QPolygonF(QRectF(0, 0, size.width(), size.height())));
    row->draw(cell, canvas.context());
    // The frame comes after the fill here, as the polygon covers the whole cell and would paint
    // over it.
    canvas.drawFrame();
    drawNumberOverPixmap(canvas.context(), style->fillStyle(), size);
    return canvas.finish();
}

void TorvelLineStyleModelExtension::loadModelData(gui::DecorationStyleModel *model, const QString &) const
{
    model->appendRows(patternStyles(TorvelPatternManager::instance()));
}

QList<render::StylePtr> TorvelLineStyleModelExtension::patternStyles(const TorvelPatternManager &manager)
{
    QList<render::StylePtr> styles;
    for (const int number : manager.idList()) {
        const auto pattern = manager.pattern(number);
        // A number without a pattern gets no row, so a row's position need not match its place in
        // the id list.
        if (!pattern)
            continue;
        auto style = std::make_shared<TorvelLineStyle>(&manager);
        style->setPattern(PatternCode(codeOfNumber(number)));
        style->setColor(takesStyleColour(*pattern) ? QColor(Qt::black) : QColor(Qt::red));
        style->setWidth(render::UnitValue(render::Unit::pixel(), 1));
        styles.append(style);
    }
    return styles;
}

void TorvelFillStyleModelExtension::loadModelData(gui::DecorationStyleModel *model, const QString &) const
{
    model->appendRows(fillStyles(TorvelFillStyleManager::instance()));
}

QList<render::StylePtr> TorvelFillStyleModelExtension::fillStyles(TorvelFillStyleManager &manager)
{
    QList<render::StylePtr> styles;
    // Unlike pen numbers, fill numbers are passed on without conversion to a code.
    for (const int number : manager.idList())
        styles.append(std::make_shared<TorvelFillStyle>(QColor(Qt::red), QColor(Qt::transparent), number, &manager));
    return styles;
}

} // namespace norvia
