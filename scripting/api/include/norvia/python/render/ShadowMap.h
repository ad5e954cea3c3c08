#pragma once
// Maps and reports as scripts hold them: one that lives in a window,
// watched, or a new one of the script's own. Once the object is gone the
// calls raise the inner-object message.

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/LinearUnit.h>
#include <norvia/python/render/LooseObject.h>
#include <norvia/render/Map.h>
#include <norvia/render/Report.h>

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QPrinter;

namespace norvia::python::render {

class ShadowContext;
class ShadowLayer;

class ShadowMap
{
public:
    // Watches the map.
    explicit ShadowMap(norvia::render::Map *map);
    // A new map of copies of the layers, the first on top, in the first's
    // system, measuring in the render service's default units.
    explicit ShadowMap(const std::vector<const ShadowLayer *> &layers);
    virtual ~ShadowMap();

    virtual QPointer<norvia::render::Map> innerObj_impl() const;
    bool isValid() const { return innerObj_impl() != nullptr; }
    // Both reach the same map, or neither reaches any.
    bool isEqual(const ShadowMap &other) const { return innerObj_impl() == other.innerObj_impl(); }
    // The map's layers, top first.
    std::vector<std::unique_ptr<ShadowLayer>> layers() const;
    std::unique_ptr<ShadowLayer> editableLayer() const;
    // A layer of another map (or a gone one) leaves the map without one.
    void setEditableLayer(const ShadowLayer &layer);
    void resetEditableLayer();
    cs::CoordSystemPtr coordSystem() const;
    // The root of the map's layer tree; null once the map is gone.
    norvia::render::LayerGroup *rootGroup() const;
    // The map's cosmetic layer; null for none.
    std::unique_ptr<ShadowLayer> cosmetic() const;
    // Invalid units: the map leaves them to the window that shows it.
    cs::LinearUnit distanceUnit() const;
    cs::LinearUnit areaUnit() const;
    // A distance unit is linear, an area unit an area's: others are refused.
    void setDistanceUnit(const cs::LinearUnit &unit);
    void setAreaUnit(const cs::LinearUnit &unit);
    // A copy of the map with its custom labels, the script's own.
    std::unique_ptr<ShadowMap> clone() const;
    // The parent owns the map from now on; none changes nothing.
    void setParentMap(QObject *parent);
    // The map's own system, else its top visible layer's.
    cs::CoordSystemPtr bestCS() const;
    // The extent of the visible layers in that system.
    QRectF bestRect(const cs::CoordSystemPtr &system) const;
    // A context with a system draws the map where it looks; without one the
    // whole map fills the device in the map's best system (the context stays
    // as it was). Drawn on a thread of the renderer's while this one waits
    // without handling events; the painter is begun and ended.
    void draw(const ShadowContext &context) const;

private:
    ShadowMap(norvia::render::Map *map, bool owned);
    norvia::render::Map &alive() const;

    LooseObject<norvia::render::Map> m_map;
};

class ShadowReport
{
public:
    // Watches the report.
    explicit ShadowReport(norvia::render::Report *report);
    // A new empty report (one A4 page), the script's until a view shows it.
    ShadowReport();
    // A new report of the printer's paper and margins, the script's.
    explicit ShadowReport(const QPrinter &printer);

    // Null once the report is gone.
    norvia::render::Report *report() const { return m_report.get(); }
    bool isValid() const { return report() != nullptr; }
    QString name() const;
    void setName(const QString &name);
    int itemCount() const;
    int horizontalPages() const;
    int verticalPages() const;
    // At least one page across and down: other counts are refused.
    void setHorizontalPages(int count);
    void setVerticalPages(int count);
    QSizeF pageSize() const;
    void fillOnPages();
    void fitPages();
    norvia::render::ReportUnit unit() const;
    void setUnit(norvia::render::ReportUnit unit);
    // Prints every page of the sheet, row by row, each on a page of the
    // printer's (the report's paper); the printer's painter ends on every path.
    void print(QPrinter &printer) const;
    // The same onto the context's painter: its device's pages when it has
    // them (a printer, a PDF writer), else the first page alone.
    void draw(const ShadowContext &context) const;

private:
    norvia::render::Report &alive() const;

    LooseObject<norvia::render::Report> m_report;
};

} // namespace norvia::python::render
