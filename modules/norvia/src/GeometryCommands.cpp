#include <norvia/app/GeometryCommands.h>

#include <norvia/app/ObjectClipboard.h>
#include <norvia/ServiceLocator.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/GeoBuffer.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/GeosConvertable.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/EditableLayer.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>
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

#include <geos_c.h>

namespace norvia {

namespace {

struct Selected
{
    std::shared_ptr<dp::TransactionalTable> table;
    QString geometryAttribute;
    QList<dp::FeaturePtr> features;
};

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
    const dp::CursorPtr cursor =
        selected.table->select(dp::QuerySelectById(ids, selected.table->tableSchema().names()));
    while (cursor->moveNext())
        if (const dp::FeaturePtr feature = cursor->item())
            selected.features.append(feature);
    return selected;
}

geometry::GeometryPtr geometryOf(const dp::Feature &feature, const QString &attribute)
{
    return std::dynamic_pointer_cast<geometry::Geometry>(
        feature.getAttribute(attribute).value<serialization::SerializablePtr>());
}

bool containsId(const QList<dp::FeatureId> &ids, const dp::FeatureId &id)
{
    return std::any_of(ids.cbegin(), ids.cend(), [&id](const dp::FeatureId &each) { return each == id; });
}

} // namespace

GeometryCommands::GeometryCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets,
                                   dp::SelectionManager *selection, QWidget *window)
    : QObject(window), m_actions(actions), m_widgets(widgets), m_selection(selection), m_window(window)
{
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
    };
    for (const auto &command : commands) {
        QAction *action = m_actions.addAction(QIcon::fromTheme(QLatin1String(command.icon)), tr(command.text),
                                              command.id, window, command.run,
                                              gui::RibbonActionInfo{{}, {}, gui::RibbonId::Category::Element},
                                              QKeySequence(), false);
        action->setToolTip(tr(command.toolTip));
    }
    if (m_widgets)
        connect(m_widgets, &gui::WidgetManagerService::activeWidgetChanged, this, &GeometryCommands::updateActions);
    if (m_selection)
        connect(m_selection, &dp::SelectionManager::changed, this, &GeometryCommands::updateActions,
                Qt::QueuedConnection);
    updateActions();
}

gui::MapView *GeometryCommands::activeView() const
{
    return m_widgets ? qobject_cast<gui::MapView *>(m_widgets->activeWidget(gui::MapView::staticMetaObject))
                     : nullptr;
}

void GeometryCommands::updateActions()
{
    gui::MapView *view = activeView();
    const auto table = view ? gui::editableTableOf(view->map()) : nullptr;
    const bool selected = table && m_selection && !m_selection->selection(table.get()).isEmpty();
    const bool targeted = !m_targetIds.isEmpty() && m_targetTable.lock() == table;
    const auto enable = [this](const char *id, bool on) {
        if (QAction *action = m_actions.actionByName(QString::fromLatin1(id)))
            action->setEnabled(on);
    };
    enable("BufferZoneItems", selected);
    for (const char *id : {"SimplifyGeometry", "RemoveSelfIntersection", "ConvertToPolygon", "ConvertToPolyline"})
        enable(id, selected);
    enable("SetTarget", selected);
    enable("ClearTarget", !m_targetIds.isEmpty());
    enable("EraseInnerTarget", targeted && selected);
    enable("EraseOuterTarget", targeted && selected);
}

bool GeometryCommands::refuse(const QString &text) const
{
    gui::messageDlg(gui::WarningMsg(tr("Операция над объектами"), text), m_window);
    return false;
}

