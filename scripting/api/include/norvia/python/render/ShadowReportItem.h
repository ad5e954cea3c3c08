#pragma once
// Items of a report as scripts hold them. A script's new item is its own
// until it joins a report; from then on, and for an item read from a report,
// the wrapper names the item by its report and key, and once either is gone
// the item is gone: its rectangle reads as all zeros and its properties
// raise the inner-object message of its kind.

#include <norvia/render/Report.h>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace norvia {
class Core;
}
namespace norvia::dp {
class DataObject;
}
namespace norvia::render {
class LegendItem;
}
namespace norvia::python::render {

class ShadowLegend;
class ShadowMap;

class ShadowReportItem
{
public:
    enum class Kind { Geometry, Raster, Legend, ScaleBar, Table, Map };

    // The item at the index of the report, of its kind; "Unknown item type" for none of the six.
    static std::unique_ptr<ShadowReportItem> create(norvia::render::Report *report, int index);

    // New items of the script's, in page millimetres.
    static std::unique_ptr<ShadowReportItem> geometry(geometry::GeometryPtr shape, norvia::render::StylePtr style);
    // The picture of an existing raster file, else of the web address the text
    // names, read through the core's raster providers; without a core the item
    // is not defined. A failure raises the traced chain.
    static std::unique_ptr<ShadowReportItem> raster(const QRectF &rect, const QString &data, const norvia::Core *core);
    // The legend goes over to the item (its wrapper lets it go).
    static std::unique_ptr<ShadowReportItem> legend(const QRectF &rect, ShadowLegend &legend);
    // The scale bar of a map item, which joins a report first.
    static std::unique_ptr<ShadowReportItem> scaleBar(const QRectF &rect, const ShadowReportItem &mapItem);
    // The rows of a table, every column but the geometry's; an object that is no table shows none.
    static std::unique_ptr<ShadowReportItem> table(const QRectF &rect, const std::shared_ptr<dp::DataObject> &object);
    // The whole map; a map without a Qt parent becomes the item's, then its report's.
    static std::unique_ptr<ShadowReportItem> map(const QRectF &rect, ShadowMap &map);

    ~ShadowReportItem();
    Kind kind() const { return m_kind; }
    // The item as it is now; null when it is gone or was never defined.
    const norvia::render::ReportItem *item() const;
    bool isValid() const { return item() != nullptr; }
    // The item as it is now; the inner-object message of its kind once it is gone.
    const norvia::render::ReportItem &current() const;
    // The report it joined; null before.
    norvia::render::Report *report() const { return m_state->report; }
    int id() const;

    QRectF rect() const;
    void setRect(const QRectF &rect);
    bool intersects(const QRectF &rect) const;
    norvia::render::StylePtr borderStyle() const;
    norvia::render::StylePtr fillStyle() const;
    // A line style; "Не могу установить стиль обводки" for anything else.
    void setBorderStyle(const norvia::render::StylePtr &style);
    // An area fill; "Не могу установить стиль заливки" for anything else.
    void setFillStyle(const norvia::render::StylePtr &style);

    // Geometry items.
    void setGeometry(const geometry::GeometryPtr &shape);
    void setStyle(const norvia::render::StylePtr &style);
    // Raster items: whether the picture keeps its ratio in the rectangle.
    void setPreserveAspectRatio(bool keep);
    // Table items.
    std::shared_ptr<dp::Table> tableObject() const;
    void setColumns(const QStringList &columns);
    void setShowRowNumber(bool on);
    void setStartNumber(int number);
    // Both refuse negatives, which no table has rows for.
    void setRowFrom(int first);
    // A negative count shows every row from the first.
    void setRowCount(int count);
    // Reads the rows now.
    void refreshValues();
    // Map items: the centre and scale in the map's units (per page millimetre).
    QPointF center() const;
    void setCenter(const QPointF &center);
    double scale() const;
    void setScale(double scale);
    void showAll();
    norvia::render::Map *mapObject() const;
    // Legend items.
    norvia::render::LegendItem *legendItem() const;

    // Joins the report: it takes the item and what it shows, the item gets the report's next id.
    void join(norvia::render::Report &report);

private:
    struct State
    {
        std::optional<norvia::render::ReportItem> pending;
        QPointer<norvia::render::Report> report;
        int key = 0;
        // What a new item holds until its report does (a map, a legend).
        std::unique_ptr<QObject> holder;
        // A scale bar's map item.
        std::shared_ptr<State> measured;
    };

    ShadowReportItem(Kind kind, std::shared_ptr<State> state) : m_kind(kind), m_state(std::move(state)) {}
    static std::unique_ptr<ShadowReportItem> made(Kind kind, norvia::render::ReportItem item);
    // Changes the item where it is: the script's copy, or the report's item as one step of its history.
    void change(const std::function<void(norvia::render::ReportItem &)> &edit);

    Kind m_kind;
    std::shared_ptr<State> m_state;
};

} // namespace norvia::python::render
