/*
 * Wraps maps and printable reports for scripts: building a map from layers, reading and setting
 * its properties, rendering it, and paging a report onto a printer or a drawing context. Each
 * wrapper holds its object with a flag that says whether it owns it; objects made here are owned,
 * those handed in by pointer are not. Most operations go through alive(), which reports an object
 * that is gone. Printing and drawing a report share one page loop and differ in how the device is
 * prepared.
 */
#include <norvia/python/render/ShadowMap.h>

#include <norvia/Render.h>
#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/core/ShadowIO.h>
#include <norvia/python/render/ShadowContext.h>
#include <norvia/python/render/ShadowLayer.h>
#include <norvia/render/ConcurrentMapRenderer.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/Report.h>
#include <norvia/render/ReportPainter.h>

#include <QPainter>
#include <QPagedPaintDevice>
#include <QPrinter>

#include <stdexcept>

namespace norvia::python::render {

using norvia::render::Layer;
using norvia::render::Map;
using norvia::render::Report;

ShadowMap::ShadowMap(Map *map) : m_map(map, false) {}

ShadowMap::ShadowMap(Map *map, bool owned) : m_map(map, owned) {}

namespace {

// Returns a new map that the caller must own. Null wrappers and wrappers whose layer is gone are
// skipped, so the result may be a map without layers, though its units are set.
Map *mapOf(const std::vector<const ShadowLayer *> &layers)
{
    auto *map = new Map;
    const auto *service = dynamic_cast<const Render *>(static_cast<Core *>(norvia_pendrel_core()));
    // Without a Render core the units come from a default UnitManager, so a map can be built in
    // that case too.
    const norvia::render::UnitManager units = service ? service->unitManager() : norvia::render::UnitManager();
    map->mapProperties()->setDistanceUnit(units.defaultDistanceUnit());
    map->mapProperties()->setAreaUnit(units.defaultAreaUnit());
    for (const ShadowLayer *layer : layers) {
        if (!layer || !layer->layer())
            continue;
        // The first usable layer that has a coordinate system decides the map's; later layers do
        // not change it.
        if (!map->coordSystem())
            map->setCoordSystem(layer->coordSystem());
        // A clone goes into the map, so the script's own layer stays where it was and the two can
        // be changed independently.
        map->rootGroup()->append(layer->layer()->clone());
    }
    return map;
}

} // namespace

ShadowMap::ShadowMap(const std::vector<const ShadowLayer *> &layers) : ShadowMap(mapOf(layers), true) {}

ShadowMap::~ShadowMap() = default;

QPointer<Map> ShadowMap::innerObj_impl() const
{
    return m_map.get();
}

// Answers null for a map that is gone, where the accessors built on alive() report it.
norvia::render::LayerGroup *ShadowMap::rootGroup() const
{
    const Map *map = innerObj_impl();
    return map ? map->rootGroup() : nullptr;
}

Map &ShadowMap::alive() const
{
    Map *map = innerObj_impl();
    if (!map)
        innerObjectGone<Map>();
    return *map;
}

std::vector<std::unique_ptr<ShadowLayer>> ShadowMap::layers() const
{
    std::vector<std::unique_ptr<ShadowLayer>> result;
    for (norvia::render::Layer *layer : alive().layers()) {
        // A kind without a wrapper of its own still shows with the base operations.
        try {
            result.push_back(ShadowLayer::create(layer));
        } catch (const std::logic_error &) {
            result.push_back(std::make_unique<ShadowLayer>(layer));
        }
    }
    return result;
}

std::unique_ptr<ShadowLayer> ShadowMap::editableLayer() const
{
    norvia::render::Layer *layer = alive().editableLayer();
    return layer ? std::make_unique<ShadowVectorLayer>(layer) : nullptr;
}

// A wrapper whose layer is gone passes null, which is the same call resetEditableLayer() makes.
void ShadowMap::setEditableLayer(const ShadowLayer &layer)
{
    alive().setEditableLayer(layer.layer());
}

void ShadowMap::resetEditableLayer()
{
    alive().setEditableLayer(nullptr);
}

cs::CoordSystemPtr ShadowMap::coordSystem() const
{
    return alive().coordSystem();
}

void ShadowMap::setParentMap(QObject *parent)
{
    if (!parent)
        return;
    // A Qt parent deletes its children, so m_map gives up its claim; otherwise the end of this
    // wrapper could take the map away from its parent. A null parent returns earlier and leaves
    // ownership unchanged.
    alive().setParent(parent);
    m_map.release();
}

cs::CoordSystemPtr ShadowMap::bestCS() const
{
    return alive().findBestOrvex();
}

// The rectangle is in the coordinates of the system passed in, which need not be the map's own.
QRectF ShadowMap::bestRect(const cs::CoordSystemPtr &system) const
{
    return alive().boundingRect(system).rect();
}

std::unique_ptr<ShadowLayer> ShadowMap::cosmetic() const
{
    norvia::render::CosmeticLayer *layer = alive().cosmeticLayer();
    return layer ? ShadowLayer::create(layer) : nullptr;
}

cs::LinearUnit ShadowMap::distanceUnit() const
{
    return alive().mapProperties()->distanceUnit();
}

cs::LinearUnit ShadowMap::areaUnit() const
{
    return alive().mapProperties()->areaUnit();
}

void ShadowMap::setDistanceUnit(const cs::LinearUnit &unit)
{
    Map &map = alive();
    // A unit of area is also a LinearUnit, so the type alone does not keep it out; setAreaUnit()
    // makes the mirrored check.
    if (!unit.isValid() || unit.isArea())
        throw std::invalid_argument(
            QStringLiteral("Not a unit of distance: %1").arg(unit.name()).toStdString());
    map.mapProperties()->setDistanceUnit(unit);
}

void ShadowMap::setAreaUnit(const cs::LinearUnit &unit)
{
    Map &map = alive();
    if (!unit.isValid() || !unit.isArea())
        throw std::invalid_argument(QStringLiteral("Not a unit of area: %1").arg(unit.name()).toStdString());
    map.mapProperties()->setAreaUnit(unit);
}

void ShadowMap::draw(const ShadowContext &context) const
{
    const ShadowContext::Drawing drawing(context);
    const Map &map = alive();
    const norvia::render::ConcurrentMapRenderer renderer;
    const norvia::render::MapContext &given = *context.innerMap();
    // With the full data flag the context's own viewport decides what is drawn. Otherwise a copy
    // of that viewport is refitted to the whole map, and the context itself is not altered.
    if (context.isFullDataForDrawLayer()) {
        renderer.blockingRender(map, given);
        return;
    }
    norvia::render::MapViewport viewport = given.mapViewport();
    const dp::GeoRect whole = map.boundingRect(map.findBestOrvex());
    // The rectangle is only meaningful in the system it was measured in, so both are taken from
    // the same GeoRect.
    viewport.setCoordSystem(whole.coordSystem());
    viewport.setSceneRect(whole.rect());
    renderer.blockingRender(map, given, viewport);
}

std::unique_ptr<ShadowMap> ShadowMap::clone() const
{
    return std::unique_ptr<ShadowMap>(new ShadowMap(alive().cloneForRendering(), true));
}

ShadowReport::ShadowReport(Report *report) : m_report(report, false) {}

ShadowReport::ShadowReport() : m_report(new Report, true) {}

namespace {

// Makes a one-off copy of the printer's paper and margins in millimetres; later changes to the
// printer do not reach the report. The full rectangle follows the orientation, so A4 in landscape
// gives 297 by 210.
Report *reportFor(const QPrinter &printer)
{
    auto *report = new Report;
    norvia::render::ReportSetup setup = report->setup();
    const QPageLayout layout = printer.pageLayout();
    setup.paper = layout.fullRect(QPageLayout::Millimeter).size();
    setup.margins = layout.margins(QPageLayout::Millimeter);
    report->setSetup(setup);
    return report;
}

// Returns the count so that it can be checked within the assignment. A throw comes before
// setSetup(), which leaves the report as it was.
int pageCount(int count)
{
    if (count < 1)
        throw std::invalid_argument(
            QStringLiteral("A report has at least one page across and down, not %1").arg(count).toStdString());
    return count;
}

} // namespace

ShadowReport::ShadowReport(const QPrinter &printer) : m_report(reportFor(printer), true) {}

int ShadowReport::horizontalPages() const
{
    return alive().horizontalPagesCount();
}

int ShadowReport::verticalPages() const
{
    return alive().verticalPageCount();
}

void ShadowReport::setHorizontalPages(int count)
{
    Report &report = alive();
    norvia::render::ReportSetup setup = report.setup();
    setup.across = pageCount(count);
    report.setSetup(setup);
}

void ShadowReport::setVerticalPages(int count)
{
    Report &report = alive();
    norvia::render::ReportSetup setup = report.setup();
    setup.down = pageCount(count);
    report.setSetup(setup);
}

QSizeF ShadowReport::pageSize() const
{
    return alive().pageSize();
}

void ShadowReport::fillOnPages()
{
    alive().fillPages();
}

void ShadowReport::fitPages()
{
    alive().fitPages();
}

norvia::render::ReportUnit ShadowReport::unit() const
{
    return alive().unit();
}

void ShadowReport::setUnit(norvia::render::ReportUnit unit)
{
    Report &report = alive();
    norvia::render::ReportSetup setup = report.setup();
    setup.unit = unit;
    report.setSetup(setup);
}

namespace {

// Paints the sheet's pages row by row, a page of the device each; a device
// without pages takes the first one.
void paintPages(const Report &report, QPainter &device)
{
    auto *pages = dynamic_cast<QPagedPaintDevice *>(device.device());
    const QSizeF paper = report.pageSize();
    const norvia::render::ReportPainter painter(report);
    // Turns millimetres into device dots: 254 dpi gives 10 dots per millimetre. The horizontal
    // resolution serves both axes.
    const double dotsPerMm = device.device()->logicalDpiX() / 25.4;
    for (int row = 0; row < report.verticalPageCount(); ++row) {
        for (int column = 0; column < report.horizontalPagesCount(); ++column) {
            // The device starts with a page open, so a new one is asked for only between pages: a
            // sheet of 2 by 2 asks three times, and no blank page trails.
            if (row > 0 || column > 0) {
                if (!pages)
                    return;
                if (!pages->newPage())
                    throw std::runtime_error("The printer did not take a new page");
            }
            device.save();
            // The clip is set before the shift, so it stays on the physical page; set afterwards
            // it would move away with the sheet.
            device.setClipRect(QRectF(QPointF(0, 0), paper * dotsPerMm));
            // Slides the whole sheet so that the wanted page lands on the origin. For 210 by 297
            // paper at 10 dots per millimetre, row 1, column 1 shifts by -2100 and -2970. The
            // surrounding save and restore keep shifts from adding up.
            device.translate(-column * paper.width() * dotsPerMm, -row * paper.height() * dotsPerMm);
            painter.paint(device, dotsPerMm);
            device.restore();
        }
    }
}

} // namespace

void ShadowReport::print(QPrinter &printer) const
{
    const Report &report = alive();
    // Full page mode and zero margins put the painter's origin at the paper's corner, where
    // paintPages() counts from. Portrait keeps the width and height as given, even for a wide
    // page. This has to precede begin() to apply to the first page, and the printer keeps the
    // layout afterwards.
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(report.pageSize(), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()));
    QPainter device;
    if (!device.begin(&printer))
        throw std::runtime_error(QStringLiteral("The printer did not start: %1")
                                     .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                                             : printer.outputFileName())
                                     .toStdString());
    // Ends the painter on a normal return and also when paintPages() throws because a page was
    // refused.
    const struct End
    {
        QPainter &painter;
        ~End() { painter.end(); }
    } end{device};
    paintPages(report, device);
}

// Leaves the page layout of the context's device as it is; a device that is not paged gets the
// first page only.
void ShadowReport::draw(const ShadowContext &context) const
{
    const ShadowContext::Drawing drawing(context);
    paintPages(alive(), drawing.painter());
}

Report &ShadowReport::alive() const
{
    if (!report())
        innerObjectGone<Report>();
    return *report();
}

QString ShadowReport::name() const
{
    return alive().name();
}

void ShadowReport::setName(const QString &name)
{
    alive().setName(name);
}

int ShadowReport::itemCount() const
{
    return alive().items().size();
}

} // namespace norvia::python::render
