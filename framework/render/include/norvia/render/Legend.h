#pragma once
// Legends of a map window. A legend item is a block of a caption and one row
// per style (of a layer or a thematic map) placed at a point of its legend;
// a legend item group is what one legend window shows; the legend manager
// of a map view knows the groups that show its map, in the order they were
// added, and forgets a group once it is destroyed. Sizes are pixels of a
// 96 dpi screen; fonts keep their point sizes on every device.

#include <norvia/render/Style.h>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace norvia::render {

struct LegendItemComponent
{
    bool visible = true;
    QString description;
    // May be null: the row is only a text.
    StylePtr style;
};

// The style's sample as a legend row shows it: an area with its border, a
// line, a symbol or a text, on a transparent picture of the size; a null
// style gives a blank picture.
QImage styleSample(const StylePtr &style, const QSize &size);
// The same sample drawn into the box of the painter's device at `dpi`.
void drawStyleSample(QPainter &painter, const StylePtr &style, const QRectF &box, double dpi);

// What a legend item shows, taken from it so that it may be drawn anywhere
// (another thread too): its texts, fonts, columns, visible rows with copies of
// their styles, and its frame and background.
struct LegendPicture
{
    QString caption;
    QString subCaption;
    QFont captionFont;
    QFont subCaptionFont;
    QFont textFont;
    int columns = 1;
    QList<LegendItemComponent> rows;
    // A line style framing the block, else a plain line when `frame` is set.
    StylePtr frameStyle;
    bool frame = false;
    // An area style under the block, else the colour (transparent: none).
    StylePtr fillStyle;
    QColor background{Qt::transparent};

    // The block's size in device pixels at `dpi`.
    QSizeF size(double dpi) const;
    // The block with its top-left corner at `topLeft` (device pixels): the
    // background, the caption, the sub-caption, then the rows down each column
    // in turn, each its style's sample beside its text, and the frame.
    void draw(QPainter &painter, const QPointF &topLeft, double dpi) const;
};

class LegendItem : public QObject
{
    Q_OBJECT
public:
    explicit LegendItem(const QString &caption = QString(), QObject *parent = nullptr);
    ~LegendItem() override;

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    const QList<LegendItemComponent> &styleItems() const { return m_rows; }
    void setStyleItems(const QList<LegendItemComponent> &rows);
    // Where the rows come from anew: the rows of what the item was made for,
    // nothing once that is gone.
    using RowSource = std::function<std::optional<QList<LegendItemComponent>>()>;
    void setRowSource(RowSource source) { m_rowSource = std::move(source); }
    // The rows read again from their source; without one, or once it is gone, nothing changes.
    void refreshStyleItems();

    QPointF pos() const { return m_pos; }
    void setPos(const QPointF &pos);

    // What the item shows beyond its rows: a sub-caption, the fonts of the
    // captions and rows, the columns the rows are put in, a frame and a background.
    struct Look
    {
        QString subCaption;
        QFont captionFont;
        QFont subCaptionFont;
        QFont textFont;
        int columns = 1;
        bool frame = false;
        QColor background{Qt::transparent};
        bool operator==(const Look &o) const
        {
            return subCaption == o.subCaption && captionFont == o.captionFont && subCaptionFont == o.subCaptionFont
                   && textFont == o.textFont && columns == o.columns && frame == o.frame && background == o.background;
        }
    };
    const Look &look() const { return m_look; }
    void setLook(const Look &look);
    QString subCaption() const { return m_look.subCaption; }
    int numberColumns() const { return m_look.columns; }
    // The frame's line style and the background's area style, null for none:
    // then the look's plain frame and colour show.
    StylePtr frameStyle() const { return m_frameStyle; }
    void setFrameStyle(const StylePtr &style);
    StylePtr fillStyle() const { return m_fillStyle; }
    void setFillStyle(const StylePtr &style);
    LegendPicture picture() const;
    // The item at its place: its point is in pixels of a 96 dpi screen, which
    // the painter's device has `dpi` of.
    void draw(QPainter &painter, double dpi) const;
    // The layer the item was made for (its name), empty for none.
    QString source() const { return m_source; }
    void setSource(const QString &source) { m_source = source; }
    // The gap left above the item when it is put below another.
    qreal space() const { return m_space; }
    void setSpace(qreal space) { m_space = space; }
    // The block drawn at its place, in pixels of a 96 dpi screen.
    QRectF rect() const;

signals:
    void changed();

private:
    QString m_caption;
    QList<LegendItemComponent> m_rows;
    QPointF m_pos;
    Look m_look;
    StylePtr m_frameStyle;
    StylePtr m_fillStyle;
    RowSource m_rowSource;
    QString m_source;
    qreal m_space = 10;
};

class LegendItemGroup : public QObject
{
    Q_OBJECT
public:
    explicit LegendItemGroup(QObject *parent = nullptr);
    ~LegendItemGroup() override;

    int count() const { return m_items.size(); }
    LegendItem *at(int index) const { return m_items.value(index); }
    // Takes the item over.
    void append(LegendItem *item);
    // The item at the index gives its place to `item` (not taken over: its
    // parent stays) and is deleted; an index outside the group changes nothing.
    void replace(int index, LegendItem *item);
    // Deletes the item at the index; outside the group nothing happens.
    void remove(int index);
    // The union of the items' rectangles; null without items.
    QRectF rect() const;

signals:
    void changed();

private:
    void watch(LegendItem *item);

    QList<LegendItem *> m_items;
};

class LegendManager : public QObject
{
    Q_OBJECT
public:
    explicit LegendManager(QObject *parent = nullptr);
    ~LegendManager() override;

    // The group is not taken over; adding it twice keeps one entry.
    void addLegend(LegendItemGroup *group);
    QList<LegendItemGroup *> legends() const;
    bool isEmpty() const { return legends().isEmpty(); }

private:
    QList<QPointer<LegendItemGroup>> m_legends;
};

} // namespace norvia::render
