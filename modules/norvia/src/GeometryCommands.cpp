/*
 * Edits the objects selected in the editable layer of the active map view. The constructor
 * registers the actions; each editing command finds the view, asks for numbers where it needs them
 * and calls an operation. An operation reads the selection into a Selected, computes its results
 * in memory under a progress task, mostly with GEOS, and refuses the whole when one object fails
 * or comes out empty. Nothing is written before that: store then modifies features, insertAll adds
 * new ones, each as one undoable step. The erasing and splitting commands share the target, a
 * table and ids kept by setTarget until clearTarget, and updateActions enables the actions to
 * match.
 */
#include <norvia/app/GeometryCommands.h>

#include <norvia/app/ObjectClipboard.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/concurrent/Task.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/GeoRect.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/GeoBuffer.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/GeosConvertable.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/Operations.h>
#include <norvia/geometry/Transform.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/EditableLayer.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/SnapFilter.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/render/Map.h>
#include <norvia/render/StyleService.h>
#include <norvia/render/TableLayer.h>
#include <norvia/utils/ErrorTracer.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QLineF>
#include <QPainter>

#include <cmath>

#include <geos_c.h>

namespace norvia {

namespace {

using Selected = GeometryCommands::Selected;

// Reads one operation's input from the table. The result is filled as far as the checks get: the
// table can be set while the features stay empty, which lets eraseTarget and splitTarget tell a
// missing target from an empty selection. Callers must look at the features, not just at the
// table. The features come in the cursor's order, which need not be the order of selection.
Selected selectedOf(gui::MapView *view, dp::SelectionManager *selection)
{
    Selected selected;
    render::Map *map = view ? view->map() : nullptr;
    selected.table = gui::editableTableOf(map);
    auto *layer = map ? qobject_cast<render::TableLayer *>(map->editableLayer()) : nullptr;
    if (!selected.table || !layer || !selection)
        return selected;
    selected.geometryAttribute = layer->geometryAttributeName();
    const QList<dp::FeatureId> ids = selection->selection(selected.table.get());
    if (ids.isEmpty())
        return selected;
    // All attributes are fetched, not just the geometry, because the features are later copied
    // whole for writing back or turned into new objects with the same attributes.
    const dp::CursorPtr cursor =
        selected.table->select(dp::QuerySelectById(ids, selected.table->tableSchema().names()));
    while (cursor->moveNext())
        if (const dp::FeaturePtr feature = cursor->item())
            selected.features.append(feature);
    return selected;
}

// Takes the geometry out of the attribute's variant with a checked cast. A missing attribute or a
// value of another kind gives null, so test before dereferencing. The operations filter their
// features with this once, and their work functions then dereference its result without a further
// test.
geometry::GeometryPtr geometryOf(const dp::Feature &feature, const QString &attribute)
{
    return std::dynamic_pointer_cast<geometry::Geometry>(
        feature.getAttribute(attribute).value<serialization::SerializablePtr>());
}

bool containsId(const QList<dp::FeatureId> &ids, const dp::FeatureId &id)
{
    return std::any_of(ids.cbegin(), ids.cend(), [&id](const dp::FeatureId &each) { return each == id; });
}

// The target's outline over a map view, in red, as the table holds it now;
// it follows the view and goes with it.
class TargetOverlay : public QWidget
{
public:
    TargetOverlay(gui::MapView *view, std::weak_ptr<dp::TransactionalTable> table, QList<dp::FeatureId> ids,
                  QString attribute)
        : QWidget(view), m_view(view), m_table(std::move(table)), m_ids(std::move(ids)), m_attribute(std::move(attribute))
    {
        setObjectName(QStringLiteral("targetOverlay"));
        // The overlay covers the entire view. Without this attribute it would take the mouse
        // events meant for the map beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(view->rect());
        // No layout manages the overlay, so its size has to be copied from the view by hand. The
        // explicit update is needed as well: panning or zooming moves the outline on the screen
        // without changing the size, and an unchanged size alone causes no repaint.
        connect(view, &gui::MapView::viewportChanged, this, [this] {
            setGeometry(m_view->rect());
            update();
        });
        // The geometry is not cached, so a repaint is enough to show a target that was edited.
        // With the overlay as the receiver, Qt drops the connection when the overlay is deleted.
        // qOverload picks the update without arguments out of its overloads.
        if (const auto held = m_table.lock())
            connect(held.get(), &dp::TransactionalTable::historyChanged, this, qOverload<>(&QWidget::update));
        // A child widget created after its parent became visible stays hidden until it is shown;
        // raising it puts it above the view's other children.
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The table is held weakly so that an outline does not keep a closed table alive. The lock
        // lasts for this one painting, and once the table is gone nothing is drawn.
        const auto table = m_table.lock();
        if (!table || m_ids.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(220, 0, 0), 2, Qt::DashLine));
        const render::MapViewport &viewport = m_view->mapViewport();
        // Queried at each repaint, with the geometry as the sole attribute to keep it light. The
        // parts are requested in the viewport's coordinate system because mapToDevice is applied
        // to them directly.
        const dp::CursorPtr cursor = table->select(dp::QuerySelectById(m_ids, {m_attribute}));
        while (cursor->moveNext())
            if (const geometry::GeometryPtr g = cursor->item() ? geometryOf(*cursor->item(), m_attribute) : nullptr)
                for (const QPolygonF &part : gui::nodeParts(*g, viewport.coordSystem()))
                    painter.drawPolyline(viewport.mapToDevice(part));
    }

private:
    gui::MapView *m_view;
    std::weak_ptr<dp::TransactionalTable> m_table;
    QList<dp::FeatureId> m_ids;
    QString m_attribute;
};

// The geometry's GEOS form in the system (its own when null or equal).
geometry::GeosGeometryPtr geosIn(const geometry::Geometry &g, const cs::CoordSystemPtr &system)
{
    // Transforms only on a real difference, which spares equal systems needless rounding. If
    // either system is missing, the coordinates are taken as they are. A failed transformation
    // gives null, and collectionOf then leaves that geometry out.
    if (system && g.coordSystem() && !geometry::Geometry::orvexEqual(system, g.coordSystem())) {
        const geometry::GeometryUPtr carried = g.transformed(system);
        return carried ? geometry::toGeos(*carried) : nullptr;
    }
    return geometry::toGeos(g);
}

// One GEOS collection of the geometries carried into the system.
geometry::GeosGeometryPtr collectionOf(const QList<geometry::GeometryPtr> &geometries, const cs::CoordSystemPtr &system)
{
    // GEOSGeom_createCollection_r takes ownership of the parts, so each is released from its smart
    // pointer; otherwise it would be freed twice. The array itself stays with the vector.
    // Geometries that are null or have no GEOS form are skipped, so positions in the collection
    // need not match positions in the list.
    std::vector<GEOSGeometry *> parts;
    for (const geometry::GeometryPtr &g : geometries)
        if (geometry::GeosGeometryPtr own = g ? geosIn(*g, system) : nullptr)
            parts.push_back(own.release());
    return geometry::GeosGeometryPtr(GEOSGeom_createCollection_r(geometry::geosHandle(), GEOS_GEOMETRYCOLLECTION,
                                                                 parts.data(), unsigned(parts.size())));
}

// The components of the dimension (0 points, 1 lines, 2 areas) as one geometry; null when there are none.
geometry::GeosGeometryPtr ofDimension(const GEOSGeometry *g, int dimension)
{
    // Walks down through nested collections and gathers copies of the single geometries that fit.
    // From a polygon, a line and a point, dimension 2 gives the plain polygon; from two polygons
    // and a line it gives a multipolygon of two. The result shares nothing with the source, so
    // callers may pass the pointer of a temporary.
    GEOSContextHandle_t h = geometry::geosHandle();
    if (!g || GEOSisEmpty_r(h, g) == 1)
        return nullptr;
    std::vector<GEOSGeometry *> kept;
    // A std::function rather than auto, because the lambda calls itself by name to enter nested
    // collections.
    const std::function<void(const GEOSGeometry *)> collect = [&](const GEOSGeometry *each) {
        const int type = GEOSGeomTypeId_r(h, each);
        if (type == GEOS_GEOMETRYCOLLECTION || type == GEOS_MULTIPOLYGON || type == GEOS_MULTILINESTRING
            || type == GEOS_MULTIPOINT) {
            for (int i = 0; i < GEOSGetNumGeometries_r(h, each); ++i)
                collect(GEOSGetGeometryN_r(h, each, i));
        } else if (GEOSGeom_getDimensions_r(h, each) == dimension && GEOSisEmpty_r(h, each) == 0) {
            // GEOSGetGeometryN_r returns a pointer into the parent, which goes on owning it. The
            // clone is what may be handed to a new collection.
            kept.push_back(GEOSGeom_clone_r(h, each));
        }
    };
    collect(g);
    if (kept.empty())
        return nullptr;
    // A single component is returned as it is, without a multi-geometry around it, so a simple
    // polygon stays a simple polygon.
    if (kept.size() == 1)
        return geometry::GeosGeometryPtr(kept.front());
    const int multi = dimension == 2 ? GEOS_MULTIPOLYGON : dimension == 1 ? GEOS_MULTILINESTRING : GEOS_MULTIPOINT;
    return geometry::GeosGeometryPtr(GEOSGeom_createCollection_r(h, multi, kept.data(), unsigned(kept.size())));
}

// Replaces each part by the one of the same index, in the order a transform is handed them.
class PartsReplacer : public geometry::Transform
{
public:
    PartsReplacer(cs::CoordSystemPtr system, QList<QPolygonF> parts) : m_system(std::move(system)), m_parts(std::move(parts)) {}
    bool isRectPreserving() const override { return false; }
    bool mapPoints(QPolygonF &points) const override
    {
        // The incoming points matter only by their turn: the first call receives part 0, the
        // second part 1. The outcome is right only if the transformation visits the parts in the
        // order in which gui::nodeParts listed them. Calls beyond the end of the list leave their
        // points unchanged.
        if (m_seen < m_parts.size())
            points = m_parts[m_seen];
        ++m_seen;
        return true;
    }
    cs::CoordSystemPtr coordSystem() const override { return m_system; }

private:
    cs::CoordSystemPtr m_system;
    QList<QPolygonF> m_parts;
    // Mutable because mapPoints is const. It is never set back, so one object serves a single pass
    // over a single geometry; noded builds a new one for each call.
    mutable int m_seen = 0;
};

// The points where the side crosses the segments, in their order from its start, its own ends left out.
QPolygonF crossingsAlong(const QLineF &side, const QList<QLineF> &segments)
{
    // Each crossing is stored with its distance from the start of the side, since the segments
    // come in no useful order. A side from (0,0) to (10,0) that is met first at x=7 and then at
    // x=3 yields distances 7 and 3, which the sort below turns into 3, 7.
    QList<std::pair<double, QPointF>> found;
    const QRectF box = QRectF(side.p1(), side.p2()).normalized();
    for (const QLineF &segment : segments) {
        if (!box.intersects(QRectF(segment.p1(), segment.p2()).normalized()) && box.width() > 0 && box.height() > 0)
            continue;
        QPointF at;
        // BoundedIntersection requires the point to lie on both pieces, so a meeting of their
        // prolongations does not count, and neither do parallel lines. The ends of the side are
        // nodes already; reporting them would only double those nodes.
        if (side.intersects(segment, &at) != QLineF::BoundedIntersection || at == side.p1() || at == side.p2())
            continue;
        found.append({QLineF(side.p1(), at).length(), at});
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QPolygonF points;
    // Two segments that join exactly on the side, such as neighbours of one line, both report the
    // same point. After the sort equal points stand next to each other, so comparing with the last
    // one kept is enough to drop the repeat.
    for (const auto &each : found)
        if (points.isEmpty() || points.constLast() != each.second)
            points.append(each.second);
    return points;
}

QList<QLineF> segmentsOf(const QList<geometry::GeometryPtr> &geometries, const cs::CoordSystemPtr &system)
{
    // Pairs neighbouring points, so a part of four points gives three segments and a part of one
    // point gives none. No closing side is made up: a ring is complete here only when its part
    // repeats the first point at the end.
    QList<QLineF> segments;
    for (const geometry::GeometryPtr &g : geometries)
        if (g)
            for (const QPolygonF &part : gui::nodeParts(*g, system))
                for (int i = 0; i + 1 < part.size(); ++i)
                    segments.append(QLineF(part[i], part[i + 1]));
    return segments;
}

// A length in the unit (the view's distance unit) in the units of the system.
double ownLength(const cs::LinearUnit &unit, double length, const cs::CoordSystemPtr &system)
{
    // Without a usable unit or system there is nothing to convert by, and the number is taken to
    // be in the system's units already.
    if (!unit.isValid() || unit.conversion() <= 0 || !system)
        return length;
    // Goes through metres. With a unit of 1000 metres, a length of 2 becomes 2000 metres; a system
    // whose unit is 0.5 metre then gets 4000. A system in degrees divides by the constant for
    // metres in a degree instead.
    const double metres = length * unit.conversion();
    return system->unit().isDegree()          ? metres / cs::CoordSystem::DEGREES_TO_METERS
           : system->unit().conversion() > 0 ? metres / system->unit().conversion()
                                              : length;
}


} // namespace

GeometryCommands::GeometryCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets,
                                   dp::SelectionManager *selection, QWidget *window)
    : QObject(window), m_actions(actions), m_widgets(widgets), m_selection(selection), m_window(window)
{
    // One row for each plain command. QT_TR_NOOP only marks the strings for the translation tools;
    // the translation itself happens in the loop below with tr. The ids are spelled out again in
    // updateActions, so a renamed or added command has to be changed in both places or its action
    // will not be switched on and off.
    const struct
    {
        QString id;
        const char *text;
        const char *toolTip;
        const char *icon;
        std::function<void()> run;
    } commands[] = {
        {QStringLiteral("BufferZoneItems"), QT_TR_NOOP("Буферная зона..."),
         QT_TR_NOOP("Буферные зоны выбранных объектов изменяемого слоя как новые объекты с их атрибутами"),
         "buffer_zone", [this] { bufferWithDialog(); }},
        {QStringLiteral("SetTarget"), QT_TR_NOOP("Назначить цель"),
         QT_TR_NOOP("Выбранные объекты изменяемого слоя становятся целью операций стирания"), "set_target",
         [this] { setTarget(); }},
        {QStringLiteral("ClearTarget"), QT_TR_NOOP("Снять цель"), QT_TR_NOOP("Объекты перестают быть целью"),
         "clear_target", [this] { clearTarget(); }},
        {QStringLiteral("EraseInnerTarget"), QT_TR_NOOP("Стереть внутри"),
         QT_TR_NOOP("Удаление из цели частей, лежащих внутри выбранных объектов"), "erase_inner_target",
         [this] {
             if (gui::MapView *view = activeView())
                 eraseTarget(*view, true);
         }},
        {QStringLiteral("EraseOuterTarget"), QT_TR_NOOP("Стереть снаружи"),
         QT_TR_NOOP("Удаление из цели частей, лежащих вне выбранных объектов"), "erase_outer_target",
         [this] {
             if (gui::MapView *view = activeView())
                 eraseTarget(*view, false);
         }},
        {QStringLiteral("SimplifyGeometry"), QT_TR_NOOP("Упростить..."),
         QT_TR_NOOP("Упрощение выбранных объектов изменяемого слоя с допуском (алгоритм Дугласа-Пекера)"),
         "simplify_geometry",
         [this] {
             gui::MapView *view = activeView();
             if (!view)
                 return;
             // An empty optional means the dialog was cancelled. It must stay distinct from a
             // tolerance of 0, which the dialog's range allows, hence the test of the optional and
             // not of the number.
             const std::optional<double> tolerance = askDistance(*view, tr("Упрощение"), tr("Допуск:"), 10);
             if (tolerance)
                 change(*view, Change::Simplify, *tolerance);
         }},
        {QStringLiteral("RemoveSelfIntersection"), QT_TR_NOOP("Исправить самопересечения"),
         QT_TR_NOOP("Правильная геометрия той же площади вместо выбранных объектов с самопересечениями"),
         "remove_self_intersection", [this] { changeActive(Change::MakeValid); }},
        {QStringLiteral("ConvertToPolygon"), QT_TR_NOOP("Преобразовать в полигоны"),
         QT_TR_NOOP("Замкнутые линии выбранных объектов становятся полигонами"), "convert_to_polygon",
         [this] { changeActive(Change::ToPolygon); }},
        {QStringLiteral("ConvertToPolyline"), QT_TR_NOOP("Преобразовать в полилинии"),
         QT_TR_NOOP("Границы выбранных полигонов становятся линиями"), "convert_to_polyline",
         [this] { changeActive(Change::ToPolyline); }},
        {QStringLiteral("SplitTarget"), QT_TR_NOOP("Разрезать цель"),
         QT_TR_NOOP("Разрезание цели выбранными областями: каждая часть - новый объект с атрибутами цели"),
         "split_target",
         [this] {
             if (gui::MapView *view = activeView())
                 splitTarget(*view, false);
         }},
        {QStringLiteral("PolylineSplitTarget"), QT_TR_NOOP("Разрезать цель линиями"),
         QT_TR_NOOP("Разрезание цели выбранными линиями: каждая часть - новый объект с атрибутами цели"),
         "polyline_split_target",
         [this] {
             if (gui::MapView *view = activeView())
                 splitTarget(*view, true);
         }},
        {QStringLiteral("GeneralizeGeometries"), QT_TR_NOOP("Генерализовать..."),
         QT_TR_NOOP("Упрощение выбранных объектов с допуском; общие границы остаются общими"),
         "generalize_geometries",
         [this] {
             gui::MapView *view = activeView();
             if (!view)
                 return;
             if (const std::optional<double> tolerance = askDistance(*view, tr("Генерализация"), tr("Допуск:"), 10))
                 generalize(*view, *tolerance);
         }},
        {QStringLiteral("SmallElemetsRemove"), QT_TR_NOOP("Удалить мелкие части..."),
         QT_TR_NOOP("Удаление частей и дыр выбранных областей, площадь которых меньше заданной"),
         "small_elements_remove",
         [this] {
             gui::MapView *view = activeView();
             if (!view)
                 return;
             // The area is entered in squares of the view's distance unit, as the suffix shows.
             // The conversion to the square of each object's own unit is left to change.
             const cs::LinearUnit unit = view->distanceUnit();
             const std::optional<QList<double>> area =
                 askNumbers(tr("Удаление мелких частей"),
                            {{tr("Наименьшая площадь:"), 100, 0, 1e15,
                              unit.isValid() ? QStringLiteral(" %1²").arg(unit.localizedName()) : QString()}});
             if (area)
                 change(*view, Change::SmallParts, area->first());
         }},
        {QStringLiteral("NodesInIntersection"), QT_TR_NOOP("Узлы в пересечениях"),
         QT_TR_NOOP("Добавление узлов во всех точках пересечения выбранных объектов"), "nodes_in_intersection",
         [this] {
             if (gui::MapView *view = activeView())
                 nodesInIntersection(*view);
         }},
        {QStringLiteral("SnapGeometries"), QT_TR_NOOP("Притянуть узлы..."),
         QT_TR_NOOP("Перенос узлов выбранных объектов на узлы и стороны других объектов изменяемого слоя в пределах допуска"),
         "snap_geometries",
         [this] {
             gui::MapView *view = activeView();
             if (!view)
                 return;
             if (const std::optional<double> tolerance = askDistance(*view, tr("Притянуть узлы"), tr("Допуск:"), 1))
                 snapGeometries(*view, *tolerance);
         }},
        {QStringLiteral("OffsetObject"), QT_TR_NOOP("Сдвинуть..."),
         QT_TR_NOOP("Сдвиг выбранных объектов на расстояние по азимуту"), "offset_object",
         [this] {
             gui::MapView *view = activeView();
             if (!view)
                 return;
             const cs::LinearUnit unit = view->distanceUnit();
             // The numbers come back in the order of this list, so index 0 is the distance and
             // index 1 the azimuth. Reordering the rows means changing the indices below.
             const std::optional<QList<double>> values = askNumbers(
                 tr("Сдвиг"), {{tr("Расстояние:"), 100, 0, 1e9,
                                unit.isValid() ? QLatin1Char(' ') + unit.localizedName() : QString()},
                               {tr("Азимут:"), 0, -360, 360, QStringLiteral("°")}});
             if (values)
                 offset(*view, values->at(0), values->at(1));
         }},
        {QStringLiteral("RotateObject"), QT_TR_NOOP("Повернуть..."),
         QT_TR_NOOP("Поворот выбранных объектов на угол (против часовой стрелки) вокруг их центроидов"),
         "rotate_object",
         [this] {
             gui::MapView *view = activeView();
             if (!view)
                 return;
             const std::optional<QList<double>> angle =
                 askNumbers(tr("Поворот"), {{tr("Угол:"), 90, -360, 360, QStringLiteral("°")}});
             if (angle)
                 rotate(*view, angle->first());
         }},
    };
    for (const auto &command : commands) {
        QAction *action = m_actions.addAction(QIcon::fromTheme(QLatin1String(command.icon)), tr(command.text),
                                              command.id, window, command.run,
                                              gui::RibbonActionInfo{{}, {}, gui::RibbonId::Category::Element},
                                              QKeySequence(), false);
        action->setToolTip(tr(command.toolTip));
    }
    TypedSettings *settings = nullptr;
    {
        // The locator is read under its lock, held no longer than the lookup. The settings may be
        // absent; the toggle then starts unchecked and its state is not stored.
        QReadLocker lock(&serviceLocator.lock());
        settings = serviceLocator.get<TypedSettings>();
    }
    // The callback is empty because the work hangs on the toggled signal connected below, which
    // also fires when the state is changed from code and not by a click.
    QAction *topology = m_actions.addAction(
        QIcon::fromTheme(QStringLiteral("toggle_topology")), tr("Общие узлы"),
        QStringLiteral("ToggleNearlyGeometriesTopology"), window, [] {},
        gui::RibbonActionInfo{{}, {}, gui::RibbonId::Category::Element}, QKeySequence(), true);
    topology->setToolTip(tr("Перемещаемый узел ведёт за собой совпадающие узлы других объектов изменяемого слоя"));
    topology->setCheckable(true);
    // Set before toggled is connected, so that restoring the stored state does not write the
    // setting straight back.
    topology->setChecked(settings && settings->value(TypedSettings::Key::NearlyGeometriesTopology).toBool());
    connect(topology, &QAction::toggled, this, &GeometryCommands::toggleTopology);
    // The preferences' page writes the same setting.
    if (settings)
        connect(settings->getEmitter(settings->list().name(TypedSettings::Key::NearlyGeometriesTopology)),
                &SettingsEmitter::changed, topology, [topology](const QVariant &value) {
                    // A change made elsewhere checks the action, whose toggled signal writes the
                    // same value to the setting again. The chain ends there at the latest: setting
                    // an action to the state it already has emits nothing.
                    topology->setChecked(value.toBool());
                });
    if (m_widgets)
        connect(m_widgets, &gui::WidgetManagerService::activeWidgetChanged, this, &GeometryCommands::updateActions);
    // Queued, so updateActions reads the selection after the code that changed it has returned to
    // the event loop, not in the middle of the change.
    if (m_selection)
        connect(m_selection, &dp::SelectionManager::changed, this, &GeometryCommands::updateActions,
                Qt::QueuedConnection);
    // Sets the first state; until a widget or selection signal arrives nothing else would disable
    // the commands that have no input yet.
    updateActions();
}

