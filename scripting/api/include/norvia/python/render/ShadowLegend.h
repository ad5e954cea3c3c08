#pragma once
// A legend item as scripts hold it: one of a legend window, watched, or a
// new one of a layer, the script's until a legend window takes it.

#include <norvia/python/render/LooseObject.h>
#include <norvia/render/Legend.h>

#include <QString>
#include <QStringList>

namespace norvia::python::render {

class ShadowVectorLayer;

class ShadowLegend
{
public:
    // Watches the item (null allowed).
    explicit ShadowLegend(norvia::render::LegendItem *item);
    // "Легенда <layer>" with the layer's row; the inner-object message for a gone layer.
    explicit ShadowLegend(const ShadowVectorLayer &layer);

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

private:
    norvia::render::LegendItem &alive() const;

    LooseObject<norvia::render::LegendItem> m_item;
};

} // namespace norvia::python::render
