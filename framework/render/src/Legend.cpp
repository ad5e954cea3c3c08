#include <norvia/render/Legend.h>

#include <QFontMetricsF>
#include <QGuiApplication>

namespace norvia::render {

namespace {

// A row: a style sample beside its text.
constexpr qreal SampleWidth = 24;
constexpr qreal Padding = 4;

QFontMetricsF metrics()
{
    return QFontMetricsF(QGuiApplication::font());
}

} // namespace

LegendItem::LegendItem(const QString &caption, QObject *parent) : QObject(parent), m_caption(caption)
{
}

LegendItem::~LegendItem() = default;

void LegendItem::setCaption(const QString &caption)
{
    m_caption = caption;
    emit changed();
}

void LegendItem::setStyleItems(const QList<LegendItemComponent> &rows)
{
    m_rows = rows;
    emit changed();
}

void LegendItem::setPos(const QPointF &pos)
{
    m_pos = pos;
    emit changed();
}

QRectF LegendItem::rect() const
{
    const QFontMetricsF font = metrics();
    const qreal line = qMax(font.height(), 16.0) + Padding;
    qreal width = m_caption.isEmpty() ? 0 : font.horizontalAdvance(m_caption);
    qreal height = m_caption.isEmpty() ? 0 : line;
    for (const LegendItemComponent &row : m_rows) {
        if (!row.visible)
            continue;
        width = qMax(width, SampleWidth + Padding + font.horizontalAdvance(row.description));
        height += line;
    }
    return QRectF(m_pos, QSizeF(width, height));
}

LegendItemGroup::LegendItemGroup(QObject *parent) : QObject(parent)
{
}

LegendItemGroup::~LegendItemGroup() = default;

void LegendItemGroup::append(LegendItem *item)
{
    if (!item || m_items.contains(item))
        return;
    item->setParent(this);
    m_items.append(item);
    connect(item, &LegendItem::changed, this, &LegendItemGroup::changed);
    connect(item, &QObject::destroyed, this, [this, item] {
        m_items.removeOne(item);
        emit changed();
    });
    emit changed();
}

QRectF LegendItemGroup::rect() const
{
    QRectF bounds;
    for (const LegendItem *item : m_items)
        bounds = bounds.isNull() ? item->rect() : bounds.united(item->rect());
    return bounds;
}

LegendManager::LegendManager(QObject *parent) : QObject(parent)
{
}

LegendManager::~LegendManager() = default;

void LegendManager::addLegend(LegendItemGroup *group)
{
    if (group && !legends().contains(group))
        m_legends.append(group);
}

QList<LegendItemGroup *> LegendManager::legends() const
{
    QList<LegendItemGroup *> live;
    for (const QPointer<LegendItemGroup> &group : m_legends)
        if (group)
            live.append(group);
    return live;
}

} // namespace norvia::render
