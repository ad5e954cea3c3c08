/*
 * Draws shapes with worker threads in rounds: parts are queued, start() opens a round, the workers
 * and the caller claim bands through the atomic m_next, and finish() waits for the workers and
 * empties the queue. The bands read m_parts without a lock, so it may change only between finish()
 * and the next start(). BandedShapes feeds the rounds from a cursor through two buffers, one being
 * drawn while the other fills. The picture itself lags behind the bands until merge().
 */
#include "PictureBands.h"

#include <norvia/render/DeviceShape.h>
#include <norvia/render/LineStringStyle.h>
#include <norvia/render/PolygonStyle.h>

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace norvia::render {

namespace {

// Threads drawing one pass at most, rows of a band at least and bands at
// most: below that height the hand-off costs more than the bands gain.
constexpr int MostThreads = 6;
constexpr int LeastRows = 32;
constexpr int MostBands = 16;
// Antialiasing reaches a pixel past a line's edge; the joins of wide pens
// stay within a few of their widths.
constexpr double SpreadPixels = 2.0;
constexpr double WidthsOfJoins = 4.0;
// Reaches past every band; BandedShapes::add() also takes it as the sign to queue the shape whole.
constexpr double UnknownReach = 1e9;
// How stale the picture may get while the bands draw: partial pictures are
// taken from it every quarter of a second.
constexpr std::chrono::milliseconds MergeEvery(50);

double lineMargin(const LineStringStyle &line, const Context &ctx)
{
    // A pen thinner than a pixel counts as one, so the margin is at least 2 + 4 = 6 pixels; a pen
    // of 3 pixels gives 14.
    return SpreadPixels + WidthsOfJoins * std::max(1.0, line.styledWidth().toDeviceUnits(ctx.dpi()) * ctx.dpiScale());
}

} // namespace

std::unique_ptr<PictureBands> PictureBands::of(const Context &ctx)
{
    QPainter *painter = ctx.painter();
    if (!painter || !painter->isActive() || painter->hasClipping() || !painter->transform().isIdentity() ||
        painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    QPaintDevice *device = painter->device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *picture = static_cast<QImage *>(device);
    // The band images are created with a pixel ratio of 1, so another ratio would draw them at a
    // different scale.
    if (picture->devicePixelRatio() != 1.0 || picture->depth() < 8)
        return nullptr;
    // hardware_concurrency() may return 0 where the number is unknown; the check below then
    // declines the bands.
    const int threads = std::min(MostThreads, int(std::thread::hardware_concurrency()));
    // 200 rows give 6 bands and 1080 rows the full 16, while 63 rows give one band and so none at
    // all.
    const int bands = std::min(MostBands, picture->height() / LeastRows);
    if (threads < 2 || bands < 2)
        return nullptr;
    return std::make_unique<PictureBands>(*picture, ctx, bands, threads);
}

PictureBands::PictureBands(QImage &picture, const Context &ctx, int bands, int threads) : m_picture(picture)
{
    const QPainter &source = *ctx.painter();
    m_bands.resize(std::size_t(bands));
    for (int i = 0; i < bands; ++i) {
        Band &band = m_bands[std::size_t(i)];
        // A band ends by the same formula by which the next one begins, so no row is lost or
        // doubled: 100 rows in 3 bands give 0-33, 33-66 and 66-100.
        band.top = picture.height() * i / bands;
        band.bottom = picture.height() * (i + 1) / bands;
        // Not filled: only the band's rows are ever touched.
        band.image = QImage(picture.size(), picture.format());
        band.image.setDotsPerMeterX(picture.dotsPerMeterX());
        band.image.setDotsPerMeterY(picture.dotsPerMeterY());
        // The band starts from what the picture already shows, so that new shapes blend over it
        // and merge() does not wipe it out.
        copyRows(picture, band.image, band);
        band.painter = std::make_unique<QPainter>(&band.image);
        band.painter->setRenderHints(source.renderHints());
        band.painter->setPen(source.pen());
        band.painter->setBrush(source.brush());
        band.painter->setBrushOrigin(source.brushOrigin());
        band.painter->setBackground(source.background());
        band.painter->setBackgroundMode(source.backgroundMode());
        band.painter->setFont(source.font());
        band.painter->setClipRect(QRect(0, band.top, picture.width(), band.bottom - band.top));
        band.ctx = std::make_unique<Context>(ctx);
        band.ctx->setPainter(band.painter.get());
        // The sprite cache and the progress listener would otherwise be shared by all drawing
        // threads; BandedShapes::drawn() reports progress from the caller's thread instead.
        band.ctx->setSpriteCache(nullptr);
        band.ctx->setProgress(nullptr);
        band.ctx->setKeptRows(band.top, band.bottom);
    }
    // The caller's thread draws bands too.
    for (int i = 1; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

PictureBands::~PictureBands()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

double PictureBands::margin(const Style &style, const Context &ctx)
{
    if (const auto *line = dynamic_cast<const LineStringStyle *>(&style))
        return lineMargin(*line, ctx);
    // A polygon without a periphery needs room for antialiasing only.
    if (const auto *polygon = dynamic_cast<const PolygonStyle *>(&style)) {
        const auto periphery = polygon->peripheryStyle();
        return periphery ? lineMargin(*periphery, ctx) : SpreadPixels;
    }
    return UnknownReach;
}

void PictureBands::add(const Style *style, const DeviceShape *shape, int part, const QRectF &reach)
{
    // Only pointers are kept, so the style has to outlive the round just as the shape does.
    m_parts.push_back({style, shape, part, reach});
}

void PictureBands::draw()
{
    start();
    finish();
}

void PictureBands::start()
{
    // Without parts no round opens, and finish() returns at once because m_started stays false.
    if (m_parts.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_next = 0;
        ++m_round;
        // Every worker counts, even one that wakes too late to get a band: each takes part in each
        // round and counts itself off once.
        m_busy = m_threads.size();
        m_failure = nullptr;
    }
    m_started = true;
    m_wake.notify_all();
}

void PictureBands::finish()
{
    if (!m_started)
        return;
    m_started = false;
    // A failure is held back here, since the workers may still be reading m_parts; it is thrown
    // only after they are done and the queue is empty.
    std::exception_ptr failure = drawBandsCaught();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_busy == 0; });
    m_parts.clear();
    if (!failure)
        failure = m_failure;
    if (failure)
        std::rethrow_exception(failure);
}

bool PictureBands::idle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Workers leave a round only when no band is left to claim, so between start() and finish()
    // this means the bands are done. It is also true before the first round.
    return m_busy == 0;
}

void PictureBands::merge()
{
    for (const Band &band : m_bands)
        copyRows(band.image, m_picture, band);
}

void PictureBands::reload()
{
    for (Band &band : m_bands)
        copyRows(m_picture, band.image, band);
}

void PictureBands::drawBand(const Band &band) const
{
    const double top = band.top;
    const double bottom = band.bottom;
    for (const Part &part : m_parts) {
        // For a band of rows 32 to 64, a part ending at 31.5 or starting at 64 is skipped, and one
        // ending at 32 is drawn.
        if (part.reach.bottom() < top || part.reach.top() >= bottom)
            continue;
        if (part.part < 0)
            part.style->drawDevice(*part.shape, *band.ctx);
        else
            part.style->drawDevicePart(*part.shape, part.part, *band.ctx);
    }
}

void PictureBands::drawBands()
{
    // The atomic increment gives each band to one thread. The counter runs past the end, which
    // does no harm as start() resets it.
    for (std::size_t i = m_next++; i < m_bands.size(); i = m_next++)
        drawBand(m_bands[i]);
}

std::exception_ptr PictureBands::drawBandsCaught()
{
    try {
        drawBands();
    } catch (...) {
        // The others stop at the next band.
        m_next = m_bands.size();
        return std::current_exception();
    }
    return nullptr;
}

void PictureBands::work()
{
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The round number, not a flag, tells a new round from one this thread has already
            // served. finish() waits for all workers, so none can fall a round behind.
            m_wake.wait(lock, [&] { return m_stop || m_round != seen; });
            if (m_stop)
                return;
            seen = m_round;
        }
        const std::exception_ptr failure = drawBandsCaught();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first worker's failure is kept, and finish() prefers the caller's own to it.
        if (failure && !m_failure)
            m_failure = failure;
        if (--m_busy == 0)
            m_done.notify_one();
    }
}

