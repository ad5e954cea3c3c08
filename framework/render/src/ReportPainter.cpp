/*
 * Paints a report's sheet from a snapshot, so that painting can run on another thread than the
 * GUI. The constructor gathers the visible items, clones the map layers and copies the legend
 * pictures; from then on the report's maps and legends are not touched. paint() walks the items
 * from back to front, turns page millimetres into device dots and passes each kind to its own
 * method. A scale bar finds its map frame in the same snapshot and measures the same viewport the
 * frame is painted with. paintImage() runs all this on a white image of the sheet's size.
 */
#include <norvia/render/ReportPainter.h>

#include <norvia/geometry/PolygonImpl.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/render/Context.h>
#include <norvia/render/Layer.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/Legend.h>
#include <norvia/render/Map.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/MapRenderer.h>
#include <norvia/render/ReportLayout.h>
#include <norvia/render/SpriteCache.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace norvia::render {

namespace {

constexpr double MmPerInch = 25.4;
// The resolution at which the drawing scale is 1; at 300 dpi it becomes 3.125.
constexpr double ReferenceDpi = 96.0;
constexpr double PointsPerMm = 72.0 / MmPerInch;
// The gap around a scale bar's parts, in page millimetres.
constexpr double LegendGapMm = 1.5;
// Scale bars: label text height and bar height; table text height.
constexpr double ScaleBarTextMm = 3.0;
constexpr double ScaleBarHeightMm = 2.0;
constexpr double TableTextMm = 3.0;

} // namespace

// The viewport's scale is map units per dot, while the item gives map units per page millimetre.
// With 1000 units per millimetre and 10 dots per millimetre it is set to 100. Without a positive
// map scale the viewport keeps its default, and frameViewport() may then fit the extent.
MapViewport mapFrameViewport(const ReportItem &item, const QRectF &device, double dotsPerMm, cs::CoordSystemPtr system)
{
    MapViewport viewport;
    viewport.setCoordSystem(std::move(system));
    viewport.setDeviceRect(device);
    if (item.mapScale > 0 && dotsPerMm > 0)
        viewport.setScale(item.mapScale / dotsPerMm);
    viewport.setCenter(item.mapCenter);
    return viewport;
}

// Has to run where the report's maps and legends may be read. Groups are left out because just
// their members draw anything. A hidden map frame is left out too, and so its scale bar finds no
// frame and is not painted.
ReportPainter::ReportPainter(const Report &report) : m_page(report.sheetSize())
{
    for (const ReportItem &source : report.items()) {
        if (!source.visible || source.group)
            continue;
        Item item;
        item.item = source;
        if (source.isMapFrame() && source.map) {
            item.system = source.map->findBestOrvex();
            for (const Layer *layer : source.map->rootGroup()->visibleLayers()) {
                std::unique_ptr<Layer> copy(layer->clone());
                if (!copy)
                    continue;
                // The copy is read on the painting thread and may die there.
                copy->moveToThread(nullptr);
                item.layers.push_back(std::shared_ptr<Layer>(copy.release()));
                // The extent is gathered just for frames without a scale, which show all their
                // visible layers at once.
                if (source.mapScale <= 0)
                    item.extent |= layer->boundingRect();
            }
            // A map without a system of its own shows its first layer's, as its window does.
            if (!item.system && !item.layers.empty())
                item.system = item.layers.front()->coordSystem();
        }
        if (source.isLegend() && source.legend) {
            // Positions are kept relative to the legend's own corner, so that it lands on the
            // corner of the report item.
            const QPointF corner = source.legend->rect().topLeft();
            for (int i = 0; i < source.legend->count(); ++i) {
                const LegendItem *legend = source.legend->at(i);
                item.legend.append({legend->pos() - corner, legend->picture()});
            }
        }
        // The painting thread gets no pointer into the GUI's objects.
        item.item.map = nullptr;
        item.item.legend = nullptr;
        m_items.push_back(std::move(item));
    }
}

ReportPainter::~ReportPainter() = default;

