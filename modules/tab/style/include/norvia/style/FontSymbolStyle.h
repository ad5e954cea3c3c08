#pragma once
// A point drawn as one glyph of a symbol font: character, size, colour,
// rotation, an optional black or white outline, grey shadow and bold weight.
// The font lives in the process-wide glyph map; the style keeps its id.

#include <norvia/mimap/ToolBlock.h>
#include <norvia/render/PointStyle.h>

#include <QChar>
#include <QMetaType>
#include <QFont>
#include <QPen>

class QPainter;
class QPainterPath;

namespace norvia {

class FontSymbolStyle : public render::PointStyle, public render::OgrStyle
{
public:
    static constexpr char16_t DefaultSymbol = 0xF024;
    static constexpr char16_t BlankSymbol = 0xF020;
    static constexpr char16_t LastSymbol = 0xF11F;
    static const char *const DefaultFamily;

    FontSymbolStyle();
    FontSymbolStyle(const QFont &font, QChar symbol, const QColor &color, double rotation, bool shadow);
    FontSymbolStyle(const mimap::TABSymbolDef &def, QString fontName);

    QString class_id() const override;
    FontSymbolStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    void setUnitSize(const render::UnitSize &size) override;
    render::UnitSize unitSize() const override;
    void drawPoint(QPointF point, const render::Context &ctx) const override;
    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override { m_color = color; }
    // SYMBOL(a:<rotation>,c:#rrggbb,s:<size>pt,id:"mapinfo-sym-35").
    QString toOgrString() const override;

    // The family goes through the font substitution before registering.
    void setFont(QFont font);
    void registerFont(const QFont &font);
    QFont font() const;
    // The stored family name (the reverse of the substitution).
    QString family() const;
    bool bold() const;
    void setBold(bool bold);
    // Clamped to 1..240 points.
    void setFontPointSize(int size);

    QChar symbol() const { return QChar(char16_t(m_symbol)); }
    // 0 stores the default symbol.
    void setSymbol(const QChar &symbol);
    // Clause codes 32..287; any other stores the default symbol.
    void setSymbolCode(int number);
    static QChar codeToChar(int number);
    // A MAP symbol number.
    void setSymbolTorvel(int number);
    mimap::TABSymbolDef getTorvelStyle() const;

    double rotation() const { return m_rotation; }
    void setRotation(double rotation) { m_rotation = rotation; }
    bool shadow() const { return m_shadow; }
    void setShadow(bool shadow) { m_shadow = shadow; }
    OutlineType outline() const { return OutlineType(m_outline); }
    void setOutline(OutlineType type) { m_outline = quint32(type) & 0x3; }
    // A MapBasic font-symbol style value: 0x01 bold, 0x10 black outline,
    // 0x100 white outline, 0x20 shadow.
    void setStyle(unsigned flags);

    QPen outlinePen(double dpi) const;
    void drawOutline(QPainter &painter, const QPainterPath &path, double dpi) const;

protected:
    bool isEqual_impl(const render::Style *other) const override;

private:
    quint32 flagsWord() const { return m_symbol | (m_outline << 17) | (m_shadow << 19); }
    void setWeight(int weight);

    double m_rotation = 0.0;
    QColor m_color = Qt::black;
    quint32 m_fontId = 0xFFFFFFFFu;
    quint32 m_symbol : 17;
    quint32 m_outline : 2;
    quint32 m_shadow : 1;
    double m_centringOffset = 0.0;
};

} // namespace norvia

// The outline travels in QVariants as a type of its own, named after the
// style; registered on first use.
template <>
struct QMetaTypeId<norvia::render::PointStyle::OutlineType>
{
    enum { Defined = 1 };
    static int qt_metatype_id()
    {
        using Outline = norvia::render::PointStyle::OutlineType;
        static QBasicAtomicInt id = Q_BASIC_ATOMIC_INITIALIZER(0);
        if (const int known = id.loadAcquire())
            return known;
        const int registered =
            qRegisterMetaType<Outline>("norvia::FontSymbolStyle::OutlineType", reinterpret_cast<Outline *>(quintptr(-1)));
        id.storeRelease(registered);
        return registered;
    }
};
