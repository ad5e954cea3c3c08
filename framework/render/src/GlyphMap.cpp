/*
 * Gives fonts numeric ids and caches the outlines of characters and strings by font id and text.
 * Lookups run under a shared lock; on a miss the new entry is built with no lock held and then
 * stored under an exclusive one. Fonts are appended and their id is their position, so the order
 * of m_fonts must not change.
 */
#include <norvia/render/GlyphMap.h>

#include <mutex>

namespace norvia::render {

namespace {

// Strings vary without end (labels); their cache starts over at this size.
constexpr int StringCacheLimit = 4096;

// Everything that makes two fonts draw differently.
QString fontKey(const QFont &font)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(font.toString())
        .arg(int(font.capitalization()))
        .arg(int(font.letterSpacingType()))
        .arg(font.letterSpacing())
        .arg(font.wordSpacing());
}

// A font whose private data no other thread shares: Qt caches the font
// engine inside it on first use.
QFont ownCopy(const QFont &font)
{
    QFont copy(font);
    copy.setWordSpacing(font.wordSpacing() + 1);
    copy.setWordSpacing(font.wordSpacing());
    return copy;
}

} // namespace

// The order of the members matters: metrics is built from font, so font has to be initialised
// first.
struct GlyphMap::FontEntry
{
    explicit FontEntry(const QFont &f) : font(ownCopy(f)), metrics(font) {}
    QFont font;
    QFontMetricsF metrics;
};

GlyphMap::GlyphMap() = default;

quint32 GlyphMap::registerFont(const QFont &font)
{
    const QString key = fontKey(font);
    {
        std::shared_lock lock(m_lock);
        const auto found = m_ids.constFind(key);
        if (found != m_ids.constEnd())
            return *found;
    }
    auto created = std::make_shared<const FontEntry>(font);
    std::unique_lock lock(m_lock);
    // Another thread may have registered the same font between the two locks. Its id is then
    // returned and the entry made here is dropped, so a font has one id.
    const auto found = m_ids.constFind(key);
    if (found != m_ids.constEnd())
        return *found;
    const auto id = quint32(m_fonts.size());
    m_fonts.push_back(std::move(created));
    m_ids.insert(key, id);
    return id;
}

// The shared pointer keeps the entry usable after the lock is released. An id that was never given
// out yields null.
std::shared_ptr<const GlyphMap::FontEntry> GlyphMap::entry(quint32 id) const
{
    std::shared_lock lock(m_lock);
    return id < m_fonts.size() ? m_fonts[id] : nullptr;
}

std::optional<QFont> GlyphMap::font(quint32 id) const
{
    const auto e = entry(id);
    if (!e)
        return std::nullopt;
    return ownCopy(e->font);
}

std::optional<QFontMetricsF> GlyphMap::metrics(quint32 id) const
{
    const auto e = entry(id);
    if (!e)
        return std::nullopt;
    return e->metrics;
}

GlyphPathPtr GlyphMap::getPath(quint32 fontId, char32_t character) const
{
    return cachedPath(fontId, QString::fromUcs4(&character, 1), false);
}

GlyphPathPtr GlyphMap::getStringPath(quint32 fontId, const QString &text) const
{
    return cachedPath(fontId, text, true);
}

GlyphPathPtr GlyphMap::cachedPath(quint32 fontId, const QString &text, bool isString) const
{
    auto &cache = isString ? m_strings : m_glyphs;
    const QPair<quint32, QString> key(fontId, text);
    {
        std::shared_lock lock(m_lock);
        if (const auto found = cache.constFind(key); found != cache.constEnd())
            return *found;
    }
    const auto e = entry(fontId);
    if (!e)
        return nullptr;
    // The entry's font is shared between threads, so the outline is made from a copy of its own.
    const QFont font = ownCopy(e->font);
    auto glyph = std::make_shared<GlyphPath>();
    glyph->path.addText(0.0, 0.0, font, text);
    glyph->boundingRect = glyph->path.boundingRect();
    glyph->advance = QFontMetricsF(font).horizontalAdvance(text);

    std::unique_lock lock(m_lock);
    // Only strings are limited. When 4096 are stored, the next new one empties the cache first;
    // paths already handed out live on through their shared pointers.
    if (isString && cache.size() >= StringCacheLimit)
        cache.clear();
    // If two threads built the same path, the later insert replaces the earlier. The pointer is
    // copied before the lock is released.
    return *cache.insert(key, std::move(glyph));
}

GlyphMap &GlyphMapFactory::global()
{
    static GlyphMap map;
    return map;
}

} // namespace norvia::render
