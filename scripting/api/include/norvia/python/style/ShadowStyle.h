#pragma once
// Styles as scripts hold them: shared with the layer, record or collection
// they came from (no member copies a style), each native class as its
// wrapper kind. The TAB family's styles are made by its style service,
// which the TAB plug-in registers.

#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/render/Style.h>

#include <QColor>
#include <QString>
#include <QVariant>

#include <memory>

class QPainter;

namespace norvia::render {
class TorvelStyleService;
}

namespace norvia::python::style {

using StylePtr = std::shared_ptr<norvia::render::Style>;

// The TAB family's style service; std::runtime_error "Torvel style service
// is not initialized" while none is registered (asked again next time).
norvia::render::TorvelStyleService &torvelStyleService();

class ShadowStyle : protected ShadowInnerProtector<norvia::render::Style, StylePtr>
{
public:
    ShadowStyle() = default;
    explicit ShadowStyle(StylePtr style);
    virtual ~ShadowStyle() = default;

    // The wrapper class a native style becomes: "ShadowPointFontStyle" ...
    // "ShadowCollectionStyle", "ShadowStyle" for any other.
    static const char *wrapperName(const norvia::render::Style &style);
    using ShadowInnerProtector::missingObjectMessage;

    const StylePtr &held() const { return m_holder; }
    StylePtr inner() const { return innerObj(); }
    template <class T>
    std::shared_ptr<T> innerObj_typed() const
    {
        return std::dynamic_pointer_cast<T>(innerObj());
    }

    bool isEmpty() const { return !m_holder; }
    bool isEqual(const ShadowStyle &other) const;
    QVariant toVariant() const;
    // "Style is empty" for an empty wrapper; "" for a style without the form.
    QString to_ogr() const;
    QString to_torvel() const;
    // Null for a text of no clause.
    static StylePtr from_torvel(const QString &clause);
    // Paints the geometry over the whole device and ends the painter.
    void draw(const std::shared_ptr<norvia::geometry::Geometry> &geometry, QPainter *painter) const;

    // A style from its registered type name and its archive text (as
    // workspaces keep styles); std::runtime_error for an unknown type or
    // an unreadable text.
    static ShadowStyle fromText(const QString &typeName, const QString &text);
    QString class_id() const;
    // The archive text fromText reads.
    QString text() const;
};

// The TAB family's pen: pattern number, colour and width code (0-7 pixels,
// 11-2047 tenths of a point plus ten).
class ShadowLineStyle : public ShadowStyle
{
public:
    using ShadowStyle::ShadowStyle;
    static StylePtr create(int pattern, const QColor &color, int width);
    QColor get_color() const;
    void set_color(const QColor &color) const;
    int get_pattern() const;
    void set_pattern(int pattern) const;
    int get_width() const;
    void set_width(int width) const;
};

class ShadowFillStyle : public ShadowStyle
{
public:
    using ShadowStyle::ShadowStyle;
    static StylePtr create(int pattern, const QColor &color);
    QColor get_color() const;
    void set_color(const QColor &color) const;
    QColor get_bg_color() const;
    void set_bg_color(const QColor &color) const;
    int get_pattern() const;
    void set_pattern(int pattern) const;
};

// A border and an area, or an area alone (border pattern 1).
class ShadowPolygonStyle : public ShadowStyle
{
public:
    using ShadowStyle::ShadowStyle;
    static StylePtr create(int pattern, const QColor &color, int penPattern);
    StylePtr fill_native() const;
    // Null without a border.
    StylePtr get_border() const;
    void set_brush(int pattern, const QColor &color, const QColor &bgColor) const;
    // A width code the family refuses changes nothing.
    void set_pen(int pattern, const QColor &color, int width);
};

class ShadowPointStyle : public ShadowStyle
{
public:
    using ShadowStyle::ShadowStyle;
    // A red font symbol U+F024 of 8 points.
    static StylePtr createDefault();
    static StylePtr create_mi_compat(int symbol, const QColor &color, int pointSize);
    static StylePtr create_mi_font(int symbol, const QColor &color, int size, const QString &fontName, int fontStyle,
                                   double rotation);
    static StylePtr create_mi_picture(const QString &fileName, const QColor &color, int size, int customStyle);
    // Font symbol numbers: 0-4095 are U+F000-U+FFFF, modulo 65536.
    static QChar fontSymbolChar(int number);
    static int fontSymbolNumber(QChar symbol);
};

// The TAB family's text style: a font of `fontName` at `size` points (0: 8)
// with the flags of `style`: 1 bold, 2 italic, 4 underline, 16 background
// type 2 (else 256 type 1), 32 shadow, 512 capitals.
class ShadowTextStyle : public ShadowStyle
{
public:
    using ShadowStyle::ShadowStyle;
    static StylePtr create(const QString &fontName, int size, int style, const QColor &foreColor,
                           const QColor &backColor);
};

} // namespace norvia::python::style
