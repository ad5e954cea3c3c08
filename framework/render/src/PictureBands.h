#pragma once
// A raster picture drawn by several threads at once. Its rows are cut into
// bands, each drawn by one thread at a time on a picture of its own of the
// full size, clipped to the band's rows: the painter then draws those rows
// as it draws them on the whole picture (a smaller picture would clip what
// crosses its edge otherwise). Every part goes to each band its reach
// touches, in the order it was added; there are more bands than threads, so
// that where the parts crowd every thread has its share. A band's picture
// only ever holds its own rows in memory.

#include <norvia/render/Context.h>
#include <norvia/render/ShapeBatches.h>

#include <QImage>
#include <QRectF>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QPainter;

namespace norvia::render {

class Style;

class PictureBands
{
public:
    // Null where the painter's state cannot be repeated on other painters
    // (a clip, a transform, opacity, another composition), its device is no
    // picture or one too small to share.
    static std::unique_ptr<PictureBands> of(const Context &ctx);

    PictureBands(QImage &picture, const Context &ctx, int bands, int threads);
    PictureBands(const PictureBands &) = delete;
    PictureBands &operator=(const PictureBands &) = delete;
    ~PictureBands();

    // Where a style draws around a geometry's bounds, at most.
    static double margin(const Style &style, const Context &ctx);

    // The shape (`part` < 0) or that part of it, drawn by the style; the
    // shape stays alive until draw() returns.
    void add(const Style *style, const DeviceShape *shape, int part, const QRectF &reach);
    // Draws what was added on every band; returns once all are done.
    void draw();
    // The same in two steps: the other threads begin, the caller may do
    // other work (adding nothing), then draws with them until all are done.
    void start();
    void finish();
    // No thread draws any more (the caller's own work aside).
    bool idle();
    // The bands' rows into the picture: before anyone else reads or draws on it.
    void merge();
    // After another painter drew on the picture: the bands take its rows again.
    void reload();

private:
    struct Part
    {
        const Style *style;
        const DeviceShape *shape;
        int part;
        QRectF reach;
    };
    struct Band
    {
        int top = 0;
        int bottom = 0; // exclusive
        QImage image;
        std::unique_ptr<QPainter> painter;
        std::unique_ptr<Context> ctx;
    };

    void drawBand(const Band &band) const;
    // Draws bands of the round until none is left.
    void drawBands();
    // The same, a failure kept for the caller's thread.
    std::exception_ptr drawBandsCaught();
    void work();
    void copyRows(const QImage &from, QImage &to, const Band &band) const;

    QImage &m_picture;
    std::vector<Band> m_bands;
    std::vector<Part> m_parts;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::atomic<std::size_t> m_next{0};
    unsigned m_round = 0;
    std::size_t m_busy = 0;
    bool m_started = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
};

// A pass's shape batches drawn in bands: each entry's parts go to the bands
// they reach, a row of another kind is drawn by the caller on the picture in
// its place, and the picture is brought up to date often enough for the
// pass's partial pictures. While the bands draw some batches, the caller's
// thread takes the next ones from the cursor: as many as are read by then,
// so that neither waits for the other more than it must.
class BandedShapes
{
public:
    explicit BandedShapes(PictureBands &bands);

    // Every batch of the cursor; `drawRow` draws the feature of a row on
    // the context's own painter. The picture is whole once it returns.
    void draw(ShapeBatchCursor &cursor, const std::function<void(qint64)> &drawRow, const Context &ctx);

private:
    // Batches and points drawn at once at most: a round of the bands takes
    // a few tens of milliseconds, so that partial pictures keep coming.
    static constexpr std::size_t MostHeld = 16;
    static constexpr std::size_t MostPointsHeld = std::size_t(1) << 20;
    struct Held
    {
        std::vector<ShapeBatch> batches = std::vector<ShapeBatch>(MostHeld);
        std::size_t count = 0;
        std::size_t points = 0;
    };

    void add(const ShapeBatch::Entry &entry, const Context &ctx);
    // The parts of the held batches to the bands, rows of other kinds drawn in their place.
    void addHeld(const Held &held, const std::function<void(qint64)> &drawRow, const Context &ctx);
    // The next batches into `held` until the bands are idle or it is full; false once none are left.
    bool take(ShapeBatchCursor &cursor, Held &held, const Context &ctx);
    void drawn(const Held &held, const Context &ctx);

    PictureBands &m_bands;
    std::chrono::steady_clock::time_point m_merged;
};

} // namespace norvia::render
