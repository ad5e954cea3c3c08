/*
 * Lays out and paints legends, and the style samples their rows show. A LegendItem holds the
 * editable state and produces a LegendPicture; that picture builds a LegendLayout, which measures
 * the texts and fixes each part's place for a given dpi. Size and drawing go through the same
 * layout and therefore agree. Samples are drawn by the styles themselves, on a small geometry
 * chosen by the kind of style. Groups own or watch items and pass on their changes, while the
 * manager merely tracks groups that others own.
 */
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
#include <cmath>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

namespace norvia::render {

namespace {

// Legend sizes in pixels of a 96 dpi screen: a row's sample and the gaps.
constexpr qreal ReferenceDpi = 96;
// These sizes are multiplied by dpi / ReferenceDpi before use, so at 192 dpi a sample measures 48
// by 32 device pixels.
constexpr qreal SampleWidth = 24;
constexpr qreal SampleHeight = 16;
constexpr qreal Padding = 4;
constexpr qreal DefaultPoints = 9;

// The order matters: sampleOf compares the numbers, and a lower one wins within a collection.
enum class Sample { None, Area, Line, Symbol, Text };

// Picks the geometry a style can be shown on. Collections are searched recursively, so one with a
// text and a line style yields Line, as 2 is less than 4. A null style or a kind not listed gives
// None.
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

// Styles draw device geometries into a context of the device's box at the dpi.
void drawInBox(QPainter &painter, const Style &style, const geometry::GeometryConstPtr &shape, const QRectF &box,
               double dpi)
{
    painter.save();
    // Scene and device box are the same, so the geometry's coordinates are used as device
    // coordinates without scaling or shifting.
    const MapViewport viewport(box, box);
    MapContext ctx(&painter, viewport, dpi);
    ctx.setDpiScale(dpi / ReferenceDpi);
    ctx.setResolutionMode(Context::ContextResolution);
    ctx.setSymbolScaling(Context::ScaleTo96);
    style.draw(shape, ctx);
    painter.restore();
}

// The font as drawn at the dpi: its points (or 96 dpi pixels) as device pixels.
QFont fontAt(const QFont &font, const QFont &fallback, double dpi)
{
    // A default-constructed font counts as not set and gives way to the fallback.
    QFont shown = font == QFont() ? fallback : font;
    qreal points = shown.pointSizeF();
    // A font sized in pixels reports no point size. Its 16 pixels become 12 points, and 12 points
    // at 192 dpi become 32 device pixels.
    if (points <= 0)
        points = shown.pixelSize() > 0 ? shown.pixelSize() * 72.0 / ReferenceDpi : DefaultPoints;
    shown.setPixelSize(std::max(1, int(std::lround(points * dpi / 72.0))));
    return shown;
}

// Where a legend block puts its parts at a dpi, from its top-left corner.
struct LegendLayout
{
    // Works from top to bottom with y as the next free position: captions first, then the rows,
    // filled column by column. The rectangles in rows have the same indexes as picture.rows, which
    // LegendPicture::draw relies on.
    LegendLayout(const LegendPicture &picture, double dpi)
    {
        const qreal scale = dpi / ReferenceDpi;
        pad = Padding * scale;
        sample = QSizeF(SampleWidth, SampleHeight) * scale;
        QFont bold = QGuiApplication::font();
        bold.setBold(true);
        captionFont = fontAt(picture.captionFont, bold, dpi);
        subCaptionFont = fontAt(picture.subCaptionFont, QGuiApplication::font(), dpi);
        textFont = fontAt(picture.textFont, QGuiApplication::font(), dpi);
        qreal width = 0;
        qreal y = pad;
        // An empty text takes no height and leaves its rectangle null.
        const auto line = [&](const QString &text, const QFont &font, QRectF &place) {
            if (text.isEmpty())
                return;
            const QFontMetricsF metrics(font);
            place = QRectF(pad, y, metrics.horizontalAdvance(text), metrics.height());
            width = std::max(width, place.width());
            y += place.height() + pad;
        };
        line(picture.caption, captionFont, caption);
        line(picture.subCaption, subCaptionFont, subCaption);
        const QFontMetricsF metrics(textFont);
        const qreal rowHeight = std::max(metrics.height(), sample.height()) + pad;
        const int count = picture.rows.size();
        // At least one column, even when no rows exist or the picture asks for 0, since the next
        // line divides by this number.
        const int columns = std::max(1, std::min(picture.columns, count));
        // Rounds up so that all rows find a place: 5 rows in 2 columns give (5 + 1) / 2 = 3 per
        // column, hence 3 and 2.
        const int perColumn = count == 0 ? 0 : (count + columns - 1) / columns;
        qreal x = pad;
        for (int column = 0; column < columns && perColumn > 0; ++column) {
            qreal columnWidth = 0;
            // A column is as wide as its widest description plus sample and gap, so this pass must
            // finish before the column's rectangles can be made.
            for (int i = column * perColumn; i < std::min(count, (column + 1) * perColumn); ++i)
                columnWidth = std::max(columnWidth, sample.width() + pad
                                                       + metrics.horizontalAdvance(picture.rows[i].description));
            for (int i = column * perColumn; i < std::min(count, (column + 1) * perColumn); ++i)
                rows.append(QRectF(x, y + (i - column * perColumn) * rowHeight, columnWidth, rowHeight - pad));
            // The gap between columns is two pads wide; the last column adds one too, which is
            // taken off again below.
            x += columnWidth + 2 * pad;
        }
        // Subtracts the left margin and the gap after the last column. With a pad of 4 and one
        // column of 80, x ends at 92 and the content width is 92 - 12 = 80. The next line adds
        // both margins, giving 88.
        width = std::max(width, x - 3 * pad);
        // y already includes the top margin, and each row height ends with a pad that serves as
        // the bottom margin.
        size = QSizeF(width + 2 * pad, y + perColumn * rowHeight);
    }

