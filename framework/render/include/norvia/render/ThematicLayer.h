#pragma once
// Thematic maps: layers over a table that draw each feature with a style
// chosen by its data. A thematic layer sits above the layer of the same
// table and makes the legend item that explains its styles.

#include <norvia/render/TableLayer.h>

#include <norvia/core/sql/DialectFactory.h>

#include <norvia/render/PointStyle.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/Units.h>

#include <QPointer>
#include <QVariant>
#include <QVector>

#include <functional>
#include <map>
#include <utility>

namespace norvia::concurrent {
class ProgressHandler;
}

namespace norvia::render {

class LegendItem;
struct LegendItemComponent;

class ThematicLayer : public TableLayer
{
    Q_OBJECT
public:
    using TableLayer::TableLayer;
    ThematicLayer *clone() const override = 0;
    // A new legend item without parent; the caller owns it. It goes once
    // the layer is deleted.
    virtual LegendItem *createLegend() const = 0;

    // The layer whose thematic group holds this one; null for a thematic
    // map of a map's own tree or one not placed yet.
    TableLayer *parentLayer() const { return m_parentLayer; }
    // A layer made without a table takes the parent's.
    void setParentLayer(TableLayer *layer);
    // "table по source", as thematic maps are named.
    static QString nameFor(const dp::Table *table, const QString &source);

protected:
    ThematicLayer(const ThematicLayer &other);
    // The item of the rows, captioned with the layer's name, that goes with the layer.
    LegendItem *legendOf(const QList<LegendItemComponent> &rows) const;

private:
    QPointer<TableLayer> m_parentLayer;
};

// Where the one value of each feature comes from: an attribute, or an
// expression whose values were computed once, by feature id (shared by the
// copies of a provider).
class ThematicValueSource
{
public:
    using FeatureValues = std::map<dp::FeatureId, QVariant, dp::FeatureIdLess>;

    ThematicValueSource() = default;
    explicit ThematicValueSource(QString attribute) : m_attribute(std::move(attribute)) {}
    ThematicValueSource(QString expression, FeatureValues values)
        : m_expression(std::move(expression)), m_values(std::make_shared<const FeatureValues>(std::move(values)))
    {
    }

    // Empty for an expression.
    const QString &attributeName() const { return m_attribute; }
    // Empty for an attribute.
    const QString &expression() const { return m_expression; }
    QString text() const { return m_expression.isEmpty() ? m_attribute : m_expression; }
    const FeatureValues &featureValues() const;
    QVariant value(const dp::Feature &feature) const;
    QStringList requiredAttributes() const;

    // The evaluator's expression over every feature of the table, on the
    // calling thread (the evaluator's). A progress handler may cancel it:
    // the values read so far stay. No handler runs it to the end.
    static ThematicValueSource evaluated(sql::FeatureExpressionEvaluator &evaluator, const dp::Table &table,
                                         const std::shared_ptr<concurrent::ProgressHandler> &progress);

private:
    QString m_attribute;
    QString m_expression;
    std::shared_ptr<const FeatureValues> m_values;
};

// The one expression of a kind: given as an evaluator, whose values the
// table gives at initValuesFromTable().
class SingleExpressionThematic
{
public:
    const ThematicValueSource &source() const { return m_source; }
    const std::shared_ptr<sql::FeatureExpressionEvaluator> &evaluator() const { return m_evaluator; }
    void setEvaluator(std::shared_ptr<sql::FeatureExpressionEvaluator> evaluator);
    // The evaluator's values of the table's features (none without an evaluator).
    void initValuesFromTable(const dp::Table &table, const std::shared_ptr<concurrent::ProgressHandler> &progress);

protected:
    explicit SingleExpressionThematic(ThematicValueSource source) : m_source(std::move(source)) {}