void PictureBands::copyRows(const QImage &from, QImage &to, const Band &band) const
{
    const int bytes = std::min(from.bytesPerLine(), to.bytesPerLine());
    for (int y = band.top; y < band.bottom; ++y)
        std::memcpy(to.scanLine(y), from.constScanLine(y), std::size_t(bytes));
}

BandedShapes::BandedShapes(PictureBands &bands) : m_bands(bands), m_merged(std::chrono::steady_clock::now())
{
}

void BandedShapes::draw(ShapeBatchCursor &cursor, const std::function<void(qint64)> &drawRow, const Context &ctx)
{
    Held held[2];
    std::size_t drawing = 0;
    bool more = take(cursor, held[drawing], ctx);
    // take() brings at least one batch unless the cursor has ended or the pass is cancelled, so an
    // empty buffer means there is nothing more to draw.
    while (held[drawing].count > 0) {
        addHeld(held[drawing], drawRow, ctx);
        m_bands.start();
        // The bands hold pointers to shapes in the buffer being drawn, so the next batches must go
        // into the other one.
        Held &next = held[drawing ^ 1];
        next.count = 0;
        more = more && take(cursor, next, ctx);
        m_bands.finish();
        drawn(held[drawing], ctx);
        drawing ^= 1;
    }
    // drawn() merges only at intervals, so the last rounds may not be in the picture yet.
    m_bands.merge();
}