gui::MapView *GeometryCommands::activeView() const
{
    // Null without the widget service or when the active widget is not a map view. Every command
    // tests for it before going on.
    return m_widgets ? qobject_cast<gui::MapView *>(m_widgets->activeWidget(gui::MapView::staticMetaObject))
                     : nullptr;
}

void GeometryCommands::updateActions()
{
    gui::MapView *view = activeView();
    const auto table = view ? gui::editableTableOf(view->map()) : nullptr;
    // Asks about the selection in the editable table alone, so objects selected in other layers do
    // not enable the commands.
    const bool selected = table && m_selection && !m_selection->selection(table.get()).isEmpty();
    // The ids count only together with the table they were taken from. When the table has expired
    // and no editable one is open, both pointers are null and compare equal, which does no harm,
    // since the target commands also require selected, and that is false without a table.
    const bool targeted = !m_targetIds.isEmpty() && m_targetTable.lock() == table;
    const auto enable = [this](const char *id, bool on) {
        // An id without an action is passed over silently.
        if (QAction *action = m_actions.actionByName(QString::fromLatin1(id)))
            action->setEnabled(on);
    };
    enable("BufferZoneItems", selected);
    for (const char *id : {"SimplifyGeometry", "RemoveSelfIntersection", "ConvertToPolygon", "ConvertToPolyline",
                           "GeneralizeGeometries", "SmallElemetsRemove", "NodesInIntersection", "SnapGeometries",
                           "OffsetObject", "RotateObject"})
        enable(id, selected);
    enable("SetTarget", selected);
    enable("ClearTarget", !m_targetIds.isEmpty());
    for (const char *id : {"EraseInnerTarget", "EraseOuterTarget", "SplitTarget", "PolylineSplitTarget"})
        enable(id, targeted && selected);
}