    ThematicValueSource m_source;

private:
    std::shared_ptr<sql::FeatureExpressionEvaluator> m_evaluator;
};

// The numbers of the source over the table, nulls and texts left out;
// reading stops (with what was read) once `canceled` says so.
QVector<double> thematicNumbers(const dp::Table &table, const ThematicValueSource &source,
                                const std::function<bool()> &canceled = {});

class ThematicColorGenerator;

// One value of an individual-values map and its style.
struct ThematicIndividualStyleParam
{
    QVariant value;
    StylePtr style;
    // Set by hand: recolouring keeps it.
    bool styleAssigned = false;
};

// Individual values: one style per value; features of other values are not
// drawn (the base layer shows them).
class IndividualThematicStyleProvider : public FeatureStyleProvider, public SingleExpressionThematic
{
public:
    explicit IndividualThematicStyleProvider(ThematicValueSource source = {},
                                             QList<ThematicIndividualStyleParam> params = {});

    StylePtr style(const dp::FeaturePtr &feature, const MapContext &ctx) const override;
    QStringList requiredAttributes() const override { return m_source.requiredAttributes(); }

    // The evaluator's values of the table; the classes follow at reallocateColorByValues().
    void initValuesFromTable(const dp::Table &table, const std::shared_ptr<concurrent::ProgressHandler> &progress);
    // One class per distinct value read (numbers by value, others by text;
    // nulls make none), each coloured by the generator; with `keepStyles`
    // a value that had a class keeps its style.
    void reallocateColorByValues(bool keepStyles, const std::shared_ptr<concurrent::ProgressHandler> &progress);
    // Colours every class not styled by hand anew.
    void resetStylesForParams(const std::shared_ptr<concurrent::ProgressHandler> &progress);
    int thematicStyleParamCount() const { return m_params.size(); }
    ThematicIndividualStyleParam thematicStyleParam(int index) const { return m_params.value(index); }
    void setThematicStyleParam(int index, const ThematicIndividualStyleParam &param);
    const QList<ThematicIndividualStyleParam> &params() const { return m_params; }
    void resetColorGenerator(std::shared_ptr<const ThematicColorGenerator> generator);
    const std::shared_ptr<const ThematicColorGenerator> &colorGenerator() const { return m_generator; }

private:
    QColor colourOf(int index) const;

    QList<QVariant> m_distinct;
    QList<ThematicIndividualStyleParam> m_params;
    std::shared_ptr<const ThematicColorGenerator> m_generator;
};

// Individual values of one attribute, or of an expression whose value each
// feature got when the map was made.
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
    IndividualThematicLayer(const std::shared_ptr<dp::Table> &table, IndividualThematicStyleProvider provider,
                            QObject *parent = nullptr);
    ~IndividualThematicLayer() override;

    IndividualThematicLayer *clone() const override;
    // Empty for a map of an expression.
    QString attributeName() const;
    // Empty for a map of an attribute.
    QString expression() const;
    ValueStyles valueStyles() const;
    // Each feature's value of the expression; empty for a map of an attribute.
    const FeatureValues &featureValues() const;
    const IndividualThematicStyleProvider &styleProvider() const { return *m_provider; }
    void setStyleProvider(IndividualThematicStyleProvider provider);
    LegendItem *createLegend() const override;

    // A style that draws every kind of geometry in the colour.
    static StylePtr colourStyle(const QColor &colour);

protected:
    IndividualThematicLayer(const IndividualThematicLayer &other);
    const FeatureStyleProvider *featureStyleProvider_impl(const MapContext &ctx) const override;

private:
    std::shared_ptr<const IndividualThematicStyleProvider> m_provider;
};

// One class of a ranges map: values from low up to (not including) high;
// the last class includes its high bound.
struct ThematicRangeStyleParam
{
    QVariant low;
    QVariant high;
    StylePtr style;
    // Set by hand: recolouring keeps it.
    bool styleAssigned = false;
};

class RangeThematicStyleProvider : public FeatureStyleProvider, public SingleExpressionThematic
{
public:
    enum TypeSplitting { EqualIntervals = 0, EqualCount = 1, StandardDeviation = 2, ByHand = 3 };

    explicit RangeThematicStyleProvider(ThematicValueSource source = {});

    StylePtr style(const dp::FeaturePtr &feature, const MapContext &ctx) const override;
    QStringList requiredAttributes() const override;

