/*
 * Turns a stored text style into the font, shadow offset, halo width and point size that drawing
 * needs, and keeps the style in an archive. font() lays capitals and wide spacing over the stored
 * font, and the size calculation measures that result, so both effects count towards the height. A
 * size is found by measuring once at a reference size and scaling in proportion. save() and load()
 * must agree on the name and number of each item.
 */
#include <norvia/render/TextRenderer.h>

#include <norvia/render/GlyphMap.h>

#include <norvia/serialization/Serialization.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace norvia::render {

namespace {

// Expanded text is a fifth wider per character.
constexpr double ExpandedSpacingPercent = 120.0;
// Only a size to measure at: it cancels out in fontSizeForHeightRaw() as long as the metrics grow
// evenly with the point size.
constexpr double ReferencePointSize = 72.0;

// Runs during static initialisation and puts a factory under the name that class_id() returns, so
// the two strings must change together.
const bool registered = [] {
    serialization::Serializable::registerType(QStringLiteral("TextRenderer"), [] { return new TextRenderer; });
    return true;
}();

} // namespace

TextRenderer::TextRenderer() = default;

// Works on a copy, so m_font does not pick up the capitals and spacing, and save() writes them as
// flags of their own.
QFont TextRenderer::font() const
{
    QFont font(m_font);
    if (m_capital)
        font.setCapitalization(QFont::AllUppercase);
    if (m_letterSpacing)
        font.setLetterSpacing(QFont::PercentageSpacing, ExpandedSpacingPercent);
    return font;
}

TextRenderer::BackgroundType TextRenderer::textEffect(QColor *color) const
{
    if (color)
        *color = m_backgroundColor;
    return m_background;
}

QPointF TextRenderer::getShadowOffset(const QFontMetricsF &metrics) const
{
    const double offset = metrics.height() / 16.0;
    return {offset, offset};
}

// The halo is a percentage of the text height: a width of 5 on a height of 40 gives 2.
double TextRenderer::pixelHaloWidth(double textHeight) const
{
    return textHeight * m_haloWidth / 100.0;
}

double TextRenderer::lineSpaceCoeff() const
{
    switch (m_lineSpace) {
    case OneAndHalf:
        return 1.5;
    case Double:
        return 2.0;
    default:
        return 1.0;
    }
}

// The first line takes the full font height, each further one a line spacing times the
// coefficient. If 72 points measure 80 high with a spacing of 90, three lines at 1.5 take 80 + 2 *
// 90 * 1.5 = 350, and a wanted height of 175 gives 36 points.
double TextRenderer::fontSizeForHeightRaw(double height, int lines) const
{
    QFont reference = font();
    reference.setPointSizeF(ReferencePointSize);
    GlyphMap &map = GlyphMapFactory::global();
    const auto metrics = map.metrics(map.registerFont(reference));
    const double blockHeight =
        metrics->height() + std::max(0, lines - 1) * metrics->lineSpacing() * lineSpaceCoeff();
    return blockHeight > 0.0 ? ReferencePointSize * height / blockHeight : 0.0;
}

// Whole points, and at least 1, because QFont does not accept a size of zero or less.
double TextRenderer::fontSizeForHeight(double height, int lines) const
{
    return std::max(1.0, std::round(fontSizeForHeightRaw(height, lines)));
}

QStringList TextRenderer::textLines(const QString &text)
{
    // The two-character break stands first, or a Windows line end would count as two breaks. Empty
    // lines are kept.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r|\u2028"));
    return text.split(lineBreak);
}

bool TextRenderer::isEqual(const TextRenderer &other) const
{
    return m_font == other.m_font && m_color == other.m_color && m_backgroundColor == other.m_backgroundColor &&
           m_background == other.m_background && m_shadow == other.m_shadow &&
           m_shadowColor == other.m_shadowColor && m_haloWidth == other.m_haloWidth &&
           m_lineSpace == other.m_lineSpace && m_alignment == other.m_alignment && m_capital == other.m_capital &&
           m_letterSpacing == other.m_letterSpacing;
}

QString TextRenderer::class_id() const
{
    return QStringLiteral("TextRenderer");
}

// Enumerations go as their numbers.
void TextRenderer::save(serialization::OutputArchive &a, quint16) const
{
    using namespace serialization;
    saveItem(a, {"font", 0}, m_font.toString());
    saveNestedItem(a, {"color", 1}, m_color);
    saveNestedItem(a, {"backgroundColor", 2}, m_backgroundColor);
    saveItem(a, {"background", 3}, int(m_background));
    saveItem(a, {"shadow", 4}, m_shadow);
    saveNestedItem(a, {"shadowColor", 5}, m_shadowColor);
    saveItem(a, {"haloWidth", 6}, m_haloWidth);
    saveItem(a, {"lineSpace", 7}, int(m_lineSpace));
    saveItem(a, {"alignment", 8}, int(m_alignment));
    saveItem(a, {"capital", 9}, m_capital);
    saveItem(a, {"letterSpacing", 10}, m_letterSpacing);
}

void TextRenderer::load(serialization::InputArchive &a, quint16)
{
    using namespace serialization;
    QString font;
    if (loadItem(a, {"font", 0}, font))
        m_font.fromString(font);
    loadNestedItem(a, {"color", 1}, m_color);
    loadNestedItem(a, {"backgroundColor", 2}, m_backgroundColor);
    // Shared by three enumerations: each is assigned only when its own item loads, so a number
    // left from an earlier one is not taken over.
    int number = 0;
    if (loadItem(a, {"background", 3}, number))
        m_background = BackgroundType(number);
    loadItem(a, {"shadow", 4}, m_shadow);
    loadNestedItem(a, {"shadowColor", 5}, m_shadowColor);
    loadItem(a, {"haloWidth", 6}, m_haloWidth);
    if (loadItem(a, {"lineSpace", 7}, number))
        m_lineSpace = LineSpace(number);
    if (loadItem(a, {"alignment", 8}, number))
        m_alignment = Qt::Alignment(number);
    loadItem(a, {"capital", 9}, m_capital);
    loadItem(a, {"letterSpacing", 10}, m_letterSpacing);
}

} // namespace norvia::render
