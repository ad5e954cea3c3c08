/*
 * Shows a map in a widget: keeps a viewport, turns wheel, middle-button and key input into
 * viewport changes, and draws the layers on a background thread. Viewport changes made through
 * setViewport are recorded in a history and ask for a render. The render runs on the next turn of
 * the event loop, copies the visible layers into a pass and hands it to the single worker. The
 * worker posts its pictures back to the GUI thread, where just the pass that is still current may
 * replace the shown image. Until then painting stretches the former image to its new place and
 * draws highlight, tool and snap marker over it.
 */
#include <norvia/gui/MapView.h>

#include <norvia/NotificationManager.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/geometry/Transform.h>
#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Tool.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/SelectionHighlight.h>

#include <norvia/dp/Feature.h>
#include <norvia/dp/Query.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/gui/DrawingTools.h>
#include <norvia/gui/SnapFilter.h>
#include <norvia/render/Context.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/TableLayer.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <vector>

namespace norvia::gui {

// One drawing pass: copies of the visible layers (top first) and the
// viewport as they were when the pass started. Owned jointly by the view
// and the worker; whoever lets go last deletes the copies.
struct MapView::Pass
{
    // Set on the GUI thread and polled by the renderer on the worker, hence atomic.
    std::atomic_bool cancel{false};
    // Points to the view's own pointer, which the view's destructor sets to null. It is followed
    // only in calls posted to the GUI thread, the thread the view dies on, so no lock is needed.
    std::shared_ptr<MapView *> owner;
    std::vector<std::unique_ptr<render::Layer>> layers;
    render::MapViewport viewport;
    double dpi = 96;
    // The map's custom labels, under the copies of their layers.
    render::FeatureLabelContainer labels;
};

namespace {

// One drawing thread for every view: a cancelled pass ends at its next
// feature, so the newer one waits little, and the data sources are read by
// one pass at a time.
QThreadPool &renderPool();

// A cancelled pass may still be inside a transformation: it must end before
// the application goes and the coordinate systems with it.
void finishRendering() { renderPool().waitForDone(); }

// Created on first use and never deleted, so it is still there when the post routine runs. Qt
// calls that routine while the QCoreApplication is being destroyed, and it blocks until the worker
// is idle.
QThreadPool &renderPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        qAddPostRoutine(finishRendering);
        return made;
    }();
    return *pool;
}

// Views kept for "MapPreviousViewport"; changes closer together than the
// gap (a wheel burst, a drag) make one step.
constexpr int HistoryDepth = 50;
// Counted from the latest change, not from the last recorded one: with changes at 0, 400 and 800
// ms only the first is recorded, since each of the later ones comes 400 ms after its predecessor.
constexpr int HistoryGapMs = 600;
// One wheel notch or key press zooms by this factor.
constexpr double ZoomStep = 1.5;
// The ground length of a screen pixel at 96 dpi, and of one degree on the equator.
constexpr double MetresPerInch = 0.0254;
constexpr double MetresPerDegree = 111319.49079327357;

// The features of the ids, in the system of the view.
void appendGeometries(const render::TableLayer &layer, const QList<QVariant> &ids, const cs::CoordSystemPtr &system,
                      QList<geometry::GeometryConstPtr> &out)
{
    const std::shared_ptr<dp::Table> &table = layer.table();
    const QString name = layer.geometryAttributeName();
    if (!table || name.isEmpty())
        return;
    // With nothing selected the table is not queried at all.
    if (ids.isEmpty())
        return;
    const dp::QuerySelectById query(ids, {name});
    // A table that cannot select by id adds nothing, so its features get no highlight.
    if (!table->isSupported(query))
        return;
    const dp::CursorPtr cursor = table->select(query);
    while (cursor->moveNext()) {
        const dp::FeaturePtr feature = cursor->item();
        const int index = feature ? feature->schema().tryIndexOf(name) : -1;
        if (index < 0)
            continue;
        auto shape = std::dynamic_pointer_cast<const geometry::Geometry>(
            feature->getAttribute(index).value<serialization::SerializablePtr>());
        if (!shape)
            continue;
        // A shape without a system, or a view without one, is taken to be in scene coordinates
        // already. A shape whose transformation yields nothing is left out rather than drawn in
        // the wrong place.
        if (system && shape->coordSystem() && !geometry::Geometry::orvexEqual(system, shape->coordSystem())) {
            geometry::GeometryUPtr moved = shape->transformed(system);
            if (!moved)
                continue;
            shape = geometry::GeometryConstPtr(std::move(moved));
        }
        out.append(shape);
    }
}

} // namespace