bool GeometryCommands::refuse(const QString &text) const
{
    // Returns false so that an operation can report and give up in one statement, return
    // refuse(...).
    gui::messageDlg(gui::WarningMsg(tr("Операция над объектами"), text), m_window);
    return false;
}

bool GeometryCommands::runWithProgress(const QString &title, int count, const std::function<void(int)> &work) const
{
    // Runs the work item by item, with progress and cancelling between the items, so a long single
    // item delays a cancel. The lambda holds work by reference, and the callers' work holds their
    // local lists the same way: this method must not return before the task is over. Callers catch
    // exceptions inside work and store the text by index, so that messages appear only after the
    // run.
    auto *task = new concurrent::FunctionTask<bool>([count, &work](const concurrent::ProgressHandlerPtr &handler) {
        handler->setProgressRange({0, double(count)});
        for (int i = 0; i < count; ++i) {
            if (handler->isCanceled())
                return false;
            work(i);
            handler->setProgress(double(i + 1));
        }
        // Asked once more after the loop, so a cancel during the last item still counts. The
        // callers then drop all results, including those already computed.
        return !handler->isCanceled();
    });
    concurrent::Future<bool> outcome = task->future();
    gui::ProgressSpec spec(title, m_window, gui::ProgressSpec::Cancelable | gui::ProgressSpec::NoModalLoop, title);
    gui::ProgressElement *progress = gui::ProgressElementFactory::makeDialog(spec);
    gui::startWithProgress(task, progress);
    // Short work ends before a dialog would be worth showing; a finished
    // dialog deletes itself.
    const QPointer<gui::ProgressElement> shown(progress);
    const concurrent::ProgressHandlerPtr handler = task->progressHandler();
    // While waiting, user input is excluded, so no second command can be started in the meantime.
    // The QPointer turns null if the dialog has already deleted itself, and exec is then skipped.
    if (!handler->waitForFinished(QEventLoop::ExcludeUserInputEvents, 400) && shown)
        shown->exec();
    return outcome.get();
}

