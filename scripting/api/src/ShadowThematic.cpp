/*
 * Lets scripts build, change and list the thematic layers of a table layer. A wrapper made from
 * expressions keeps them in its container's JSON state until it is added to a table; init() then
 * has prepare_impl compile them against the table's schema and runs the returned step, which fills
 * the layer's style provider. A wrapper made by create() works on an existing layer. Setters
 * change the provider inside modifyProvider, and getters read it through provider(). Chart styles
 * and the density point count set before attachment are held back and applied by that step.
 */
#include <norvia/python/render/ShadowThematic.h>

#include <norvia/python/core/ShadowIO.h>

#include <norvia/Core.h>
#include <norvia/ServiceLocator.h>
#include <norvia/core/sql/DialectFactory.h>
#include <norvia/engine/Engine.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/LayerGroup.h>
#include <norvia/render/LineStringStyle.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/PointStyle.h>

#include <QCoreApplication>
#include <QJsonArray>

#include <stdexcept>

namespace norvia::python::render {

using namespace norvia::render;

namespace {

const QString ExpressionKey = QStringLiteral("expression");
const QString ExpressionsKey = QStringLiteral("expressions");
const QString PointsKey = QStringLiteral("pointsForMaximum");

// Long computations get no handler: they run to the end on this thread.
const std::shared_ptr<concurrent::ProgressHandler> NoProgress;

// Finds the Core, has the SQL engine loaded and asks its factory for the dialect of the given
// type. A missing Core and a missing factory raise the same error.
std::shared_ptr<const sql::ExpressionDialect> scriptDialect(int type)
{
    Core *core = nullptr;
    {
        // The lock covers only the lookup and is released before Engine::load, so loading does not
        // run under it.
        QReadLocker lock(&serviceLocator.lock());
        core = serviceLocator.get<Core>();
    }
    if (!core)
        throw std::runtime_error("The SQL engine is not running");
    // Scripts start the engine themselves; the program does not.
    Engine::load(core);
    const sql::DialectFactory *factory = sql::DialectFactory::of(core);
    if (!factory)
        throw std::runtime_error("The SQL engine is not running");
    return factory->create(type);
}

// Keeps the stored order. A missing key gives an empty list, and an entry that is not a string
// becomes an empty string in its place, so positions still match.
QStringList expressionsOf(const QJsonObject &state)
{
    QStringList expressions;
    for (const QJsonValue &value : state.value(ExpressionsKey).toArray())
        expressions.append(value.toString());
    return expressions;
}

} // namespace

// Compiles one expression in the dialect that ShadowIO currently names, against the given schema.
// A refused expression raises the evaluator's own message, and init() relies on this happening
// before it touches the table.
std::shared_ptr<sql::FeatureExpressionEvaluator> makeEvaluator(const QString &expression, const dp::TableSchema &schema)
{
    std::shared_ptr<sql::FeatureExpressionEvaluator> evaluator =
        scriptDialect(core::ShadowIO::sqlQueryDialect())->evaluator(schema);
    if (!evaluator->setExpression(expression))
        throw std::runtime_error(evaluator->error().toStdString());
    return evaluator;
}

// Brings a style into the collection form that range and individual classes store. A collection is
// returned as the same object, not a copy; null gives a new empty collection; a single style is
// put into a new one.
std::shared_ptr<CollectionStyle> toCollectionStyle(const StylePtr &style)
{
    if (auto collection = std::dynamic_pointer_cast<CollectionStyle>(style))
        return collection;
    auto collection = std::make_shared<CollectionStyle>();
    if (!style)
        return collection;
    // The style goes to the class of geometries it draws; fills draw areas.
    const char *id = std::dynamic_pointer_cast<PointStyle>(style)        ? PointGeometryClass::Id
                     : std::dynamic_pointer_cast<LineStringStyle>(style) ? LinearGeometryClass::Id
                                                                         : PolygonalGeometryClass::Id;
    // A PointStyle lands under PointGeometryClass, a LineStringStyle under LinearGeometryClass and
    // whatever else under PolygonalGeometryClass, so an unknown kind is treated as an area style.
    collection->setStyle(QString::fromLatin1(id), style);
    return collection;
}

// ---- the frame

ShadowThematic::ShadowThematic(TableLayer *table) : ShadowLayer(table), m_table(table) {}

ShadowThematic::~ShadowThematic() = default;

// Picks the wrapper by the layer's real type. Null gives null, which lets at() pass on the result
// of a failed cast; a kind of thematic not listed here raises an error.
std::unique_ptr<ShadowThematic> ShadowThematic::create(ThematicLayer *layer)
{
    if (!layer)
        return nullptr;
    if (qobject_cast<RangeThematicLayer *>(layer))
        return std::make_unique<ShadowThematicRange>(layer);
    if (qobject_cast<PieThematicLayer *>(layer))
        return std::make_unique<ShadowThematicPie>(layer);
    if (qobject_cast<BarThematicLayer *>(layer))
        return std::make_unique<ShadowThematicBar>(layer);
    if (qobject_cast<SymbolThematicLayer *>(layer))
        return std::make_unique<ShadowThematicSymbol>(layer);
    if (qobject_cast<IndividualThematicLayer *>(layer))
        return std::make_unique<ShadowThematicIndividual>(layer);
    if (qobject_cast<DensityThematicLayer *>(layer))
        return std::make_unique<ShadowThematicDensity>(layer);
    throw std::logic_error(QObject::tr("Not implemented.").toStdString());
}

// Attaches the thematic in a fixed order: prepare, release, attach, apply, name, clear. With a
// null table nothing is changed.
void ShadowThematic::init(TableLayer *table)
{
    ThematicLayer *layer = thematicLayer();
    if (!table)
        return;
    // Everything that can refuse runs first: a refused expression leaves
    // the thematic detached, its layer its wrapper's.
    const std::function<void()> apply = prepare_impl(*table);
    const QString source = sourceText_impl();
    release_impl();
    // The table pointer and the layer's place in the table are both set before apply() runs,
    // because the chart and density steps call setters that reach the provider only when attached.
    m_table = table;
    table->prependLayer(layer);
    apply();
    // A thematic made detached is named once it knows its table, unless the script named it.
    if (!source.isEmpty() && layer->name() == ThematicLayer::nameFor(nullptr, QString()))
        layer->setName(ThematicLayer::nameFor(table->table().get(), source));
    // Comes after apply(), which still works on the state: density removes its stored point count
    // there.
    clearState_impl();
}

// A runtime_error from thematicLayer() becomes null; exceptions of other types still pass through.
Layer *ShadowThematic::modifiedLayer() const
{
    try {
        return thematicLayer();
    } catch (const std::runtime_error &) {
        return nullptr;
    }
}

void ShadowThematic::draw_impl(const MapContext &context) const
{
    thematicLayer()->render(context);
}

// ---- colour modes

template <class Layer, class Provider>
void ShadowColoredThematic<Layer, Provider>::assign_method(const ModeFactory &factory)
{
    // Before attachment no table values have been read, so only the generator is swapped and the
    // step from prepare_impl does the colouring later. The base class depends on the template
    // arguments, which is why its members need this-> to be found.
    const bool recompute = this->attached();
    this->m_container.modifyProvider([&](Provider &provider) {
        // The factory receives the provider because a mode is built for the current number of
        // classes: with five ranges classCount gives 5. Recolouring follows the swap, so that it
        // uses the new generator.
        provider.resetColorGenerator(std::make_shared<ThematicColorGenerator>(factory(provider)));
        if (recompute)
            recolour(provider);
    });
}

template <class Layer, class Provider>
void ShadowColoredThematic<Layer, Provider>::assignTwoColors(const QColor &minColor, const QColor &maxColor, bool useHsv)
{
    // The lambda captures the arguments by reference, so the factory must run before this call
    // returns; the same holds for the modes below.
    assign_method([&](const Provider &provider) {
        return std::make_unique<TwoColorGradientMode>(classCount(provider), useHsv, minColor, maxColor);
    });
}

template <class Layer, class Provider>
void ShadowColoredThematic<Layer, Provider>::assignThreeColors(const QColor &minColor, const QColor &maxColor,
                                                               const QColor &breakColor, int br, bool useHsv)
{
    assign_method([&](const Provider &provider) {
        return std::make_unique<ThreeColorGradientMode>(classCount(provider), br, useHsv, minColor, maxColor,
                                                        breakColor);
    });
}

template <class Layer, class Provider>
void ShadowColoredThematic<Layer, Provider>::assignRainbow(bool sequential, double saturation, double value)
{
    assign_method([&](const Provider &provider) {
        return std::make_unique<RainbowColorMode>(classCount(provider),
                                                  sequential ? RainbowColorMode::Sequential
                                                             : RainbowColorMode::Alternating,
                                                  0.0, saturation, value);
    });
}

template <class Layer, class Provider>
void ShadowColoredThematic<Layer, Provider>::assignGray(int minv, int maxv)
{
    assign_method([&](const Provider &provider) { return std::make_unique<GrayMode>(classCount(provider), minv, maxv); });
}

template <class Layer, class Provider>
void ShadowColoredThematic<Layer, Provider>::assignMonotone(const QColor &color, int minv, int maxv)
{
    assign_method([&](const Provider &provider) {
        return std::make_unique<MonotoneGradientMode>(classCount(provider), color, minv, maxv);
    });
}

// The template's member functions are defined in this source file, so each layer kind used
// elsewhere needs its instantiation here; a new kind without one would fail to link.
template class ShadowColoredThematic<RangeThematicLayer, RangeThematicStyleProvider>;
template class ShadowColoredThematic<IndividualThematicLayer, IndividualThematicStyleProvider>;

// ---- ranges

ShadowThematicRange::ShadowThematicRange(ThematicLayer *layer) : ShadowColoredThematic(layer) {}

// Keeps the expression as text only. It is compiled when prepare_impl has a table's schema, so a
// bad expression is not reported here.
ShadowThematicRange::ShadowThematicRange(const QString &expression)
    : ShadowColoredThematic(QJsonObject{{ExpressionKey, expression}})
{
}

void ShadowThematicRange::setRanges(int ranges)
{
    m_container.modifyProvider([&](RangeThematicStyleProvider &provider) {
        provider.initIntervals(ranges);
        provider.splitValuesToIntervals();
    });
}

int ShadowThematicRange::ranges() const
{
    return m_container.provider().rangesCount();
}

void ShadowThematicRange::setSplitType(int type)
{
    m_container.modifyProvider([&](RangeThematicStyleProvider &provider) {
        provider.setTypeSplitting(RangeThematicStyleProvider::TypeSplitting(type));
        provider.initIntervals(provider.rangesCount());
        // By-hand splitting skips the automatic split, since the bounds are then the script's to
        // give through setIntervalValues.
        if (type != RangeThematicStyleProvider::ByHand)
            provider.splitValuesToIntervals();
    });
}

int ShadowThematicRange::splitType() const
{
    return m_container.provider().typeSplitting();
}

void ShadowThematicRange::setIntervalValues(int index, QPair<double, double> bounds)
{
    // Sets one interval and switches splitting to by hand. Index 0 with the bounds 10 and 20 gives
    // the first class low 10 and high 20; this method does not adjust the neighbouring intervals.
    m_container.modifyProvider([&](RangeThematicStyleProvider &provider) {
        // param is a local copy, so the change counts only once setThematicStyleParam writes it
        // back; the fields not touched here, such as the style, go back as they were read.
        ThematicRangeStyleParam param = provider.thematicStyleParam(index);
        param.low = bounds.first;
        param.high = bounds.second;
        provider.setThematicStyleParam(index, param);
        provider.setTypeSplitting(RangeThematicStyleProvider::ByHand);
    });
}

QPair<double, double> ShadowThematicRange::intervalValues(int index) const
{
    const ThematicRangeStyleParam param = m_container.provider().thematicStyleParam(index);
    return {param.low.toDouble(), param.high.toDouble()};
}

void ShadowThematicRange::setStyle(int index, const StylePtr &style)
{
    m_container.modifyProvider([&](RangeThematicStyleProvider &provider) {
        ThematicRangeStyleParam param = provider.thematicStyleParam(index);
        param.style = toCollectionStyle(style);
        param.styleAssigned = true;
        provider.setThematicStyleParam(index, param);
    });
}

StylePtr ShadowThematicRange::style(int index) const
{
    return m_container.provider().thematicStyleParam(index).style;
}

// Splits attaching in two, as the other kinds do: the expression is compiled now and may raise an
// error, while the returned function fills the provider. That function holds this and a reference
// to the table, so it must run while both are alive.
std::function<void()> ShadowThematicRange::prepare_impl(TableLayer &table)
{
    // With no expression in the state the returned step does nothing, and the provider keeps what
    // it has.
    if (!m_container.state().contains(ExpressionKey))
        return [] {};
    auto evaluator = makeEvaluator(m_container.state().value(ExpressionKey).toString(), table.tableSchema());
    return [this, evaluator, &table] {
        m_container.modifyProvider([&](RangeThematicStyleProvider &provider) {
            // The evaluator goes in before the table is read, since the values are computed with
            // it; the intervals and the split over them follow once the values are there.
            provider.setEvaluator(evaluator);
            if (table.table())
                provider.initValuesFromTable(*table.table(), NoProgress);
            provider.initIntervals(provider.rangesCount());
            provider.splitValuesToIntervals();
        });
    };
}

int ShadowThematicRange::classCount(const RangeThematicStyleProvider &provider) const
{
    return provider.rangesCount();
}

void ShadowThematicRange::recolour(RangeThematicStyleProvider &provider) const
{
    provider.splitValuesToIntervals();
}

// ---- individual values

ShadowThematicIndividual::ShadowThematicIndividual(ThematicLayer *layer) : ShadowColoredThematic(layer) {}

ShadowThematicIndividual::ShadowThematicIndividual(const QString &expression)
    : ShadowColoredThematic(QJsonObject{{ExpressionKey, expression}})
{
}

int ShadowThematicIndividual::count() const
{
    return m_container.provider().thematicStyleParamCount();
}

QVariant ShadowThematicIndividual::value(int index) const
{
    return m_container.provider().thematicStyleParam(index).value;
}

void ShadowThematicIndividual::setStyle(int index, const StylePtr &style)
{
    m_container.modifyProvider([&](IndividualThematicStyleProvider &provider) {
        ThematicIndividualStyleParam param = provider.thematicStyleParam(index);
        param.style = toCollectionStyle(style);
        param.styleAssigned = true;
        provider.setThematicStyleParam(index, param);
    });
}

StylePtr ShadowThematicIndividual::style(int index) const
{
    return m_container.provider().thematicStyleParam(index).style;
}

std::function<void()> ShadowThematicIndividual::prepare_impl(TableLayer &table)
{
    if (!m_container.state().contains(ExpressionKey))
        return [] {};
    auto evaluator = makeEvaluator(m_container.state().value(ExpressionKey).toString(), table.tableSchema());
    return [this, evaluator, &table] {
        m_container.modifyProvider([&](IndividualThematicStyleProvider &provider) {
            provider.setEvaluator(evaluator);
            if (table.table())
                provider.initValuesFromTable(*table.table(), NoProgress);
            // Colours are given out after the values are read, because the classes to be coloured
            // come from those values.
            provider.reallocateColorByValues(false, NoProgress);
        });
    };
}

int ShadowThematicIndividual::classCount(const IndividualThematicStyleProvider &provider) const
{
    return provider.thematicStyleParamCount();
}

void ShadowThematicIndividual::recolour(IndividualThematicStyleProvider &provider) const
{
    // Unlike the attaching step, this does not read the table again; only the styles of the
    // classes already there are reset.
    provider.resetStylesForParams(NoProgress);
}

// ---- charts

template <class Layer, class Provider>
ShadowChartThematic<Layer, Provider>::ShadowChartThematic(const QStringList &expressions)
    : ShadowThematicKind<Layer, Provider>(QJsonObject{{ExpressionsKey, QJsonArray::fromStringList(expressions)}})
{
    // Two expressions are the least a chart accepts; an empty list or a single expression is
    // refused at once, before a table is involved.
    if (expressions.size() < 2)
        throw std::logic_error("Expression list too short");
}

template <class Layer, class Provider>
void ShadowChartThematic<Layer, Provider>::setAllocationType(int type)
{
    this->m_container.modifyProvider([&](Provider &provider) { provider.setAllocationType(type); });
}

template <class Layer, class Provider>
int ShadowChartThematic<Layer, Provider>::allocationType() const
{
    return this->m_container.provider().allocationType();
}

template <class Layer, class Provider>
void ShadowChartThematic<Layer, Provider>::setOrientationType(int type)
{
    this->m_container.modifyProvider([&](Provider &provider) { provider.setOrientationType(type); });
}

template <class Layer, class Provider>
int ShadowChartThematic<Layer, Provider>::orientationType() const
{
    return this->m_container.provider().orientationType();
}

template <class Layer, class Provider>
double ShadowChartThematic<Layer, Provider>::maximumValue() const
{
    return this->m_container.provider().maximum();
}

template <class Layer, class Provider>
void ShadowChartThematic<Layer, Provider>::setStyle(int index, const StylePtr &style)
{
    // Before attachment the provider has no expressions to hang a style on, so the style is kept
    // by index and applied by the step from prepare_impl. A second call for the same index
    // replaces the first.
    if (!this->attached()) {
        this->m_container.layer();
        m_pendingStyles[index] = style;
        return;
    }
    this->m_container.modifyProvider([&](Provider &provider) {
        ThematicColorExpressionParam param = provider.thematicStyleParam(index);
        param.style = style;
        param.styleAssigned = true;
        provider.setThematicStyleParam(index, param);
    });
}

template <class Layer, class Provider>
StylePtr ShadowChartThematic<Layer, Provider>::style(int index) const
{
    // Before attachment only styles set through setStyle are known, since the default ones are
    // made in prepare_impl; asking for another index raises an error.
    if (!this->attached()) {
        this->m_container.layer();
        const auto found = m_pendingStyles.find(index);
        if (found == m_pendingStyles.end())
            throw std::logic_error(QObject::tr("Ошибка запроса стиля по индексу.").toStdString());
        return found->second;
    }
    return this->m_container.provider().thematicStyleParam(index).style;
}

template <class Layer, class Provider>
std::function<void()> ShadowChartThematic<Layer, Provider>::prepare_impl(TableLayer &table)
{
    if (!this->m_container.state().contains(ExpressionsKey))
        return [] {};
    // Chart expressions are of the program's own dialect.
    const std::shared_ptr<const sql::ExpressionDialect> dialect = scriptDialect(sql::DialectFactory::Norvia);
    const dp::TableSchema schema = table.tableSchema();
    const PredefinedPriorityColorMode colours(0);
    QList<ThematicColorExpressionParam> params;
    const QStringList expressions = expressionsOf(this->m_container.state());
    // Default fills go by position: the first expression takes generateColor(0), the second
    // generateColor(1). Compiling all of them here means that an exception from the last one still
    // comes before the table is touched.
    for (int i = 0; i < expressions.size(); ++i)
        params.append(ThematicColorExpressionParam::compiled(polygonStyleForColor(colours.generateColor(i)),
                                                             expressions[i], *dialect, schema));
    return [this, params, &table] {
        this->m_container.modifyProvider([&](Provider &provider) {
            // The expressions come first because the table's values are computed from them. The
            // maximum comes last because maximum() works it out from the filled provider and the
            // table.
            provider.setExpressions(params);
            provider.setAllocationType(2);
            if (table.table()) {
                provider.initValuesFromTable(*table.table(), NoProgress);
                provider.setMaximum(maximum(provider, *table.table()));
            }
        });
        // Must follow setExpressions, whose default styles these replace. The wrapper is attached
        // by now, so setStyle writes to the provider instead of filing the style again. The
        // explicit clear() is needed because a moved-from map has no promised content.
        const std::map<int, StylePtr> pending = std::move(m_pendingStyles);
        m_pendingStyles.clear();
        for (const auto &[index, style] : pending)
            setStyle(index, style);
    };
}

template class ShadowChartThematic<PieThematicLayer, PieThematicStyleProvider>;
template class ShadowChartThematic<BarThematicLayer, BarThematicStyleProvider>;

ShadowThematicPie::ShadowThematicPie(ThematicLayer *layer) : ShadowChartThematic(layer) {}

ShadowThematicPie::ShadowThematicPie(const QStringList &expressions) : ShadowChartThematic(expressions) {}

void ShadowThematicPie::setStartAngle(double degrees)
{
    m_container.modifyProvider([&](PieThematicStyleProvider &provider) { provider.setStartAngle(degrees); });
}

double ShadowThematicPie::startAngle() const
{
    return m_container.provider().startAngle();
}

// Pies take calculateMaxSum where bars take calculateMaximum; this is the one point in which
// attaching the two chart kinds differs.
double ShadowThematicPie::maximum(const PieThematicStyleProvider &provider, const dp::Table &table) const
{
    return provider.calculateMaxSum(table);
}

ShadowThematicBar::ShadowThematicBar(ThematicLayer *layer) : ShadowChartThematic(layer) {}

ShadowThematicBar::ShadowThematicBar(const QStringList &expressions) : ShadowChartThematic(expressions) {}

void ShadowThematicBar::setIsStacked(bool stacked)
{
    m_container.modifyProvider([&](BarThematicStyleProvider &provider) { provider.setIsStacked(stacked); });
}

bool ShadowThematicBar::isStacked() const
{
    return m_container.provider().isStacked();
}

double ShadowThematicBar::maximum(const BarThematicStyleProvider &provider, const dp::Table &table) const
{
    return provider.calculateMaximum(table);
}

// ---- graduated symbols

ShadowThematicSymbol::ShadowThematicSymbol(ThematicLayer *layer) : ShadowThematicKind(layer) {}

ShadowThematicSymbol::ShadowThematicSymbol(const QString &expression)
    : ShadowThematicKind(QJsonObject{{ExpressionKey, expression}})
{
}

void ShadowThematicSymbol::setMinHeight(int value)
{
    m_container.modifyProvider([&](SymbolThematicStyleProvider &provider) { provider.setMinHeight(value); });
}

int ShadowThematicSymbol::minHeight() const
{
    return m_container.provider().minHeight();
}

void ShadowThematicSymbol::setMaxHeight(int value)
{
    m_container.modifyProvider([&](SymbolThematicStyleProvider &provider) { provider.setMaxHeight(value); });
}

int ShadowThematicSymbol::maxHeight() const
{
    return m_container.provider().maxHeight();
}

void ShadowThematicSymbol::setDefaultStyle(const StylePtr &style)
{
    // Only a point style can be the default symbol: null or a style of another kind is ignored
    // without an error.
    auto point = std::dynamic_pointer_cast<PointStyle>(style);
    if (!point)
        return;
    m_container.modifyProvider([&](SymbolThematicStyleProvider &provider) { provider.setDefaultStyle(point); });
}

StylePtr ShadowThematicSymbol::defaultStyle() const
{
    return m_container.provider().defaultStyle();
}

std::pair<double, double> ShadowThematicSymbol::limits() const
{
    return m_container.provider().limitsValues();
}

std::function<void()> ShadowThematicSymbol::prepare_impl(TableLayer &table)
{
    if (!m_container.state().contains(ExpressionKey))
        return [] {};
    auto evaluator = makeEvaluator(m_container.state().value(ExpressionKey).toString(), table.tableSchema());
    return [this, evaluator, &table] {
        m_container.modifyProvider([&](SymbolThematicStyleProvider &provider) {
            provider.setEvaluator(evaluator);
            if (table.table()) {
                provider.initValuesFromTable(*table.table(), NoProgress);
                // The limits are worked out with the evaluator and values already in place; with a
                // null table they are not set here.
                provider.setLimitsValues(provider.calculateLimitsValues(*table.table()));
            }
        });
    };
}

// ---- dot density

ShadowThematicDensity::ShadowThematicDensity(ThematicLayer *layer) : ShadowThematicKind(layer) {}

ShadowThematicDensity::ShadowThematicDensity(const QString &expression)
    : ShadowThematicKind(QJsonObject{{ExpressionKey, expression}})
{
}

void ShadowThematicDensity::setColor(const QColor &color)
{
    m_container.modifyProvider([&](DensityThematicStyleProvider &provider) {
        // The whole parameter is read, changed and written back, so a new colour keeps the size
        // and setSize keeps the colour.
        DensityStyleParam param = provider.densityStyleParam();
        param.color = color;
        provider.setDensityStyleParam(param);
    });
}

QColor ShadowThematicDensity::color() const
{
    return m_container.provider().densityStyleParam().color;
}

void ShadowThematicDensity::setSize(double points)
{
    m_container.modifyProvider([&](DensityThematicStyleProvider &provider) {
        DensityStyleParam param = provider.densityStyleParam();
        param.size = UnitSize(Unit::point(), points);
        provider.setDensityStyleParam(param);
    });
}

double ShadowThematicDensity::size() const
{
    return m_container.provider().densityStyleParam().size.height();
}

// A detached thematic only notes the count in its state, where prepare_impl picks it up; an
// attached one writes it to the provider together with a maximum calculated afresh.
void ShadowThematicDensity::setPointForMaximum(int count)
{
    TableLayer *table = tableLayer();
    if (!table) {
        m_container.layer();
        m_container.state().insert(PointsKey, count);
        return;
    }
    m_container.modifyProvider([&](DensityThematicStyleProvider &provider) {
        DensitySizeParam param = provider.densitySizeParam();
        param.pointsForMaximum = count;
        // Without a table the maximum is an empty QVariant and not 0, so an unknown maximum can be
        // told from a real one.
        param.maximum = table->table() ? provider.calculateMaximum(*table->table()) : QVariant();
        provider.setDensitySizeParam(param);
    });
}

int ShadowThematicDensity::pointForMaximum() const
{
    // The noted count wins while it exists: after setPointForMaximum(500) on a detached thematic
    // this answers 500, although the provider has not been given it yet.
    if (m_container.state().contains(PointsKey))
        return m_container.state().value(PointsKey).toInt();
    return m_container.provider().densitySizeParam().pointsForMaximum;
}

QVariant ShadowThematicDensity::maximum() const
{
    return m_container.provider().densitySizeParam().maximum;
}

std::function<void()> ShadowThematicDensity::prepare_impl(TableLayer &table)
{
    if (!m_container.state().contains(ExpressionKey))
        return [] {};
    auto evaluator = makeEvaluator(m_container.state().value(ExpressionKey).toString(), table.tableSchema());
    const int points = m_container.state().contains(PointsKey) ? m_container.state().value(PointsKey).toInt()
                                                               : DefaultPointsForMaximum;
    return [this, evaluator, points, &table] {
        m_container.modifyProvider([&](DensityThematicStyleProvider &provider) {
            provider.setEvaluator(evaluator);
            if (table.table())
                provider.initValuesFromTable(*table.table(), NoProgress);
        });
        // pointForMaximum() prefers the key while it exists, so it is removed before the count
        // goes to the provider.
        m_container.state().remove(PointsKey);
        // Needs the evaluator set above to calculate the maximum, and the table pointer set by
        // init(): if tableLayer() were null, this call would only put the key back into the state.
        setPointForMaximum(points);
    };
}

// ---- the list of a layer

ShadowThematicList::ShadowThematicList(Layer *layer) : m_layer(qobject_cast<TableLayer *>(layer)) {}

// The constructor's cast turns a layer that is not a TableLayer into null without complaint; the
// error comes here, at the first method that needs the group.
LayerGroup *ShadowThematicList::group() const
{
    if (!m_layer)
        innerObjectGone<TableLayer>();
    return m_layer->thematicLayerGroup();
}

int ShadowThematicList::count() const
{
    return group()->count();
}

// Makes a new wrapper on each call, so asking twice for one index gives two wrappers over the same
// layer. An entry that is not a thematic gives null.
std::unique_ptr<ShadowThematic> ShadowThematicList::at(int index) const
{
    return ShadowThematic::create(qobject_cast<ThematicLayer *>(group()->item(index)));
}

// When names repeat, the lowest index wins; no match gives null.
std::unique_ptr<ShadowThematic> ShadowThematicList::byName(const QString &name) const
{
    const LayerGroup *thematics = group();
    for (int i = 0; i < thematics->count(); ++i)
        if (thematics->item(i)->name() == name)
            return at(i);
    return nullptr;
}

void ShadowThematicList::add(ShadowThematic &thematic)
{
    // A thematic that already has a table layer is refused before anything changes. A list without
    // a layer, by contrast, ignores the call silently.
    if (thematic.tableLayer())
        throw std::logic_error("This layer already has parent");
    if (!m_layer)
        return;
    thematic.init(m_layer);
}

void ShadowThematicList::move(int from, int to)
{
    LayerGroup *thematics = group();
    // Both positions must be existing entries: with three thematics 0 to 2 are valid, so move(0,
    // 3) does nothing.
    if (from >= 0 && from < thematics->count() && to >= 0 && to < thematics->count())
        thematics->move(from, to);
}

void ShadowThematicList::remove(int index)
{
    delete group()->item(index);
}

} // namespace norvia::python::render