// Each item is drawn between save() and restore(), so its clip, pen and font don't reach the next
// one.
void ReportPainter::paint(QPainter &painter, double dotsPerMm) const
{
    const QTransform toDevice = QTransform::fromScale(dotsPerMm, dotsPerMm);
    const double dpi = dotsPerMm * MmPerInch;
    for (const Item &entry : m_items) {
        const ReportItem &item = entry.item;
        const QRectF device = toDevice.mapRect(item.rect);
        // The background goes under the content. An item with a geometry gets none, as its
        // rectangle is not its shape.
        if (item.fillStyle && !item.geometry) {
            painter.save();
            // The viewport maps the device rectangle onto itself, because the polygon is already
            // in dots.
            const ViewportImpl page(device, device, ViewportImpl::KeepY);
            Context ctx(&painter, &page, dpi);
            ctx.setDpiScale(dpi / ReferenceDpi);
            ctx.setResolutionMode(Context::ContextResolution);
            item.fillStyle->draw(std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(device)), ctx);
            painter.restore();
        }
        painter.save();
        // The first kind that matches wins and the rest are skipped: an item with both a picture
        // and a text shows the picture.
        if (item.geometry && item.style) {
            const ViewportImpl page(QRectF(QPointF(0, 0), m_page * dotsPerMm), QRectF(QPointF(0, 0), m_page),
                                    ViewportImpl::KeepY);
            Context ctx(&painter, &page, dpi);
            ctx.setDpiScale(dpi / ReferenceDpi);
            ctx.setResolutionMode(Context::ContextResolution);
            ctx.setSymbolScaling(Context::ScaleTo96);
            // Styles draw device geometries: the shape's page millimetres go to the device first.
            item.style->draw(geometry::GeometryConstPtr(item.geometry->transformed(page.sceneToDevice())), ctx);
        } else if (item.isMapFrame()) {
            paintMapFrame(painter, entry, device, dotsPerMm);
        } else if (item.isLegend()) {
            paintLegend(painter, entry, device, dotsPerMm);
        } else if (item.isScaleBar()) {
            paintScaleBar(painter, entry, device, dotsPerMm);
        } else if (item.isTable()) {
            paintTable(painter, item, device, dotsPerMm);
        } else if (!item.picture.isNull()) {
            // With the ratio kept, a picture of 200 by 100 in a square of 100 dots is drawn as 100
            // by 50, with 25 dots free above and below. Otherwise it is stretched over the whole
            // rectangle.
            QSizeF fitted = QSizeF(item.picture.size())
                                .scaled(device.size(), item.pictureKeepsRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
            QRectF target(QPointF(), fitted);
            target.moveCenter(device.center());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, item.picture);
        } else if (!item.text.isEmpty()) {
            QFont font = item.font;
            // A font set by pixel size reports no point size and falls back to 12 points.
            const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
            // Points are turned into dots by hand, so the text keeps its size on the page whatever
            // resolution the device reports: 12 points at 300 dpi are 50 dots. The lower limit is
            // there because a font takes no pixel size of zero.
            font.setPixelSize(std::max(1, int(std::lround(points / PointsPerMm * dotsPerMm))));
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.setClipRect(device, Qt::IntersectClip);
            painter.drawText(device, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, item.text);
        }
        painter.restore();
        // Drawn after restore(), so the line lies over the content and is not cut by the content's
        // clip.
        if (item.frame)
            paintFrame(painter, item, device, dotsPerMm);
    }
}

// Shared by the map frame and its scale bar, which keeps the bar's lengths true to the map beside
// it. A frame without a scale is fitted to the extent gathered in the constructor.
MapViewport ReportPainter::frameViewport(const Item &frame, const QRectF &device, double dotsPerMm) const
{
    MapViewport viewport = mapFrameViewport(frame.item, device, dotsPerMm, frame.system);
    if (frame.item.mapScale <= 0 && !frame.extent.isEmpty())
        viewport.showRect(frame.extent);
    return viewport;
}

void ReportPainter::paintMapFrame(QPainter &painter, const Item &item, const QRectF &device, double dotsPerMm) const
{
    painter.setClipRect(device, Qt::IntersectClip);
    // The white ground is painted even for a frame without layers, and it covers a background
    // drawn earlier by paint().
    painter.fillRect(device, Qt::white);
    if (item.layers.empty())
        return;
    const double dpi = dotsPerMm * MmPerInch;
    const MapViewport viewport = frameViewport(item, device, dotsPerMm);
    MapContext ctx(&painter, viewport, dpi);
    ctx.setDpiScale(dpi / ReferenceDpi);
    ctx.setResolutionMode(Context::ContextResolution);
    ctx.setSymbolScaling(Context::ScaleTo96);
    SpriteCache sprites;
    ctx.setSpriteCache(&sprites);
    QList<const Layer *> layers;
    for (const auto &layer : item.layers)
        layers.append(layer.get());
    painter.setRenderHint(QPainter::Antialiasing);
    MapRenderer().render(layers, ctx);
}

