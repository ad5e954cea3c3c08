#pragma once
// A report: items placed on a page (millimetres), each with an identifier,
// a rectangle and an optional frame. An item shows a view (its id is the
// view's item id), a geometry, a picture or a text.

#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace norvia::render {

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
    // A text item's text.
    QString text{};
    // A raster item's picture.
    QImage picture{};
    // The frame's style; a plain line when none.
    StylePtr frameStyle{};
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

signals:
    void changed();

private:
    QString m_name;
    QSizeF m_pageSize{210, 297};
    QList<ReportItem> m_items;
};

} // namespace norvia::render
