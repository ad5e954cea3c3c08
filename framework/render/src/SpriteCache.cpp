/*
 * Draws repeated point symbols by rendering a style once per sub-pixel phase into a small image
 * and reusing that image at later positions. place() finds the entry, makes the sprite on first
 * use, then blends it straight into a premultiplied QImage or lets the painter draw it. Deferred
 * sprites gather in m_pending until submit() moves them to m_blending; small batches are blended
 * at once, large ones by Blender's threads. flush() has to run before the target is read, painted
 * on by other code or destroyed. The cache does not lock its own state, so one thread at a time
 * may call it.
 */
#include <norvia/render/SpriteCache.h>

#include <norvia/render/Context.h>
#include <norvia/render/PointStyle.h>

#include <QPainter>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace norvia::render {

namespace {

constexpr double MetersPerInch = 0.0254;
constexpr int Attempts = 4;

// The smallest rectangle of pixels with any ink; empty for a blank image.
QRect inkedRect(const QImage &image)
{
    // The bounds start inside out, so the first inked pixel sets all four; right still at -1 means
    // none was found.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // In premultiplied form a fully transparent pixel is the word 0, so one test covers
            // all four channels.
            if (!line[x])
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The pixel and quarter-pixel step nearest a device coordinate.
int splitCoordinate(double value, int phases, int *phase)
{
    // floor() keeps the fraction positive for negative values too. With 4 phases, -0.3 becomes
    // pixel -1 and step 3 (-0.25), while 10.9 rounds up to step 4, which carries over to pixel 11,
    // step 0.
    double whole = std::floor(value);
    int step = int(std::lround((value - whole) * phases));
    if (step == phases) {
        step = 0;
        whole += 1.0;
    }
    *phase = step;
    return int(whole);
}

// x × a / 255 per channel, rounded as Qt's raster engine rounds it.
inline quint32 byteMul(quint32 x, quint32 a)
{
    // Two channels are handled per multiplication, each with 16 bits of room. For channel 200 and
    // a = 128: 200 × 128 = 25600, plus 25600 >> 8 = 100, plus 128 gives 25828, and >> 8 gives 100.
    // The largest sum, 65025 + 254 + 128 = 65407, still fits 16 bits.
    quint32 t = (x & 0xff00ffu) * a;
    t = ((t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = (x + ((x >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return x | t;
}

// Premultiplied source over destination pixels, four at a time: the
// arithmetic of byteMul in each 16-bit lane, which never overflows it.
// A transparent source pixel leaves its destination as it was (× 255 / 255),
// an opaque one replaces it (× 0).
void blendRow(const quint32 *source, quint32 *target, int count)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi32(255);
    for (; x + 4 <= count; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + x));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(target + x));
        __m128i alpha = _mm_sub_epi32(full, _mm_srli_epi32(s, 24));
        // Copies 255 minus alpha into the upper half of each pixel, so that both 16-bit lanes are
        // multiplied by it.
        alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, mask), alpha);
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), alpha);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        // The alpha and green results already sit in the high bytes where the pixel needs them, so
        // they are masked instead of shifted down like red and blue.
        ag = _mm_andnot_si128(mask, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + x), _mm_add_epi32(s, _mm_or_si128(ag, rb)));
    }
#endif
    // Takes the last zero to three pixels after the SSE2 loop, or the whole row without SSE2. A
    // count of zero or less leaves the target untouched.
    for (; x < count; ++x) {
        const quint32 s = source[x];
        if (s >= 0xff000000u)
            target[x] = s;
        else if (s)
            target[x] = s + byteMul(target[x], 255u - (s >> 24));
    }
}

} // namespace

std::vector<SpriteCache::Span> SpriteCache::inkSpans(const QImage &image)
{
    // One span per image row, end exclusive. A blank row gets first equal to end, both at the
    // image width, so nothing is blended for it.
    std::vector<Span> spans(std::size_t(image.height()), Span{0, 0});
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        int first = 0, end = image.width();
        while (first < end && !line[first])
            ++first;
        while (end > first && !line[end - 1])
            --end;
        spans[std::size_t(y)] = Span{first, end};
    }
    return spans;
}

