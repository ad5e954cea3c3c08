/*
 * Draws the preview of a point style centred in a white cell, shrinking a symbol too large for it
 * and writing the MAP number over a Torvel3 symbol.
 */
#include <norvia/stylemodels/TorvelPointStyleModel.h>

#include <norvia/geometry/PointImpl.h>
#include <norvia/render/Context.h>
#include <norvia/render/PointStyle.h>
#include <norvia/style/Torvel3SymbolStyle.h>

#include <QPainter>

#include <cmath>

namespace norvia {

QPixmap TorvelPointStyleModel::pixmapAt(const QModelIndex &index) const
{
    const auto style = std::dynamic_pointer_cast<render::PointStyle>(styleAtIndex(index));
    // A style of another kind fails the cast as well, so callers must accept a null pixmap.
    if (!style)
        return QPixmap();
    const QSize cell = pixmapSize();
    QPixmap pixmap(cell);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    const QRectF rect(0, 0, cell.width(), cell.height());
    render::ContextHelper ctx(&painter, render::ViewportImpl(rect, rect), render::defaultScreenPhysicalDpi());
    const auto centre = std::make_shared<geometry::PointImpl>(nullptr, cell.width() * 0.5, cell.height() * 0.5);

    const int side = qMin(cell.width(), cell.height());
    const QSizeF size = style->unitSize().toDeviceUnits(std::round(ctx.dpi()));
    // Only oversized symbols are scaled, to fit the cell's shorter side. In a 40 by 32 cell the
    // side is 32, so a 48 by 24 symbol is drawn at 32 by 16, while a 20 by 20 one keeps its size.
    if (qMax(size.width(), size.height()) <= side) {
        style->draw(centre, ctx);
    } else {
        // The catalogue's style stays as it is; a wide picture keeps its shape.
        const auto shrunk = render::clonedStyle(style);
        shrunk->setUnitSize(render::UnitSize(render::Unit::pixel(), size.scaled(side, side, Qt::KeepAspectRatio)));
        shrunk->draw(centre, ctx);
    }
    // The style keeps the MAP number plus one; the label is the MAP number.
    if (const auto *symbol = dynamic_cast<const Torvel3SymbolStyle *>(style.get()))
        drawNumberOverPixmap(ctx, symbol->symbol() - 1, cell);
    return pixmap;
}

} // namespace norvia