MapView::MapView(render::Map *map, QWidget *parent)
    : ItemView(parent), m_map(map), m_self(std::make_shared<MapView *>(this)), m_legends(new render::LegendManager(this))
{
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 16);
    // The status bar follows the cursor; "+" and "-" need the focus.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // A map without a parent becomes a child of the view and is deleted with it; one that has a
    // parent stays with that parent. If the map has no system of its own, the view starts in that
    // of the first layer in the list.
    if (map) {
        if (!map->parent())
            map->setParent(this);
        cs::CoordSystemPtr system = map->coordSystem();
        const QList<render::Layer *> layers = map->layers();
        if (!system && !layers.isEmpty())
            system = layers.constFirst()->coordSystem();
        m_viewport.setCoordSystem(system);
        watchItem(map->rootGroup());
    }
    m_viewport.setDeviceRect(QRectF(QPointF(0, 0), QSizeF(size())));
}

// Neither the worker nor the posted calls are waited for. Clearing the shared pointer makes
// results that arrive later find no view, and the cancelled pass frees its layer copies when its
// last holder lets go.
MapView::~MapView()
{
    *m_self = nullptr;
    if (m_pass)
        m_pass->cancel = true;
}

QString MapView::defaultNameText()
{
    return tr("Карта");
}

// Joins the layer names before the common word: layers "A" and "B" give "A, B Карта", and a map
// without layers gives just the common word. A layer without a name lends its default one.
QString MapView::defaultName() const
{
    QStringList names;
    if (m_map)
        for (const render::Layer *layer : m_map->layers())
            names.append(layer->name().isEmpty() ? layer->defaultName() : layer->name());
    return names.isEmpty() ? defaultNameText() : QStringLiteral("%1 %2").arg(names.join(QStringLiteral(", ")), defaultNameText());
}

// Both the notice to the selection model and the highlight wait for the next turn of the event
// loop, so neither runs inside the manager's changed signal.
void MapView::followSelection(dp::SelectionManager *manager)
{
    m_selectionManager = manager;
    if (manager)
        connect(manager, &dp::SelectionManager::changed, this, [this] {
            QTimer::singleShot(0, selectionModel(), &ItemSelectionModel::notifyFeatureSelectionChanged);
            refreshHighlight();
        });
}

// The picked feature is highlighted in addition to the selection. The table is held weakly, so
// picking does not keep it alive, and a null table clears the pick.
void MapView::setPicked(const std::shared_ptr<dp::Table> &table, const QVariant &id)
{
    m_pickedTable = table;
    m_pickedId = table ? id : QVariant();
    refreshHighlight();
}

// Rebuilds the highlight list from the selection and the picked feature. Calls made before the
// timer fires are merged into one rebuild, so a burst of selection changes queries the tables
// once.
void MapView::refreshHighlight()
{
    if (m_highlightScheduled)
        return;
    m_highlightScheduled = true;
    // The manager's writers may still hold its lock.
    QTimer::singleShot(0, this, [this] {
        m_highlightScheduled = false;
        m_highlight.clear();
        dp::SelectionManager *manager = selectionManager();
        const std::shared_ptr<dp::Table> picked = m_pickedTable.lock();
        if (m_map) {
            for (render::Layer *layer : m_map->rootGroup()->visibleLayers()) {
                auto *tableLayer = qobject_cast<render::TableLayer *>(layer);
                if (!tableLayer || !tableLayer->table())
                    continue;
                QList<QVariant> ids = manager ? manager->selection(tableLayer->table().get()) : QList<QVariant>();
                // An expired pick locks to null and cannot match here, since layers without a
                // table were skipped above. The id check keeps a feature that is both selected and
                // picked from being drawn twice.
                if (picked == tableLayer->table() && !ids.contains(m_pickedId))
                    ids.append(m_pickedId);
                // Shapes are stored in the view's system, not in pixels, so panning and zooming
                // reuse them; a change of system needs a new refreshHighlight.
                appendGeometries(*tableLayer, ids, m_viewport.coordSystem(), m_highlight);
            }
        }
        update();
    });
}