namespace {

// Pixels of a premultiplied image, read once per batch rather than per sprite.
struct Pixels
{
    // The stride counts 32-bit pixels, not bytes. Only a raw pointer is kept, so the image has to
    // outlive this object.
    explicit Pixels(const QImage &image)
        : bits(reinterpret_cast<const quint32 *>(image.constBits())), stride(image.bytesPerLine() / 4),
          width(image.width()), height(image.height())
    {
    }
    Pixels(const quint32 *b, qsizetype s, int w, int h) : bits(b), stride(s), width(w), height(h) {}
    const quint32 *bits;
    qsizetype stride;
    int width;
    int height;
};

void blendInto(const Pixels &target, const Pixels &image, const SpriteCache::Span *spans, QPoint corner, int firstRow,
               int endRow)
{
    // firstRow and endRow are rows of the target, not of the sprite; with them a band touches only
    // its own part of a sprite that crosses several bands.
    const int top = std::max({corner.y(), firstRow, 0});
    const int bottom = std::min({corner.y() + image.height, endRow, target.height});
    if (top >= bottom || corner.x() >= target.width || corner.x() + image.width <= 0)
        return;
    // The painter draws into the same pixels: no detach.
    auto *const bits = const_cast<quint32 *>(target.bits);
    for (int y = top; y < bottom; ++y) {
        const int row = y - corner.y();
        const SpriteCache::Span span = spans[row];
        // Span and target edges are both in sprite columns here. A sprite at x = -3 starts at
        // column 3 at the earliest; if its span is 0 to 2, the count becomes -1 and blendRow()
        // does nothing.
        const int from = std::max(span.first, -corner.x());
        const int end = std::min(span.end, target.width - corner.x());
        const quint32 *source = image.bits + row * image.stride;
        quint32 *line = bits + y * target.stride + corner.x();
        blendRow(source + from, line + from, end - from);
    }
}

} // namespace

void SpriteCache::blendOver(QImage &target, const QImage &image, const std::vector<Span> &spans, QPoint corner,
                            int firstRow, int endRow)
{
    blendInto(Pixels(target), Pixels(image), spans.data(), corner, firstRow, endRow);
}

SpriteCache::SpriteCache() = default;
SpriteCache::~SpriteCache()
{
    // The image may be gone: what still waits is dropped, what blends finishes.
    m_blender.reset();
}

SpriteCache::Entry *SpriteCache::entryFor(const PointStyle &style, const Context &ctx)
{
    const auto matches = [&](const Entry &entry) {
        return entry.dpi == ctx.dpi() && entry.dpiScale == ctx.dpiScale() && entry.style->isEqual(&style);
    };
    // Neighbouring features mostly share a style: try the last one first.
    if (m_last < m_entries.size() && matches(*m_entries[m_last]))
        return m_entries[m_last].get();
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (matches(*m_entries[i])) {
            m_last = i;
            return m_entries[i].get();
        }
    // Entries are not evicted: once the cache is full, a new style gets no entry and place()
    // returns false, while the styles already held go on working.
    if (m_entries.size() >= MaxStyles)
        return nullptr;
    // The cache compares and renders from its own copy, so a style edited later by its owner no
    // longer matches and gets a new entry.
    std::unique_ptr<PointStyle> copy(dynamic_cast<PointStyle *>(style.clone()));
    if (!copy)
        return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->style = std::move(copy);
    entry->dpi = ctx.dpi();
    entry->dpiScale = ctx.dpiScale();
    // Entries are held by pointer, so growth of this vector does not move the sprites whose
    // addresses wait in m_pending or m_blending.
    m_entries.push_back(std::move(entry));
    m_last = m_entries.size() - 1;
    return m_entries.back().get();
}

