/*
 * Carries layer settings between live render layers and the mxp::Layer records of a saved
 * workspace, in pairs of one saving and one restoring function: overriding styles, display
 * settings and thematic maps. Styles pass through StyleConverter both ways. A thematic map is
 * stored as a kind, an attribute, an ordered list of classes and a list of named text parameters,
 * so a name, a number format or a class order changed on the saving side has to change on the
 * restoring side too. Saved thematic content that can't be read ends in an mxp::WorkspaceError.
 */
#include <norvia/gui/WorkspaceStyles.h>

#include <norvia/gui/MxpConverters.h>

#include <norvia/render/LayerProperties.h>
#include <norvia/render/RasterSublayer.h>
#include <norvia/render/TableLayer.h>
#include <norvia/render/ThematicLayer.h>

#include <norvia/render/SimpleStyles.h>

#include <QCoreApplication>

#include <cmath>

namespace norvia::gui {

// Gives at most one style. An empty list stands both for a layer that is no table layer and for a
// table layer without an overriding style.
QList<mxp::Style> layerStyles(const render::Layer &layer)
{
    if (const auto *overriden = qobject_cast<const render::TableLayer *>(&layer))
        if (const render::StylePtr style = overriden->overridenStyle())
            return {StyleConverter::convertToMxp(*style)};
    return {};
}

// Uses the first style and ignores the rest. An empty list leaves the layer's present style as it
// is; it doesn't clear it.
void applyLayerStyles(render::Layer &layer, const QList<mxp::Style> &styles)
{
    auto *overriden = qobject_cast<render::TableLayer *>(&layer);
    if (overriden && !styles.isEmpty())
        overriden->setOverridenStyle(StyleConverter::convertFromMxp(styles.first()));
}

void saveDisplay(const render::Layer &layer, mxp::Layer &saved)
{
    const std::shared_ptr<render::LayerProperties> properties = layer.mapItemProperties();
    saved.opacity = properties->opacity();
    const render::VisibilityConstraints &zoom = properties->visibilityConstraints();
    saved.zoomLimited = zoom.enabled();
    // Limits that are switched off are saved as 0: a disabled 5 to 20 comes back as a disabled 0
    // to 0.
    saved.zoomMin = zoom.enabled() ? zoom.zoomMin() : 0.0;
    saved.zoomMax = zoom.enabled() ? zoom.zoomMax() : 0.0;
    if (const auto *table = qobject_cast<const render::TableLayer *>(&layer))
        saved.hotLink = table->hotLink();
    saved.properties = properties->extendedAttributes();
    if (const auto *parts = dynamic_cast<const render::RasterLayerWithSublayers *>(&layer))
        saved.overrides = parts->saveSublayerOverrides();
}

void applyDisplay(render::Layer &layer, const mxp::Layer &saved)
{
    const std::shared_ptr<render::LayerProperties> properties = layer.mapItemProperties();
    properties->setOpacity(saved.opacity);
    // Built afresh with all three values set, so nothing of the layer's earlier limits survives,
    // even when the saved ones are disabled.
    render::VisibilityConstraints zoom;
    zoom.setEnabled(saved.zoomLimited);
    zoom.setZoomMin(saved.zoomMin);
    zoom.setZoomMax(saved.zoomMax);
    properties->setVisibilityConstraints(zoom);
    properties->setExtendedAttributes(saved.properties);
    // Comes after the setters, so the layer is handed properties that already hold the opacity,
    // the zoom limits and the attributes. The hot link and the sublayer overrides below belong to
    // the layer classes and are set on the layer directly.
    layer.setProperties(properties);
    if (auto *table = qobject_cast<render::TableLayer *>(&layer))
        table->setHotLink(saved.hotLink);
    if (auto *parts = dynamic_cast<render::RasterLayerWithSublayers *>(&layer))
        parts->loadSublayerOverrides(saved.overrides);
}

namespace {

QString numberText(double value)
{
    return QString::number(value, 'g', 17);
}

// Appends without looking for an earlier parameter of the same name. SavedThematic::number() takes
// the first match, so a second one would have no effect.
void addParameter(mxp::Layer &saved, const char *name, const QString &value)
{
    saved.thematicParameters.append({QString::fromLatin1(name), value});
}

// Numbers are kept as text like the other parameters: 1.0 becomes "1".
void addParameter(mxp::Layer &saved, const char *name, double value)
{
    addParameter(saved, name, numberText(value));
}

// A null style leaves the saved style at its default. An empty type tells createThematic to
// restore a null value for a class of individual values.
mxp::ThematicClass savedClass(const QString &value, const render::StylePtr &style, const QString &type = QString())
{
    mxp::ThematicClass saving;
    saving.valueType = type;
    saving.value = value;
    if (style)
        saving.style = StyleConverter::convertToMxp(*style);
    return saving;
}

// The saved settings of one thematic map, read with checks.
class SavedThematic
{
public:
    explicit SavedThematic(const mxp::Layer &saved) : m_saved(saved) {}