// Moves each stored shape from scene to device coordinates with the present viewport, so the
// highlight is right even while the picture below it still belongs to an earlier one.
void MapView::paintHighlight(QPainter &painter) const
{
    if (m_highlight.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const render::Context context(&painter, &m_viewport, logicalDpiX() > 0 ? logicalDpiX() : 96);
    const QTransform toDevice = m_viewport.sceneToDevice();
    for (const geometry::GeometryConstPtr &shape : m_highlight)
        render::drawSelectionHighlight(geometry::GeometryConstPtr(shape->transformed(toDevice)), context);
    painter.restore();
}

// Returns N of the scale 1:N, or 0 when it cannot be told. At 2 metres per pixel and 96 dpi that
// is 2 * 1 * 96 / 0.0254, about 7559. For degrees the length on the equator is used at every
// latitude.
double MapView::scaleDenominator() const
{
    const cs::CoordSystemPtr system = m_viewport.coordSystem();
    if (!system)
        return 0;
    double metresPerUnit = system->isLatLong() ? MetresPerDegree : system->unit().conversion();
    if (!(metresPerUnit > 0))
        return 0;
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return m_viewport.scale() * metresPerUnit * dpi / MetresPerInch;
}

// Takes the latest kept view off the history and shows it; returns false when there is none left.
bool MapView::previousViewport()
{
    if (m_history.isEmpty())
        return false;
    render::MapViewport viewport = m_history.takeLast();
    // The widget may have been resized since the view was kept, so the present device rectangle
    // replaces the stored one.
    viewport.setDeviceRect(m_viewport.deviceRect());
    // Without this the view being left would itself be appended, and repeated calls would swap
    // between two views instead of going further back.
    m_recordHistory = false;
    setViewport(viewport);
    m_recordHistory = true;
    return true;
}

dp::SelectionManager *MapView::selectionManager() const
{
    return static_cast<dp::SelectionManager *>(m_selectionManager.data());
}

QString MapView::getSceneCoordString(const QPointF &scene) const
{
    return QStringLiteral("%1, %2").arg(scene.x(), 0, 'f', m_precision).arg(scene.y(), 0, 'f', m_precision);
}

bool MapView::canEdit(int operation) const
{
    const render::Layer *editable = m_map ? m_map->editableLayer() : nullptr;
    return editable && editable->canBeEditable(operation);
}

// The map's own unit comes first, then that of the view's system, then a default-constructed one.
cs::LinearUnit MapView::distanceUnit() const
{
    if (m_map && m_map->mapProperties()->distanceUnit().isValid())
        return m_map->mapProperties()->distanceUnit();
    return m_viewport.coordSystem() ? m_viewport.coordSystem()->unit() : cs::LinearUnit();
}

void MapView::setDistanceUnit(const cs::LinearUnit &unit)
{
    if (m_map)
        m_map->mapProperties()->setDistanceUnit(unit);
}

// The map keeps the units; those it leaves unset follow the view's system.
render::MapProperties MapView::mapProperties() const
{
    const render::MapProperties kept = m_map ? *m_map->mapProperties() : render::MapProperties();
    const cs::LinearUnit distance = distanceUnit();
    cs::LinearUnit area = kept.areaUnit();
    if (!area.isValid()) {
        // A negative code means that the distance unit has no matching area unit; the area then
        // stays invalid, as it does when the code is unknown.
        if (const int code = distance.areaUnitCodeForThis(); code >= 0) {
            try {
                area = cs::LinearUnitValue(1.0, cs::LinearUnit::MIUnitCode(code)).unit();
            } catch (const cs::UnknownUnitException &) {
                // Left invalid: the panes then show no area.
            }
        }
    }
    return render::MapProperties(cs::MapCalcUnits(distance, area), kept.distanceDigitsAfterPoint());
}

// Invalid units leave the kept ones as they are, so a caller may change just one of them. The
// number of digits is always taken over, limited to 0 to 12: 20 becomes 12.
void MapView::setMapProperties(const render::MapProperties &properties)
{
    if (!m_map)
        return;
    render::MapProperties &kept = *m_map->mapProperties();
    if (properties.distanceUnit().isValid())
        kept.setDistanceUnit(properties.distanceUnit());
    if (properties.areaUnit().isValid())
        kept.setAreaUnit(properties.areaUnit());
    kept.setDistanceDigitsAfterPoint(qBound(0, properties.distanceDigitsAfterPoint(), 12));
}

// Joins the extents of the visible layers in the view's system. A layer whose extent cannot be
// brought into that system is left out, and a null result means there is nothing to fit.
QRectF MapView::fullExtent() const
{
    QRectF extent;
    if (!m_map)
        return extent;
    for (const render::Layer *layer : m_map->rootGroup()->visibleLayers()) {
        QRectF rect = layer->boundingRect();
        if (m_viewport.coordSystem() && layer->coordSystem() && layer->coordSystem() != m_viewport.coordSystem()) {
            const dp::GeoRect moved = dp::GeoRect(rect, layer->coordSystem())
                                          .transformedToCoordSystem(m_viewport.coordSystem());
            if (moved.isUnknown())
                continue;
            rect = moved.rect();
        }
        // An empty rectangle at the origin counts as no extent; zoomExtend applies the same test
        // to the result.
        if (rect.isNull() && rect.topLeft().isNull())
            continue;
        extent = extent.isNull() ? rect : extent.united(rect);
    }
    return extent;
}

// The way by which zooming, panning, fitting and a change of system take effect: it records the
// former view, marks the view as placed, tells listeners and asks for a render.
void MapView::setViewport(const render::MapViewport &viewport)
{
    // A view is kept only if it showed something and the new one has the same coordinate system,
    // so a change of system is not itself a step.
    if (m_recordHistory && !m_viewport.sceneRect().isEmpty() && m_viewport.coordSystem() == viewport.coordSystem() &&
        (!m_lastRecorded.isValid() || m_lastRecorded.elapsed() > HistoryGapMs)) {
        m_history.append(m_viewport);
        if (m_history.size() > HistoryDepth)
            m_history.removeFirst();
    }
    // Restarted on each recordable change, even one that was not kept, so a long drag stays a
    // single step however long it lasts.
    if (m_recordHistory)
        m_lastRecorded.start();
    m_viewport = viewport;
    m_placed = true;
    emit viewportChanged();
    scheduleRender();
}

void MapView::showRect(const QRectF &scene)
{
    render::MapViewport viewport = m_viewport;
    // A point or a line still gets a usable scale.
    QRectF rect = scene.normalized();
    // A point at (5, 5) becomes the square from 4.5 to 5.5 on both axes, in scene units.
    if (rect.width() <= 0 && rect.height() <= 0)
        rect.adjust(-0.5, -0.5, 0.5, 0.5);
    viewport.showRect(rect);
    setViewport(viewport);
}

// Keeps the same ground in sight by transforming the shown rectangle to the new system. If that
// fails the viewport is not refitted. The highlight has to be rebuilt because its shapes are
// stored in the former system.
void MapView::setCoordSystem(const cs::CoordSystemPtr &system)
{
    const cs::CoordSystemPtr former = m_viewport.coordSystem();
    const QRectF shown = m_viewport.sceneRect();
    render::MapViewport viewport = m_viewport;
    viewport.setCoordSystem(system);
    if (former && system) {
        const dp::GeoRect moved = dp::GeoRect(shown, former).transformedToCoordSystem(system);
        if (!moved.isUnknown())
            viewport.showRect(moved.rect());
    }
    setViewport(viewport);
    refreshHighlight();
    emit coordSystemChanged();
}

// Tells whether data in one system can be shown in the other. A missing system sets no obstacle.
// Non-earth systems have no transformation to others, so they fit only an equal one; for the rest
// an exception while building the transformation means no.
bool MapView::isTransformable(const cs::CoordSystemPtr &from, const cs::CoordSystemPtr &to)
{
    if (!from || !to || from == to)
        return true;
    if (from->isNonEarth() || to->isNonEarth())
        return from->isEqual(*to);
    try {
        return geometry::coordTransform(from, to) != nullptr;
    } catch (const std::exception &) {
        return false;
    }
}

namespace {

QString systemName(const cs::CoordSystem &system)
{
    return system.description().isEmpty() ? system.prjStr() : system.description();
}

} // namespace

// Returns true if the layer can be shown, possibly after the user agreed to switch the map to the
// layer's system. Otherwise it pushes a warning and returns false; leaving the layer out is up to
// the caller.
bool MapView::checkLayerCSWithConfirm(const render::Layer *layer)
{
    const cs::CoordSystemPtr own = layer ? layer->coordSystem() : nullptr;
    const cs::CoordSystemPtr shown = m_viewport.coordSystem();
    if (isTransformable(own, shown))
        return true;
    // Both systems are non-null here, since isTransformable accepts a missing one; that is why
    // they may be dereferenced.
    QuestionMsg question(tr("Координатная система"),
                         tr("Слой \"%1\" в системе \"%2\" не может быть показан на карте в системе \"%3\".\n"
                            "Перевести карту в систему слоя?")
                             .arg(layer->name(), systemName(*own), systemName(*shown)));
    question.setDefaultButton(QMessageBox::Yes);
    if (messageDlg(question, this) == QMessageBox::Yes) {
        if (m_map)
            m_map->setCoordSystem(own);
        setCoordSystem(own);
        return true;
    }
    NotificationManager::staticPush(tr("Слой не показан"),
                                    tr("Слой \"%1\" не будет показан: его координатная система не переводится в "
                                       "систему карты")
                                        .arg(layer->name()),
                                    Notification::Warning, 5000);
    return false;
}

void MapView::setCenter(const QPointF &scene)
{
    render::MapViewport viewport = m_viewport;
    viewport.setCenter(scene);
    setViewport(viewport);
}

void MapView::setScale(double sceneUnitsPerPixel)
{
    // Written as a negation so that NaN is refused together with zero and negative values.
    if (!(sceneUnitsPerPixel > 0))
        return;
    render::MapViewport viewport = m_viewport;
    viewport.setScale(sceneUnitsPerPixel);
    setViewport(viewport);
}

void MapView::zoomAt(const QPointF &widgetPoint, double factor)
{
    if (!(factor > 0))
        return;
    // The scene point under the cursor stays where it is.
    const QPointF fixed = m_viewport.mapToScene(widgetPoint);
    render::MapViewport viewport = m_viewport;
    viewport.setScale(m_viewport.scale() / factor);
    const QPointF moved = viewport.mapToScene(widgetPoint);
    // The new scale alone would put another scene point under the cursor; shifting the centre by
    // the difference brings the former one back.
    viewport.setCenter(viewport.center() + (fixed - moved));
    setViewport(viewport);
}

// Moves the picture along with the pointer, so the centre goes the opposite way. Mapping two
// points and subtracting turns pixels into scene units whatever the direction of the scene's axes.
void MapView::panBy(const QPointF &pixels)
{
    const QPointF from = m_viewport.mapToScene(QPointF(0, 0));
    const QPointF to = m_viewport.mapToScene(pixels);
    render::MapViewport viewport = m_viewport;
    viewport.setCenter(m_viewport.center() - (to - from));
    setViewport(viewport);
}

void MapView::zoomExtend()
{
    const QRectF extent = fullExtent();
    if (!extent.isNull() || !extent.topLeft().isNull())
        showRect(extent);
}

void MapView::fitUntilPlaced()
{
    // Fitting is no placing: a view nobody placed fits its layers again at
    // its next size (a new window is laid out after its first layer came).
    if (m_placed)
        return;
    // Nor is it a step of the view's history.
    m_recordHistory = false;
    // Ends in setViewport, which marks the view as placed; the flag is therefore taken back below.
    zoomExtend();
    m_recordHistory = true;
    m_placed = false;
}

void MapView::redraw()
{
    scheduleRender();
}

// Blocks the caller but keeps handling events, because both the scheduled start and the result of
// the pass arrive through the event loop of this thread. User input is held back meanwhile, so it
// cannot change the view during the wait.
void MapView::waitForRender()
{
    while (m_scheduled || m_pass)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}

void MapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!m_image.isNull()) {
        // An unchanged scene is drawn pixel for pixel; otherwise the image is scaled into the
        // rectangle its scene covers now.
        if (m_imageScene == m_viewport.sceneRect())
            painter.drawImage(QPointF(0, 0), m_image);
        else
            // The former picture moved to where its scene now lies, until the new one is ready.
            painter.drawImage(m_viewport.mapToDevice(m_imageScene), m_image);
    }
    // The highlight follows the view at once; the picture beneath may still be drawn.
    paintHighlight(painter);
    if (Tool *current = tool())
        current->paintEvent(nullptr, &painter);
    // Where a click would snap to, while the pointer hovers.
    if (const std::optional<QPointF> hover = snapHover())
        paintSnapMarker(painter, m_viewport.mapToDevice(*hover));
}

