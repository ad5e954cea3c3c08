/*
 * Shows a map as an image drawn on a background thread. Changes to the viewport, size, layers or
 * visibility lead to scheduleRender(), which merges the requests made before the event loop runs
 * again. startRender() then cancels the running pass, clones the visible layers and queues a new
 * pass. The worker posts its image back to the application's thread, where finishPass() takes it
 * only if its pass is still current. m_pass, m_scheduled and m_viewport belong to the GUI thread;
 * the worker uses the copies in its Pass.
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

#include <QCoreApplication>
#include <QPainter>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include <vector>

namespace norvia::gui {

// One drawing pass: copies of the visible layers (top first) and the
// viewport as they were when the pass started. Owned jointly by the view
// and the worker; whoever lets go last deletes the copies.
struct MapView::Pass
{
    // Set on the GUI thread while the drawing thread reads it, hence atomic.
    std::atomic_bool cancel{false};
    // Points to the cell that holds the view's address. The view's destructor nulls the cell,
    // which tells a late pass that nobody is waiting for it.
    std::shared_ptr<MapView *> owner;
    std::vector<std::unique_ptr<render::Layer>> layers;
    render::MapViewport viewport;
    double dpi = 96;
};

namespace {

// One drawing thread for every view: a cancelled pass ends at its next
// feature, so the newer one waits little, and the data sources are read by
// one pass at a time.
QThreadPool &renderPool();

// A cancelled pass may still be inside a transformation: it must end before
// the application goes and the coordinate systems with it.
void finishRendering() { renderPool().waitForDone(); }

QThreadPool &renderPool()
{
    // Built on first use. A static initializer runs once, so the post routine is registered a
    // single time. The pool is not deleted, so no destructor has to wait for its thread during
    // static destruction.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        qAddPostRoutine(finishRendering);
        return made;
    }();
    return *pool;
}

} // namespace

MapView::MapView(render::Map *map, QWidget *parent)
    : ItemView(parent), m_map(map), m_self(std::make_shared<MapView *>(this)), m_legends(new render::LegendManager(this))
{
    // Qt no longer erases the background, so paintEvent() has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(16, 16);
    if (map) {
        // A map without a parent becomes a child of the view and is deleted with it; a map that
        // has an owner stays with that owner.
        if (!map->parent())
            map->setParent(this);
        cs::CoordSystemPtr system = map->coordSystem();
        const QList<render::Layer *> layers = map->layers();
        // A map without a system of its own is shown in that of its first layer. If that is
        // missing too, a layer inserted later can supply it, see watchItem().
        if (!system && !layers.isEmpty())
            system = layers.constFirst()->coordSystem();
        m_viewport.setCoordSystem(system);
        watchItem(map->rootGroup());
    }
    m_viewport.setDeviceRect(QRectF(QPointF(0, 0), QSizeF(size())));
}

// Does not wait for the worker, which holds its own reference to the pass. Clearing the cell makes
// the posted result a no-op, and the cancel flag shortens the remaining drawing.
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

QString MapView::defaultName() const
{
    QStringList names;
    if (m_map)
        for (const render::Layer *layer : m_map->layers())
            names.append(layer->name().isEmpty() ? layer->defaultName() : layer->name());
    // Layers "Roads" and "Rivers" give "Roads, Rivers" followed by the default text. Both values
    // go into one arg() call, so a "%2" inside a layer name is not replaced.
    return names.isEmpty() ? defaultNameText() : QStringLiteral("%1 %2").arg(names.join(QStringLiteral(", ")), defaultNameText());
}

void MapView::followSelection(dp::SelectionManager *manager)
{
    m_selectionManager = manager;
    // The notification is posted rather than sent at once, so it goes out after the code that
    // changed the selection has returned to the event loop. The selection model is the timer's
    // context: if it is gone by then, the call is dropped.
    if (manager)
        connect(manager, &dp::SelectionManager::changed, this,
                [this] { QTimer::singleShot(0, selectionModel(), &ItemSelectionModel::notifyFeatureSelectionChanged); });
}

dp::SelectionManager *MapView::selectionManager() const
{
    return static_cast<dp::SelectionManager *>(m_selectionManager.data());
}

// The number of decimals is fixed: with m_precision 2, the point (12.5, 7) gives "12.50, 7.00".
QString MapView::getSceneCoordString(const QPointF &scene) const
{
    return QStringLiteral("%1, %2").arg(scene.x(), 0, 'f', m_precision).arg(scene.y(), 0, 'f', m_precision);
}

bool MapView::canEdit(int operation) const
{
    const render::Layer *editable = m_map ? m_map->editableLayer() : nullptr;
    return editable && editable->canBeEditable(operation);
}

// A unit set explicitly wins over that of the view's system; with neither, a default LinearUnit is
// returned.
cs::LinearUnit MapView::distanceUnit() const
{
    if (m_distanceUnit)
        return *m_distanceUnit;
    return m_viewport.coordSystem() ? m_viewport.coordSystem()->unit() : cs::LinearUnit();
}

void MapView::setDistanceUnit(const cs::LinearUnit &unit)
{
    m_distanceUnit = unit;
}

// Works in the view's coordinate system: a layer in another system has its rectangle converted
// first, and one that cannot be converted is left out.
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
        // QRectF::isNull() looks only at the size, so a lone point at (5, 5) also counts as null.
        // The corner test keeps it from being taken for a layer without content.
        if (rect.isNull() && rect.topLeft().isNull())
            continue;
        extent = extent.isNull() ? rect : extent.united(rect);
    }
    return extent;
}

// Panning, zooming and showing a rectangle end here. Setting m_placed stops fitUntilPlaced() from
// overriding the position later.
void MapView::setViewport(const render::MapViewport &viewport)
{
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
    if (rect.width() <= 0 && rect.height() <= 0)
        rect.adjust(-0.5, -0.5, 0.5, 0.5);
    viewport.showRect(rect);
    setViewport(viewport);
}

// Keeps the same area in sight by converting the visible rectangle to the new system. If there was
// no former system, or the conversion fails, no rectangle is fitted.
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
    emit coordSystemChanged();
}

// A missing system counts as transformable, since there is nothing to convert. A non-earth system
// goes only with an equal one. For the rest, building the transformation is the test, and an
// exception from it means no.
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

bool MapView::checkLayerCSWithConfirm(const render::Layer *layer)
{
    const cs::CoordSystemPtr own = layer ? layer->coordSystem() : nullptr;
    const cs::CoordSystemPtr shown = m_viewport.coordSystem();
    // Returns true when either system is missing, so past this point layer, own and shown are
    // non-null and can be dereferenced.
    if (isTransformable(own, shown))
        return true;
    QuestionMsg question(tr("Координатная система"),
                         tr("Слой \"%1\" в системе \"%2\" не может быть показан на карте в системе \"%3\".\n"
                            "Перевести карту в систему слоя?")
                             .arg(layer->name(), systemName(*own), systemName(*shown)));
    question.setDefaultButton(QMessageBox::Yes);
    if (messageDlg(question, this) == QMessageBox::Yes) {
        // Map and view change together, so that the map's stored system matches the one shown.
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
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(sceneUnitsPerPixel > 0))
        return;
    render::MapViewport viewport = m_viewport;
    viewport.setScale(sceneUnitsPerPixel);
    setViewport(viewport);
}

// A factor above 1 zooms in. Example along x: centre 0 lies at pixel 100, scale 2, cursor at pixel
// 150, so fixed is 100. Factor 2 gives scale 1 and moved becomes 50. The centre shifts by 50, and
// pixel 150 shows 100 again.
void MapView::zoomAt(const QPointF &widgetPoint, double factor)
{
    if (!(factor > 0))
        return;
    // The scene point under the cursor stays where it is.
    const QPointF fixed = m_viewport.mapToScene(widgetPoint);
    render::MapViewport viewport = m_viewport;
    viewport.setScale(m_viewport.scale() / factor);
    const QPointF moved = viewport.mapToScene(widgetPoint);
    viewport.setCenter(viewport.center() + (fixed - moved));
    setViewport(viewport);
}

// The difference of two mapped points turns the pixel offset into scene units, with the axis
// directions included. It is subtracted so that the picture follows the pointer: 10 pixels to the
// right at 2 units per pixel moves the centre 20 units left.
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
    // An extent without size still counts unless it lies at the origin: showRect() widens a point
    // at (5, 5) to 4.5 to 5.5 on both axes.
    if (!extent.isNull() || !extent.topLeft().isNull())
        showRect(extent);
}

void MapView::fitUntilPlaced()
{
    // Fitting is no placing: a view nobody placed fits its layers again at
    // its next size (a new window is laid out after its first layer came).
    if (m_placed)
        return;
    zoomExtend();
    // zoomExtend() can end in setViewport(), which sets the flag, so it is cleared again here.
    m_placed = false;
}

void MapView::redraw()
{
    scheduleRender();
}

// Blocks until no pass is scheduled or running, yet keeps the event loop turning, because both the
// start timer and the worker's result arrive through it. User input is held back meanwhile. Call
// it on the GUI thread.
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
        if (m_imageScene == m_viewport.sceneRect())
            painter.drawImage(QPointF(0, 0), m_image);
        else
            // The former picture moved to where its scene now lies, until the new one is ready.
            painter.drawImage(m_viewport.mapToDevice(m_imageScene), m_image);
    }
    // The tool draws last, on top of the map. It gets a null event, so a tool has to manage with
    // the painter alone.
    if (Tool *current = tool())
        current->paintEvent(nullptr, &painter);
}

void MapView::resizeEvent(QResizeEvent *event)
{
    ItemView::resizeEvent(event);
    // The device rectangle comes first, since both the fitting and the next pass read it.
    m_viewport.setDeviceRect(QRectF(QPointF(0, 0), QSizeF(size())));
    fitUntilPlaced();
    emit viewportChanged();
    scheduleRender();
}

// The zero timer runs once control is back in the event loop. Until then the flag swallows further
// requests, so a pan and a resize in the same turn cost one pass.
void MapView::scheduleRender()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, &MapView::startRender);
}

void MapView::startRender()
{
    // Cleared before anything else, so that a change made from here on can schedule the next pass.
    m_scheduled = false;
    if (m_pass) {
        m_pass->cancel = true;
        ++m_canceled;
        // Letting go of the pass makes finishPass() ignore its result; the worker keeps it alive
        // until it is done.
        m_pass.reset();
    }
    // With nothing to draw, the signal is still emitted, so that listeners waiting for the end of
    // a pass are not left hanging.
    if (!m_map || m_viewport.deviceRect().isEmpty() || m_viewport.sceneRect().isEmpty()) {
        emit renderFinished();
        return;
    }
    auto pass = std::make_shared<Pass>();
    pass->viewport = m_viewport;
    pass->dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // Cloning happens here on the GUI thread, so the worker never reads a layer that is being
    // edited. A layer whose clone() gives null is missing from the picture.
    for (const render::Layer *layer : m_map->rootGroup()->visibleLayers()) {
        render::Layer *copy = layer->clone();
        if (!copy)
            continue;
        // The copy is read on the drawing thread and may die there.
        copy->moveToThread(nullptr);
        pass->layers.emplace_back(copy);
    }
    pass->owner = m_self;
    m_pass = pass;
    ++m_passes;
    // The lambda captures the shared pointer by value, so layers, viewport and cancel flag outlive
    // the view if need be.
    renderPool().start(QRunnable::create([pass] {
        QList<const render::Layer *> layers;
        for (const auto &layer : pass->layers)
            layers.append(layer.get());
        const QImage image = render::MapRenderer().render(layers, pass->viewport, pass->dpi, &pass->cancel);
        // Read after drawing: a pass cancelled midway may have returned a partial image.
        const bool complete = !pass->cancel;
        // Posted to the application object because the view may no longer exist. The call runs on
        // the GUI thread, where the view is also destroyed, so the view cannot vanish between the
        // test and finishPass().
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pass, image, complete] {
                if (MapView *view = *pass->owner)
                    view->finishPass(pass, image, complete);
            },
            Qt::QueuedConnection);
    }));
}

// A superseded pass returns without a signal, so renderFinished speaks for the newest request.
void MapView::finishPass(const std::shared_ptr<Pass> &pass, const QImage &image, bool complete)
{
    if (pass != m_pass)
        return;
    m_pass.reset();
    if (complete) {
        m_image = image;
        // Records the area the image covers, so that paintEvent() can shift or stretch it when the
        // viewport has moved on.
        m_imageScene = pass->viewport.sceneRect();
        update();
    }
    emit renderFinished();
}

// Follows an item and, for a group, its children by recursion, so nested groups are covered. Items
// inserted later are watched as they arrive.
void MapView::watchItem(render::MapItem *item)
{
    connect(item, &render::MapItem::visibilityChanged, this, [this, item] {
        emit mapItemVisibilityChanged(item);
        scheduleRender();
    });
    connect(item, &render::MapItem::redrawNeeded, this, &MapView::scheduleRender);
    if (auto *group = qobject_cast<render::LayerGroup *>(item)) {
        connect(group, &render::LayerGroup::itemInserted, this, [this](render::MapItem *inserted) {
            watchItem(inserted);
            // The first layer of an empty map sets the view's system and extent.
            if (auto *layer = qobject_cast<render::Layer *>(inserted); layer && !m_viewport.coordSystem())
                m_viewport.setCoordSystem(layer->coordSystem());
            // Comes after the system is set, because fullExtent() converts the layers into it. It
            // does nothing once the view has been placed.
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
