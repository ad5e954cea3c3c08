#pragma once
// Geometry operations of the main window on the selection of the active
// map's editable layer, each one step of its table's history:
// "BufferZoneItems" (a dialog asks the distance in the map's distance unit
// and the segments of a quarter circle; the buffers are new rows with the
// sources' values), "SetTarget" and "ClearTarget" (the selected objects
// become, or stop being, the target), "EraseInnerTarget" and
// "EraseOuterTarget" (each target loses the part inside, or outside, the
// other selected objects: its row keeps its values), "SimplifyGeometry"
// (Douglas-Peucker to a tolerance in the map's distance unit),
// "RemoveSelfIntersection" (a valid geometry of the same area),
// "ConvertToPolygon" (closed lines become areas) and "ConvertToPolyline"
// (rings become lines), which change each selected row's geometry. An empty
// result is refused with the object and the reason named, and nothing changes.

#include <norvia/dp/Feature.h>
#include <norvia/geometry/Geometry.h>

#include <QObject>
#include <QPointer>

#include <optional>

namespace norvia::dp {
class SelectionManager;
class TransactionalTable;
} // namespace norvia::dp

namespace norvia::render {
class Map;
class StyleService;
} // namespace norvia::render

namespace norvia::gui {
class ActionManager;
class MapView;
class WidgetManagerService;
} // namespace norvia::gui

namespace norvia {

class GeometryCommands : public QObject
{
    Q_OBJECT
public:
    GeometryCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets,
                     dp::SelectionManager *selection, QWidget *window);

    // The buffers of the selected objects as new rows, the distance in the
    // view's distance unit; false when refused or nothing was selected.
    bool buffer(gui::MapView &view, double distance, int quadrantSegments);
    // Asks the distance and the segments, then buffers.
    void bufferWithDialog();
    void setTarget();
    void clearTarget();
    // Inner: the target keeps what lies outside the cutters; else what lies inside.
    bool eraseTarget(gui::MapView &view, bool inner);

    QList<dp::FeatureId> target() const { return m_targetIds; }

    enum class Change { Simplify, MakeValid, ToPolygon, ToPolyline };
    // Changes every selected object's geometry; the tolerance (simplify only)
    // in the view's distance unit. False when refused or nothing was selected.
    bool change(gui::MapView &view, Change kind, double tolerance = 0);
    // The geometry changed, in its own system (the tolerance in its units); null when nothing is left.
    static geometry::GeometryUPtr changed(const geometry::Geometry &g, Change kind, double tolerance);

    // The difference (inner) or intersection of the geometry with the union
    // of the cutters (carried into its system); null when nothing is left.
    static geometry::GeometryUPtr erased(const geometry::Geometry &target,
                                         const QList<geometry::GeometryPtr> &cutters, bool inner);

private:
    gui::MapView *activeView() const;
    void changeActive(Change kind);
    // Asks a distance in the view's distance unit; none when cancelled.
    std::optional<double> askDistance(gui::MapView &view, const QString &title, const QString &label, double value);
    void updateActions();
    // Shows a refusal; false.
    bool refuse(const QString &text) const;
    // Writes the features into the table, one step.
    bool store(const std::shared_ptr<dp::TransactionalTable> &table, const QList<dp::FeaturePtr> &features);

    gui::ActionManager &m_actions;
    QPointer<gui::WidgetManagerService> m_widgets;
    QPointer<dp::SelectionManager> m_selection;
    QPointer<QWidget> m_window;
    std::weak_ptr<dp::TransactionalTable> m_targetTable;
    QList<dp::FeatureId> m_targetIds;
};

} // namespace norvia
