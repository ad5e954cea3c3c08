/*
 * Gives scripts wrappers around the application's document windows: map, table, report and legend.
 * wrap() picks the wrapper from the widget's real type, and the wrapper's methods then fetch the
 * inner widget anew at each call, since a window can close while a script still holds its wrapper.
 * Map views answer a closed window with neutral values or by doing nothing, whereas report and
 * legend views go through an accessor that fails. Zooming, panning and text measuring pass through
 * the viewport's scene and device coordinates, with lengths first turned into map units.
 */
#include <norvia/python/gui/ShadowViews.h>

#include <norvia/Gui.h>
#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/gui/DocumentWindows.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>
#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/mi/geometry/ShadowText.h>
#include <norvia/python/render/ShadowLayer.h>
#include <norvia/python/render/ShadowLegend.h>
#include <norvia/python/render/ShadowMap.h>
#include <norvia/render/Legend.h>
#include <norvia/render/TextRenderer.h>
#include <norvia/render/Units.h>
#include <norvia/style/MapBasicStyleTranslator.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/utils/Numbers.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace norvia::python::gui {

using norvia::gui::MapView;

// The result is null for a null widget as well as for one of another kind, because qobject_cast
// gives null for both. The caller owns the wrapper.
std::unique_ptr<ShadowView> ShadowView::wrap(QWidget *widget)
{
    if (auto *map = qobject_cast<MapView *>(widget))
        return std::make_unique<ShadowMapView>(map);
    if (auto *table = qobject_cast<norvia::gui::TableWindow *>(widget))
        return std::make_unique<ShadowTableView>(table);
    if (auto *report = qobject_cast<norvia::gui::ReportView *>(widget))
        return std::make_unique<ShadowReportView>(report);
    if (auto *legend = qobject_cast<norvia::gui::LegendView *>(widget))
        return std::make_unique<ShadowLegendView>(legend);
    return nullptr;
}

ShadowMapView::ShadowMapView(MapView *view) : ShadowView(view) {}

norvia::gui::ReportView &ShadowReportView::inner() const
{
    // The cast also yields null once m_widget holds nothing, so a closed window and a window of
    // the wrong type end the same way. innerObjectGone must not return here, because the next
    // statement dereferences the pointer.
    auto *view = qobject_cast<norvia::gui::ReportView *>(m_widget.data());
    if (!view)
        innerObjectGone<norvia::gui::ReportView>();
    return *view;
}

std::unique_ptr<render::ShadowReport> ShadowReportView::report() const
{
    return std::make_unique<render::ShadowReport>(inner().report());
}

double ShadowReportView::viewScale() const
{
    return inner().scale(100.0);
}

void ShadowReportView::setViewScale(double percent)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // It stands before inner(), so a bad number is reported even when the window has gone.
    if (!(percent > 0))
        throw std::invalid_argument("The view's scale must be positive");
    inner().setScale(percent);
}

QPrinter *ShadowReportView::printer() const
{
    return inner().printer();
}

void ShadowReportView::setPrinter(const QPrinter &printer)
{
    inner().setPrinter(printer);
}

MapView *ShadowMapView::inner() const
{
    return qobject_cast<MapView *>(m_widget.data());
}

// Tells how many map units one `unit` holds, as the ratio of the two conversion factors: a unit
// with factor 1000 on a map with factor 1 gives 1000. A null unit means that the caller already
// speaks in map units, hence 1.
double ShadowMapView::mapUnitsPer(const cs::LinearUnit *unit) const
{
    if (!unit)
        return 1.0;
    const cs::CoordSystemPtr system = coordsystem();
    const cs::LinearUnit own = system ? system->unit() : cs::LinearUnit();
    // Both factors must be positive, which also keeps the ratio below from dividing by zero.
    // Angular and linear units do not mix: a length in metres on a map in degrees is refused, not
    // approximated.
    if (!own.isValid() || !(own.conversion() > 0) || !(unit->conversion() > 0) || own.isDegree() != unit->isDegree())
        throw std::runtime_error(QStringLiteral("The map's coordinates do not convert into %1")
                                     .arg(unit->name())
                                     .toStdString());
    return unit->conversion() / own.conversion();
}