void ReportPainter::paintLegend(QPainter &painter, const Item &item, const QRectF &device, double dotsPerMm) const
{
    // The legend as its window shows it, its fonts at their point sizes on the page.
    painter.setClipRect(device, Qt::IntersectClip);
    const double dpi = dotsPerMm * MmPerInch;
    // Offsets are in dots at 96 dpi and grow with the resolution: an offset of 32 becomes 100 at
    // 300 dpi.
    for (const LegendBlock &block : item.legend)
        block.picture.draw(painter, device.topLeft() + block.offset * (dpi / ReferenceDpi), dpi);
}

void ReportPainter::paintFrame(QPainter &painter, const ReportItem &item, const QRectF &device, double dotsPerMm) const
{
    painter.save();
    if (item.frameStyle) {
        const double dpi = dotsPerMm * MmPerInch;
        const ViewportImpl page(device, device, ViewportImpl::KeepY);
        Context ctx(&painter, &page, dpi);
        ctx.setDpiScale(dpi / ReferenceDpi);
        ctx.setResolutionMode(Context::ContextResolution);
        item.frameStyle->draw(std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(device)), ctx);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, std::max(1.0, 0.25 * dotsPerMm)));
        painter.drawRect(device);
    }
    painter.restore();
}

// Works out how many bar units a page millimetre covers in the linked frame, lets scaleBarLayout()
// choose round segments, and then draws the boxes with a label at each division. Nothing is drawn
// without the frame, its layers or a positive unit length.
void ReportPainter::paintScaleBar(QPainter &painter, const Item &item, const QRectF &device, double dotsPerMm) const
{
    const auto frame = std::find_if(m_items.begin(), m_items.end(),
                                    [&item](const Item &each) { return each.item.key == item.item.scaleBarOf; });
    if (frame == m_items.end() || frame->layers.empty() || item.item.barUnitMetres <= 0)
        return;
    // The frame's scale, as painted, in metres per page millimetre.
    const QRectF frameDevice = QTransform::fromScale(dotsPerMm, dotsPerMm).mapRect(frame->item.rect);
    const MapViewport viewport = frameViewport(*frame, frameDevice, dotsPerMm);
    // In degrees, a unit is the length of a degree of longitude at the latitude of the frame's
    // centre: about 111319 m on the equator and half of that at 60 degrees. Other systems give
    // their own conversion to metres, and without one a unit counts as a metre.
    double metresPerUnit = 1;
    if (frame->system && frame->system->isLatLong())
        metresPerUnit = 111319.49 * std::cos(viewport.center().y() * M_PI / 180.0);
    else if (frame->system && frame->system->unit().conversion() > 0)
        metresPerUnit = frame->system->unit().conversion();
    // Units per dot times dots per millimetre gives map units per millimetre, and the metres turn
    // them into bar units. With 100 metre units per dot, 10 dots per millimetre and a bar in
    // kilometres, one millimetre is 1 km.
    const double unitsPerMm = viewport.scale() * dotsPerMm * metresPerUnit / item.item.barUnitMetres;
    QFont font = painter.font();
    font.setPixelSize(std::max(1, int(std::lround(ScaleBarTextMm * dotsPerMm))));
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Room for the last label beyond the bar's end.
    const double labelRoom = metrics.horizontalAdvance(QStringLiteral("0000 ")) / dotsPerMm;
    const ScaleBarLayout layout = scaleBarLayout(unitsPerMm, item.item.rect.width() - labelRoom - 2 * LegendGapMm);
    if (layout.segments <= 0)
        return;
    const double segment = layout.segmentMm * dotsPerMm;
    const double x0 = device.left() + LegendGapMm * dotsPerMm;
    const double barTop = device.top() + metrics.height() + LegendGapMm * dotsPerMm / 2;
    const double barHeight = ScaleBarHeightMm * dotsPerMm;
    painter.setPen(QPen(Qt::black, std::max(1.0, 0.2 * dotsPerMm)));
    for (int i = 0; i < layout.segments; ++i) {
        const QRectF box(x0 + i * segment, barTop, segment, barHeight);
        painter.setBrush(i % 2 == 0 ? Qt::black : Qt::white);
        painter.drawRect(box);
    }
    painter.setPen(Qt::black);
    // One label more than there are segments, since both ends of the bar are marked.
    for (int i = 0; i <= layout.segments; ++i) {
        QString label = lengthText(layout.segmentLength * i);
        const QString unit = item.item.barUnitText.isEmpty() ? item.item.barUnit : item.item.barUnitText;
        // Just the last label carries the unit.
        if (i == layout.segments && !unit.isEmpty())
            label += QLatin1Char(' ') + unit;
        const double x = x0 + i * segment;
        const double width = metrics.horizontalAdvance(label);
        // The first label starts at the bar's left end, since centred it would reach out over the
        // item's edge. The others are centred on their divisions, and the extra dot allows for
        // rounding.
        painter.drawText(QRectF(i == 0 ? x : x - width / 2, device.top(), width + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

void ReportPainter::paintTable(QPainter &painter, const ReportItem &item, const QRectF &device, double dotsPerMm) const
{
    const ReportTable &table = item.table;
    painter.setClipRect(device, Qt::IntersectClip);
    QFont font = painter.font();
    font.setPixelSize(std::max(1, int(std::lround(TableTextMm * dotsPerMm))));
    const double row = TableRowMm * dotsPerMm;
    const double pad = 1.0 * dotsPerMm;
    const int columns = table.columns.size() + (table.rowNumbers ? 1 : 0);
    // Also keeps the width below from being divided by zero.
    if (columns == 0)
        return;
    const double width = device.width() / columns;
    // The table holds its rows from firstRow on, so the total counts the rows before them as well.
    // With 50 rows held from row 100 the total is 150 and the range starts at 100.
    const auto [first, count] = tableRowRange(table.rows.size() + table.firstRow, table.firstRow, table.rowCount,
                                              tableRowsFitting(item.rect.height()));
    painter.setPen(QPen(Qt::black, std::max(1.0, 0.15 * dotsPerMm)));
    // A sheet prints page by page: rows off the page being printed are left out.
    const QRectF shown = painter.clipBoundingRect();
    const auto offPage = [&](int line) {
        const double top = device.top() + line * row;
        return !shown.isEmpty() && (top + row < shown.top() || top > shown.bottom());
    };
    // The font is set for every cell, because the header's bold would otherwise stay on for the
    // rows below.
    const auto cell = [&](int column, int line, const QString &text, bool header) {
        const QRectF box(device.left() + column * width, device.top() + line * row, width, row);
        QFont cellFont = font;
        cellFont.setBold(header);
        painter.setFont(cellFont);
        painter.drawRect(box);
        painter.drawText(box.adjusted(pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    int column = 0;
    if (table.rowNumbers)
        cell(column++, 0, QStringLiteral("№"), true);
    for (const QString &name : table.columns)
        cell(column++, 0, name, true);
    for (int line = 0; line < count; ++line) {
        if (offPage(line + 1))
            continue;
        // Turns the row number back into a place in the held list. A place outside the list gives
        // an empty row.
        const QStringList &values = table.rows.value(first - table.firstRow + line);
        column = 0;
        // Numbers count from the table's start, not from the first row shown: with a start number
        // of 1 and first row 100, the top row reads 101.
        if (table.rowNumbers)
            cell(column++, line + 1, QString::number(table.startNumber + first + line), false);
        // Goes by the columns, so a short row ends in empty cells and surplus values are left out.
        for (int c = 0; c < table.columns.size(); ++c)
            cell(column++, line + 1, values.value(c), false);
    }
}

QImage ReportPainter::paintImage(double dpi) const
{
    const double dotsPerMm = dpi / MmPerInch;
    // A sheet of 210 by 297 mm at 300 dpi becomes 2480 by 3508 dots. The lower limit of one dot
    // keeps the image valid for a sheet without a size.
    QImage image(std::max(1, int(std::lround(m_page.width() * dotsPerMm))),
                 std::max(1, int(std::lround(m_page.height() * dotsPerMm))), QImage::Format_ARGB32_Premultiplied);
    // Stored with the image so that it keeps its size on paper: 300 dpi is 11811 dots per metre.
    const int dotsPerMeter = int(std::lround(dotsPerMm * 1000));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage holds undefined pixels, so it must be filled before anything is painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, dotsPerMm);
    return image;
}

} // namespace norvia::render
