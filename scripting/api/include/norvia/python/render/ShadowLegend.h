#pragma once
// A legend item as scripts hold it: one of a legend window or of a thematic
// map, watched, or a new one of a layer, the script's until a legend window
// or a report takes it.

#include <norvia/python/render/LooseObject.h>
#include <norvia/render/Legend.h>

#include <QString>
#include <QStringList>

namespace norvia::python::render {

class ShadowContext;
class ShadowThematic;
class ShadowVectorLayer;

class ShadowLegend
{
public:
    // Watches the item (null allowed).
    explicit ShadowLegend(norvia::render::LegendItem *item);
    // "Легенда <layer>" with the layer's row; the inner-object message for a gone layer.
    explicit ShadowLegend(const ShadowVectorLayer &layer);
    // The thematic map's own legend, a row per range or value; the thematic
    // layer keeps it. The inner-object message for a gone thematic.
    explicit ShadowLegend(const ShadowThematic &thematic);

    // Null once the item is gone.
    norvia::render::LegendItem *legend() const { return m_item.get(); }
    bool isValid() const { return legend() != nullptr; }
    // A legend window took the item.
    void taken() { m_item.release(); }

    QString caption() const;
    void setCaption(const QString &caption);
    QString subCaption() const;
    void setSubCaption(const QString &caption);
    // The descriptions of the item's rows.
    QStringList rows() const;
    QPointF position() const;
    void setPosition(const QPointF &position);
    int numberColumns() const;
    // One column at least: other counts are refused.
    void setNumberColumns(int columns);
    enum class Text { Caption, SubCaption, Rows };
    QFont font(Text text) const;
    void setFont(Text text, const QFont &font);
    // The rows as copies: a changed copy reaches the legend through setRow.
    int rowCount() const;
    norvia::render::LegendItemComponent row(int index) const;
    void setRow(int index, const norvia::render::LegendItemComponent &row);
    void moveRow(int from, int to);
    // The rows read again from the layer or thematic; nothing once the legend is gone.
    void refreshStyleItems();

    // The frame's and the background's styles, null for none.
    norvia::render::StylePtr borderStyle() const;
    norvia::render::StylePtr fillStyle() const;
    // A line style; "Не могу установить стиль обводки" for anything else.
    void setBorderStyle(const norvia::render::StylePtr &style);
    // An area fill; "Не могу установить стиль заливки" for anything else.
    void setFillStyle(const norvia::render::StylePtr &style);

    // Draws the legend at its position (pixels of a 96 dpi screen) on the
    // context's painter at the context's resolution, beginning and ending the
    // painter as the context does; a gone legend draws nothing.
    void draw(const ShadowContext &context) const;

private:
    norvia::render::LegendItem &alive() const;

    LooseObject<norvia::render::LegendItem> m_item;
};

} // namespace norvia::python::render
