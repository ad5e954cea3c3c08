/*
 * Two-way conversion between plain value records and styles held by shared pointers, for points,
 * lines, fills, polygons and texts. A caller can take a record from a style, change it and have a
 * new style made from the copy, so the first style stays as it was. The overloads that take a
 * record for points, lines, polygons and texts have a base body, while those that take separate
 * values are pure and come from the implementation. Default records come from the service too,
 * since a record made in place has no valid colour.
 */
#pragma once
// The service through which the program asks for styles of the TAB family
// without knowing their classes: styles from plain records and back, and
// style text. The TAB family implements it and registers it in the service
// locator; it keeps no state, so it may be called from any thread.

#include <norvia/render/CollectionStyle.h>
#include <norvia/render/LineStringStyle.h>
#include <norvia/render/PointStyle.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/StyleTranslationRules.h>
#include <norvia/render/TextRenderer.h>
#include <norvia/render/TextStyle.h>

#include <QChar>
#include <QFont>

namespace norvia::render {

// Made in place, the record holds the null character and an invalid QColor; defaultFontStyleData()
// gives one to start from.
struct FontStyleData
{
    using OutlineType = PointStyle::OutlineType;

    QFont font;
    QChar symbol;
    QColor color;
    double rotation = 0.0;
    bool shadow = false;
    OutlineType outline = PointStyle::NoOutline;
};

struct PictureData
{
    // 0 by 0 pixels until set.
    UnitSize size;
    QString fileName;
    QColor color;
    bool showBackground = false;
    bool applyColor = false;
    bool showActualSize = false;
};

// No overload takes this record: its members go one by one to createPointStyle(symbol, color,
// pointSize), which is not their order here.
struct SymbolData
{
    QColor color;
    int pointSize = 0;
    int symbol = 0;
};

struct LineStyleData
{
    int pattern = 0;
    QColor color;
    // Carries its own unit, 0 pixels until set: 2 points at 144 dots per inch are 4 pixels.
    UnitValue width;
};

struct FillStyleData
{
    int pattern = 0;
    QColor color;
    QColor bgColor;
};

struct PolygonStyleData
{
    LineStyleData border;
    FillStyleData area;
};

struct TextStyleData
{
    QFont font;
    QColor color;
    QColor backgroundColor;
    TextRenderer::BackgroundType background = TextRenderer::NoBackground;
    TextRenderer::LineSpace lineSpace = TextRenderer::Single;
    LineStyleData calloutLine;
    // A set of flags, empty by default, while the createTorvelTextStyle() overload of separate
    // values takes a single Qt::AlignmentFlag.
    Qt::Alignment alignment;
    bool letterSpacing = false;
    bool capitals = false;
    bool shadow = false;
    bool underline = false;
};

class TorvelStyleService
{
public:
    // Virtual, so that deleting through this interface runs the implementation's destructor.
    virtual ~TorvelStyleService();

    // An implementation that overrides only some overloads of a name hides the others from calls
    // through its own type; calls through this interface see them all.
    virtual std::shared_ptr<PointStyle> createPointStyle(const FontStyleData &data);
    virtual std::shared_ptr<PointStyle> createPointStyle(const QFont &font, const QChar &symbol, const QColor &color,
                                                         double rotation, bool shadow, FontStyleData::OutlineType outline) = 0;
    // Both numbers are int, so swapping symbol and size still compiles.
    virtual std::shared_ptr<PointStyle> createPointStyle(int symbol, const QColor &color, int pointSize) = 0;
    virtual std::shared_ptr<PointStyle> createPointStyle(const PictureData &data);
    virtual std::shared_ptr<PointStyle> createPointStyle(const UnitSize &size, const QString &fileName, const QColor &color,
                                                         bool showBackground, bool applyColor, bool showActualSize) = 0;
    virtual std::shared_ptr<LineStringStyle> createLineStringStyle(const LineStyleData &data);
    virtual std::shared_ptr<LineStringStyle> createLineStringStyle(int pattern, const QColor &color, const UnitValue &width) = 0;
    // Pure although it takes a record: the base has no body for it, and the form with separate
    // values is createPolygonFillStyle().
    virtual std::shared_ptr<PolygonFillStyle> createTorvelPolygonFillStyle(const FillStyleData &data) = 0;
    virtual std::shared_ptr<PolygonStyle> createTorvelPolygonStyle(const PolygonStyleData &data);
    virtual std::shared_ptr<PolygonStyle> createTorvelPolygonStyle(int linePattern, const QColor &lineColor,
                                                                   const UnitValue &width, int fillPattern,
                                                                   const QColor &fillColor, const QColor &bgColor) = 0;
    // The callout line through the line record; grey shadow where the
    // record asks for one, else a transparent shadow colour.
    virtual std::shared_ptr<TextStyle> createTorvelTextStyle(const TextStyleData &data);
    virtual std::shared_ptr<TextStyle> createTorvelTextStyle(const QFont &font, const QColor &color, const QColor &bgColor,
                                                             TextRenderer::BackgroundType background,
                                                             TextRenderer::LineSpace lineSpace,
                                                             std::shared_ptr<LineStringStyle> calloutLine,
                                                             Qt::AlignmentFlag alignment, bool letterSpacing,
                                                             bool capitals, const QColor &shadowColor, bool underline) = 0;
    virtual std::shared_ptr<TextStyle> createTorvelTextStyleSimple() = 0;
    virtual std::shared_ptr<CollectionStyle> createTorvelCollection() = 0;
    virtual QString stringFromStyle(const StylePtr &style, const StyleTranslationRules &rules) = 0;
    // The three readers of point styles take the same static type, so the compiler cannot tell
    // which record suits a style; the caller has to choose.
    virtual FontStyleData createFontData(std::shared_ptr<PointStyle> style) = 0;
    virtual PictureData createPictureData(std::shared_ptr<PointStyle> style) = 0;
    virtual SymbolData createSymbolData(std::shared_ptr<PointStyle> style) = 0;
    virtual LineStyleData createLineStyleData(std::shared_ptr<LineStringStyle> style) = 0;
    virtual FillStyleData createFillStyleData(std::shared_ptr<PolygonFillStyle> style) = 0;
    // Takes the base Style, so the compiler accepts a style of another kind here. The record is
    // returned by value and has no null state to report a mismatch.
    virtual PolygonStyleData createPolygonStyleData(std::shared_ptr<Style> style) = 0;
    virtual TextStyleData createTextStyleData(std::shared_ptr<Style> style) = 0;
    virtual FontStyleData defaultFontStyleData(const QColor &color) = 0;
    virtual LineStyleData defaultLineStyleData(const QColor &color) = 0;
    virtual FillStyleData defaultFillStyleData(const QColor &color) = 0;
    // Fill colour first, though the record holds its border before its area; swapped colours still
    // compile.
    virtual PolygonStyleData defaultPolygonStyleData(const QColor &fillColor, const QColor &lineColor) = 0;
    virtual std::shared_ptr<PolygonFillStyle> createPolygonFillStyle(int pattern, const QColor &color, const QColor &bgColor) = 0;

    // A style read from style text, or null.
    StylePtr styleFromString(const QString &text, const StyleTranslationRules &rules = {});

protected:
    // Has no default rules: the default argument sits on the non-virtual styleFromString(), so it
    // cannot differ between implementations.
    virtual StylePtr styleFromStringImpl(const QString &text, const StyleTranslationRules &rules) = 0;
};

} // namespace norvia::render