bool GeometryCommands::buffer(gui::MapView &view, double distance, int quadrantSegments)
{
    const Selected selected = selectedOf(&view, m_selection);
    if (selected.features.isEmpty())
        return false;
    geometry::buffer::Params params;
    params.quadrantSegments = std::max(1, quadrantSegments);
    const cs::LinearUnit unit = view.distanceUnit();
    params.width = distance * (unit.isValid() && unit.conversion() > 0 ? unit.conversion() : 1.0);
    params.noUnit = !(unit.isValid() && unit.conversion() > 0);
    QList<ClipboardObject> results;
    for (const dp::FeaturePtr &feature : selected.features) {
        ClipboardObject object = ObjectClipboard::fromFeature(*feature, selected.geometryAttribute);
        const geometry::GeometryPtr source = object.geometry;
        try {
            object.geometry = source ? geometry::GeometryPtr(geometry::geoBuffer(*source, params)) : nullptr;
        } catch (const std::exception &error) {
            return refuse(tr("Объект %1: %2").arg(feature->id().toString(), QString::fromLocal8Bit(error.what())));
        }
        if (!object.geometry)
            return refuse(tr("Объект %1: буферная зона пуста").arg(feature->id().toString()));
        // A point's or a line's style does not draw an area: the new object's style does.
        if (!source || !geometry::PolygonalTypeChecker::isTyped(*source))
            object.style = nullptr;
        results.append(object);
    }
    const auto *styles = serviceLocator.get<render::StyleService>();
    try {
        selected.table->beginStep();
        try {
            for (const ClipboardObject &object : qAsConst(results))
                gui::EditableLayerInsert::insertSafely(view.map(), object.geometry, object.style, styles,
                                                       object.attributes);
        } catch (...) {
            // Nothing of a refused operation stays.
            selected.table->endStep();
            selected.table->undo();
            throw;
        }
        selected.table->endStep();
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
    distance->setRange(-1e9, 1e9);
    distance->setValue(1);
    const cs::LinearUnit unit = view->distanceUnit();
    distance->setSuffix(unit.isValid() ? QLatin1Char(' ') + unit.localizedName() : QString());
    auto *segments = new QSpinBox(&dialog);
    segments->setObjectName(QStringLiteral("segments"));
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
    if (gui::MapView *view = activeView())
        change(*view, kind);
}

std::optional<double> GeometryCommands::askDistance(gui::MapView &view, const QString &title, const QString &label,
                                                    double value)
{
    QDialog dialog(m_window);
    dialog.setWindowTitle(title);
    auto *form = new QFormLayout(&dialog);
    auto *distance = new QDoubleSpinBox(&dialog);
    distance->setObjectName(QStringLiteral("distance"));
    distance->setDecimals(3);
    distance->setRange(0, 1e9);
    distance->setValue(value);
    const cs::LinearUnit unit = view.distanceUnit();
    distance->setSuffix(unit.isValid() ? QLatin1Char(' ') + unit.localizedName() : QString());
    form->addRow(label, distance);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    distance->selectAll();
    distance->setFocus();
    if (gui::execDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return distance->value();
}

void GeometryCommands::setTarget()
{
    gui::MapView *view = activeView();
    const auto table = view ? gui::editableTableOf(view->map()) : nullptr;
    if (!table || !m_selection)
        return;
    m_targetTable = table;
    m_targetIds = m_selection->selection(table.get());
    updateActions();
}

void GeometryCommands::clearTarget()
{
    m_targetTable.reset();
    m_targetIds.clear();
    updateActions();
}

geometry::GeometryUPtr GeometryCommands::erased(const geometry::Geometry &target,
                                                const QList<geometry::GeometryPtr> &cutters, bool inner)
{
    GEOSContextHandle_t h = geometry::geosHandle();
    geometry::GeosGeometryPtr own = geometry::toGeos(target);
    if (!own)
        throw std::runtime_error(tr("объект без плоской формы").toStdString());
    std::vector<GEOSGeometry *> parts;
    for (const geometry::GeometryPtr &cutter : cutters) {
        geometry::GeometryUPtr carried;
        const geometry::Geometry *inSystem = cutter.get();
        if (target.coordSystem() && cutter->coordSystem()
            && !geometry::Geometry::orvexEqual(target.coordSystem(), cutter->coordSystem())) {
            carried = cutter->transformed(target.coordSystem());
            inSystem = carried.get();
        }
        if (geometry::GeosGeometryPtr g = inSystem ? geometry::toGeos(*inSystem) : nullptr)
            parts.push_back(g.release());
    }
    geometry::GeosGeometryPtr collection(
        GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, parts.data(), unsigned(parts.size())));
    geometry::GeosGeometryPtr united(GEOSUnaryUnion_r(h, collection.get()));
    if (!united)
        throw std::runtime_error(tr("объединение режущих объектов не построено").toStdString());
    geometry::GeosGeometryPtr result(inner ? GEOSDifference_r(h, own.get(), united.get())
                                           : GEOSIntersection_r(h, own.get(), united.get()));
    if (!result)
        throw std::runtime_error(tr("стирание не выполнено").toStdString());
    if (GEOSisEmpty_r(h, result.get()) == 1)
        return nullptr;
    return geometry::GeometryFactory::fromGeos(result.get(), target.coordSystem());
}

bool GeometryCommands::eraseTarget(gui::MapView &view, bool inner)
{
    const Selected selected = selectedOf(&view, m_selection);
    if (!selected.table || selected.table != m_targetTable.lock() || m_targetIds.isEmpty())
        return refuse(tr("Цель не назначена в изменяемом слое"));
    QList<geometry::GeometryPtr> cutters;
    for (const dp::FeaturePtr &feature : selected.features)
        if (!containsId(m_targetIds, feature->id()))
            if (const geometry::GeometryPtr g = geometryOf(*feature, selected.geometryAttribute))
                cutters.append(g);
    if (cutters.isEmpty())
        return refuse(tr("Выберите объекты, которыми стирается цель"));
    QList<dp::FeaturePtr> changed;
    const dp::CursorPtr cursor =
        selected.table->select(dp::QuerySelectById(m_targetIds, selected.table->tableSchema().names()));
    while (cursor->moveNext()) {
        const dp::FeaturePtr feature = cursor->item();
        const geometry::GeometryPtr g = feature ? geometryOf(*feature, selected.geometryAttribute) : nullptr;
        if (!g)
            continue;
        geometry::GeometryUPtr result;
        try {
            result = erased(*g, cutters, inner);
        } catch (const std::exception &error) {
            return refuse(tr("Объект %1: %2").arg(feature->id().toString(), QString::fromLocal8Bit(error.what())));
        }
        if (!result)
            return refuse(tr("Объект %1: после стирания от него ничего не остаётся").arg(feature->id().toString()));
        auto copy = std::make_shared<dp::Feature>(*feature);
        copy->setAttribute(selected.geometryAttribute,
                           QVariant::fromValue(serialization::SerializablePtr(geometry::GeometryPtr(std::move(result)))),
                           true);
        changed.append(copy);
    }
    return store(selected.table, changed);
}

bool GeometryCommands::store(const std::shared_ptr<dp::TransactionalTable> &table, const QList<dp::FeaturePtr> &features)
{
    if (features.isEmpty())
        return false;
    table->beginStep();
    try {
        for (const dp::FeaturePtr &feature : features)
            table->modifyFeature(feature);
    } catch (const std::exception &) {
        table->endStep();
        gui::messageDlg(gui::initErrorMessageBox(ErrorTracer::traceFatalError()), m_window);
        return false;
    }
    table->endStep();
    return true;
}

geometry::GeometryUPtr GeometryCommands::changed(const geometry::Geometry &g, Change kind, double tolerance)
{
    GEOSContextHandle_t h = geometry::geosHandle();
    const geometry::GeosGeometryPtr own = geometry::toGeos(g);
    if (!own)
        throw std::runtime_error(tr("объект без плоской формы").toStdString());
    geometry::GeosGeometryPtr result;
    switch (kind) {
    case Change::Simplify:
        result.reset(GEOSSimplify_r(h, own.get(), tolerance));
        break;
    case Change::MakeValid:
        result.reset(GEOSMakeValid_r(h, own.get()));
        break;
    case Change::ToPolygon: {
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
    }
    if (!result)
        throw std::runtime_error(tr("операция не выполнена").toStdString());
    if (GEOSisEmpty_r(h, result.get()) == 1)
        return nullptr;
    return geometry::GeometryFactory::fromGeos(result.get(), g.coordSystem());
}

bool GeometryCommands::change(gui::MapView &view, Change kind, double tolerance)
{
    const Selected selected = selectedOf(&view, m_selection);
    if (selected.features.isEmpty())
        return false;
    QList<dp::FeaturePtr> results;
    for (const dp::FeaturePtr &feature : selected.features) {
        const geometry::GeometryPtr g = geometryOf(*feature, selected.geometryAttribute);
        if (!g)
            continue;
        // The tolerance in the units of the object's own system.
        double own = tolerance;
        const cs::LinearUnit unit = view.distanceUnit();
        const cs::CoordSystemPtr system = g->coordSystem();
        if (kind == Change::Simplify && unit.isValid() && unit.conversion() > 0 && system) {
            const double metres = tolerance * unit.conversion();
            own = system->unit().isDegree() ? metres / cs::CoordSystem::DEGREES_TO_METERS
                  : system->unit().conversion() > 0 ? metres / system->unit().conversion()
                                                    : tolerance;
        }
        geometry::GeometryUPtr result;
        try {
            result = changed(*g, kind, own);
        } catch (const std::exception &error) {
            return refuse(tr("Объект %1: %2").arg(feature->id().toString(), QString::fromLocal8Bit(error.what())));
        }
        if (!result)
            return refuse(kind == Change::ToPolygon
                              ? tr("Объект %1: линия не замкнута, полигона не получается").arg(feature->id().toString())
                              : tr("Объект %1: от него ничего не остаётся").arg(feature->id().toString()));
        auto copy = std::make_shared<dp::Feature>(*feature);
        copy->setAttribute(selected.geometryAttribute,
                           QVariant::fromValue(serialization::SerializablePtr(geometry::GeometryPtr(std::move(result)))),
                           true);
        results.append(copy);
    }
    return store(selected.table, results);
}

} // namespace norvia
