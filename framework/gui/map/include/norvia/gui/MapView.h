#pragma once
// A map window. Drawing runs off the GUI thread into a QImage: each pass
// draws copies of the visible layers made on the GUI thread when the pass
// starts, so edits of the map tree never race a pass; a newer request
// cancels the pass still running, whose picture is then dropped. The view
// shows the latest finished picture.

#include <norvia/gui/ItemView.h>
#include <norvia/render/Layer.h>
#include <norvia/render/Map.h>
#include <norvia/render/Viewport.h>

#include <QImage>
#include <QList>
#include <QVariant>
#include <QElapsedTimer>
#include <QPointer>

class QPainter;

#include <norvia/cs/LinearUnit.h>
#include <norvia/render/MapProperties.h>

#include <atomic>
#include <optional>
#include <memory>

namespace norvia::render {
class Layer;
class LegendItemGroup;
class LegendManager;
class MapItem;
} // namespace norvia::render

namespace norvia::dp {
class SelectionManager;
class Table;
} // namespace norvia::dp

namespace norvia::geometry {
class Geometry;
using GeometryConstPtr = std::shared_ptr<const Geometry>;
} // namespace norvia::geometry

namespace norvia::gui {

class MapView : public ItemView
{
    Q_OBJECT
public:
    // The view does not own the map unless the map has no parent.
    explicit MapView(render::Map *map, QWidget *parent = nullptr);
    ~MapView() override;

    static QString defaultNameText();
    // The names of the map's layers, top first, and the kind of window
    // ("first_table, second_table Карта"); just the kind without layers.
    QString defaultName() const override;
    render::Map *map() const { return m_map; }
    const render::Viewport *viewport() const override { return &m_viewport; }
    const render::MapViewport &mapViewport() const { return m_viewport; }

    // Scene coordinates of a point of the widget.
    QPointF mapToScene(const QPointF &point) const { return m_viewport.mapToScene(point); }
    // The text of a scene point in the view's display precision.
    QString getSceneCoordString(const QPointF &scene) const;
    int displayPrecision() const { return m_precision; }
    void setDisplayPrecision(int digits) { m_precision = digits; }

    // The map's editable layer decides.
    bool canEdit(int operation) const override;
    // The unit distances are shown in: the map's, else its system's own.
    cs::LinearUnit distanceUnit() const;
    void setDistanceUnit(const cs::LinearUnit &unit);
    // The units lengths and areas are given in, and the decimals of distances,
    // kept by the map (the area unit follows the distance unit unless set).
    render::MapProperties mapProperties() const;
    void setMapProperties(const render::MapProperties &properties);

    // The bounding rectangle of the visible layers (in their own systems).
    QRectF fullExtent() const;

    // The view's selection model reports the selection changes of the
    // manager, on the event turn after the change (the manager's writers
    // may still hold its lock).
    void followSelection(dp::SelectionManager *manager);
    // The manager followed; null when none.
    dp::SelectionManager *selectionManager() const;

    // The selected features drawn over the picture, in the view's system;
    // refreshed on the event turn after the selection changes.
    const QList<geometry::GeometryConstPtr> &highlighted() const { return m_highlight; }
    // A feature shown highlighted beside the selection (the one the
    // information tool picked), until cleared with a null table.
    void setPicked(const std::shared_ptr<dp::Table> &table, const QVariant &id);

    // The map scale's denominator N of "1:N" on this screen; 0 when the
    // system gives no ground unit.
    double scaleDenominator() const;
    // Steps back to the view shown before the last navigation; false when there is none.
    bool previousViewport();
    bool hasPreviousViewport() const { return !m_history.isEmpty(); }