// The order matters: the cursor position is reported first, then a tool may claim the wheel, then
// navigation, and only what is left reaches the snap marker and the base class. Events used by
// navigation, such as a middle-button drag, go no further.
bool MapView::event(QEvent *event)
{
    if (event->type() == QEvent::MouseMove)
        emit mouseMoved(mapToScene(static_cast<QMouseEvent *>(event)->localPos()));
    // A tool may take the wheel before it zooms.
    if (Tool *current = tool(); event->type() == QEvent::Wheel && current && current->handleEvent(this, event)) {
        event->accept();
        return true;
    }
    if (navigate(event))
        return true;
    followSnap(event);
    return ItemView::event(event);
}

// Keeps the node near the pointer for paintEvent. Leaving the widget, or moving with snapping off,
// clears it; other events leave it alone. It repaints only when the node changes, not on every
// mouse move.
void MapView::followSnap(QEvent *event)
{
    std::optional<QPointF> hover;
    if (event->type() == QEvent::MouseMove && snapMode()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        hover = SnapNodes::of(this)->nearest(mouse->localPos(), SnapFilter::sensitiveRadius());
    } else if (event->type() != QEvent::Leave && event->type() != QEvent::MouseMove) {
        return;
    }
    if (hover != m_snapHover) {
        m_snapHover = hover;
        update();
    }
}