SpriteCache::Sprite SpriteCache::makeSprite(const PointStyle &style, QPointF phase, const Context &ctx)
{
    const QPaintDevice *device = ctx.painter()->device();
    // Gives the canvas the resolution of the real device, so sizes that depend on it come out the
    // same: 96 dpi becomes 3780 dots per metre.
    const int dotsPerMeter = int(std::lround(Context::deviceDpi(device) / MetersPerInch));
    const QSizeF size = style.screenSize(ctx);
    // Half the canvas side, with the point at its centre. A symbol of 9 by 9 starts at 13, a
    // canvas of 26 by 26, and each retry doubles it: 26, 52, 104.
    int half = std::max(8, int(std::ceil(std::max(size.width(), size.height()))) + 4);
    for (int attempt = 0; attempt < Attempts; ++attempt, half *= 2) {
        QImage canvas(2 * half, 2 * half, QImage::Format_ARGB32_Premultiplied);
        canvas.setDotsPerMeterX(dotsPerMeter);
        canvas.setDotsPerMeterY(dotsPerMeter);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            painter.setRenderHints(ctx.painter()->renderHints());
            Context own(ctx);
            own.setPainter(&painter);
            // The copied context loses the cache, so the style cannot come back into it through
            // the context, and the cancel flag, so that a cancelled pass does not leave a
            // half-drawn sprite to be reused.
            own.setSpriteCache(nullptr);
            own.setCancelFlag(nullptr);
            style.drawPoint(QPointF(half, half) + phase, own);
        }
        const QRect ink = inkedRect(canvas);
        // Ink on the border may have been cut off: try a larger canvas.
        if (ink.isValid() && (ink.left() == 0 || ink.top() == 0 || ink.right() == canvas.width() - 1
                              || ink.bottom() == canvas.height() - 1))
            continue;
        Sprite sprite;
        sprite.made = sprite.usable = true;
        // A blank result is still usable: its image stays null, and place() reports success
        // without drawing.
        if (ink.isValid()) {
            sprite.image = canvas.copy(ink);
            sprite.spans = inkSpans(sprite.image);
            // This pointer survives the return of the Sprite, because QImage copies share their
            // pixels. The blending threads read it instead of the image.
            sprite.bits = reinterpret_cast<const quint32 *>(sprite.image.constBits());
            sprite.stride = sprite.image.bytesPerLine() / 4;
            sprite.width = sprite.image.width();
            // Distance from the whole pixel of the point to the top left of the ink, usually
            // negative; place() adds it to get the corner.
            sprite.offset = ink.topLeft() - QPoint(half, half);
        }
        return sprite;
    }
    Sprite unusable;
    // Marked as made, so that later calls for this phase do not repeat all the attempts.
    unusable.made = true;
    return unusable;
}

// Waiting sprites are blended first, so that this one lands on top of them.
bool SpriteCache::draw(const PointStyle &style, QPointF point, const Context &ctx)
{
    flush();
    return place(style, point, ctx, false);
}

// On success the sprite may reach the image only at a later flush(). If this returns false,
// earlier sprites may still be waiting, so the caller has to flush() before drawing the point
// itself to keep the order.
bool SpriteCache::drawDeferred(const PointStyle &style, QPointF point, const Context &ctx)
{
    return place(style, point, ctx, true);
}

bool SpriteCache::place(const PointStyle &style, QPointF point, const Context &ctx, bool deferred)
{
    QPainter *painter = ctx.painter();
    // A sprite is a fixed block of pixels, so scaling or rotation rules it out, and the direct
    // blend knows only full opacity and source-over. On false the point has not been drawn.
    if (!painter || painter->transform().type() > QTransform::TxTranslate || painter->opacity() < 1.0
        || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    Entry *entry = entryFor(style, ctx);
    if (!entry)
        return false;
    const QTransform transform = painter->transform();
    const QPointF device = point + QPointF(transform.dx(), transform.dy());
    int phaseX = 0, phaseY = 0;
    const int x = splitCoordinate(device.x(), Phases, &phaseX);
    const int y = splitCoordinate(device.y(), Phases, &phaseY);
    // Phases are stored row by row: with 4 phases, phaseX 1 and phaseY 2 give index 9.
    Sprite &sprite = entry->sprites[std::size_t(phaseY * Phases + phaseX)];
    if (!sprite.made)
        sprite = makeSprite(*entry->style, QPointF(double(phaseX) / Phases, double(phaseY) / Phases), ctx);
    if (!sprite.usable)
        return false;
    if (sprite.image.isNull())
        return true;
    const QPoint corner = QPoint(x, y) + sprite.offset;
    if (QImage *target = directTarget(*painter)) {
        if (!deferred) {
            blendInto(Pixels(*target), Pixels(sprite.image), sprite.spans.data(), corner, 0, target->height());
            return true;
        }
        // Waiting sprites carry no target of their own, so they have to go into the old image
        // before m_target changes.
        if (m_target != target)
            flush();
        m_target = target;
        m_pending.push_back(Pending{&sprite, corner});
        if (m_pending.size() >= BatchSize)
            submit();
        return true;
    }
    // The painter is about to draw by itself, so sprites deferred earlier must be in place first.
    flush();
    if (transform.isIdentity()) {
        painter->drawImage(corner, sprite.image);
    } else {
        // The corner is already in device pixels; with the translation left on, it would be
        // applied twice.
        painter->setTransform(QTransform());
        painter->drawImage(corner, sprite.image);
        painter->setTransform(transform);
    }
    return true;
}

QImage *SpriteCache::directTarget(QPainter &painter)
{
    QPaintDevice *device = painter.device();
    // Direct writes to the pixels would ignore a clip, and the blend arithmetic holds only for
    // premultiplied 32-bit pixels.
    if (painter.hasClipping() || !device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    return image->format() == QImage::Format_ARGB32_Premultiplied ? image : nullptr;
}

// A few threads that blend a batch of waiting sprites by bands of rows while
// the pass reads on: band b goes to thread b mod count, so no pixel is shared.
class SpriteCache::Blender
{
public:
    explicit Blender(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, i, threads] { serve(i, threads); });
    }

    ~Blender()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // Hands a batch over; the previous one must be done.
    void start(std::function<void(int band)> blendBand, int bands)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_blendBand = std::move(blendBand);
            m_bands = bands;
            // Every thread reports back once per batch, even one with no band to do, so the count
            // starts at the number of threads.
            m_busy = int(m_threads.size());
            ++m_generation;
        }
        m_wake.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_busy == 0; });
    }

