#pragma once
// The process-wide cache of fonts, font metrics and glyph outlines that
// styles and text layouts share. A font gets a numeric id once and keeps
// it; outlines are immutable snapshots shared by pointer. Every operation
// may be called from several threads at once.

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <memory>
#include <shared_mutex>
#include <optional>
#include <vector>

namespace norvia::render {

// The outline of a character or a string: origin on the baseline, y
// downwards, in the font's pixel units.
struct GlyphPath
{
    QPainterPath path;
    QRectF boundingRect;
    double advance = 0.0;
};
using GlyphPathPtr = std::shared_ptr<const GlyphPath>;

class GlyphMap
{
public:
    static constexpr quint32 InvalidId = 0xFFFFFFFFu;

    GlyphMap();
    GlyphMap(const GlyphMap &) = delete;
    GlyphMap &operator=(const GlyphMap &) = delete;

    // The id of the font; equal fonts get the same id.
    quint32 registerFont(const QFont &font);
    std::optional<QFont> font(quint32 id) const;
    std::optional<QFontMetricsF> metrics(quint32 id) const;

    // Null for an unknown font id.
    GlyphPathPtr getPath(quint32 fontId, char32_t character) const;
    GlyphPathPtr getPath(quint32 fontId, QChar character) const { return getPath(fontId, char32_t(character.unicode())); }
    GlyphPathPtr getStringPath(quint32 fontId, const QString &text) const;

private:
    struct FontEntry;
    std::shared_ptr<const FontEntry> entry(quint32 id) const;
    GlyphPathPtr cachedPath(quint32 fontId, const QString &text, bool isString) const;

    mutable std::shared_mutex m_lock;
    std::vector<std::shared_ptr<const FontEntry>> m_fonts;
    QHash<QString, quint32> m_ids;
    mutable QHash<QPair<quint32, QString>, GlyphPathPtr> m_glyphs;
    mutable QHash<QPair<quint32, QString>, GlyphPathPtr> m_strings;
};

class GlyphMapFactory
{
public:
    // The glyph map of the process.
    static GlyphMap &global();
};

} // namespace norvia::render
