/*
 * Serves a flat list of shared styles to item views, each row answering with a picture and no
 * text. A request passes through data(), which uses styleAtIndex() to reject foreign or empty
 * rows, and then to pixmapAt(), which subclasses override to draw. Changes to the rows are wrapped
 * in the begin and end calls of the Qt model protocol, which keep attached views in step.
 */
#include <norvia/gui/DecorationStyleModel.h>

#include <norvia/render/Context.h>

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace norvia::gui {

DecorationStyleModel::DecorationStyleModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

DecorationStyleModel::~DecorationStyleModel() = default;

void DecorationStyleModel::setPixmapSize(const QSize &size)
{
    m_pixmapSize = size;
    // With no rows the last index would be row -1, which is invalid, so nothing is announced.
    if (!m_styles.isEmpty())
        emit dataChanged(index(0), index(m_styles.size() - 1), {Qt::DecorationRole});
}

void DecorationStyleModel::setStyles(const QList<render::StylePtr> &styles)
{
    beginResetModel();
    m_styles = styles;
    endResetModel();
}

void DecorationStyleModel::appendRows(const QList<render::StylePtr> &styles)
{
    if (styles.isEmpty())
        return;
    // Qt expects the last row inclusive: adding 2 styles to 3 announces rows 3 to 4.
    beginInsertRows(QModelIndex(), m_styles.size(), m_styles.size() + styles.size() - 1);
    m_styles.append(styles);
    endInsertRows();
}

void DecorationStyleModel::clear()
{
    beginResetModel();
    m_styles.clear();
    endResetModel();
}

render::StylePtr DecorationStyleModel::styleAtIndex(const QModelIndex &index) const
{
    // An index of another model, such as a proxy, may carry a row number that means a different
    // style here.
    if (!index.isValid() || index.model() != this || index.row() >= m_styles.size())
        return nullptr;
    return m_styles.at(index.row());
}

int DecorationStyleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_styles.size();
}

QVariant DecorationStyleModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DecorationRole || !styleAtIndex(index))
        return QVariant();
    return pixmapAt(index);
}

bool DecorationStyleModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // The whole range must fit: with 5 rows, row 3 and count 2 pass, while row 3 and count 3 are
    // refused and nothing is removed.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_styles.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_styles.erase(m_styles.begin() + row, m_styles.begin() + row + count);
    endRemoveRows();
    return true;
}

QModelIndex DecorationStyleModel::indexFromItem(const render::StylePtr &style) const
{
    for (int row = 0; row < m_styles.size(); ++row)
        if (m_styles.at(row) && m_styles.at(row)->isEqual(style.get()))
            return index(row);
    return QModelIndex();
}

QPixmap DecorationStyleModel::pixmapAt(const QModelIndex &) const
{
    return QPixmap();
}

void DecorationStyleModel::drawNumberOverPixmap(const render::Context &context, int number, const QSize &size)
{
    QPainter *painter = context.painter();
    if (!painter || size.isEmpty())
        return;
    painter->save();
    QFont font = painter->font();
    // A quarter of the height, but at least 6 pixels: a height of 32 gives 8, a height of 16 gives
    // 6 rather than 4.
    font.setPixelSize(std::max(6, size.height() / 4));
    painter->setFont(font);
    // Two pixels short on the right and bottom, so the halo's one-pixel shift stays inside the
    // sample.
    const QRect area(QPoint(0, 0), size - QSize(2, 2));
    const QString text = QString::number(number);
    // A light halo keeps the digits readable over dark samples.
    painter->setPen(Qt::white);
    for (const QPoint &offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
        painter->drawText(area.translated(offset), Qt::AlignRight | Qt::AlignBottom, text);
    painter->setPen(Qt::darkBlue);
    painter->drawText(area, Qt::AlignRight | Qt::AlignBottom, text);
    painter->restore();
}

} // namespace norvia::gui