std::optional<QPointF> MapView::snapHover() const
{
    return snapMode() ? m_snapHover : std::nullopt;
}

// Returns true when the event was used up. The middle-drag position is set only between press and
// release of that button, so its presence tells that a drag is going on.
bool MapView::navigate(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int notches = wheel->angleDelta().y();
        if (notches == 0)
            return false;
        // The variable holds Qt's wheel delta, 120 for one usual notch. 240 gives 1.5 squared, or
        // 2.25; -120 gives 1 / 1.5; the smaller deltas of fine wheels give a matching part of a
        // step.
        zoomAt(wheel->position(), std::pow(ZoomStep, notches / 120.0));
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::MiddleButton)
            return false;
        m_middleDrag = mouse->pos();
        setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_middleDrag)
            return false;
        panBy(mouse->pos() - *m_middleDrag);
        // Each move pans by the distance since the last one, so the position has to be brought up
        // to date every time.
        m_middleDrag = mouse->pos();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::MiddleButton || !m_middleDrag)
            return false;
        // Covers the distance between the last move event and the release.
        panBy(mouse->pos() - *m_middleDrag);
        m_middleDrag.reset();
        unsetCursor();
        return true;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const QPointF centre = QRectF(rect()).center();
        // "=" counts as plus, as the two share a key on many keyboards and Shift is then not
        // needed.
        if (key->key() == Qt::Key_Plus || key->key() == Qt::Key_Equal)
            zoomAt(centre, ZoomStep);
        else if (key->key() == Qt::Key_Minus)
            zoomAt(centre, 1 / ZoomStep);
        else
            return false;
        return true;
    }
    default:
        return false;
    }
}