bool GeometryCommands::buffer(gui::MapView &view, double distance, int quadrantSegments)
{
    const Selected selected = selectedOf(&view, m_selection);
    if (selected.features.isEmpty())
        return false;
    // The width is handed over in metres: 2 in a unit of 1000 metres becomes 2000. If the view has
    // no usable unit, the number goes through unchanged and noUnit says so. At least one segment
    // for a quarter circle is enforced, whatever the caller passes.
    geometry::buffer::Params params;
    params.quadrantSegments = std::max(1, quadrantSegments);
    const cs::LinearUnit unit = view.distanceUnit();
    params.width = distance * (unit.isValid() && unit.conversion() > 0 ? unit.conversion() : 1.0);
    params.noUnit = !(unit.isValid() && unit.conversion() > 0);
    QList<ClipboardObject> results;
    for (const dp::FeaturePtr &feature : selected.features)
        results.append(ObjectClipboard::fromFeature(*feature, selected.geometryAttribute));
    // Sized in advance so that each item writes its own slot. An exception becomes a text in
    // errors, and a slot left null in buffers means that nothing came out; the loop after the run
    // tells the two apart.
    QVector<QString> errors(results.size());
    QVector<geometry::GeometryPtr> buffers(results.size());
    if (!runWithProgress(tr("Буферная зона"), results.size(), [&](int i) {
            try {
                if (results[i].geometry)
                    buffers[i] = geometry::GeometryPtr(geometry::geoBuffer(*results[i].geometry, params));
            } catch (const std::exception &error) {
                errors[i] = QString::fromLocal8Bit(error.what());
            }
        }))
        return false;
    // Every object is checked before insertAll is called, so a failure in the last one leaves the
    // table as it was.
    for (int i = 0; i < results.size(); ++i) {
        const QString id = selected.features[i]->id().toString();
        if (!errors[i].isEmpty())
            return refuse(tr("Объект %1: %2").arg(id, errors[i]));
        if (!buffers[i])
            return refuse(tr("Объект %1: буферная зона пуста").arg(id));
        // A point's or a line's style does not draw an area: the new object's style does.
        if (!results[i].geometry || !geometry::PolygonalTypeChecker::isTyped(*results[i].geometry))
            results[i].style = nullptr;
        results[i].geometry = buffers[i];
    }
    // The empty list of replaced ids keeps the source objects; the zones are added beside them.
    return insertAll(view, selected.table, results, {});
}

bool GeometryCommands::insertAll(gui::MapView &view, const std::shared_ptr<dp::TransactionalTable> &table,
                                 const QList<ClipboardObject> &objects, const QList<dp::FeatureId> &replaced)
{
    const auto *styles = serviceLocator.get<render::StyleService>();
    try {
        // One step spans the insertions and the deletion, so a single undo takes back both. The
        // inner handler closes the step, undoes it and throws again; the outer one turns a
        // standard exception into a message and the result false.
        table->beginStep();
        try {
            for (const ClipboardObject &object : objects)
                gui::EditableLayerInsert::insertSafely(view.map(), object.geometry, object.style, styles,
                                                       object.attributes);
            // Deleting comes after inserting and inside the same step. If it throws, the new
            // objects are taken back too, and the replaced ones are never lost without their
            // successors. The table's selection is cleared because it may name objects that are
            // now gone.
            if (!replaced.isEmpty()) {
                table->deleteFeatures(replaced);
                if (m_selection)
                    m_selection->clear(table.get());
            }
        } catch (...) {
            // Nothing of a refused operation stays.
            table->endStep();
            table->undo();
            throw;
        }
        table->endStep();
    } catch (const std::exception &) {
        gui::messageDlg(gui::initErrorMessageBox(ErrorTracer::traceFatalError()), m_window);
        return false;
    }
    return true;
}

void GeometryCommands::bufferWithDialog()
{
    gui::MapView *view = activeView();
    if (!view)
        return;
    QDialog dialog(m_window);
    dialog.setWindowTitle(tr("Буферная зона"));
    auto *form = new QFormLayout(&dialog);
    auto *distance = new QDoubleSpinBox(&dialog);
    distance->setObjectName(QStringLiteral("distance"));
    distance->setDecimals(3);
    // The range is set before the value because a spin box clamps a value to the range it has at
    // that moment. Negative distances are allowed through; a zone that comes back as null is
    // refused in buffer.
    distance->setRange(-1e9, 1e9);
    distance->setValue(1);
    const cs::LinearUnit unit = view->distanceUnit();
    distance->setSuffix(unit.isValid() ? QLatin1Char(' ') + unit.localizedName() : QString());
    auto *segments = new QSpinBox(&dialog);
    segments->setObjectName(QStringLiteral("segments"));
    // Counted for a quarter of a circle: the preset 8 gives 32 segments for a full one, the upper
    // limit 90 gives 360.
    segments->setRange(1, 90);
    segments->setValue(8);
    form->addRow(tr("Расстояние:"), distance);
    form->addRow(tr("Отрезков на четверть окружности:"), segments);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    distance->selectAll();
    distance->setFocus();
    if (gui::execDialog(dialog) == QDialog::Accepted)
        buffer(*view, distance->value(), segments->value());
}

void GeometryCommands::changeActive(Change kind)
{
    // Serves the kinds that take no number, such as MakeValid and the two conversions; the call
    // leaves the tolerance to its default, which changed does not read for them.
    if (gui::MapView *view = activeView())
        change(*view, kind);
}

std::optional<double> GeometryCommands::askDistance(gui::MapView &view, const QString &title, const QString &label,
                                                    double value)
{
    // The number is returned in the view's distance unit, just as typed. Converting it is up to
    // the operation, because objects may have coordinate systems of their own.
    const cs::LinearUnit unit = view.distanceUnit();
    const std::optional<QList<double>> numbers =
        askNumbers(title, {{label, value, 0, 1e9, unit.isValid() ? QLatin1Char(' ') + unit.localizedName() : QString()}});
    return numbers ? std::optional<double>(numbers->first()) : std::nullopt;
}

