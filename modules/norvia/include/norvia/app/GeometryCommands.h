#pragma once
// Geometry operations of the main window on the selection of the active
// map's editable layer, each one step of its table's history, computed off
// the interface thread on copies (a progress dialog with Cancel shows when
// the work takes a while) and stored on it:
// "BufferZoneItems" (a dialog asks the distance in the map's distance unit
// and the segments of a quarter circle; the buffers are new rows with the
// sources' values), "SetTarget" and "ClearTarget" (the selected objects
// become, or stop being, the target, outlined in red dashes on the map),
// "EraseInnerTarget" and
// "EraseOuterTarget" (each target loses the part inside, or outside, the
// other selected objects: its row keeps its values), "SplitTarget" and
// "PolylineSplitTarget" (each target is cut by the other selected areas, or
// lines: every piece a new row with the target's values, the target row
// goes), "SimplifyGeometry" (Douglas-Peucker to a tolerance in the map's
// distance unit), "GeneralizeGeometries" (the same over the selection's
// shared borders, which stay shared), "SmallElemetsRemove" (parts and holes
// under an area go), "NodesInIntersection" (a node wherever the selected
// objects cross), "SnapGeometries" (nodes move onto the layer's other nodes
// within a tolerance), "OffsetObject" (a move by a distance along an
// azimuth), "RotateObject" (an angle about each object's centroid),
// "RemoveSelfIntersection" (a valid geometry of the same area),
// "ConvertToPolygon" (closed lines become areas) and "ConvertToPolyline"
// (rings become lines), which change each selected row's geometry. An empty
// result is refused with the object and the reason named, and nothing changes.
// "ToggleNearlyGeometriesTopology" switches the setting that makes a moved
// node take the coinciding nodes of the layer's other objects with it.

#include <norvia/dp/Feature.h>
#include <norvia/geometry/Geometry.h>

#include <QObject>
#include <QPointer>

#include <functional>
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

struct ClipboardObject;

class GeometryCommands : public QObject
{
    Q_OBJECT
public:
    GeometryCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets,
                     dp::SelectionManager *selection, QWidget *window);

    // The editable layer's table and its selected features.
    struct Selected
    {
        std::shared_ptr<dp::TransactionalTable> table;
        QString geometryAttribute;
        QList<dp::FeaturePtr> features;
    };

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

    // Splits each target by the other selected objects, areas or lines.
    bool splitTarget(gui::MapView &view, bool byLines);

    enum class Change { Simplify, MakeValid, ToPolygon, ToPolyline, SmallParts };
    // Changes every selected object's geometry; the tolerance (simplify) in
    // the view's distance unit, the smallest area kept (small parts) in its
    // square. False when refused or nothing was selected.
    bool change(gui::MapView &view, Change kind, double tolerance = 0);
    // The geometry changed, in its own system (the tolerance in its units); null when nothing is left.
    static geometry::GeometryUPtr changed(const geometry::Geometry &g, Change kind, double tolerance);
    // Simplifies the selection as one: shared borders stay shared.
    bool generalize(gui::MapView &view, double tolerance);
    // The geometries simplified together (the tolerance in the first one's
    // units, all carried into its system); a null entry for one that vanished.
    static QList<geometry::GeometryPtr> generalized(const QList<geometry::GeometryPtr> &sources, double tolerance);
    // Moves the selection by the distance (the view's unit) along the azimuth (degrees clockwise from north).
    bool offset(gui::MapView &view, double distance, double azimuth);
    // Turns each selected object by the angle (degrees counter-clockwise) about its centroid.
    bool rotate(gui::MapView &view, double angle);
    // Puts a node wherever a selected object crosses another.
    bool nodesInIntersection(gui::MapView &view);
    // The geometry with a node at each of its crossings with the others (carried into its system).
    static geometry::GeometryUPtr noded(const geometry::Geometry &g, const QList<geometry::GeometryPtr> &others);
    // Moves the selected objects' nodes onto the editable layer's other nodes within the tolerance (the view's unit).
    bool snapGeometries(gui::MapView &view, double tolerance);
    // The geometry snapped to the others' nodes and sides (GEOS snap); the tolerance in its units.
    static geometry::GeometryUPtr snapped(const geometry::Geometry &g, const QList<geometry::GeometryPtr> &others,
                                          double tolerance);
    // The pieces of the target cut by the cutters (areas, or lines with
    // `byLines`); a single piece when they do not cut it.
    static QList<geometry::GeometryPtr> split(const geometry::Geometry &target,
                                              const QList<geometry::GeometryPtr> &cutters, bool byLines);

    // The difference (inner) or intersection of the geometry with the union
    // of the cutters (carried into its system); null when nothing is left.
    static geometry::GeometryUPtr erased(const geometry::Geometry &target,
                                         const QList<geometry::GeometryPtr> &cutters, bool inner);

    // Runs work(0) ... work(count - 1) on the task pool; a progress dialog
    // with Cancel shows when it takes long. False when cancelled.
    bool runWithProgress(const QString &title, int count, const std::function<void(int)> &work) const;

private:
    struct Number
    {
        QString label;
        double value;
        double minimum;
        double maximum;
        QString suffix;
    };
    gui::MapView *activeView() const;
    void changeActive(Change kind);
    // Asks a distance in the view's distance unit; none when cancelled.
    std::optional<double> askDistance(gui::MapView &view, const QString &title, const QString &label, double value);
    // Asks the numbers in one dialog; none when cancelled.
    std::optional<QList<double>> askNumbers(const QString &title, const QList<Number> &numbers);
    void updateActions();
    // Shows a refusal; false.
    bool refuse(const QString &text) const;
    // Writes the features into the table, one step.
    bool store(const std::shared_ptr<dp::TransactionalTable> &table, const QList<dp::FeaturePtr> &features);
    using Compute = std::function<geometry::GeometryUPtr(const geometry::Geometry &, const dp::FeatureId &)>;
    // Each selected object's geometry replaced by what `compute` makes of it
    // (off the interface thread; it throws a refusal, null: nothing left,
    // named by `emptyReason` with the object's id for %1).
    bool changeEach(const Selected &selected, const QString &title, const Compute &compute, const QString &emptyReason);
    // Inserts the objects and deletes the replaced rows, one step; nothing stays of a failure.
    bool insertAll(gui::MapView &view, const std::shared_ptr<dp::TransactionalTable> &table,
                   const QList<ClipboardObject> &objects, const QList<dp::FeatureId> &replaced);
    QList<geometry::GeometryPtr> cuttersOf(const Selected &selected) const;
    QList<dp::FeaturePtr> targetFeatures(const Selected &selected) const;
    void toggleTopology(bool on);

    gui::ActionManager &m_actions;
    QPointer<gui::WidgetManagerService> m_widgets;
    QPointer<dp::SelectionManager> m_selection;
    QPointer<QWidget> m_window;
    std::weak_ptr<dp::TransactionalTable> m_targetTable;
    QList<dp::FeatureId> m_targetIds;
    QPointer<QWidget> m_targetOverlay;
};

} // namespace norvia