void MapView::resizeEvent(QResizeEvent *event)
{
    ItemView::resizeEvent(event);
    // Set directly rather than through setViewport, so a resize neither enters the history nor
    // marks the view as placed.
    m_viewport.setDeviceRect(QRectF(QPointF(0, 0), QSizeF(size())));
    fitUntilPlaced();
    emit viewportChanged();
    scheduleRender();
}

// Merges the requests of one event-loop turn into a single pass, so callers may ask as often as
// they like.
void MapView::scheduleRender()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &MapView::startRender);
}

// Replaces the running pass, if any, with one for the present state. The replaced pass sends no
// renderFinished; the signal comes from its successor.
void MapView::startRender()
{
    m_scheduled = false;
    if (m_pass) {
        m_pass->cancel = true;
        ++m_canceled;
        m_pass.reset();
    }
    // With nothing to draw the signal is still sent, so listeners are not left waiting.
    if (!m_map || m_viewport.deviceRect().isEmpty() || m_viewport.sceneRect().isEmpty()) {
        emit renderFinished();
        return;
    }
    auto pass = std::make_shared<Pass>();
    pass->viewport = m_viewport;
    pass->dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    QHash<const render::Layer *, const render::Layer *> copies;
    for (const render::Layer *layer : m_map->rootGroup()->visibleLayers()) {
        render::Layer *copy = layer->clone();
        if (!copy)
            continue;
        // The copy is read on the drawing thread and may die there.
        copy->moveToThread(nullptr);
        pass->layers.emplace_back(copy);
        copies.insert(layer, copy);
    }
    // The labels are keyed to layers, so they are moved from the originals to the copies the
    // worker will see.
    pass->labels = m_map->labelContainer().remapped(copies);
    pass->owner = m_self;
    m_pass = pass;
    ++m_passes;
    renderPool().start(QRunnable::create([pass] {
        QList<const render::Layer *> layers;
        for (const auto &layer : pass->layers)
            layers.append(layer.get());
        const auto showPartial = [pass](const QImage &partial) {
            // Posted to the application object, not to the view: the view may be gone by now, and
            // the worker must not touch it. Whether it still lives is checked on the GUI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [pass, partial] {
                    if (MapView *view = *pass->owner)
                        view->showPartial(pass, partial);
                },
                Qt::QueuedConnection);
        };
        const QImage image =
            render::MapRenderer().render(layers, pass->viewport, pass->dpi, &pass->cancel, nullptr, showPartial,
                                         &pass->labels);
        // Read after rendering, as a cancelled pass returns an unfinished picture.
        const bool complete = !pass->cancel;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pass, image, complete] {
                if (MapView *view = *pass->owner)
                    view->finishPass(pass, image, complete);
            },
            Qt::QueuedConnection);
    }));
}