std::optional<QList<double>> GeometryCommands::askNumbers(const QString &title, const QList<Number> &numbers)
{
    // Builds one row for each entry and returns the values in the same order, or nothing when the
    // dialog is not accepted. Callers that read the first value must pass at least one entry.
    QDialog dialog(m_window);
    dialog.setWindowTitle(title);
    auto *form = new QFormLayout(&dialog);
    QList<QDoubleSpinBox *> boxes;
    for (const Number &number : numbers) {
        auto *box = new QDoubleSpinBox(&dialog);
        // The first keeps the name the buffer's dialog gives its distance.
        box->setObjectName(boxes.isEmpty() ? QStringLiteral("distance") : QStringLiteral("number%1").arg(boxes.size()));
        box->setDecimals(3);
        // Range before value: a new QDoubleSpinBox ends at 99.99, so a preset of 100 set first
        // would be cut to 99.99 and stay so after the range was widened.
        box->setRange(number.minimum, number.maximum);
        box->setValue(number.value);
        box->setSuffix(number.suffix);
        form->addRow(number.label, box);
        boxes.append(box);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (!boxes.isEmpty()) {
        boxes.first()->selectAll();
        boxes.first()->setFocus();
    }
    if (gui::execDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    QList<double> values;
    for (const QDoubleSpinBox *box : qAsConst(boxes))
        values.append(box->value());
    return values;
}

void GeometryCommands::setTarget()
{
    gui::MapView *view = activeView();
    const auto table = view ? gui::editableTableOf(view->map()) : nullptr;
    if (!table || !m_selection)
        return;
    // The former target goes first, together with its outline; otherwise the old overlay would
    // stay on the view once the pointer is overwritten below.
    clearTarget();
    m_targetTable = table;
    // Only the ids are kept, not the features, so later operations and the outline read the target
    // as the table holds it at that time. With nothing selected the list is empty, which counts as
    // having no target, and no outline is made.
    m_targetIds = m_selection->selection(table.get());
    auto *layer = qobject_cast<render::TableLayer *>(view->map()->editableLayer());
    if (!m_targetIds.isEmpty() && layer)
        m_targetOverlay = new TargetOverlay(view, table, m_targetIds, layer->geometryAttributeName());
    // clearTarget has already updated the actions once, but for the state without a target; they
    // must be set again now that the new ids are in place.
    updateActions();
}

void GeometryCommands::clearTarget()
{
    m_targetTable.reset();
    m_targetIds.clear();
    // Deleting a null pointer does nothing, so clearing without a target is allowed. setTarget
    // relies on that.
    delete m_targetOverlay;
    updateActions();
}

void GeometryCommands::toggleTopology(bool on)
{
    TypedSettings *settings = nullptr;
    {
        QReadLocker lock(&serviceLocator.lock());
        settings = serviceLocator.get<TypedSettings>();
    }
    if (settings)
        settings->setValue(TypedSettings::Key::NearlyGeometriesTopology, on);
}

geometry::GeometryUPtr GeometryCommands::erased(const geometry::Geometry &target,
                                                const QList<geometry::GeometryPtr> &cutters, bool inner)
{
    // Null means that nothing is left of the target, an exception that the computation failed;
    // eraseTarget words its refusal accordingly. The result keeps the target's coordinate system.
    GEOSContextHandle_t h = geometry::geosHandle();
    geometry::GeosGeometryPtr own = geometry::toGeos(target);
    if (!own)
        throw std::runtime_error(tr("объект без плоской формы").toStdString());
    // The cutters are brought into the target's system and united first, so that overlapping ones
    // act as a single shape and one overlay operation is enough.
    const geometry::GeosGeometryPtr collection = collectionOf(cutters, target.coordSystem());
    geometry::GeosGeometryPtr united(GEOSUnaryUnion_r(h, collection.get()));
    if (!united)
        throw std::runtime_error(tr("объединение режущих объектов не построено").toStdString());
    // Take a 10 by 10 target and a cutter over its left 4 by 10 strip. Erasing inside takes the
    // difference and leaves an area of 60; erasing outside takes the intersection and leaves 40.
    geometry::GeosGeometryPtr result(inner ? GEOSDifference_r(h, own.get(), united.get())
                                           : GEOSIntersection_r(h, own.get(), united.get()));
    if (!result)
        throw std::runtime_error(tr("стирание не выполнено").toStdString());
    if (GEOSisEmpty_r(h, result.get()) == 1)
        return nullptr;
    return geometry::GeometryFactory::fromGeos(result.get(), target.coordSystem());
}

QList<geometry::GeometryPtr> GeometryCommands::cuttersOf(const Selected &selected) const
{
    // Target objects that are selected too are left out; an object used as its own cutter would
    // erase itself completely. The list may come out empty, which the callers refuse.
    QList<geometry::GeometryPtr> cutters;
    for (const dp::FeaturePtr &feature : selected.features)
        if (!containsId(m_targetIds, feature->id()))
            if (const geometry::GeometryPtr g = geometryOf(*feature, selected.geometryAttribute))
                cutters.append(g);
    return cutters;
}

QList<dp::FeaturePtr> GeometryCommands::targetFeatures(const Selected &selected) const
{
    // Read afresh from the table by the stored ids, so edits made since setTarget are included.
    // Objects without a geometry are dropped here, and that is what allows the callers to
    // dereference geometryOf in their work without a test.
    QList<dp::FeaturePtr> targets;
    const dp::CursorPtr cursor =
        selected.table->select(dp::QuerySelectById(m_targetIds, selected.table->tableSchema().names()));
    while (cursor->moveNext())
        if (const dp::FeaturePtr feature = cursor->item(); feature && geometryOf(*feature, selected.geometryAttribute))
            targets.append(feature);
    return targets;
}

bool GeometryCommands::eraseTarget(gui::MapView &view, bool inner)
{
    const Selected selected = selectedOf(&view, m_selection);
    // The test for a null table has to stand beside the comparison: with no editable table and an
    // expired target both sides are null, and the comparison alone would let them pass.
    if (!selected.table || selected.table != m_targetTable.lock() || m_targetIds.isEmpty())
        return refuse(tr("Цель не назначена в изменяемом слое"));
    const QList<geometry::GeometryPtr> cutters = cuttersOf(selected);
    if (cutters.isEmpty())
        return refuse(tr("Выберите объекты, которыми стирается цель"));
    const QList<dp::FeaturePtr> targets = targetFeatures(selected);
    // Results and errors share the index of targets. The work function only fills them, and the
    // loop after the run decides about all of them before anything is stored.
    QVector<geometry::GeometryPtr> results(targets.size());
    QVector<QString> errors(targets.size());
    if (!runWithProgress(tr("Стирание"), targets.size(), [&](int i) {
            try {
                results[i] = geometry::GeometryPtr(erased(*geometryOf(*targets[i], selected.geometryAttribute), cutters, inner));
            } catch (const std::exception &error) {
                errors[i] = QString::fromLocal8Bit(error.what());
            }
        }))
        return false;
    QList<dp::FeaturePtr> changed;
    for (int i = 0; i < targets.size(); ++i) {
        const QString id = targets[i]->id().toString();
        if (!errors[i].isEmpty())
            return refuse(tr("Объект %1: %2").arg(id, errors[i]));
        if (!results[i])
            return refuse(tr("Объект %1: после стирания от него ничего не остаётся").arg(id));
        // The change is made on a copy, so the feature that was read keeps its old geometry and
        // the table learns of the new one only through store.
        auto copy = std::make_shared<dp::Feature>(*targets[i]);
        copy->setAttribute(selected.geometryAttribute, QVariant::fromValue(serialization::SerializablePtr(results[i])),
                           true);
        changed.append(copy);
    }
    return store(selected.table, changed);
}

QList<geometry::GeometryPtr> GeometryCommands::split(const geometry::Geometry &target,
                                                     const QList<geometry::GeometryPtr> &cutters, bool byLines)
{
    GEOSContextHandle_t h = geometry::geosHandle();
    const geometry::GeosGeometryPtr own = geometry::toGeos(target);
    if (!own)
        throw std::runtime_error(tr("объект без плоской формы").toStdString());
    // The pieces must be of the target's own dimension. Cutting a polygon along an edge can also
    // yield lines or points where shapes merely touch; keep filters those out through ofDimension
    // and drops a piece with nothing left.
    const int dimension = GEOSGeom_getDimensions_r(h, own.get());
    const cs::CoordSystemPtr system = target.coordSystem();
    QList<geometry::GeometryPtr> pieces;
    const auto keep = [&](const GEOSGeometry *piece) {
        if (const geometry::GeosGeometryPtr kept = ofDimension(piece, dimension))
            if (geometry::GeometryUPtr g = geometry::GeometryFactory::fromGeos(kept.get(), system))
                pieces.append(geometry::GeometryPtr(std::move(g)));
    };
    if (byLines && dimension == 2) {
        // The faces of the border and the lines together that lie inside the target.
        std::vector<GEOSGeometry *> lines{GEOSBoundary_r(h, own.get())};
        // The temporary from geosIn lives to the end of the full expression, and ofDimension
        // returns copies, so passing its raw pointer is in order. Cutters without any line part
        // are skipped.
        for (const geometry::GeometryPtr &cutter : cutters)
            if (geometry::GeosGeometryPtr line = cutter ? ofDimension(geosIn(*cutter, system).get(), 1) : nullptr)
                lines.push_back(line.release());
        const geometry::GeosGeometryPtr all(
            GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, lines.data(), unsigned(lines.size())));
        // The union breaks the lines where they cross, which GEOSPolygonize_r needs, as it does
        // not do so itself. For a square from (0,0) to (10,10) and a line along x=4 from y=-1 to
        // y=11, the faces are 4 by 10 and 6 by 10; the stubs outside the square enclose nothing
        // and vanish.
        const geometry::GeosGeometryPtr noded(GEOSUnaryUnion_r(h, all.get()));
        const GEOSGeometry *network[] = {noded.get()};
        const geometry::GeosGeometryPtr faces(noded ? GEOSPolygonize_r(h, network, 1) : nullptr);
        for (int i = 0; faces && i < GEOSGetNumGeometries_r(h, faces.get()); ++i) {
            const GEOSGeometry *face = GEOSGetGeometryN_r(h, faces.get(), i);
            // A hole's ring encloses a face too, and so may cutting lines outside the target. One
            // inner point decides for a whole face because the target's border is part of the
            // network, so no face lies on both sides of it.
            const geometry::GeosGeometryPtr inside(GEOSPointOnSurface_r(h, face));
            if (inside && GEOSWithin_r(h, inside.get(), own.get()) == 1)
                keep(face);
        }
        return pieces;
    }
    if (byLines) {
        // A line breaks at every crossing with the cutting lines.
        const QList<QLineF> segments = segmentsOf(cutters, system);
        for (QPolygonF part : gui::nodeParts(target, nullptr)) {
            QPolygonF piece;
            for (int i = 0; i + 1 < part.size(); ++i) {
                // A crossing closes one piece and opens the next, so neighbours share that point
                // exactly. A side from (0,0) to (10,0) crossed at x=3 and x=7 gives the pieces 0
                // to 3 and 3 to 7, and leaves a new one begun at 7, which goes on collecting nodes
                // from the following sides.
                piece.append(part[i]);
                for (const QPointF &at : crossingsAlong(QLineF(part[i], part[i + 1]), segments)) {
                    piece.append(at);
                    pieces.append(std::make_shared<geometry::LineStringImpl>(system, piece));
                    piece = QPolygonF(QVector<QPointF>{at});
                }
            }
            if (!part.isEmpty())
                piece.append(part.constLast());
            // What remains after the last crossing, or the entire part if nothing crossed it. A
            // remainder whose points all coincide is not a line and is dropped.
            if (geometry::removeDuplicates(piece).size() >= 2)
                pieces.append(std::make_shared<geometry::LineStringImpl>(system, piece));
        }
        return pieces;
    }
    // Each cutter takes its share of what the earlier ones left.
    geometry::GeosGeometryPtr rest(GEOSGeom_clone_r(h, own.get()));
    for (const geometry::GeometryPtr &cutter : cutters) {
        const geometry::GeosGeometryPtr area = cutter ? ofDimension(geosIn(*cutter, system).get(), 2) : nullptr;
        if (!area || !rest)
            continue;
        const geometry::GeosGeometryPtr inside(GEOSIntersection_r(h, rest.get(), area.get()));
        if (!inside)
            throw std::runtime_error(tr("разрезание не выполнено").toStdString());
        keep(inside.get());
        // If the difference fails, rest becomes null: the remaining cutters are skipped and the
        // check after the loop throws. An empty rest is no failure; keep simply adds no piece for
        // it.
        rest.reset(GEOSDifference_r(h, rest.get(), area.get()));
    }
    if (!rest)
        throw std::runtime_error(tr("разрезание не выполнено").toStdString());
    keep(rest.get());
    return pieces;
}

bool GeometryCommands::splitTarget(gui::MapView &view, bool byLines)
{
    const Selected selected = selectedOf(&view, m_selection);
    if (!selected.table || selected.table != m_targetTable.lock() || m_targetIds.isEmpty())
        return refuse(tr("Цель не назначена в изменяемом слое"));
    const QList<geometry::GeometryPtr> cutters = cuttersOf(selected);
    if (cutters.isEmpty())
        return refuse(tr("Выберите объекты, которыми разрезается цель"));
    const QList<dp::FeaturePtr> targets = targetFeatures(selected);
    QVector<QList<geometry::GeometryPtr>> results(targets.size());
    QVector<QString> errors(targets.size());
    if (!runWithProgress(tr("Разрезание"), targets.size(), [&](int i) {
            try {
                results[i] = split(*geometryOf(*targets[i], selected.geometryAttribute), cutters, byLines);
            } catch (const std::exception &error) {
                errors[i] = QString::fromLocal8Bit(error.what());
            }
        }))
        return false;
    QList<ClipboardObject> pieces;
    QList<dp::FeatureId> replaced;
    for (int i = 0; i < targets.size(); ++i) {
        const QString id = targets[i]->id().toString();
        if (!errors[i].isEmpty())
            return refuse(tr("Объект %1: %2").arg(id, errors[i]));
        // Fewer than two pieces means that the cutters missed the target or covered it completely.
        // Replacing the object by itself would only cost it its id, so the operation is refused.
        if (results[i].size() < 2)
            return refuse(tr("Объект %1: режущие объекты не делят его на части").arg(id));
        const ClipboardObject source = ObjectClipboard::fromFeature(*targets[i], selected.geometryAttribute);
        // Each piece gets the style and the attributes of the object it was cut from.
        for (const geometry::GeometryPtr &piece : qAsConst(results[i]))
            pieces.append({piece, source.style, source.attributes});
        replaced.append(targets[i]->id());
    }
    if (!insertAll(view, selected.table, pieces, replaced))
        return false;
    // The target's objects have been deleted, so the stored ids point to nothing. After a refusal
    // or a failed insertion the target stays set and the command can be tried again.
    clearTarget();
    return true;
}

bool GeometryCommands::store(const std::shared_ptr<dp::TransactionalTable> &table, const QList<dp::FeaturePtr> &features)
{
    if (features.isEmpty())
        return false;
    // All modifications form one step. If one throws, the step is closed and undone, so the
    // features modified before it return to their former state.
    table->beginStep();
    try {
        for (const dp::FeaturePtr &feature : features)
            table->modifyFeature(feature);
    } catch (const std::exception &) {
        table->endStep();
        table->undo();
        gui::messageDlg(gui::initErrorMessageBox(ErrorTracer::traceFatalError()), m_window);
        return false;
    }
    table->endStep();
    return true;
}

namespace {

// Drops the polygons and holes under the area; null when nothing is left.
geometry::GeosGeometryPtr withoutSmallParts(const GEOSGeometry *g, double minimum)
{
    GEOSContextHandle_t h = geometry::geosHandle();
    // Input without areas is returned as a copy, untouched, so lines and points among the
    // selection are not refused. Null is kept for areas of which nothing remains.
    const geometry::GeosGeometryPtr areas = ofDimension(g, 2);
    if (!areas)
        return geometry::GeosGeometryPtr(GEOSGeom_clone_r(h, g));
    std::vector<GEOSGeometry *> kept;
    for (int i = 0; i < GEOSGetNumGeometries_r(h, areas.get()); ++i) {
        const GEOSGeometry *polygon = GEOSGetGeometryN_r(h, areas.get(), i);
        // A ring by itself is a line and has no area, so it is measured as a polygon without
        // holes. The polygon takes over the cloned ring; the original still belongs to the
        // geometry being read.
        const auto ringArea = [h](const GEOSGeometry *ring) {
            const geometry::GeosGeometryPtr shell(GEOSGeom_createPolygon_r(h, GEOSGeom_clone_r(h, ring), nullptr, 0));
            double area = 0;
            GEOSArea_r(h, shell.get(), &area);
            return area;
        };
        const GEOSGeometry *exterior = GEOSGetExteriorRing_r(h, polygon);
        // The outline is measured without subtracting holes. With a minimum of 10, a polygon with
        // an outline of 100 and holes of 4 and 12 stays; the hole of 4 is filled and that of 12
        // remains. An area exactly equal to the minimum is kept.
        if (ringArea(exterior) < minimum)
            continue;
        std::vector<GEOSGeometry *> holes;
        for (int k = 0; k < GEOSGetNumInteriorRings_r(h, polygon); ++k) {
            const GEOSGeometry *hole = GEOSGetInteriorRingN_r(h, polygon, k);
            if (ringArea(hole) >= minimum)
                holes.push_back(GEOSGeom_clone_r(h, hole));
        }
        kept.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_clone_r(h, exterior), holes.data(), unsigned(holes.size())));
    }
    if (kept.empty())
        return nullptr;
    if (kept.size() == 1)
        return geometry::GeosGeometryPtr(kept.front());
    return geometry::GeosGeometryPtr(GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, kept.data(), unsigned(kept.size())));
}

} // namespace

