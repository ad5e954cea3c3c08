#pragma once
// The application style of the ribbon interface: the kit's ribbon style with
// read-only line and text edits in the read-only colours, MDI sub-windows
// outlined along their mask, theme gradients in empty header areas, combo
// popups without check marks, and sliders whose disabled highlight follows
// the normal one.
//
// The text colours of a read-only edit are overridden the first time it is
// painted read-only and enabled; its own brushes are kept (none kept: it used
// the application's) and given back when it is painted editable or disabled,
// or on any change of the theme setting. A destroyed edit leaves no entry.

#include <qtitan/Styles.h>

#include <QBrush>
#include <QPolygonF>
#include <QRegion>

#include <map>
#include <optional>

namespace norvia {

class NorviaRibbonStyle : public Qtitan::RibbonStyle
{
    Q_OBJECT
public:
    struct SavedTextBrushes
    {
        std::optional<QBrush> active;
        std::optional<QBrush> inactive;
    };

    NorviaRibbonStyle();
    ~NorviaRibbonStyle() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

    // The widgets whose text colours are overridden now.
    int overriddenWidgetCount() const { return int(m_savedTextBrushes.size()); }
    // The closed outlines of a mask, each starting at its smallest corner.
    static QList<QPolygonF> maskOutline(const QRegion &mask);

private:
    void readOnlyPanel(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    void restoreTextBrushes(QWidget *widget) const;
    void restoreAll();
    void drawMaskOutline(QPainter *painter, const QWidget *widget, const QStyleOption *option) const;
    QLinearGradient headerGradient(const QRect &rect, Qt::Orientation orientation, const QColor &base) const;

    mutable std::map<const QWidget *, SavedTextBrushes> m_savedTextBrushes;
};

} // namespace norvia