    // The values the bounds are split from.
    void initValues(QVector<double> values);
    // The evaluator's values of the table, and the numbers among them to split.
    void initValuesFromTable(const dp::Table &table, const std::shared_ptr<concurrent::ProgressHandler> &progress);
    // `count` classes; their bounds and styles come from splitValuesToIntervals().
    void initIntervals(int count);
    // Bounds by the split type (kept as they are by hand), then a colour of
    // the generator for every class not styled by hand.
    void splitValuesToIntervals();
    int rangesCount() const { return m_ranges.size(); }
    ThematicRangeStyleParam thematicStyleParam(int index) const { return m_ranges.value(index); }
    void setThematicStyleParam(int index, const ThematicRangeStyleParam &param);
    TypeSplitting typeSplitting() const { return m_type; }
    void setTypeSplitting(TypeSplitting type) { m_type = type; }
    void resetColorGenerator(std::shared_ptr<const ThematicColorGenerator> generator);
    const std::shared_ptr<const ThematicColorGenerator> &colorGenerator() const { return m_generator; }
    // The class of the value; -1 outside every class.
    int rangeOf(double value) const;

    // count + 1 bounds of sorted values.
    static QVector<double> splitBounds(const QVector<double> &sorted, int count, TypeSplitting type);

private:
    QVector<double> m_sorted;
    QList<ThematicRangeStyleParam> m_ranges;
    TypeSplitting m_type = EqualIntervals;
    std::shared_ptr<const ThematicColorGenerator> m_generator;
};

class RangeThematicLayer : public ThematicLayer
{
    Q_OBJECT
public:
    RangeThematicLayer(const std::shared_ptr<dp::Table> &table, RangeThematicStyleProvider provider,
                       QObject *parent = nullptr);
    RangeThematicLayer *clone() const override;
    const RangeThematicStyleProvider &styleProvider() const { return *m_provider; }
    // Changes between drawing passes, on the layer's thread.
    void setStyleProvider(RangeThematicStyleProvider provider);
    LegendItem *createLegend() const override;

protected:
    RangeThematicLayer(const RangeThematicLayer &other);
    const FeatureStyleProvider *featureStyleProvider_impl(const MapContext &ctx) const override;

private:
    std::shared_ptr<const RangeThematicStyleProvider> m_provider;
};

// One sector or bar of a chart: an attribute, or an expression with its
// evaluator, and the fill it draws with.
struct ThematicColorExpressionParam
{
    QString attribute;
    StylePtr style;
    // Set by hand.
    bool styleAssigned = false;
    std::shared_ptr<sql::FeatureExpressionEvaluator> evaluator = {};

    // The expression compiled in the dialect over the schema;
    // std::runtime_error with the evaluator's complaint when it refuses it.
    static ThematicColorExpressionParam compiled(StylePtr style, const QString &expression,
                                                 const sql::ExpressionDialect &dialect, const dp::TableSchema &schema);
};

// Charts at each feature's centre, one part per attribute, sized against
// the largest value the table had when the map was made.
class DiagramThematicStyleProvider : public FeatureStyleProvider
{
public:
    using FeatureValues = std::map<dp::FeatureId, QVector<double>, dp::FeatureIdLess>;

    QStringList requiredAttributes() const override;
    const QList<ThematicColorExpressionParam> &expressions() const { return m_params; }
    // Each attribute gets a colour of the predefined list.
    void setExpressions(const QStringList &attributes);
    void setExpressions(QList<ThematicColorExpressionParam> params);
    ThematicColorExpressionParam thematicStyleParam(int index) const { return m_params.value(index); }
    void setThematicStyleParam(int index, const ThematicColorExpressionParam &param);
    // Each feature's values of the expressions, evaluated once on the
    // calling thread (the evaluators'); drawing reads them by id.
    void initValuesFromTable(const dp::Table &table, const std::shared_ptr<concurrent::ProgressHandler> &progress);
    // Numbers the render library gives meaning to: where charts sit, which way bars grow.
    int allocationType() const { return m_allocation; }
    void setAllocationType(int type) { m_allocation = type; }
    int orientationType() const { return m_orientation; }
    void setOrientationType(int type) { m_orientation = type; }
    // The chart's full size (pie diameter, bar height) in points.
    double size() const { return m_size; }
    void setSize(double points) { m_size = points; }
    double maximum() const { return m_maximum; }
    void setMaximum(double value) { m_maximum = value; }
    // The feature's value of each attribute, nulls and texts as 0.
    QVector<double> values(const dp::Feature &feature) const;
    // What the chart's full size stands for, of one feature's values.
    virtual double chartTotal(const QVector<double> &values) const = 0;

protected:
    DiagramThematicStyleProvider() = default;
    // The largest total of a feature of the table.
    double largestTotal(const dp::Table &table) const;

private:
    QList<ThematicColorExpressionParam> m_params;
    std::shared_ptr<const FeatureValues> m_values;
    double m_size = 24;
    double m_maximum = 0;
    int m_allocation = 0;
    int m_orientation = 0;
};