geometry::GeometryUPtr GeometryCommands::changed(const geometry::Geometry &g, Change kind, double tolerance)
{
    // Computes one object on its own, with the tolerance already in the units of its coordinate
    // system. As in erased, null stands for an empty result and an exception for a failed
    // operation.
    GEOSContextHandle_t h = geometry::geosHandle();
    const geometry::GeosGeometryPtr own = geometry::toGeos(g);
    if (!own)
        throw std::runtime_error(tr("объект без плоской формы").toStdString());
    geometry::GeosGeometryPtr result;
    switch (kind) {
    case Change::Simplify:
        // Works on this object alone, so a border shared with a neighbour is not kept common;
        // generalized exists for that.
        result.reset(GEOSSimplify_r(h, own.get(), tolerance));
        break;
    case Change::MakeValid:
        result.reset(GEOSMakeValid_r(h, own.get()));
        break;
    case Change::ToPolygon: {
        // Lines that do not close yield no polygon, and the pieces come out empty. The union is
        // then empty too and null is returned, for which change supplies the message about a line
        // that is not closed.
        const GEOSGeometry *lines[] = {own.get()};
        // The pieces as one polygon, or a multipolygon of several.
        const geometry::GeosGeometryPtr pieces(GEOSPolygonize_r(h, lines, 1));
        if (pieces)
            result.reset(GEOSUnaryUnion_r(h, pieces.get()));
        break;
    }
    case Change::ToPolyline:
        result.reset(GEOSBoundary_r(h, own.get()));
        break;
    case Change::SmallParts:
        // Null here means that every part was too small, not that GEOS failed, so it has to leave
        // before the check that throws.
        result = withoutSmallParts(own.get(), tolerance);
        if (!result)
            return nullptr;
        break;
    }
    if (!result)
        throw std::runtime_error(tr("операция не выполнена").toStdString());
    if (GEOSisEmpty_r(h, result.get()) == 1)
        return nullptr;
    return geometry::GeometryFactory::fromGeos(result.get(), g.coordSystem());
}