    qreal pad = 0;
    QSizeF sample;
    QFont captionFont, subCaptionFont, textFont;
    QRectF caption, subCaption;
    QList<QRectF> rows;
    QSizeF size;
};

} // namespace

// Draws nothing for a null style, an empty box or a style without a sample kind. The inset leaves
// room for strokes around the shape, and the clip keeps wide lines and large symbols from running
// into neighbouring rows.
void drawStyleSample(QPainter &painter, const StylePtr &style, const QRectF &box, double dpi)
{
    if (!style || box.isEmpty())
        return;
    const qreal inset = 2 * dpi / ReferenceDpi;
    const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
    geometry::GeometryConstPtr sample;
    switch (sampleOf(style.get())) {
    case Sample::Area:
        sample = std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(inner));
        break;
    case Sample::Line:
        // A line with a peak in the middle, from the bottom left over the top centre to the bottom
        // right, so that the style is seen on slopes and at a corner.
        sample = std::make_shared<geometry::LineStringImpl>(
            nullptr, QPolygonF({inner.bottomLeft(), QPointF(inner.center().x(), inner.top()), inner.bottomRight()}));
        break;
    case Sample::Symbol:
    case Sample::Text:
        // A text style draws the text of a point's label.
        sample = std::make_shared<geometry::PointImpl>(nullptr, inner.center());
        break;
    case Sample::None:
        return;
    }
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    drawInBox(painter, *style, sample, box, dpi);
    painter.restore();
}

QImage styleSample(const StylePtr &style, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before the early return as well as
    // before drawing.
    image.fill(Qt::transparent);
    if (!style || size.isEmpty())
        return image;
    QPainter painter(&image);
    drawStyleSample(painter, style, QRectF(QPointF(0, 0), QSizeF(size)), ReferenceDpi);
    return image;
}

QSizeF LegendPicture::size(double dpi) const
{
    return LegendLayout(*this, dpi).size;
}

// Paints from back to front: background, captions, rows, then the frame over everything. The
// layout's rectangles start at the block's corner and need topLeft added before they are drawn.
void LegendPicture::draw(QPainter &painter, const QPointF &topLeft, double dpi) const
{
    const LegendLayout layout(*this, dpi);
    const QRectF block(topLeft, layout.size);
    // The first corner is repeated at the end, because the frame is drawn as a line string, which
    // would otherwise lack its left side.
    const QPolygonF outline({block.topLeft(), block.topRight(), block.bottomRight(), block.bottomLeft(),
                             block.topLeft()});
    painter.save();
    // A fill style takes precedence over the plain background colour, just as a frame style does
    // over the plain frame.
    if (fillStyle)
        drawInBox(painter, *fillStyle, std::make_shared<geometry::PolygonImpl>(nullptr, outline), block, dpi);
    else if (background.alpha() > 0)
        painter.fillRect(block, background);
    painter.setPen(Qt::black);
    const auto text = [&](const QString &shown, const QFont &font, const QRectF &place) {
        if (shown.isEmpty())
            return;
        painter.setFont(font);
        painter.drawText(place.translated(topLeft), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, shown);
    };
    text(caption, layout.captionFont, layout.caption);
    text(subCaption, layout.subCaptionFont, layout.subCaption);
    for (int i = 0; i < rows.size(); ++i) {
        const QRectF place = layout.rows[i].translated(topLeft);
        QRectF box(QPointF(), layout.sample);
        // The sample keeps its size and is centred vertically, which matters when the text is
        // taller than the sample.
        box.moveCenter(QPointF(place.left() + layout.sample.width() / 2, place.center().y()));
        drawStyleSample(painter, rows[i].style, box, dpi);
        painter.setPen(Qt::black);
        // Takes the rectangle without topLeft, since the lambda adds it. Its left side moves past
        // the sample and one pad.
        text(rows[i].description, layout.textFont, layout.rows[i].adjusted(layout.sample.width() + layout.pad, 0, 0, 0));
    }
    if (frameStyle) {
        drawInBox(painter, *frameStyle, std::make_shared<geometry::LineStringImpl>(nullptr, outline), block, dpi);
    } else if (frame) {
        const qreal width = std::max(1.0, dpi / ReferenceDpi);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, width));
        // A stroke lies half on each side of its rectangle, so an inset of half the width keeps
        // the frame within the block. At 192 dpi the width is 2 and the inset 1.
        painter.drawRect(block.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }
    painter.restore();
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