bool BandedShapes::take(ShapeBatchCursor &cursor, Held &held, const Context &ctx)
{
    held.count = 0;
    held.points = 0;
    // The limits are tested before a batch is read, so the last one may exceed the point limit. On
    // the first call no round runs and the bands are idle, so a single batch is taken and drawing
    // starts early.
    while (held.count < held.batches.size() && held.points < MostPointsHeld && !(held.count > 0 && m_bands.idle())) {
        ShapeBatch &batch = held.batches[held.count];
        if (ctx.isCanceled() || !cursor.next(batch))
            return false;
        ++held.count;
        for (const ShapeBatch::Entry &entry : batch.entries)
            held.points += entry.shape.pointCount();
    }
    return true;
}

void BandedShapes::addHeld(const Held &held, const std::function<void(qint64)> &drawRow, const Context &ctx)
{
    for (std::size_t i = 0; i < held.count; ++i)
        for (const ShapeBatch::Entry &entry : held.batches[i].entries) {
            if (entry.style) {
                add(entry, ctx);
                continue;
            }
            // Keeps the drawing order around a row without a style: what was queued before it is
            // drawn and merged, the row goes over that, and reload() puts it beneath what follows.
            m_bands.draw();
            m_bands.merge();
            drawRow(entry.row);
            m_bands.reload();
        }
}

void BandedShapes::drawn(const Held &held, const Context &ctx)
{
    const auto now = std::chrono::steady_clock::now();
    // Comes before the reports below, because a listener may hand out the picture as soon as a
    // feature is reported.
    if (now - m_merged >= MergeEvery) {
        m_bands.merge();
        m_merged = now;
    }
    for (std::size_t i = 0; i < held.count; ++i)
        for (const ShapeBatch::Entry &entry : held.batches[i].entries)
            if (entry.style)
                ctx.featureDrawn();
}

void BandedShapes::add(const ShapeBatch::Entry &entry, const Context &ctx)
{
    const DeviceShape &shape = entry.shape;
    const double margin = PictureBands::margin(*entry.style, ctx);
    // Styles of other kinds may draw a shape as a whole: on every band.
    if (margin >= UnknownReach) {
        m_bands.add(entry.style, &shape, -1, QRectF(-margin, -margin, 2 * margin, 2 * margin));
        return;
    }
    for (int part = 0; part < shape.parts(); ++part)
        m_bands.add(entry.style, &shape, part, shape.partBounds(part).adjusted(-margin, -margin, margin, margin));
}

} // namespace norvia::render
