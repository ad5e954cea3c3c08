#pragma once
// Points drawn with one of the vector symbols of the old ("3.0") symbol
// set of the TAB family, in a colour and a size in points. The style keeps
// the MAP symbol number plus one; pictures 33 to 68 are drawable.

#include <norvia/mimap/ToolBlock.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/PointStyle.h>
#include <norvia/render/StyleExtension.h>

#include <QDir>
#include <QHash>
#include <QPicture>

#include <mutex>

namespace norvia {

// The symbol pictures by number, loaded once from the symbol set folder.
class Torvel3SymbolManager
{
public:
    Torvel3SymbolManager() = default;
    Torvel3SymbolManager(const Torvel3SymbolManager &) = delete;
    Torvel3SymbolManager &operator=(const Torvel3SymbolManager &) = delete;

    static Torvel3SymbolManager &instance();

    // Adds the folder's readable "*.pic" files under the number of their base name.
    void loadSymbols(const QDir &folder);
    // A picture of its own for each caller; empty when there is none.
    QPicture symbol(int number) const;
    // One less than the smallest loaded number; a symbol list starts there.
    int firstSymbol() const;
    int lastSymbol() const;

private:
    mutable std::mutex m_mutex;
    QHash<int, QByteArray> m_pictures; // picture data, copied into new pictures
    int m_first = 0;
    int m_last = 0;
};

class Torvel3SymbolStyle : public render::PointStyle, public render::OgrStyle
{
public:
    static constexpr int FirstDrawable = 33;
    static constexpr int LastDrawable = 68;
    static constexpr int MinPointSize = 1;
    static constexpr int MaxPointSize = 240;

    // Point size 12, symbol 36, black.
    Torvel3SymbolStyle();
    // No clamping.
    Torvel3SymbolStyle(int pointSize, int symbol, const QColor &color);
    explicit Torvel3SymbolStyle(const mimap::TABSymbolDef &symbol);

    QString class_id() const override;
    Torvel3SymbolStyle *clone() const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    void save(serialization::OutputArchive &archive, quint16 version) const override;

    int symbol() const { return m_symbol; }
    void setSymbol(int symbol) { m_symbol = symbol; }
    void setSymbolTorvel(int symbol) { setSymbol(symbol); }
    int pointSize() const { return m_pointSize; }
    // Clamps to 1..240.
    bool setPointSize(int size);

    render::UnitSize unitSize() const override;
    // The height in points, rounded, clamped to 1..240.
    void setUnitSize(const render::UnitSize &size) override;
    QColor color() const override { return m_color; }
    void setColor(const QColor &color) override { m_color = color; }

    mimap::TABSymbolDef getTorvelStyle() const;
    // SYMBOL(c:#rrggbb,s:<size>pt,id:"torvel-sym-35").
    QString toOgrString() const override;
    void drawPoint(QPointF point, const render::Context &ctx) const override;

protected:
    bool isEqual_impl(const render::Style *other) const override;

private:
    int m_pointSize;
    int m_symbol;
    QColor m_color;
};

// Loads the symbol set when the application core is there.
class Torvel3SymbolStyleExtension
    : public render::StyleExtensionTemplateBase<Torvel3SymbolStyle, render::PointGeometryClass, true>
{
    Q_OBJECT
public:
    Torvel3SymbolStyleExtension();
};

} // namespace norvia