class PieThematicStyleProvider : public DiagramThematicStyleProvider
{
public:
    StylePtr style(const dp::FeaturePtr &feature, const MapContext &ctx) const override;
    // Degrees, counter-clockwise from three o'clock.
    double startAngle() const { return m_startAngle; }
    void setStartAngle(double degrees) { m_startAngle = degrees; }
    // The largest sum of a feature's values: the full-size pie.
    double calculateMaxSum(const dp::Table &table) const { return largestTotal(table); }
    // The sum.
    double chartTotal(const QVector<double> &values) const override;

private:
    double m_startAngle = 90;
};

class BarThematicStyleProvider : public DiagramThematicStyleProvider
{
public:
    StylePtr style(const dp::FeaturePtr &feature, const MapContext &ctx) const override;
    bool isStacked() const { return m_stacked; }
    void setIsStacked(bool stacked) { m_stacked = stacked; }
    // The largest value (stacked: the largest sum): the full-height bar.
    double calculateMaximum(const dp::Table &table) const { return largestTotal(table); }
    double chartTotal(const QVector<double> &values) const override;

private:
    bool m_stacked = false;
};

// Shared by the chart layers: the provider's kind and its legend.
template <class Provider>
class DiagramThematicLayer : public ThematicLayer
{
public:
    const Provider &styleProvider() const { return *m_provider; }
    void setStyleProvider(Provider provider)
    {
        m_provider = std::make_shared<const Provider>(std::move(provider));
        needRedraw(0);
    }
    LegendItem *createLegend() const override;

protected:
    DiagramThematicLayer(const std::shared_ptr<dp::Table> &table, Provider provider, QObject *parent)
        : ThematicLayer(table, parent), m_provider(std::make_shared<const Provider>(std::move(provider)))
    {
    }
    DiagramThematicLayer(const DiagramThematicLayer &other) = default;
    const FeatureStyleProvider *featureStyleProvider_impl(const MapContext &) const override
    {
        return m_provider.get();
    }

private:
    std::shared_ptr<const Provider> m_provider;
};

class PieThematicLayer : public DiagramThematicLayer<PieThematicStyleProvider>
{
    Q_OBJECT
public:
    PieThematicLayer(const std::shared_ptr<dp::Table> &table, PieThematicStyleProvider provider,
                     QObject *parent = nullptr);
    PieThematicLayer *clone() const override;

protected:
    PieThematicLayer(const PieThematicLayer &other) = default;
};

class BarThematicLayer : public DiagramThematicLayer<BarThematicStyleProvider>
{
    Q_OBJECT
public:
    BarThematicLayer(const std::shared_ptr<dp::Table> &table, BarThematicStyleProvider provider,
                     QObject *parent = nullptr);
    BarThematicLayer *clone() const override;

protected:
    BarThematicLayer(const BarThematicLayer &other) = default;
};

// Graduated symbols: the default symbol at each feature's centre, its
// height between the minimum and the maximum by where the value lies
// between the limits the table had when the map was made.
class SymbolThematicStyleProvider : public FeatureStyleProvider, public SingleExpressionThematic
{
public:
    explicit SymbolThematicStyleProvider(ThematicValueSource source = {});