double ShadowMapView::zoom(const cs::LinearUnit *unit) const
{
    const MapView *view = inner();
    // The visible width in map units is divided by the map units per `unit`, so 5000 at 1000 per
    // unit reads as 5. A closed window gives 0 without trying the conversion, so it does not throw
    // for the unit.
    return view ? view->viewport()->sceneRect().width() / mapUnitsPer(unit) : 0.0;
}

void ShadowMapView::setZoom(double width, const cs::LinearUnit *unit)
{
    // The centre is read before the rectangle changes, so the view grows or shrinks around the
    // point it shows now.
    setZoomAndCenter(width, center(), unit);
}

void ShadowMapView::setZoomAndCenter(double zoomWidth, const QPointF &center, const cs::LinearUnit *unit)
{
    MapView *view = inner();
    // A width that is zero, negative or NaN is ignored silently, while a unit that does not
    // convert makes mapUnitsPer throw.
    if (!view || !(zoomWidth > 0))
        return;
    const double width = zoomWidth * mapUnitsPer(unit);
    const QRectF device = view->viewport()->deviceRect();
    // The height follows the window's proportions: a width of 10000 on an 800 by 600 device area
    // gives 7500. A device area without a width would mean dividing by zero, so the rectangle is a
    // square then.
    const double height = device.width() > 0 ? width * device.height() / device.width() : width;
    view->showRect(QRectF(center.x() - width / 2, center.y() - height / 2, width, height));
}

QPointF ShadowMapView::center() const
{
    // Without a view the rectangle is empty and the centre comes out as (0, 0).
    const QRectF rect = sceneRect();
    return QPointF(rect.x() + 0.5 * rect.width(), rect.y() + 0.5 * rect.height());
}

void ShadowMapView::setCenter(const QPointF &center)
{
    if (MapView *view = inner())
        view->setCenter(center);
}

double ShadowMapView::scale() const
{
    const MapView *view = inner();
    return view ? utils::significantRound(view->scaleDenominator(), 3) : 0.0;
}

QRectF ShadowMapView::sceneRect() const
{
    const MapView *view = inner();
    return view ? view->viewport()->sceneRect() : QRectF();
}

QRectF ShadowMapView::deviceRect() const
{
    const MapView *view = inner();
    return view ? view->viewport()->deviceRect() : QRectF();
}

void ShadowMapView::setSceneRect(const QRectF &rect)
{
    if (MapView *view = inner())
        view->showRect(rect);
}

QTransform ShadowMapView::sceneToDeviceTransform() const
{
    const MapView *view = inner();
    return view ? view->viewport()->sceneToDevice() : QTransform();
}

QTransform ShadowMapView::deviceToSceneTransform() const
{
    const MapView *view = inner();
    return view ? view->viewport()->deviceToScene() : QTransform();
}

cs::CoordSystemPtr ShadowMapView::coordsystem() const
{
    const MapView *view = inner();
    return view ? view->viewport()->coordSystem() : nullptr;
}

void ShadowMapView::setCoordSystem(const cs::CoordSystemPtr &system)
{
    if (MapView *view = inner())
        view->setCoordSystem(system);
}

void ShadowMapView::showAll()
{
    if (MapView *view = inner())
        view->zoomExtend();
}

bool ShadowMapView::showSelection()
{
    MapView *view = inner();
    // The selection manager belongs to Gui, so a Core service that is not a Gui has no selection
    // to show and the method gives false.
    auto *running = dynamic_cast<Gui *>(serviceLocator.get<Core>());
    if (!view || !view->map() || !running)
        return false;
    QList<std::shared_ptr<dp::Table>> tables;
    // Just the tables of visible layers are gathered, so a selection in a table that the map does
    // not show cannot move the view. Layers of other types, or without a table, are passed over.
    for (const norvia::render::Layer *layer : view->map()->rootGroup()->visibleLayers())
        if (const auto *tableLayer = dynamic_cast<const norvia::render::TableLayer *>(layer))
            if (tableLayer->table())
                tables.append(tableLayer->table());
    return norvia::gui::moveAndCloserViewportToSelection(view, *running->selectionManager(), tables);
}

