#pragma once
// Thematic maps as scripts build them. A thematic made from expressions is
// detached: its wrapper owns a new thematic layer and keeps what needs the
// table (the expressions, chart styles, the dot count) in a JSON state. A
// layer's thematic list adds it: the expressions are compiled against the
// layer's table first (a refusal leaves the thematic detached as it was),
// then the table layer owns the thematic layer and the values are read.
// A wrapper of a layer's own thematic only watches it.

#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/render/ShadowLayer.h>
#include <norvia/render/ThematicColors.h>
#include <norvia/render/ThematicLayer.h>

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>

namespace norvia::render {
class LayerGroup;
}

namespace norvia::python::render {

// The evaluator of one expression of the scripts' dialect over the schema;
// std::runtime_error with the engine's complaint when it refuses the text.
std::shared_ptr<sql::FeatureExpressionEvaluator> makeEvaluator(const QString &expression,
                                                               const dp::TableSchema &schema);
// A collection style of the style: itself when it is one.
std::shared_ptr<norvia::render::CollectionStyle> toCollectionStyle(const norvia::render::StylePtr &style);

template <class Layer, class Provider>
class ThematicContainer : public ShadowInnerProtector<Layer>
{
public:
    // Watches a layer's thematic (null when it is of another kind).
    explicit ThematicContainer(Layer *existing) : ShadowInnerProtector<Layer>(QPointer<Layer>(existing)) {}
    // A new detached thematic layer, owned until attached.
    explicit ThematicContainer(QJsonObject state)
        : m_owned(std::make_unique<Layer>(nullptr, Provider())), m_state(std::move(state))
    {
        this->m_holder = m_owned.get();
    }

    Layer *layer() const { return this->innerObj(); }
    // A copy of the layer's provider.
    Provider provider() const { return layer()->styleProvider(); }
    // Copy, change, hand back: the layer's provider is the only one that lasts.
    void modifyProvider(const std::function<void(Provider &)> &change)
    {
        Layer *target = layer();
        Provider provider = target->styleProvider();
        change(provider);
        target->setStyleProvider(std::move(provider));
    }
    // The table layer owns it from now on.
    void release() { (void)m_owned.release(); }
    QJsonObject &state() { return m_state; }

private:
    std::unique_ptr<Layer> m_owned;
    QJsonObject m_state;
};

class ShadowThematic : public ShadowLayer
{
public:
    ~ShadowThematic() override;
    // The wrapper of the thematic's kind; null for null, std::logic_error
    // "Not implemented." for a thematic layer of no kind scripts know.
    static std::unique_ptr<ShadowThematic> create(norvia::render::ThematicLayer *layer);

    // The thematic layer, or the missing-object error naming its class.
    virtual norvia::render::ThematicLayer *thematicLayer() const = 0;
    // The table layer whose thematic it is; null while detached or once that is gone.
    norvia::render::TableLayer *tableLayer() const { return m_table; }
    // Attaches a detached thematic to the table layer (the list checks it is detached).
    void init(norvia::render::TableLayer *table);

    // Name, visibility, opacity and zoom range are the thematic layer's; null once it is gone.
    norvia::render::Layer *modifiedLayer() const override;

protected:
    void draw_impl(const norvia::render::MapContext &context) const override;
    explicit ShadowThematic(norvia::render::TableLayer *table);
    bool attached() const { return m_table != nullptr; }
    // What compiles the expressions: run before the layer changes hands, so
    // a refusal changes nothing. Returns what apply() needs.
    virtual std::function<void()> prepare_impl(norvia::render::TableLayer &table) = 0;
    virtual void release_impl() = 0;
    virtual void clearState_impl() = 0;
    // The expressions as the layer's name shows them; empty for none.
    virtual QString sourceText_impl() const = 0;

private:
    QPointer<norvia::render::TableLayer> m_table;
};

// The kinds' common frame: the container and its construction.
template <class Layer, class Provider>
class ShadowThematicKind : public ShadowThematic
{
public:
    norvia::render::ThematicLayer *thematicLayer() const override { return m_container.layer(); }

protected:
    explicit ShadowThematicKind(norvia::render::ThematicLayer *layer)
        : ShadowThematic(layer ? qobject_cast<norvia::render::TableLayer *>(layer->parentLayer()) : nullptr),
          m_container(qobject_cast<Layer *>(layer))
    {
    }
    explicit ShadowThematicKind(QJsonObject state) : ShadowThematic(nullptr), m_container(std::move(state)) {}