    StylePtr style(const dp::FeaturePtr &feature, const MapContext &ctx) const override;
    QStringList requiredAttributes() const override { return m_source.requiredAttributes(); }
    // Points.
    int minHeight() const { return m_minHeight; }
    void setMinHeight(int points) { m_minHeight = points; }
    int maxHeight() const { return m_maxHeight; }
    void setMaxHeight(int points) { m_maxHeight = points; }
    const std::shared_ptr<PointStyle> &defaultStyle() const { return m_style; }
    void setDefaultStyle(std::shared_ptr<PointStyle> style) { m_style = std::move(style); }
    std::pair<double, double> limitsValues() const { return m_limits; }
    void setLimitsValues(std::pair<double, double> limits) { m_limits = limits; }
    std::pair<double, double> calculateLimitsValues(const dp::Table &table) const;
    // The symbol's height for the value, in points.
    double heightOf(double value) const;
    // The default symbol at the height.
    std::shared_ptr<PointStyle> symbolOf(double height) const;

private:
    int m_minHeight = 4;
    int m_maxHeight = 24;
    std::shared_ptr<PointStyle> m_style;
    std::pair<double, double> m_limits{0, 0};
};

// The colour and size of a dot.
struct DensityStyleParam
{
    QColor color = Qt::black;
    UnitSize size{Unit::point(), 1.5};
};

// How many dots the maximum value stands for.
struct DensitySizeParam
{
    int pointsForMaximum = 100;
    QVariant maximum;
};

// Dot density: each area filled with dots, as many as its value stands
// for; the same area always gets the same dots.
class DensityThematicStyleProvider : public FeatureStyleProvider, public SingleExpressionThematic
{
public:
    explicit DensityThematicStyleProvider(ThematicValueSource source = {});

    StylePtr style(const dp::FeaturePtr &feature, const MapContext &ctx) const override;
    QStringList requiredAttributes() const override { return m_source.requiredAttributes(); }
    const DensityStyleParam &densityStyleParam() const { return m_style; }
    void setDensityStyleParam(const DensityStyleParam &param) { m_style = param; }
    const DensitySizeParam &densitySizeParam() const { return m_sizes; }
    void setDensitySizeParam(const DensitySizeParam &param) { m_sizes = param; }
    QVariant calculateMaximum(const dp::Table &table) const;
    // The dots of the value.
    int dotsOf(double value) const;

private:
    DensityStyleParam m_style;
    DensitySizeParam m_sizes;
};

// The layer of a single-value provider kind.
template <class Provider>
class ValueThematicLayer : public ThematicLayer
{
public:
    const Provider &styleProvider() const { return *m_provider; }
    void setStyleProvider(Provider provider)
    {
        m_provider = std::make_shared<const Provider>(std::move(provider));
        needRedraw(0);
    }

protected:
    ValueThematicLayer(const std::shared_ptr<dp::Table> &table, Provider provider, QObject *parent)
        : ThematicLayer(table, parent), m_provider(std::make_shared<const Provider>(std::move(provider)))
    {
    }
    ValueThematicLayer(const ValueThematicLayer &other) = default;
    const FeatureStyleProvider *featureStyleProvider_impl(const MapContext &) const override
    {
        return m_provider.get();
    }

private:
    std::shared_ptr<const Provider> m_provider;
};

class SymbolThematicLayer : public ValueThematicLayer<SymbolThematicStyleProvider>
{
    Q_OBJECT
public:
    SymbolThematicLayer(const std::shared_ptr<dp::Table> &table, SymbolThematicStyleProvider provider,
                        QObject *parent = nullptr);
    SymbolThematicLayer *clone() const override;
    LegendItem *createLegend() const override;

protected:
    SymbolThematicLayer(const SymbolThematicLayer &other) = default;
};

class DensityThematicLayer : public ValueThematicLayer<DensityThematicStyleProvider>
{
    Q_OBJECT
public:
    DensityThematicLayer(const std::shared_ptr<dp::Table> &table, DensityThematicStyleProvider provider,
                         QObject *parent = nullptr);
    DensityThematicLayer *clone() const override;
    LegendItem *createLegend() const override;

protected:
    DensityThematicLayer(const DensityThematicLayer &other) = default;
};

// A fill of the colour with a thin black border: the style of a chart's part.
StylePtr polygonStyleForColor(const QColor &colour);

} // namespace norvia::render
