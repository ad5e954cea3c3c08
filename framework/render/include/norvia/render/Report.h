#pragma once
// A report: items placed on a page (millimetres), each with an identifier,
// a rectangle and an optional frame. An item shows a view (its id is the
// view's item id), a geometry, a picture, a text or a legend.

#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>

#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace norvia::render {

class LegendItemGroup;
class Map;

struct ReportItem
{
    QString id;
    QRectF rect;
    bool frame = false;
    bool visible = true;
    // The item this one belongs to ("" for none).
    QString parentId{};
    // A geometry item: its shape in page millimetres, and its style.
    geometry::GeometryPtr geometry{};
    StylePtr style{};
    // A text item's text and font (its point size is on the page).
    QString text{};
    QFont font{};
    // A raster item's picture.
    QImage picture{};
    // The frame's style; a plain line when none.
    StylePtr frameStyle{};
    // A map frame: the map drawn, at its own centre and scale (map units per
    // page millimetre), kept when the map window moves; a scale of 0 shows
    // the whole map.
    QPointer<Map> map{};
    QPointF mapCenter{};
    double mapScale = 0;
    // A legend item: the legend drawn.
    QPointer<LegendItemGroup> legend{};

    bool isMapFrame() const { return id.startsWith(QLatin1String("view:")); }
    bool isLegend() const { return id.startsWith(QLatin1String("legend:")); }
};

class Report : public QObject
{
    Q_OBJECT
public:
    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // A4 portrait unless set.
    QSizeF pageSize() const { return m_pageSize; }
    void setPageSize(const QSizeF &size);

    const QList<ReportItem> &items() const { return m_items; }
    void addItem(const ReportItem &item);
    void setItemVisible(int index, bool visible);
    void setItemRect(int index, const QRectF &rect);
    void removeItem(int index);
    // Removes the items whose id is one of `ids`; whether one was there.
    bool removeItems(const QStringList &ids);

signals:
    void changed();

private:
    QString m_name;
    QSizeF m_pageSize{210, 297};
    QList<ReportItem> m_items;
};

} // namespace norvia::render
