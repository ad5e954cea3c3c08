#pragma once
// The document windows as scripts see them: each wrapper watches its
// widget, so once the widget is gone queries answer empty values and
// commands do nothing. Copies watch the same widget.

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/LinearUnit.h>
#include <norvia/gui/SnapFilter.h>

#include <QPointer>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <memory>

class QPrinter;

namespace norvia::dp {
class DataObject;
}
namespace norvia::render {
class Style;
}
namespace norvia::python::mi::geometry {
class ShadowText;
}
namespace norvia::python::render {
class ShadowLegend;
class ShadowMap;
class ShadowReport;
class ShadowVectorLayer;
} // namespace norvia::python::render
namespace norvia::gui {
class ItemView;
class LegendView;
class MapView;
class ReportView;
class TableWindow;
} // namespace norvia::gui

namespace norvia::python::gui {

class ShadowView
{
public:
    enum Kind { Map, Table, Report, Legend };

    // Null when the widget is none of the document windows.
    static std::unique_ptr<ShadowView> wrap(QWidget *widget);

    virtual ~ShadowView() = default;
    virtual Kind kind() const = 0;
    QWidget *widget() const { return m_widget; }

protected:
    explicit ShadowView(QWidget *widget) : m_widget(widget) {}

    QPointer<QWidget> m_widget;
};

class ShadowMapView : public ShadowView
{
public:
    explicit ShadowMapView(norvia::gui::MapView *view);
    Kind kind() const override { return Map; }
    norvia::gui::MapView *inner() const;

    // Zoom is the window's width in the map's coordinate units, or in
    // `unit` (of length for a map in one, degrees for one in degrees).
    double zoom(const cs::LinearUnit *unit = nullptr) const;
    void setZoom(double width, const cs::LinearUnit *unit = nullptr);
    // The centre first, then the zoom, in one change of the view.
    void setZoomAndCenter(double width, const QPointF &center, const cs::LinearUnit *unit = nullptr);
    QPointF center() const;
    void setCenter(const QPointF &center);
    // The map scale's denominator, three significant digits.
    double scale() const;
    QRectF sceneRect() const;
    QRectF deviceRect() const;
    void setSceneRect(const QRectF &rect);
    QTransform sceneToDeviceTransform() const;
    QTransform deviceToSceneTransform() const;
    cs::CoordSystemPtr coordsystem() const;
    void setCoordSystem(const cs::CoordSystemPtr &system);
    void showAll();
    // Moves the view onto the selected features of its map's layers.
    bool showSelection();
    // Pans the view by a move of the scene (dx, dy): what the view's centre shows moves by it.
    void offset(double dx, double dy);
    // Processes events until the picture of the current view is drawn.
    void waitForRender();
    // The window's map and its editable layer (none without one), watched.
    std::unique_ptr<render::ShadowMap> map() const;
    std::unique_ptr<render::ShadowVectorLayer> editableLayer() const;
    // The map rectangle `text` takes on the screen at `pos` in a text style
    // of the TAB family; other styles give (0, 0, 0, 0).
    QRectF getTextRect(const QPointF &pos, const QString &text, const std::shared_ptr<norvia::render::Style> &style) const;
    // The point size at which the text object shows its present height on
    // the screen, one decimal; -1 for other styles.
    double textPoints(const mi::geometry::ShadowText &text, const std::shared_ptr<norvia::render::Style> &style) const;

private:
    // Map units in one `unit`; 1 without one.
    double mapUnitsPer(const cs::LinearUnit *unit) const;
};

class ShadowTableView : public ShadowView
{
public:
    explicit ShadowTableView(norvia::gui::TableWindow *window);
    Kind kind() const override { return Table; }
    std::shared_ptr<norvia::dp::DataObject> dataobject() const;
};

class ShadowReportView : public ShadowView
{
public:
    explicit ShadowReportView(norvia::gui::ReportView *view);
    Kind kind() const override { return Report; }
    // The inner-object message once the window is gone.
    norvia::gui::ReportView &inner() const;
    std::unique_ptr<render::ShadowReport> report() const;
    // The page's size on the screen against its real size, in percent.
    double viewScale() const;
    void setViewScale(double percent);
    QPrinter *printer() const;
    // The view takes the printer's page and output; the report its page.
    void setPrinter(const QPrinter &printer);
};

class ShadowLegendView : public ShadowView
{
public:
    explicit ShadowLegendView(norvia::gui::LegendView *view);
    Kind kind() const override { return Legend; }
    // The map window the legend shows; null when it is gone.
    std::unique_ptr<ShadowMapView> mapview() const;
    // The legend items of the window (the inner-object message once it is
    // gone); an index outside 0 <= idx < count() raises IndexError's text
    // as std::out_of_range.
    int count() const;
    std::unique_ptr<render::ShadowLegend> at(int index) const;
    // The window takes the item over.
    void append(render::ShadowLegend &item);
    // The item takes the place; its owner stays its owner.
    void replace(int index, const render::ShadowLegend &item);
    void remove(int index);
    // The items one below the other.
    void arrange();

private:
    norvia::gui::LegendView &alive() const;
    void checkIndex(int index) const;
};

// The view's point normalisation for scripts: a point moved onto the
// nearest node when the map or report window was in snap mode as the helper
// was made, else the point itself.
class ShadowViewPointsHelper
{
public:
    explicit ShadowViewPointsHelper(const ShadowView *view);
    // The original polygon a point belongs to is not used by our snapping.
    QPointF normalize(const QPointF &point, const QPolygonF *polygonOriginal = nullptr);

private:
    QPointer<norvia::gui::ItemView> m_view;
    norvia::gui::SnapFilter m_snap;
    bool m_active = false;
};

} // namespace norvia::python::gui
