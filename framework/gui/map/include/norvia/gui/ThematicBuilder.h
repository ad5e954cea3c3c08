#pragma once
// Makes a thematic map for a map view: the user picks the layer (when none
// is given), then in the thematic dialog its kind, the attribute or, when
// the query service runs, an expression of the dialect evaluated per
// feature, and the kind's settings; cancelling the read of the values
// makes none. The thematic layer goes above its layer and that layer's
// earlier thematic maps; a thematic map given as the layer is changed: the
// dialog starts from it and the new map takes its place. The caller places
// the legend item it answers.

#include <QCoreApplication>
#include <QList>
#include <QVariant>

#include <norvia/render/ThematicLayer.h>

#include <optional>

class QWidget;

namespace norvia::render {
class LegendItem;
class TableLayer;
} // namespace norvia::render

namespace norvia::sql {
class QueryService;
}

namespace norvia::gui {

class MapView;

class ThematicBuilder
{
    Q_DECLARE_TR_FUNCTIONS(ThematicBuilder)
public:
    explicit ThematicBuilder(QWidget *parent = nullptr, sql::QueryService *queries = nullptr)
        : m_parent(parent), m_queries(queries)
    {
    }

    // The legend item of the new thematic map (no parent; the caller owns
    // it); null when the view has no table layer, the table has no plain
    // attribute or the user gave up.
    render::LegendItem *createThematicLegend(MapView *view, render::TableLayer *layer) const;

    // Each value once, numbers by value, others by text, nulls last.
    static QList<QVariant> sortedDistinct(const QList<QVariant> &all);
    // Every feature's value of the attribute, in table order, read behind a
    // progress dialog; none when the user cancelled.
    static std::optional<QList<QVariant>> attributeValues(const render::TableLayer &layer, const QString &attribute,
                                                          QWidget *parent = nullptr);
    // The distinct values of the attribute, numbers by value, others by
    // text, read behind a progress dialog; none when the user cancelled.
    static std::optional<QList<QVariant>> distinctValues(const render::TableLayer &layer, const QString &attribute,
                                                         QWidget *parent = nullptr);

    // The expression's value for each feature, evaluated behind a progress
    // dialog; none when the user cancelled. Throws std::runtime_error when
    // the service refuses the expression.
    static std::optional<render::IndividualThematicLayer::FeatureValues>
    expressionValues(const render::TableLayer &layer, const QString &expression, sql::QueryService &queries,
                     QWidget *parent = nullptr);

private:
    render::TableLayer *chooseLayer(MapView &view) const;
    QString askExpression(const render::TableLayer &layer) const;

    QWidget *m_parent;
    sql::QueryService *m_queries;
};

} // namespace norvia::gui
