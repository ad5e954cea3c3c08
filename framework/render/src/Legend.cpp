#include <norvia/render/Legend.h>

#include <norvia/render/CollectionStyle.h>
#include <norvia/render/LineStringStyle.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/PointStyle.h>
#include <norvia/render/PolygonFillStyle.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/TextStyle.h>

#include <norvia/geometry/LineString.h>

#include <algorithm>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

namespace norvia::render {

namespace {

// A row: a style sample beside its text.
constexpr qreal SampleWidth = 24;
constexpr qreal Padding = 4;

QFontMetricsF metrics()
{
    return QFontMetricsF(QGuiApplication::font());
}

enum class Sample { None, Area, Line, Symbol, Text };

Sample sampleOf(const Style *style)
{
    if (dynamic_cast<const PolygonStyle *>(style) || dynamic_cast<const PolygonFillStyle *>(style))
        return Sample::Area;
    if (dynamic_cast<const LineStringStyle *>(style))
        return Sample::Line;
    if (dynamic_cast<const PointStyle *>(style))
        return Sample::Symbol;
    if (dynamic_cast<const TextStyle *>(style))
        return Sample::Text;
    if (const auto *collection = dynamic_cast<const CollectionStyle *>(style)) {
        // The part that shows most of the collection: an area over a line over a symbol.
        Sample best = Sample::None;
        for (const ClassStylePair &pair : collection->classStylePairs()) {
            const Sample part = sampleOf(pair.second.get());
            if (part != Sample::None && (best == Sample::None || int(part) < int(best)))
                best = part;
        }
        return best;
    }
    return Sample::None;
}

} // namespace

QImage styleSample(const StylePtr &style, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!style || size.isEmpty())
        return image;
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2);
    geometry::GeometryConstPtr sample;
    switch (sampleOf(style.get())) {
    case Sample::Area:
        sample = std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(box));
        break;
    case Sample::Line:
        sample = std::make_shared<geometry::LineStringImpl>(
            nullptr, QPolygonF({box.bottomLeft(), QPointF(box.center().x(), box.top()), box.bottomRight()}));
        break;
    case Sample::Symbol:
    case Sample::Text:
        // A text style draws the text of a point's label.
        sample = std::make_shared<geometry::PointImpl>(nullptr, box.center());
        break;
    case Sample::None:
        return image;
    }
    QPainter painter(&image);
    painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(size)));
    const MapViewport viewport(QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    const MapContext ctx(&painter, viewport);
    style->draw(sample, ctx);
    return image;
}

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

void LegendItem::setLook(const Look &look)
{
    m_look = look;
    m_look.columns = std::max(1, m_look.columns);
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
    watch(item);
    emit changed();
}

void LegendItemGroup::watch(LegendItem *item)
{
    connect(item, &LegendItem::changed, this, &LegendItemGroup::changed);
    connect(item, &QObject::destroyed, this, [this, item] {
        m_items.removeOne(item);
        emit changed();
    });
}

void LegendItemGroup::replace(int index, LegendItem *item)
{
    if (!item || index < 0 || index >= m_items.size() || m_items.contains(item))
        return;
    LegendItem *former = m_items[index];
    disconnect(former, nullptr, this, nullptr);
    m_items[index] = item;
    watch(item);
    // The former item goes when the group owns it; one parented elsewhere stays its owner's.
    if (former->parent() == this)
        delete former;
    emit changed();
}

void LegendItemGroup::remove(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    LegendItem *item = m_items.takeAt(index);
    disconnect(item, nullptr, this, nullptr);
    if (item->parent() == this)
        delete item;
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