bool GeometryCommands::changeEach(const Selected &selected, const QString &title, const Compute &compute,
                                  const QString &emptyReason)
{
    // The common course of the operations that compute each object independently: filter, compute
    // under progress, check, store. Objects without a geometry are ignored. emptyReason must
    // contain %1 for the object's id, and compute reports nothing left by null and failure by a
    // standard exception.
    QList<dp::FeaturePtr> sources;
    for (const dp::FeaturePtr &feature : selected.features)
        if (geometryOf(*feature, selected.geometryAttribute))
            sources.append(feature);
    if (sources.isEmpty())
        return false;
    QVector<geometry::GeometryPtr> results(sources.size());
    QVector<QString> errors(sources.size());
    if (!runWithProgress(title, sources.size(), [&](int i) {
            try {
                results[i] = geometry::GeometryPtr(
                    compute(*geometryOf(*sources[i], selected.geometryAttribute), sources[i]->id()));
            } catch (const std::exception &error) {
                errors[i] = QString::fromLocal8Bit(error.what());
            }
        }))
        return false;
    // The first error or empty result stops the whole operation before store, so the selection is
    // changed completely or not at all.
    QList<dp::FeaturePtr> changed;
    for (int i = 0; i < sources.size(); ++i) {
        const QString id = sources[i]->id().toString();
        if (!errors[i].isEmpty())
            return refuse(tr("Объект %1: %2").arg(id, errors[i]));
        if (!results[i])
            return refuse(emptyReason.arg(id));
        auto copy = std::make_shared<dp::Feature>(*sources[i]);
        copy->setAttribute(selected.geometryAttribute, QVariant::fromValue(serialization::SerializablePtr(results[i])),
                           true);
        changed.append(copy);
    }
    return store(selected.table, changed);
}

bool GeometryCommands::change(gui::MapView &view, Change kind, double tolerance)
{
    const QString title = kind == Change::Simplify     ? tr("Упрощение")
                          : kind == Change::SmallParts ? tr("Удаление мелких частей")
                                                       : tr("Преобразование");
    const QString empty = kind == Change::ToPolygon ? tr("Объект %1: линия не замкнута, полигона не получается")
                                                    : tr("Объект %1: от него ничего не остаётся");
    const cs::LinearUnit unit = view.distanceUnit();
    // The conversion happens inside compute because it depends on the coordinate system of the
    // single object. For an area the length of one unit is squared: a unit of 1000 metres in a
    // system of metres turns 0.5 into 500000. The other kinds ignore the number.
    const auto compute = [unit, kind, tolerance](const geometry::Geometry &g, const dp::FeatureId &) {
        // The tolerance in the units of the object's own system, an area in their square.
        double own = tolerance;
        if (kind == Change::Simplify)
            own = ownLength(unit, tolerance, g.coordSystem());
        else if (kind == Change::SmallParts)
            own = tolerance * std::pow(ownLength(unit, 1, g.coordSystem()), 2);
        return changed(g, kind, own);
    };
    return changeEach(selectedOf(&view, m_selection), title, compute, empty);
}

QList<geometry::GeometryPtr> GeometryCommands::generalized(const QList<geometry::GeometryPtr> &sources, double tolerance)
{
    GEOSContextHandle_t h = geometry::geosHandle();
    QList<geometry::GeometryPtr> results;
    if (sources.isEmpty())
        return results;
    // Everything is computed in the first object's system, and the results stay in it. The first
    // source must therefore not be null; later ones may be, and they give null at their index.
    const cs::CoordSystemPtr system = sources.first()->coordSystem();
    // Lines go in as they are; areas as the edges of their borders between
    // the points where three or more meet, each edge simplified once.
    std::vector<geometry::GeosGeometryPtr> own;
    std::vector<GEOSGeometry *> lines;
    std::vector<GEOSGeometry *> borders;
    for (const geometry::GeometryPtr &g : sources) {
        own.push_back(g ? geosIn(*g, system) : nullptr);
        const GEOSGeometry *shape = own.back().get();
        if (!shape)
            continue;
        if (GEOSGeom_getDimensions_r(h, shape) == 2)
            borders.push_back(GEOSBoundary_r(h, shape));
        else if (GEOSGeom_getDimensions_r(h, shape) == 1)
            lines.push_back(GEOSGeom_clone_r(h, shape));
    }
    const geometry::GeosGeometryPtr borderSet(
        GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, borders.data(), unsigned(borders.size())));
    // The union breaks the borders where they meet and keeps a common stretch once; the line merge
    // then joins the pieces between junctions. Two squares sharing a side give three edges: the
    // outer path of each and the shared side. Because that side is simplified once, both areas
    // receive the same line.
    const geometry::GeosGeometryPtr noded(GEOSUnaryUnion_r(h, borderSet.get()));
    const geometry::GeosGeometryPtr edges(noded ? GEOSLineMerge_r(h, noded.get()) : nullptr);
    const int lineCount = int(lines.size());
    // Lines come first and edges after them, and lineCount marks the boundary in the simplified
    // collection as well. Each line source is one member, even when it has several parts. The
    // collection takes over the pointers copied from lines, so they must not be freed separately.
    std::vector<GEOSGeometry *> all = lines;
    for (int i = 0; edges && i < GEOSGetNumGeometries_r(h, edges.get()); ++i)
        all.push_back(GEOSGeom_clone_r(h, GEOSGetGeometryN_r(h, edges.get(), i)));
    const geometry::GeosGeometryPtr together(
        GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, all.data(), unsigned(all.size())));
    // Simplified as one collection: no edge or line comes to cross another.
    const geometry::GeosGeometryPtr simple(GEOSTopologyPreserveSimplify_r(h, together.get(), tolerance));
    if (!simple)
        throw std::runtime_error(tr("генерализация не выполнена").toStdString());
    std::vector<const GEOSGeometry *> simpleEdges;
    for (int i = lineCount; i < GEOSGetNumGeometries_r(h, simple.get()); ++i)
        simpleEdges.push_back(GEOSGetGeometryN_r(h, simple.get(), i));
    // Rebuilds areas from the simplified edges. GEOSPolygonize_r only reads the edges, which still
    // belong to the simplified collection, and the faces carry no hint of their source, hence the
    // search by overlap that follows.
    const geometry::GeosGeometryPtr faces(
        simpleEdges.empty() ? nullptr : GEOSPolygonize_r(h, simpleEdges.data(), unsigned(simpleEdges.size())));
    // Each face goes to the area it overlaps most.
    std::vector<std::vector<GEOSGeometry *>> taken(sources.size());
    for (int i = 0; faces && i < GEOSGetNumGeometries_r(h, faces.get()); ++i) {
        const GEOSGeometry *face = GEOSGetGeometryN_r(h, faces.get(), i);
        int best = -1;
        double most = 0;
        for (int k = 0; k < sources.size(); ++k) {
            if (!own[k] || GEOSGeom_getDimensions_r(h, own[k].get()) != 2 || GEOSIntersects_r(h, face, own[k].get()) != 1)
                continue;
            const geometry::GeosGeometryPtr common(GEOSIntersection_r(h, face, own[k].get()));
            double area = 0;
            // Starting from 0 with a strict comparison shuts out faces that only touch an area,
            // and lets the earlier source win a tie. A face that overlaps no area, such as a hole
            // or a gap between neighbours, keeps best at -1 and is dropped.
            if (common && GEOSArea_r(h, common.get(), &area) == 1 && area > most) {
                most = area;
                best = k;
            }
        }
        if (best >= 0)
            taken[best].push_back(GEOSGeom_clone_r(h, face));
    }
    // Counts the line sources only. The loop visits them in the order in which they were
    // collected, so this index finds each one's simplified form; both loops must go on choosing
    // lines by the same test.
    int line = 0;
    for (int k = 0; k < sources.size(); ++k) {
        const GEOSGeometry *shape = own[k].get();
        geometry::GeosGeometryPtr result;
        if (!shape) {
            results.append(nullptr);
            continue;
        }
        if (GEOSGeom_getDimensions_r(h, shape) == 2) {
            if (!taken[k].empty()) {
                const geometry::GeosGeometryPtr pieces(GEOSGeom_createCollection_r(
                    h, GEOS_GEOMETRYCOLLECTION, taken[k].data(), unsigned(taken[k].size())));
                // An area may own several faces; the union makes them one geometry again and
                // removes the edges between them. An area that won no face ends as null.
                result.reset(GEOSUnaryUnion_r(h, pieces.get()));
            }
        } else if (GEOSGeom_getDimensions_r(h, shape) == 1) {
            result.reset(GEOSGeom_clone_r(h, GEOSGetGeometryN_r(h, simple.get(), line++)));
        } else {
            result.reset(GEOSGeom_clone_r(h, shape));
        }
        // One entry is appended for each source in every case, null included, because generalize
        // matches results to features by index.
        results.append(result && GEOSisEmpty_r(h, result.get()) == 0
                           ? geometry::GeometryPtr(geometry::GeometryFactory::fromGeos(result.get(), system))
                           : nullptr);
    }
    return results;
}

