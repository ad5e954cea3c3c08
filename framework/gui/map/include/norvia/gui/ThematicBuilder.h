#pragma once
// Makes a thematic map of individual values for a map view: the user picks
// the layer (when none is given) and the attribute; each value found gets a
// colour of its own; cancelling the read of the values makes none. The thematic layer goes just above its layer; the
// caller places the legend item it answers.

#include <QCoreApplication>
#include <QList>
#include <QVariant>

#include <optional>

class QWidget;

namespace norvia::render {
class LegendItem;
class TableLayer;
} // namespace norvia::render

namespace norvia::gui {

class MapView;

class ThematicBuilder
{
    Q_DECLARE_TR_FUNCTIONS(ThematicBuilder)
public:
    // More values than this get no style of their own (the base layer shows them).
    static constexpr int MaxValues = 256;

    explicit ThematicBuilder(QWidget *parent = nullptr) : m_parent(parent) { }

    // The legend item of the new thematic map (no parent; the caller owns
    // it); null when the view has no table layer, the table has no plain
    // attribute or the user gave up.
    render::LegendItem *createThematicLegend(MapView *view, render::TableLayer *layer) const;

    // The distinct values of the attribute, numbers by value, others by
    // text, read behind a progress dialog; none when the user cancelled.
    static std::optional<QList<QVariant>> distinctValues(const render::TableLayer &layer, const QString &attribute,
                                                         QWidget *parent = nullptr);

private:
    render::TableLayer *chooseLayer(MapView &view) const;
    QString chooseAttribute(const render::TableLayer &layer) const;

    QWidget *m_parent;
};

} // namespace norvia::gui