// Asks the row source for fresh rows. No source or no result keeps the present rows, while an
// empty list clears them.
void LegendItem::refreshStyleItems()
{
    if (!m_rowSource)
        return;
    if (const std::optional<QList<LegendItemComponent>> rows = m_rowSource())
        setStyleItems(*rows);
}

void LegendItem::setLook(const Look &look)
{
    m_look = look;
    // At least one column is stored, whatever the caller passes.
    m_look.columns = std::max(1, m_look.columns);
    emit changed();
}

void LegendItem::setFrameStyle(const StylePtr &style)
{
    m_frameStyle = style;
    emit changed();
}

void LegendItem::setFillStyle(const StylePtr &style)
{
    m_fillStyle = style;
    emit changed();
}

// Takes a snapshot with cloned styles and without the hidden rows, so it can be drawn apart from
// the item. The braces fill LegendPicture by position; a change in the order of its members must
// be followed here and in rect().
LegendPicture LegendItem::picture() const
{
    LegendPicture picture{m_caption, m_look.subCaption, m_look.captionFont, m_look.subCaptionFont, m_look.textFont,
                          m_look.columns, {}, clonedStyle(m_frameStyle), m_look.frame, clonedStyle(m_fillStyle),
                          m_look.background};
    for (const LegendItemComponent &row : m_rows)
        if (row.visible)
            picture.rows.append({true, row.description, clonedStyle(row.style)});
    return picture;
}

// The position is kept in 96 dpi pixels, so (10, 20) becomes (20, 40) at 192 dpi.
void LegendItem::draw(QPainter &painter, double dpi) const
{
    picture().draw(painter, m_pos * (dpi / ReferenceDpi), dpi);
}

void LegendItem::setPos(const QPointF &pos)
{
    m_pos = pos;
    emit changed();
}

// In 96 dpi pixels, the unit of the position. Frame and fill are left out because they don't
// affect the size.
QRectF LegendItem::rect() const
{
    // The size needs no copies of the styles.
    LegendPicture shown{m_caption, m_look.subCaption, m_look.captionFont, m_look.subCaptionFont, m_look.textFont,
                        m_look.columns, {}, nullptr, false, nullptr, Qt::transparent};
    for (const LegendItemComponent &row : m_rows)
        if (row.visible)
            shown.rows.append(row);
    return QRectF(m_pos, shown.size(ReferenceDpi));
}

LegendItemGroup::LegendItemGroup(QObject *parent) : QObject(parent)
{
}

LegendItemGroup::~LegendItemGroup() = default;

// Takes ownership by becoming the parent. Null and an item already in the group are ignored, which
// also prevents connecting its signals twice.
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
    // By the time destroyed arrives the item is no longer a LegendItem, so its pointer is compared
    // but not dereferenced.
    connect(item, &QObject::destroyed, this, [this, item] {
        m_items.removeOne(item);
        emit changed();
    });
}

// Unlike append, this leaves the new item's parent as it is. On an invalid index, a null item or
// one already in the group nothing happens and the former item stays.
void LegendItemGroup::replace(int index, LegendItem *item)
{
    if (!item || index < 0 || index >= m_items.size() || m_items.contains(item))
        return;
    LegendItem *former = m_items[index];
    // Must come before the delete, whose destroyed signal would otherwise cause an extra change.
    // It also stops a former item that lives on from reporting to this group.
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

// The group isn't reparented. QPointer entries turn null when their group is destroyed, and
// legends() filters those out.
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