    double number(const char *name, double fallback) const
    {
        for (const mxp::ThematicParameter &parameter : m_saved.thematicParameters)
            if (parameter.name == QLatin1String(name)) {
                bool ok = false;
                const double value = parameter.value.toDouble(&ok);
                if (!ok || !std::isfinite(value))
                    throw mxp::WorkspaceError(
                        QCoreApplication::translate("WorkspaceStyles", "Параметр '%1' тематической карты не число: '%2'").arg(parameter.name, parameter.value));
                return value;
            }
        return fallback;
    }
    double classNumber(const QString &text) const
    {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            throw mxp::WorkspaceError(QCoreApplication::translate("WorkspaceStyles", "Граница '%1' тематической карты не число").arg(text));
        return value;
    }
    // The style of the only class, which a kind of one symbol keeps.
    render::StylePtr onlyStyle() const
    {
        // No class and several classes are both refused, so first() below has an element to
        // return.
        if (m_saved.thematicClasses.size() != 1)
            throw mxp::WorkspaceError(QCoreApplication::translate("WorkspaceStyles", "У тематической карты '%1' нет её символа").arg(m_saved.name));
        return StyleConverter::convertFromMxp(m_saved.thematicClasses.first().style);
    }

private:
    // A reference, not a copy: the saved layer must outlive this reader. Its users keep it as a
    // local beside their own parameter.
    const mxp::Layer &m_saved;
};

// Shared by pie and bar charts, whose providers offer the same calls. The value of a class is here
// the name of a charted attribute, not a data value, and the order of the classes is the order of
// the attributes.
template <class Provider>
void saveCharts(const Provider &provider, mxp::Layer &saved)
{
    for (const render::ThematicColorExpressionParam &param : provider.expressions())
        saved.thematicClasses.append(savedClass(param.attribute, param.style));
    addParameter(saved, "size", provider.size());
    addParameter(saved, "maximum", provider.maximum());
}

template <class Provider>
Provider chartsOf(const mxp::Layer &saved)
{
    const SavedThematic reading(saved);
    Provider provider;
    QStringList attributes;
    for (const mxp::ThematicClass &saving : saved.thematicClasses)
        attributes.append(saving.value);
    // Goes before the styles, which are set by index: index i has to name an attribute the
    // provider already has. The list holds one entry per class, so attributes[i] stays in range in
    // the loop below.
    provider.setExpressions(attributes);
    for (int i = 0; i < saved.thematicClasses.size(); ++i)
        provider.setThematicStyleParam(i, {attributes[i], StyleConverter::convertFromMxp(saved.thematicClasses[i].style)});
    // The provider is new here, so the fallback for the size is the provider's own default.
    provider.setSize(reading.number("size", provider.size()));
    provider.setMaximum(reading.number("maximum", 0));
    return provider;
}

} // namespace

// Returns false for a layer of none of these kinds, and for a map by attribute whose attribute is
// empty. Those checks stand before the first write, so saved is unchanged on false. Classes and
// parameters are appended, so saved should come with both lists empty, or older entries stay in
// front of the new ones.
bool saveThematic(const render::Layer &layer, mxp::Layer &saved)
{
    if (const auto *individual = qobject_cast<const render::IndividualThematicLayer *>(&layer)) {
        if (individual->attributeName().isEmpty())
            return false;
        saved.thematicKind = mxp::ThematicKind::IndividualValues;
        saved.thematicAttribute = individual->attributeName();
        // The type name lets a value return as what it was: the integer 7 is saved as "7" with
        // type "int", not turned into text. It also keeps an empty string, which has a type, apart
        // from a null value, which has none.
        for (const auto &[value, style] : individual->valueStyles())
            saved.thematicClasses.append(value.isNull() ? savedClass(QString(), style)
                                                        : savedClass(value.toString(), style,
                                                                     QString::fromLatin1(value.typeName())));
        return true;
    }
    if (const auto *ranges = qobject_cast<const render::RangeThematicLayer *>(&layer)) {
        const render::RangeThematicStyleProvider &provider = ranges->styleProvider();
        if (provider.source().attributeName().isEmpty())
            return false;
        saved.thematicKind = mxp::ThematicKind::Ranges;
        saved.thematicAttribute = provider.source().attributeName();
        for (int i = 0; i < provider.rangesCount(); ++i) {
            const render::ThematicRangeStyleParam range = provider.thematicStyleParam(i);
            // The lower bound goes into the value of the class and the upper one into its own
            // field: a range from 0 to 10.5 is saved as "0" and "10.5".
            mxp::ThematicClass saving = savedClass(numberText(range.low.toDouble()), range.style);
            saving.upper = numberText(range.high.toDouble());
            saved.thematicClasses.append(saving);
        }
        addParameter(saved, "split", double(provider.typeSplitting()));
        return true;
    }
    if (const auto *pie = qobject_cast<const render::PieThematicLayer *>(&layer)) {
        saved.thematicKind = mxp::ThematicKind::PieCharts;
        saveCharts(pie->styleProvider(), saved);
        addParameter(saved, "startAngle", pie->styleProvider().startAngle());
        return true;
    }
    if (const auto *bar = qobject_cast<const render::BarThematicLayer *>(&layer)) {
        saved.thematicKind = mxp::ThematicKind::BarCharts;
        saveCharts(bar->styleProvider(), saved);
        addParameter(saved, "stacked", bar->styleProvider().isStacked() ? 1.0 : 0.0);
        return true;
    }
    if (const auto *symbols = qobject_cast<const render::SymbolThematicLayer *>(&layer)) {
        const render::SymbolThematicStyleProvider &provider = symbols->styleProvider();
        if (provider.source().attributeName().isEmpty())
            return false;
        saved.thematicKind = mxp::ThematicKind::GraduatedSymbols;
        saved.thematicAttribute = provider.source().attributeName();
        // The one symbol is stored as a single class without a value; onlyStyle() reads it back
        // and insists on that count.
        saved.thematicClasses.append(savedClass(QString(), provider.defaultStyle()));
        addParameter(saved, "minHeight", provider.minHeight());
        addParameter(saved, "maxHeight", provider.maxHeight());
        addParameter(saved, "low", provider.limitsValues().first);
        addParameter(saved, "high", provider.limitsValues().second);
        return true;
    }
    if (const auto *density = qobject_cast<const render::DensityThematicLayer *>(&layer)) {
        const render::DensityThematicStyleProvider &provider = density->styleProvider();
        if (provider.source().attributeName().isEmpty())
            return false;
        saved.thematicKind = mxp::ThematicKind::DotDensity;
        saved.thematicAttribute = provider.source().attributeName();
        const render::DensityStyleParam &dot = provider.densityStyleParam();
        // A dot has only a colour and a size, so it is wrapped in a point style that
        // StyleConverter can save. createThematic takes the two back from color() and unitSize().
        saved.thematicClasses.append(savedClass(QString(), std::make_shared<render::PointStyleImpl>(dot.color, dot.size)));
        addParameter(saved, "dots", provider.densitySizeParam().pointsForMaximum);
        // Written only when set: a missing "maximum" is how createThematic knows to restore an
        // invalid one.
        if (provider.densitySizeParam().maximum.isValid())
            addParameter(saved, "maximum", provider.densitySizeParam().maximum.toDouble());
        return true;
    }
    return false;
}

// Chooses the layer class by the saved kind and either returns a new layer or throws; an unknown
// kind, an empty one included, throws at the end.
std::unique_ptr<render::Layer> createThematic(const std::shared_ptr<dp::Table> &table, const mxp::Layer &saved)
{
    const SavedThematic reading(saved);
    const QString &kind = saved.thematicKind;
    if (kind == mxp::ThematicKind::IndividualValues) {
        render::IndividualThematicLayer::ValueStyles styles;
        for (const mxp::ThematicClass &saving : saved.thematicClasses) {
            QVariant value;
            if (!saving.valueType.isEmpty()) {
                value = saving.value;
                // The type is looked up by its saved name, and convert() changes the value in
                // place. "7" with "int" becomes the number 7; "abc" with "int", or a type name Qt
                // doesn't know, throws.
                const int type = QMetaType::type(saving.valueType.toLatin1().constData());
                if (type == QMetaType::UnknownType || !value.convert(type))
                    throw mxp::WorkspaceError(QCoreApplication::translate("WorkspaceStyles", "Значение '%1' не читается как %2").arg(saving.value, saving.valueType));
            }
            styles.append({value, StyleConverter::convertFromMxp(saving.style)});
        }
        return std::make_unique<render::IndividualThematicLayer>(table, saved.thematicAttribute, styles);
    }
    if (kind == mxp::ThematicKind::Ranges) {
        render::RangeThematicStyleProvider provider{render::ThematicValueSource(saved.thematicAttribute)};
        // Sets the number of ranges first, since the loop fills them by index.
        provider.initIntervals(saved.thematicClasses.size());
        for (int i = 0; i < saved.thematicClasses.size(); ++i) {
            const mxp::ThematicClass &saving = saved.thematicClasses[i];
            provider.setThematicStyleParam(i, {reading.classNumber(saving.value), reading.classNumber(saving.upper),
                                               StyleConverter::convertFromMxp(saving.style), true});
        }
        const int split = int(reading.number("split", render::RangeThematicStyleProvider::ByHand));
        // The number is cast to the enumeration only within 0 to ByHand, which is taken as the
        // highest enumerator; -1, for example, falls back to ByHand.
        provider.setTypeSplitting(split >= 0 && split <= render::RangeThematicStyleProvider::ByHand
                                      ? render::RangeThematicStyleProvider::TypeSplitting(split)
                                      : render::RangeThematicStyleProvider::ByHand);
        return std::make_unique<render::RangeThematicLayer>(table, std::move(provider));
    }
    if (kind == mxp::ThematicKind::PieCharts) {
        auto provider = chartsOf<render::PieThematicStyleProvider>(saved);
        provider.setStartAngle(reading.number("startAngle", provider.startAngle()));
        return std::make_unique<render::PieThematicLayer>(table, std::move(provider));
    }
    if (kind == mxp::ThematicKind::BarCharts) {
        auto provider = chartsOf<render::BarThematicStyleProvider>(saved);
        // Any number but 0 means stacked; a missing parameter means not stacked.
        provider.setIsStacked(reading.number("stacked", 0) != 0);
        return std::make_unique<render::BarThematicLayer>(table, std::move(provider));
    }
    if (kind == mxp::ThematicKind::GraduatedSymbols) {
        render::SymbolThematicStyleProvider provider{render::ThematicValueSource(saved.thematicAttribute)};
        // The converter returns a general style, and this kind of map can draw only with a point
        // style, so any other style is refused.
        auto symbol = std::dynamic_pointer_cast<render::PointStyle>(reading.onlyStyle());
        if (!symbol)
            throw mxp::WorkspaceError(QCoreApplication::translate("WorkspaceStyles", "Символ тематической карты '%1' не точечный").arg(saved.name));
        provider.setDefaultStyle(symbol);
        provider.setMinHeight(int(reading.number("minHeight", provider.minHeight())));
        provider.setMaxHeight(int(reading.number("maxHeight", provider.maxHeight())));
        provider.setLimitsValues({reading.number("low", 0), reading.number("high", 0)});
        return std::make_unique<render::SymbolThematicLayer>(table, std::move(provider));
    }
    if (kind == mxp::ThematicKind::DotDensity) {
        render::DensityThematicStyleProvider provider{render::ThematicValueSource(saved.thematicAttribute)};
        const auto dot = std::dynamic_pointer_cast<render::PointStyle>(reading.onlyStyle());
        if (!dot)
            throw mxp::WorkspaceError(QCoreApplication::translate("WorkspaceStyles", "Символ тематической карты '%1' не точечный").arg(saved.name));
        provider.setDensityStyleParam({dot->color(), dot->unitSize()});
        // NaN can stand for "absent" because number() refuses a saved "nan". With no maximum
        // saved, the provider gets an invalid QVariant.
        const double maximum = reading.number("maximum", qQNaN());
        provider.setDensitySizeParam({int(reading.number("dots", 100)), std::isnan(maximum) ? QVariant() : QVariant(maximum)});
        return std::make_unique<render::DensityThematicLayer>(table, std::move(provider));
    }
    throw mxp::WorkspaceError(QCoreApplication::translate("WorkspaceStyles", "Неизвестный вид тематической карты '%1'").arg(kind));
}

} // namespace norvia::gui