    void release_impl() override { m_container.release(); }
    void clearState_impl() override { m_container.state() = QJsonObject(); }
    QString sourceText_impl() const override
    {
        const QJsonObject &state = m_container.state();
        QStringList texts{state.value(QStringLiteral("expression")).toString()};
        for (const QJsonValue &text : state.value(QStringLiteral("expressions")).toArray())
            texts.append(text.toString());
        texts.removeAll(QString());
        return texts.join(QStringLiteral(", "));
    }

    mutable ThematicContainer<Layer, Provider> m_container;
};

// The five colour modes of the ranges and individual values, sized by the
// number of classes when assigned.
template <class Layer, class Provider>
class ShadowColoredThematic : public ShadowThematicKind<Layer, Provider>
{
public:
    using ModeFactory = std::function<std::unique_ptr<norvia::render::AutomaticColorMode>(const Provider &)>;
    void assign_method(const ModeFactory &factory);
    void assignTwoColors(const QColor &minColor, const QColor &maxColor, bool useHsv);
    void assignThreeColors(const QColor &minColor, const QColor &maxColor, const QColor &breakColor, int br,
                           bool useHsv);
    void assignRainbow(bool sequential, double saturation, double value);
    void assignGray(int minv, int maxv);
    void assignMonotone(const QColor &color, int minv, int maxv);

protected:
    using ShadowThematicKind<Layer, Provider>::ShadowThematicKind;
    virtual int classCount(const Provider &provider) const = 0;
    // The recolouring once the classes exist.
    virtual void recolour(Provider &provider) const = 0;
};

class ShadowThematicRange
    : public ShadowColoredThematic<norvia::render::RangeThematicLayer, norvia::render::RangeThematicStyleProvider>
{
public:
    explicit ShadowThematicRange(norvia::render::ThematicLayer *layer);
    explicit ShadowThematicRange(const QString &expression);

    void setRanges(int ranges);
    int ranges() const;
    void setSplitType(int type);
    int splitType() const;
    void setIntervalValues(int index, QPair<double, double> bounds);
    QPair<double, double> intervalValues(int index) const;
    void setStyle(int index, const norvia::render::StylePtr &style);
    norvia::render::StylePtr style(int index) const;

protected:
    std::function<void()> prepare_impl(norvia::render::TableLayer &table) override;
    int classCount(const norvia::render::RangeThematicStyleProvider &provider) const override;
    void recolour(norvia::render::RangeThematicStyleProvider &provider) const override;
};

class ShadowThematicIndividual
    : public ShadowColoredThematic<norvia::render::IndividualThematicLayer,
                                   norvia::render::IndividualThematicStyleProvider>
{
public:
    explicit ShadowThematicIndividual(norvia::render::ThematicLayer *layer);
    explicit ShadowThematicIndividual(const QString &expression);

    int count() const;
    QVariant value(int index) const;
    void setStyle(int index, const norvia::render::StylePtr &style);
    norvia::render::StylePtr style(int index) const;

protected:
    std::function<void()> prepare_impl(norvia::render::TableLayer &table) override;
    int classCount(const norvia::render::IndividualThematicStyleProvider &provider) const override;
    void recolour(norvia::render::IndividualThematicStyleProvider &provider) const override;
};

// Pie and bar charts: one expression per part, compiled at attach; the
// styles set before that wait in the state by index.
template <class Layer, class Provider>
class ShadowChartThematic : public ShadowThematicKind<Layer, Provider>
{
public:
    void setAllocationType(int type);
    int allocationType() const;
    void setOrientationType(int type);
    int orientationType() const;
    void setStyle(int index, const norvia::render::StylePtr &style);
    norvia::render::StylePtr style(int index) const;
    // The full-size chart's value, read at attach.
    double maximumValue() const;

protected:
    // "Expression list too short" for fewer than two.
    explicit ShadowChartThematic(const QStringList &expressions);
    explicit ShadowChartThematic(norvia::render::ThematicLayer *layer)
        : ShadowThematicKind<Layer, Provider>(layer)
    {
    }
    std::function<void()> prepare_impl(norvia::render::TableLayer &table) override;
    // The full-size chart's value over the table.
    virtual double maximum(const Provider &provider, const dp::Table &table) const = 0;

private:
    // Styles set while detached, by expression index: shared, as every style a wrapper is given.
    std::map<int, norvia::render::StylePtr> m_pendingStyles;
};

class ShadowThematicPie
    : public ShadowChartThematic<norvia::render::PieThematicLayer, norvia::render::PieThematicStyleProvider>
{
public:
    explicit ShadowThematicPie(norvia::render::ThematicLayer *layer);
    explicit ShadowThematicPie(const QStringList &expressions);
    void setStartAngle(double degrees);
    double startAngle() const;

protected:
    double maximum(const norvia::render::PieThematicStyleProvider &provider, const dp::Table &table) const override;
};

class ShadowThematicBar
    : public ShadowChartThematic<norvia::render::BarThematicLayer, norvia::render::BarThematicStyleProvider>
{
public:
    explicit ShadowThematicBar(norvia::render::ThematicLayer *layer);
    explicit ShadowThematicBar(const QStringList &expressions);
    void setIsStacked(bool stacked);
    bool isStacked() const;

protected:
    double maximum(const norvia::render::BarThematicStyleProvider &provider, const dp::Table &table) const override;
};

class ShadowThematicSymbol
    : public ShadowThematicKind<norvia::render::SymbolThematicLayer, norvia::render::SymbolThematicStyleProvider>
{
public:
    explicit ShadowThematicSymbol(norvia::render::ThematicLayer *layer);
    explicit ShadowThematicSymbol(const QString &expression);

    void setMinHeight(int value);
    int minHeight() const;
    void setMaxHeight(int value);
    int maxHeight() const;
    // A style that is no point style leaves the default as it was.
    void setDefaultStyle(const norvia::render::StylePtr &style);
    norvia::render::StylePtr defaultStyle() const;
    std::pair<double, double> limits() const;

protected:
    std::function<void()> prepare_impl(norvia::render::TableLayer &table) override;
};

class ShadowThematicDensity
    : public ShadowThematicKind<norvia::render::DensityThematicLayer, norvia::render::DensityThematicStyleProvider>
{
public:
    // Dots for the table's maximum when no count was set.
    static constexpr int DefaultPointsForMaximum = 100;

    explicit ShadowThematicDensity(norvia::render::ThematicLayer *layer);
    explicit ShadowThematicDensity(const QString &expression);

    void setColor(const QColor &color);
    QColor color() const;
    // Points.
    void setSize(double points);
    double size() const;
    // Detached it waits in the state; attached the table's maximum is read again.
    void setPointForMaximum(int count);
    int pointForMaximum() const;
    QVariant maximum() const;

protected:
    std::function<void()> prepare_impl(norvia::render::TableLayer &table) override;
};

// The thematics of a table layer, newest first; every call goes to the
// layer's thematic group (the missing-object error once the layer is gone).
class ShadowThematicList
{
public:
    // Empty for a layer that is no table layer.
    explicit ShadowThematicList(norvia::render::Layer *layer);

    int count() const;
    // Null for a child that is no thematic.
    std::unique_ptr<ShadowThematic> at(int index) const;
    std::unique_ptr<ShadowThematic> byName(const QString &name) const;
    // std::logic_error "This layer already has parent" for an attached
    // thematic; nothing for a list whose layer is gone.
    void add(ShadowThematic &thematic);
    void move(int from, int to);
    void remove(int index);
    norvia::render::LayerGroup *group() const;

private:
    QPointer<norvia::render::TableLayer> m_layer;
};

} // namespace norvia::python::render
