#include <norvia/render/SpriteCache.h>

#include <norvia/render/Context.h>
#include <norvia/render/PointStyle.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace norvia::render {

namespace {

constexpr double MetersPerInch = 0.0254;
constexpr int Attempts = 4;

// The smallest rectangle of pixels with any ink; empty for a blank image.
QRect inkedRect(const QImage &image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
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
    double whole = std::floor(value);
    int step = int(std::lround((value - whole) * phases));
    if (step == phases) {
        step = 0;
        whole += 1.0;
    }
    *phase = step;
    return int(whole);
}

} // namespace

SpriteCache::SpriteCache() = default;
SpriteCache::~SpriteCache() = default;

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
    if (m_entries.size() >= MaxStyles)
        return nullptr;
    std::unique_ptr<PointStyle> copy(dynamic_cast<PointStyle *>(style.clone()));
    if (!copy)
        return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->style = std::move(copy);
    entry->dpi = ctx.dpi();
    entry->dpiScale = ctx.dpiScale();
    m_entries.push_back(std::move(entry));
    m_last = m_entries.size() - 1;
    return m_entries.back().get();
}

SpriteCache::Sprite SpriteCache::makeSprite(const PointStyle &style, QPointF phase, const Context &ctx)
{
    const QPaintDevice *device = ctx.painter()->device();
    const int dotsPerMeter = int(std::lround(Context::deviceDpi(device) / MetersPerInch));
    const QSizeF size = style.screenSize(ctx);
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
        if (ink.isValid()) {
            sprite.image = canvas.copy(ink);
            sprite.offset = ink.topLeft() - QPoint(half, half);
        }
        return sprite;
    }
    Sprite unusable;
    unusable.made = true;
    return unusable;
}

bool SpriteCache::draw(const PointStyle &style, QPointF point, const Context &ctx)
{
    QPainter *painter = ctx.painter();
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
    Sprite &sprite = entry->sprites[std::size_t(phaseY * Phases + phaseX)];
    if (!sprite.made)
        sprite = makeSprite(*entry->style, QPointF(double(phaseX) / Phases, double(phaseY) / Phases), ctx);
    if (!sprite.usable)
        return false;
    if (sprite.image.isNull())
        return true;
    const QPoint corner = QPoint(x, y) + sprite.offset;
    if (transform.isIdentity()) {
        painter->drawImage(corner, sprite.image);
    } else {
        painter->setTransform(QTransform());
        painter->drawImage(corner, sprite.image);
        painter->setTransform(transform);
    }
    return true;
}

} // namespace norvia::render
