#pragma once
// Paints a report page as the screen and the print show it: the items in
// order, hidden ones left out. The painter takes what it draws from the
// report on the GUI thread (copies of the framed maps' layers and of the
// legends), so the page itself may be painted on another thread.

#include <norvia/render/Legend.h>
#include <norvia/render/Report.h>
#include <norvia/render/Viewport.h>

#include <QList>
#include <QSizeF>

#include <memory>
#include <vector>

class QPainter;

namespace norvia::render {

class Layer;

// The viewport of a map frame drawn into `device` at `dotsPerMm` device
// pixels per page millimetre.
MapViewport mapFrameViewport(const ReportItem &item, const QRectF &device, double dotsPerMm,
                             cs::CoordSystemPtr system = {});

class ReportPainter
{
public:
    // Copies what the report shows; on the GUI thread.
    explicit ReportPainter(const Report &report);
    ~ReportPainter();
    ReportPainter(const ReportPainter &) = delete;
    ReportPainter &operator=(const ReportPainter &) = delete;

    // The sheet: all pages.
    QSizeF pageSize() const { return m_page; }
    // Paints the page with its top-left corner at the painter's origin, at
    // `dotsPerMm` device pixels per millimetre.
    void paint(QPainter &painter, double dotsPerMm) const;
    // The page as a picture at `dpi`, white under the items.
    QImage paintImage(double dpi) const;

private:
    // A legend block and where it lies in its legend, in pixels of a 96 dpi screen.
    struct LegendBlock
    {
        QPointF offset;
        LegendPicture picture;
    };
    struct Item
    {
        ReportItem item;
        // A map frame: copies of the visible layers, top first.
        std::vector<std::shared_ptr<Layer>> layers;
        cs::CoordSystemPtr system;
        // The layers' extent, shown whole by a frame without a scale.
        QRectF extent;
        QList<LegendBlock> legend;
    };

    void paintMapFrame(QPainter &painter, const Item &item, const QRectF &device, double dotsPerMm) const;
    void paintLegend(QPainter &painter, const Item &item, const QRectF &device, double dotsPerMm) const;
    void paintFrame(QPainter &painter, const ReportItem &item, const QRectF &device, double dotsPerMm) const;
    void paintScaleBar(QPainter &painter, const Item &item, const QRectF &device, double dotsPerMm) const;
    void paintTable(QPainter &painter, const ReportItem &item, const QRectF &device, double dotsPerMm) const;
    // The map frame's viewport as painted.
    MapViewport frameViewport(const Item &frame, const QRectF &device, double dotsPerMm) const;

    QSizeF m_page;
    std::vector<Item> m_items;
};

} // namespace norvia::render