private:
    void serve(int index, int threads)
    {
        quint64 seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Comparing generations filters out spurious wake-ups, keeps a thread from serving a
            // batch twice, and lets one that starts late still see a batch handed over before it
            // first waited.
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop)
                return;
            seen = m_generation;
            const int bands = m_bands;
            lock.unlock();
            // Runs without the lock, so the threads work side by side. m_blendBand and the data
            // behind it must therefore stay unchanged until wait() returns. With 3 threads, thread
            // 1 takes bands 1, 4, 7 and so on.
            for (int band = index; band < bands; band += threads)
                m_blendBand(band);
            lock.lock();
            if (--m_busy == 0)
                m_done.notify_all();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::function<void(int)> m_blendBand;
    int m_bands = 0;
    int m_busy = 0;
    quint64 m_generation = 0;
    bool m_stop = false;
};

void SpriteCache::submit()
{
    // The threads still read m_blending and m_bands, so the previous batch has to end before
    // either is reused. This also keeps batches in drawing order.
    if (m_blender)
        m_blender->wait();
    m_blending.swap(m_pending);
    m_pending.clear();
    // Returns before m_target is dereferenced, since a flush() may come before any sprite was
    // deferred.
    if (m_blending.empty())
        return;
    const Pixels target(*m_target);
    const int height = target.height;
    // A small batch is blended here in the calling thread, which spares the hand-over to the
    // threads.
    if (m_blending.size() < ThreadedFrom) {
        for (const Pending &p : m_blending)
            blendInto(target, Pixels(p.sprite->image), p.sprite->spans.data(), p.corner, 0, height);
        m_blending.clear();
        return;
    }
    // Each band keeps the sprites that reach it in their order.
    const int bandHeight = std::max(1, (height + Bands - 1) / Bands);
    for (auto &band : m_bands)
        band.clear();
    for (std::size_t i = 0; i < m_blending.size(); ++i) {
        const Pending &p = m_blending[i];
        // Rows are cut to the image before the division. With a band height of 63, a sprite on
        // rows 60 to 69 goes into bands 0 and 1; one wholly above or below the image has top >=
        // bottom and joins none.
        const int top = std::max(p.corner.y(), 0);
        const int bottom = std::min(p.corner.y() + p.sprite->image.height(), height);
        for (int band = top / bandHeight; top < bottom && band <= (bottom - 1) / bandHeight; ++band)
            m_bands[std::size_t(band)].push_back(quint32(i));
    }
    if (!m_blender)
        m_blender = std::make_unique<Blender>(BlendThreads);
    // Returns while the threads work. The lambda holds its own copy of the target's pointer and
    // sizes, because it outlives this call, but it reads m_bands and m_blending through this.
    m_blender->start(
        [this, target, bandHeight](int band) {
            for (const quint32 i : m_bands[std::size_t(band)]) {
                const Pending &p = m_blending[i];
                // The sprite's height is taken from its spans, which number one per row.
                blendInto(target, Pixels(p.sprite->bits, p.sprite->stride, p.sprite->width, int(p.sprite->spans.size())), p.sprite->spans.data(), p.corner, band * bandHeight,
                          (band + 1) * bandHeight);
            }
        },
        Bands);
}

void SpriteCache::flush()
{
    // submit() may leave its batch with the threads, so only the wait after it guarantees that the
    // deferred sprites are in the image.
    submit();
    if (m_blender)
        m_blender->wait();
    m_blending.clear();
}

} // namespace norvia::render