    // The legends that show this view's map.
    render::LegendManager *legendManager() const { return m_legends; }
    void addLegend(render::LegendItemGroup *group);

public slots:
    void showRect(const QRectF &scene);
    void setCenter(const QPointF &scene);
    void setScale(double sceneUnitsPerPixel);
    // Scales by the factor (2: twice as near) about a point of the widget.
    void zoomAt(const QPointF &widgetPoint, double factor);
    // Shifts the view by a move of the widget's pixels.
    void panBy(const QPointF &pixels);
    void zoomExtend();
    void redraw();
    // Shows the map in another system, over the same ground where it can be carried.
    void setCoordSystem(const cs::CoordSystemPtr &system);

public:
    // Before a layer joins the map: when its system cannot be carried into
    // the map's (an earth and a non-earth one, two differing non-earth ones),
    // the user is asked, naming both, whether the map takes the layer's
    // system. Refused: a warning that the layer is not drawn. Answers
    // whether the layer will be drawn.
    bool checkLayerCSWithConfirm(const render::Layer *layer);
    // Whether features of `from` can be drawn in `to` (no system counts as any).
    static bool isTransformable(const cs::CoordSystemPtr &from, const cs::CoordSystemPtr &to);

public:
    // The latest finished picture; null before the first.
    QImage renderedImage() const { return m_image; }
    // A pass is drawing or about to start.
    bool isRendering() const { return m_scheduled || m_pass != nullptr; }
    // Processes events until no pass is pending (for callers that need the picture now).
    void waitForRender();
    // Passes started so far; the number of passes cancelled by a newer one.
    int passCount() const { return m_passes; }
    int canceledPassCount() const { return m_canceled; }

    // The node a click would snap to, while the view snaps and the pointer hovers near one.
    std::optional<QPointF> snapHover() const;

signals:
    void viewportChanged();
    void coordSystemChanged();
    void renderFinished();
    // A layer or group of the map was shown or hidden.
    void mapItemVisibilityChanged(norvia::render::MapItem *item);
    // A double click with the Select tool selected the object under it.
    void featureDoubleClicked();
    // The pointer moved over the map: its position in map coordinates.
    void mouseMoved(const QPointF &point);

protected:
    // The wheel, a middle-button drag and the keys "+" and "-" navigate
    // whatever tool is on; the tool sees the rest.
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Pass;
    void scheduleRender();
    void startRender();
    void finishPass(const std::shared_ptr<Pass> &pass, const QImage &image, bool complete);
    // A long pass's picture so far.
    void showPartial(const std::shared_ptr<Pass> &pass, const QImage &image);
    void watchItem(render::MapItem *item);
    void setViewport(const render::MapViewport &viewport);
    void fitUntilPlaced();
    bool navigate(QEvent *event);
    // Keeps the node under the hovering pointer while the view snaps.
    void followSnap(QEvent *event);
    void refreshHighlight();
    void paintHighlight(QPainter &painter) const;

    QPointer<render::Map> m_map;
    render::MapViewport m_viewport;
    std::optional<QPointF> m_snapHover;
    QImage m_image;
    // Scene rectangle the picture shows (to place it while a pass runs).
    QRectF m_imageScene;
    std::shared_ptr<Pass> m_pass;
    // The view as its passes see it: null once the view is gone. Read and
    // written on the GUI thread only; the drawing thread holds no handle of the view.
    std::shared_ptr<MapView *> m_self;
    bool m_scheduled = false;
    // Whether the view was placed (on its extent or by a caller) yet.
    bool m_placed = false;
    int m_passes = 0;
    int m_canceled = 0;
    int m_precision = 2;
    QPointer<QObject> m_selectionManager;
    render::LegendManager *m_legends;
    QList<geometry::GeometryConstPtr> m_highlight;
    std::weak_ptr<dp::Table> m_pickedTable;
    QVariant m_pickedId;
    bool m_highlightScheduled = false;
    // Views shown before, the latest last.
    QList<render::MapViewport> m_history;
    // Whether a change of the view joins the history (not while stepping back).
    bool m_recordHistory = true;
    QElapsedTimer m_lastRecorded;
    // The middle-button drag's last point; null while none runs.
    std::optional<QPoint> m_middleDrag;
};

} // namespace norvia::gui