bool GeometryCommands::generalize(gui::MapView &view, double tolerance)
{
    const Selected selected = selectedOf(&view, m_selection);
    QList<dp::FeaturePtr> sources;
    QList<geometry::GeometryPtr> shapes;
    for (const dp::FeaturePtr &feature : selected.features)
        if (const geometry::GeometryPtr g = geometryOf(*feature, selected.geometryAttribute)) {
            sources.append(feature);
            shapes.append(g);
        }
    if (sources.isEmpty())
        return false;
    // Uses the system of the first shape, the same one in which generalized does all its
    // computing.
    const double own = ownLength(view.distanceUnit(), tolerance, shapes.first()->coordSystem());
    QList<geometry::GeometryPtr> results;
    QString error;
    // The count is 1 because shapes with common borders cannot be computed apart. A cancel is thus
    // noticed only before or after the computation, and its result is discarded then.
    if (!runWithProgress(tr("Генерализация"), 1, [&](int) {
            try {
                results = generalized(shapes, own);
            } catch (const std::exception &failure) {
                error = QString::fromLocal8Bit(failure.what());
            }
        }))
        return false;
    if (!error.isEmpty())
        return refuse(error);
    QList<dp::FeaturePtr> changed;
    for (int i = 0; i < sources.size() && i < results.size(); ++i) {
        if (!results[i])
            return refuse(tr("Объект %1: при таком допуске от него ничего не остаётся").arg(sources[i]->id().toString()));
        auto copy = std::make_shared<dp::Feature>(*sources[i]);
        copy->setAttribute(selected.geometryAttribute, QVariant::fromValue(serialization::SerializablePtr(results[i])),
                           true);
        changed.append(copy);
    }
    return store(selected.table, changed);
}

bool GeometryCommands::offset(gui::MapView &view, double distance, double azimuth)
{
    // An azimuth is measured clockwise from the y axis, so the sine gives the shift in x and the
    // cosine that in y. A distance of 100 at azimuth 90 moves by (100, 0), at azimuth 0 by (0,
    // 100). The distance is converted for each object to its own units.
    const double radians = azimuth * M_PI / 180;
    const cs::LinearUnit unit = view.distanceUnit();
    return changeEach(
        selectedOf(&view, m_selection), tr("Сдвиг"),
        [unit, distance, radians](const geometry::Geometry &g, const dp::FeatureId &) {
            const double own = ownLength(unit, distance, g.coordSystem());
            return g.translated(own * std::sin(radians), own * std::cos(radians));
        },
        tr("Объект %1: сдвиг не выполнен"));
}

bool GeometryCommands::rotate(gui::MapView &view, double angle)
{
    return changeEach(
        selectedOf(&view, m_selection), tr("Поворот"),
        [angle](const geometry::Geometry &g, const dp::FeatureId &) { return g.rotated(g.centroid(), angle); },
        tr("Объект %1: поворот не выполнен"));
}

geometry::GeometryUPtr GeometryCommands::noded(const geometry::Geometry &g, const QList<geometry::GeometryPtr> &others)
{
    // The other objects' sides are brought into this geometry's system, so that crossings are
    // computed in the coordinates that the new nodes will have.
    const QList<QLineF> segments = segmentsOf(others, g.coordSystem());
    QList<QPolygonF> parts;
    for (const QPolygonF &part : gui::nodeParts(g, nullptr)) {
        QPolygonF with;
        for (int i = 0; i < part.size(); ++i) {
            with.append(part[i]);
            // The new nodes go between the two ends of the side in their order along it, and
            // existing nodes are kept. A side from x=0 to 10 crossed at 3 and 7 becomes 0, 3, 7,
            // 10. The last point has no side after it.
            if (i + 1 < part.size())
                with += crossingsAlong(QLineF(part[i], part[i + 1]), segments);
        }
        parts.append(with);
    }
    // A transformation is used to put the lengthened parts back, as it keeps the kind of the
    // geometry and its division into parts. The replacer is a temporary, so its count starts at
    // zero for each object.
    return g.transformed(PartsReplacer(g.coordSystem(), parts));
}

bool GeometryCommands::nodesInIntersection(gui::MapView &view)
{
    const Selected selected = selectedOf(&view, m_selection);
    // Collected before the run and left unchanged by it, so each object is compared with the
    // original shapes of the others and the order of processing does not matter. The id keeps an
    // object from being crossed with itself.
    QList<std::pair<dp::FeatureId, geometry::GeometryPtr>> all;
    for (const dp::FeaturePtr &feature : selected.features)
        all.append({feature->id(), geometryOf(*feature, selected.geometryAttribute)});
    return changeEach(
        selected, tr("Узлы в пересечениях"),
        [&all](const geometry::Geometry &g, const dp::FeatureId &id) {
            QList<geometry::GeometryPtr> others;
            for (const auto &[otherId, other] : all)
                if (!(otherId == id) && other)
                    others.append(other);
            return noded(g, others);
        },
        tr("Объект %1: узлы не добавлены"));
}

geometry::GeometryUPtr GeometryCommands::snapped(const geometry::Geometry &g, const QList<geometry::GeometryPtr> &others,
                                                 double tolerance)
{
    GEOSContextHandle_t h = geometry::geosHandle();
    const geometry::GeosGeometryPtr own = geometry::toGeos(g);
    if (!own)
        throw std::runtime_error(tr("объект без плоской формы").toStdString());
    // With nothing nearby to snap to, the geometry is returned as an unchanged copy. Null would
    // make changeEach refuse the entire selection because of one lonely object.
    if (others.isEmpty())
        return g.clone();
    const geometry::GeosGeometryPtr onto = collectionOf(others, g.coordSystem());
    const geometry::GeosGeometryPtr result(GEOSSnap_r(h, own.get(), onto.get(), tolerance));
    if (!result)
        throw std::runtime_error(tr("притягивание не выполнено").toStdString());
    // Moving nodes can make a border cross itself, and such a result is refused and not stored.
    // The comparison with 1 also covers the case where GEOS cannot answer, since it then returns a
    // value other than 0 and 1.
    if (GEOSisValid_r(h, result.get()) != 1)
        throw std::runtime_error(tr("после притягивания граница пересекает саму себя").toStdString());
    return geometry::GeometryFactory::fromGeos(result.get(), g.coordSystem());
}

bool GeometryCommands::snapGeometries(gui::MapView &view, double tolerance)
{
    const Selected selected = selectedOf(&view, m_selection);
    if (selected.features.isEmpty())
        return false;
    // The layer's objects near the selection, each selected one snapped to the others.
    QRectF around;
    const cs::CoordSystemPtr system = selected.table->coordSystem();
    const double own = ownLength(view.distanceUnit(), tolerance, system);
    for (const dp::FeaturePtr &feature : selected.features)
        if (const geometry::GeometryPtr g = geometryOf(*feature, selected.geometryAttribute))
            around |= g->boundingRect();
    // Widened by the tolerance, so that objects lying just outside the selection are found too: a
    // box from 0 to 10 with a tolerance of 2 is searched from -2 to 12.
    around.adjust(-own, -own, own, own);
    // Holds the selected objects as well, since they may snap to each other; the compute function
    // leaves out the object itself by its id. Just the geometry is fetched, because these features
    // serve as something to snap to and are not written back.
    QList<std::pair<dp::FeatureId, geometry::GeometryPtr>> near;
    const dp::CursorPtr cursor =
        selected.table->select(dp::QuerySelectInMbr(dp::GeoRect(around, system), {selected.geometryAttribute}));
    while (cursor->moveNext())
        if (const dp::FeaturePtr feature = cursor->item())
            if (const geometry::GeometryPtr g = geometryOf(*feature, selected.geometryAttribute))
                near.append({feature->id(), g});
    return changeEach(
        selected, tr("Притянуть узлы"),
        [&near, own](const geometry::Geometry &g, const dp::FeatureId &id) {
            // The others are the shapes read before the run, not results computed so far, so the
            // outcome does not depend on the order of the selection. Objects farther away than the
            // tolerance are left out to keep the collection for GEOS small.
            QList<geometry::GeometryPtr> others;
            for (const auto &[otherId, other] : near)
                if (!(otherId == id) && other->boundingRect().adjusted(-own, -own, own, own).intersects(g.boundingRect()))
                    others.append(other);
            return snapped(g, others, own);
        },
        tr("Объект %1: притягивание не выполнено"));
}

} // namespace norvia