void ShadowMapView::offset(double dx, double dy)
{
    MapView *view = inner();
    if (!view)
        return;
    // The view's own pan, dragged from the centre to the centre moved by (dx, dy).
    const QPointF from = center();
    // Subtracting two mapped points cancels the translation part of the transform and leaves the
    // shift in device units: at 0.1 pixel per map unit, a dx of 100 pans by 10 pixels.
    const QTransform toDevice = view->viewport()->sceneToDevice();
    view->panBy(toDevice.map(from + QPointF(dx, dy)) - toDevice.map(from));
}

void ShadowMapView::waitForRender()
{
    if (MapView *view = inner())
        view->waitForRender();
}

std::unique_ptr<render::ShadowMap> ShadowMapView::map() const
{
    const MapView *view = inner();
    return view && view->map() ? std::make_unique<render::ShadowMap>(view->map()) : nullptr;
}

std::unique_ptr<render::ShadowVectorLayer> ShadowMapView::editableLayer() const
{
    const MapView *view = inner();
    // A closed window, a view without a map and a map with no editable layer all end as null, so a
    // caller cannot tell them apart.
    norvia::render::Layer *layer = view && view->map() ? view->map()->editableLayer() : nullptr;
    return layer ? std::make_unique<render::ShadowVectorLayer>(layer) : nullptr;
}

namespace {

// |a - b| within a relative 1e-12.
bool nearly(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), 1.0);
}

// The text style of the TAB family a style holds; null for another.
const TorvelTextStyleData *textStyleData(const std::shared_ptr<norvia::render::Style> &style)
{
    const auto *text = dynamic_cast<const OverrideTorvelTextStyle *>(style.get());
    return text ? &text->data() : nullptr;
}

// The font's point size; a font sized in pixels gives the size its
// MapBasic Font clause names, else its pixels in points.
double pointSizeOf(const TorvelTextStyleData &data)
{
    // Qt reports a point size of -1 for a font whose size was set in pixels, so another value can
    // be returned as it stands.
    const QFont font = data.textRenderer().font();
    double points = font.pointSizeF();
    if (!nearly(points, -1))
        return points;
    QString clause = MapBasicStyleTranslator::textStringForStyleData(data);
    if (!clause.isEmpty()) {
        static const QRegularExpression sized(QStringLiteral(R"(",(\d+),(?<points>\d+))"));
        // Spaces are removed first so that the pattern need not allow for them. From Font
        // ("Arial", 0, 12, 255) it finds the closing quote, skips the 0 and takes 12 as the
        // points.
        const QRegularExpressionMatch match = sized.match(clause.remove(QLatin1Char(' ')));
        // A size of 0 in the clause counts as no size and leaves the pixel conversion below to
        // decide.
        if (match.hasMatch() && match.captured(QStringLiteral("points")).toInt() != 0)
            points = match.captured(QStringLiteral("points")).toInt();
    }
    if (nearly(points, -1))
        points = font.pixelSize() * norvia::render::Unit::pixel().conversion(norvia::render::Unit::point());
    return points;
}

} // namespace

QRectF ShadowMapView::getTextRect(const QPointF &pos, const QString &text,
                                  const std::shared_ptr<norvia::render::Style> &style) const
{
    const MapView *view = inner();
    const TorvelTextStyleData *data = textStyleData(style);
    if (!view || !data)
        return QRectF(0, 0, 0, 0);
    const double points = pointSizeOf(*data);
    // The text is measured at 72 and scaled to the real size below by points / 72, so a measured
    // width of 144 at 12 points becomes 24 device units.
    const QSizeF size = data->textSize(text, 72.0);
    const QPointF corner = view->viewport()->sceneToDevice().map(pos);
    const QRectF device(corner, QSizeF(points * size.width() / 72, points * size.height() / 72));
    // The box is built in device coordinates, starting at the mapped position, and brought back to
    // the scene at the end. Its scene size therefore changes with the zoom, and mapRect gives the
    // bounding rectangle should the transform rotate.
    return view->viewport()->deviceToScene().mapRect(device);
}