void MapView::finishPass(const std::shared_ptr<Pass> &pass, const QImage &image, bool complete)
{
    // A result queued before its pass was replaced is dropped here. The caller holds the pass, so
    // a newer one cannot have the same address.
    if (pass != m_pass)
        return;
    m_pass.reset();
    if (complete) {
        m_image = image;
        m_imageScene = pass->viewport.sceneRect();
        update();
    }
    emit renderFinished();
}

void MapView::showPartial(const std::shared_ptr<Pass> &pass, const QImage &image)
{
    // Partial pictures replace the image but leave the pass current; finishPass ends it.
    if (pass != m_pass || pass->cancel)
        return;
    m_image = image;
    m_imageScene = pass->viewport.sceneRect();
    update();
}

// Connects the item and, for a group, everything below it; items inserted later are connected as
// they come.
void MapView::watchItem(render::MapItem *item)
{
    connect(item, &render::MapItem::visibilityChanged, this, [this, item] {
        emit mapItemVisibilityChanged(item);
        refreshHighlight();
        scheduleRender();
    });
    connect(item, &render::MapItem::redrawNeeded, this, &MapView::scheduleRender);
    if (auto *group = qobject_cast<render::LayerGroup *>(item)) {
        connect(group, &render::LayerGroup::itemInserted, this, [this](render::MapItem *inserted) {
            watchItem(inserted);
            // The first layer of an empty map sets the view's system and extent.
            if (auto *layer = qobject_cast<render::Layer *>(inserted); layer && !m_viewport.coordSystem())
                m_viewport.setCoordSystem(layer->coordSystem());
            // The system was set without setViewport, so a new view is still unplaced and fits the
            // layer now. In a placed view this does nothing, and the call below asks for the
            // render.
            fitUntilPlaced();
            scheduleRender();
        });
        connect(group, &render::LayerGroup::itemRemoved, this, [this](render::MapItem *removed) {
            disconnect(removed, nullptr, this, nullptr);
            scheduleRender();
        });
        connect(group, &render::LayerGroup::childOrderChanged, this, &MapView::scheduleRender);
        for (int i = 0; i < group->count(); ++i)
            watchItem(group->item(i));
    }
}

void MapView::addLegend(render::LegendItemGroup *group)
{
    m_legends->addLegend(group);
}

} // namespace norvia::gui
