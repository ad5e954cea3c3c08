#pragma once
// Thematic maps: layers over a table that draw each feature with a style
// chosen by its data. A thematic layer sits above the layer of the same
// table and makes the legend item that explains its styles.

#include <norvia/render/TableLayer.h>

#include <QVariant>

#include <map>
#include <utility>

namespace norvia::render {

class LegendItem;

class ThematicLayer : public TableLayer
{
    Q_OBJECT
public:
    using TableLayer::TableLayer;
    // A new legend item without parent; the caller owns it.
    virtual LegendItem *createLegend() const = 0;

protected:
    ThematicLayer(const ThematicLayer &other) = default;
};

// Individual values: one style per value of one attribute, or of an
// expression whose value each feature got when the map was made; features
// of other values are not drawn (the base layer shows them).
class IndividualThematicLayer : public ThematicLayer
{
    Q_OBJECT
public:
    using ValueStyles = QList<std::pair<QVariant, StylePtr>>;
    using FeatureValues = std::map<dp::FeatureId, QVariant, dp::FeatureIdLess>;

    IndividualThematicLayer(const std::shared_ptr<dp::Table> &table, const QString &attribute,
                            const ValueStyles &styles, QObject *parent = nullptr);
    // Drawing never evaluates the expression: it reads each feature's value by its id.
    IndividualThematicLayer(const std::shared_ptr<dp::Table> &table, const QString &expression, FeatureValues values,
                            const ValueStyles &styles, QObject *parent = nullptr);
    ~IndividualThematicLayer() override;

    IndividualThematicLayer *clone() const override;
    // Empty for a map of an expression.
    QString attributeName() const;
    // Empty for a map of an attribute.
    QString expression() const;
    const ValueStyles &valueStyles() const;
    LegendItem *createLegend() const override;

    // A style that draws every kind of geometry in the colour.
    static StylePtr colourStyle(const QColor &colour);

protected:
    IndividualThematicLayer(const IndividualThematicLayer &other);
    const FeatureStyleProvider *featureStyleProvider_impl(const MapContext &ctx) const override;

private:
    class Provider;
    std::shared_ptr<const Provider> m_provider;
};

} // namespace norvia::render