double ShadowMapView::textPoints(const mi::geometry::ShadowText &text,
                                 const std::shared_ptr<norvia::render::Style> &style) const
{
    const MapView *view = inner();
    const TorvelTextStyleData *data = textStyleData(style);
    // Here -1 stands for no answer, since a real font size is positive.
    if (!view || !data)
        return -1.0;
    const std::shared_ptr<norvia::geometry::TextImpl> object = text.innerObj_typed();
    // This goes the opposite way to getTextRect: the text's scene box is mapped to the device, and
    // the font size is worked out from its height there.
    const QRectF scene(object->rotationPoint(), object->textSize());
    const QRectF device = view->viewport()->sceneToDevice().mapRect(scene);
    // The height covers the whole text, so the number of lines has to go along with it; otherwise
    // a text of three lines would be taken for one line of a much larger font.
    const int lines = int(norvia::render::TextRenderer::textLines(object->text()).size());
    return utils::getRound(data->textRenderer().fontSizeForHeightRaw(device.height(), lines), 1);
}

ShadowTableView::ShadowTableView(norvia::gui::TableWindow *window) : ShadowView(window) {}

std::shared_ptr<dp::DataObject> ShadowTableView::dataobject() const
{
    const auto *window = qobject_cast<norvia::gui::TableWindow *>(m_widget.data());
    return window ? window->table() : nullptr;
}

ShadowReportView::ShadowReportView(norvia::gui::ReportView *view) : ShadowView(view) {}

ShadowLegendView::ShadowLegendView(norvia::gui::LegendView *view) : ShadowView(view) {}

std::unique_ptr<ShadowMapView> ShadowLegendView::mapview() const
{
    const auto *legend = qobject_cast<norvia::gui::LegendView *>(m_widget.data());
    return legend && legend->mapView() ? std::make_unique<ShadowMapView>(legend->mapView()) : nullptr;
}

norvia::gui::LegendView &ShadowLegendView::alive() const
{
    auto *view = qobject_cast<norvia::gui::LegendView *>(m_widget.data());
    if (!view)
        innerObjectGone<norvia::gui::LegendView>();
    return *view;
}

void ShadowLegendView::checkIndex(int index) const
{
    // With three legends, 0 to 2 pass and 3 is refused. count() goes through alive(), so a closed
    // window is reported as such before the index is judged.
    if (index < 0 || index >= count())
        throw std::out_of_range(QStringLiteral("No legend %1").arg(index).toStdString());
}

int ShadowLegendView::count() const
{
    return alive().legendItemGroup()->count();
}

std::unique_ptr<render::ShadowLegend> ShadowLegendView::at(int index) const
{
    checkIndex(index);
    return std::make_unique<render::ShadowLegend>(alive().legendItemGroup()->at(index));
}

void ShadowLegendView::append(render::ShadowLegend &item)
{
    norvia::render::LegendItemGroup *group = alive().legendItemGroup();
    norvia::render::LegendItem *legend = item.legend();
    // Checked before anything changes, so a wrapper whose legend has gone leaves the group as it
    // was.
    if (!legend)
        innerObjectGone<norvia::render::LegendItem>();
    legend->setParent(group);
    group->append(legend);
    // Told last, once the group holds the legend, so that the wrapper knows that the legend has
    // been handed over.
    item.taken();
}

void ShadowLegendView::replace(int index, const render::ShadowLegend &item)
{
    checkIndex(index);
    if (!item.legend())
        innerObjectGone<norvia::render::LegendItem>();
    alive().legendItemGroup()->replace(index, item.legend());
}

void ShadowLegendView::remove(int index)
{
    checkIndex(index);
    alive().legendItemGroup()->remove(index);
}

void ShadowLegendView::arrange()
{
    alive().arrange();
}

ShadowViewPointsHelper::ShadowViewPointsHelper(const ShadowView *view)
{
    // Table and legend views are left without an inner view. The helper is then still usable, but
    // normalize() hands points back unchanged.
    if (view && (view->kind() == ShadowView::Map || view->kind() == ShadowView::Report))
        m_view = qobject_cast<norvia::gui::ItemView *>(view->widget());
    if (!m_view)
        LOG_WARNING().noquote() << QCoreApplication::translate("ShadowViewPointsHelper",
                                                               "Не удалось получить внутренний объект");
    // Snap mode is read at construction and stored; normalize() goes by this value and does not
    // ask the view again.
    m_active = m_view && m_view->snapMode();
}

QPointF ShadowViewPointsHelper::normalize(const QPointF &point, const QPolygonF *)
{
    // Without snapping the point comes back exactly as given. The polygon argument has no
    // influence on the result.
    if (!m_active || !m_view)
        return point;
    return m_snap.snap(m_view, point);
}

} // namespace norvia::python::gui
