/*
 * Styles map features by their values: as ranges, pie and bar charts, graduated symbols or dot
 * density. Values are read from an attribute while drawing, or come from an expression that
 * initValuesFromTable() evaluates beforehand over the whole table and stores by feature id. For
 * each feature a style provider returns a stored range style or makes a mark, and the mark paints
 * itself at the feature's centre or inside its areas. Charts, symbols and dots are scaled to a
 * maximum or to limits held by the provider, so these have to be set before drawing. Legends are
 * built from the same provider settings.
 */
#include <norvia/render/ThematicLayer.h>

#include <norvia/render/Context.h>
#include <norvia/render/Legend.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/ThematicColors.h>

#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/geometry/Surface.h>

#include <QCoreApplication>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace norvia::render {

namespace {

// Only finite values of a number type pass; null, NaN, infinity and values of other types give
// false. The target may already be overwritten when the result is false, so callers read it only
// after true.
bool numberOf(const QVariant &value, double *number)
{
    if (value.isNull() || !dp::SimpleAttributeDefinition::isNumberType(value.userType()))
        return false;
    *number = value.toDouble();
    return std::isfinite(*number);
}

// An empty canceled function means the scan cannot be stopped. Otherwise it is asked before each
// row, and a stop leaves the caller with the rows taken so far. Rows without a feature are passed
// over.
void scanTable(const dp::Table &table, const QStringList &attributes, const std::function<bool()> &canceled,
               const std::function<void(const dp::Feature &)> &take)
{
    const dp::CursorPtr cursor = table.select(dp::QuerySelectAll(attributes));
    while ((!canceled || !canceled()) && cursor->moveNext())
        if (const dp::FeaturePtr feature = cursor->item())
            take(*feature);
}

// Two decimals at most, as a legend reads best.
QString numberText(double value)
{
    const QLocale locale;
    QString text = locale.toString(value, 'f', 2);
    // Zeros are cut only behind a decimal point, and the point ends the loop, so 2.50 becomes 2.5,
    // 3.00 becomes 3 and 100.00 keeps its 100. Point and zero are those of the locale, since the
    // text was written with them.
    if (text.contains(locale.decimalPoint())) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(1);
        if (text.endsWith(locale.decimalPoint()))
            text.chop(1);
    }
    return text;
}

// A style made for one feature while it is drawn: never stored, so it
// keeps no archive form. It draws once for a whole collection.
class FeatureMark : public Style
{
public:
    QString class_id() const override { return QStringLiteral("FeatureMark"); }
    void load(serialization::InputArchive &, quint16) override {}
    void save(serialization::OutputArchive &, quint16) const override {}

protected:
    void draw_collection(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override
    {
        draw_impl(geometry, ctx);
    }
    // A mark carries the values of one feature, so it equals nothing but itself.
    bool isEqual_impl(const Style *other) const override { return other == this; }
};

// The centre of the bounding box stands in where no centroid is set and none can be calculated.
QPointF centreOf(const geometry::Geometry &geometry)
{
    QPointF centre;
    if (geometry.centroidState() == geometry::CentroidState::Set || geometry.calcCentroid(centre))
        return geometry.centroid();
    return geometry.boundingRect().center();
}

// Chart sizes are given in points and drawn in device units, so they follow the resolution of the
// context.
double pixels(double points, const Context &ctx)
{
    return UnitSize(Unit::point(), points).toDeviceUnits(ctx.dpi()).height();
}

// Marks of a pass: the provider outlives them, as the layer holds it through the pass.
class PieMark : public FeatureMark
{
public:
    PieMark(const PieThematicStyleProvider &provider, QVector<double> values)
        : m_provider(provider), m_values(std::move(values))
    {
    }
    PieMark *clone() const override { return new PieMark(*this); }

protected:
    // The diameter grows with the square root of the share, which makes the area follow the value.
    // With a full size of 40 pixels and a maximum of 100, a sum of 25 gives 40 * 0.5 = 20 pixels,
    // a quarter of the full area. Sums above the maximum stop at the full size.
    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override
    {
        const double sum = std::accumulate(m_values.begin(), m_values.end(), 0.0);
        // Both numbers are divisors below; a feature whose values are all zero gets no pie.
        if (sum <= 0 || m_provider.maximum() <= 0 || !ctx.painter())
            return;
        // Areas follow the sums.
        const double diameter = pixels(m_provider.size(), ctx) * std::sqrt(qMin(sum / m_provider.maximum(), 1.0));
        const QPointF centre = centreOf(*geometry);
        const QRectF box(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
        QPainter &painter = *ctx.painter();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen of width 0 is cosmetic: the outline stays one pixel wide under any painter scale.
        painter.setPen(QPen(Qt::black, 0));
        double angle = m_provider.startAngle();
        for (int i = 0; i < m_values.size(); ++i) {
            const double span = 360.0 * m_values[i] / sum;
            if (span <= 0)
                continue;
            painter.setBrush(fillColour(m_provider.expressions().value(i).style));
            // QPainter counts angles in sixteenths of a degree, so a slice of a quarter of the sum
            // spans 90 degrees and is passed as 1440. The running angle stays an unrounded number
            // of degrees, so rounding errors do not add up from slice to slice.
            painter.drawPie(box, int(std::lround(angle * 16)), int(std::lround(span * 16)));
            angle += span;
        }
        painter.restore();
    }

private:
    const PieThematicStyleProvider &m_provider;
    // One value for each expression of the provider, in the same order: the position links a slice
    // to its colour.
    QVector<double> m_values;

public:
    // Looks for the fill of a polygon style first, then for the colour of a coloured style. A null
    // style fails both casts and ends up grey, so a chart part is drawn even without a style.
    // BarMark uses this function too.
    static QColor fillColour(const StylePtr &style)
    {
        if (const auto *polygon = dynamic_cast<const PolygonStyle *>(style.get()))
            if (const auto area = polygon->areaStyle())
                return area->color();
        if (const auto *coloured = dynamic_cast<const ColoredStyle *>(style.get()))
            return coloured->color();
        return Qt::gray;
    }
};

class BarMark : public FeatureMark
{
public:
    BarMark(const BarThematicStyleProvider &provider, QVector<double> values)
        : m_provider(provider), m_values(std::move(values))
    {
    }
    BarMark *clone() const override { return new BarMark(*this); }

protected:
    // The bars stand on the feature's centre and grow upwards. A value equal to the maximum takes
    // the full size, half of it half the size, and a negative value gets a bar of no height.
    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override
    {
        if (m_provider.maximum() <= 0 || m_values.isEmpty() || !ctx.painter())
            return;
        const double full = pixels(m_provider.size(), ctx);
        // A bar is a quarter as wide as the full height, but at least 2 pixels, so that it can
        // still be seen in a small chart.
        const double width = qMax(full / 4, 2.0);
        const QPointF centre = centreOf(*geometry);
        QPainter &painter = *ctx.painter();
        painter.save();
        painter.setPen(QPen(Qt::black, 0));
        // Centres the chart sideways: a stacked one is a single bar wide, otherwise there is a bar
        // for each value. Three bars of 10 pixels start 15 to the left of the centre.
        const double left = centre.x() - (m_provider.isStacked() ? width / 2 : width * m_values.size() / 2);
        double bottom = centre.y();
        for (int i = 0; i < m_values.size(); ++i) {
            const double height = full * qMax(m_values[i], 0.0) / m_provider.maximum();
            painter.setBrush(PieMark::fillColour(m_provider.expressions().value(i).style));
            if (m_provider.isStacked()) {
                painter.drawRect(QRectF(left, bottom - height, width, height));
                // The next part begins where this one ended; y grows downwards, so going up means
                // subtracting.
                bottom -= height;
            } else {
                painter.drawRect(QRectF(left + i * width, centre.y() - height, width, height));
            }
        }
        painter.restore();
    }

private:
    const BarThematicStyleProvider &m_provider;
    QVector<double> m_values;
};

class SymbolMark : public FeatureMark
{
public:
    explicit SymbolMark(std::shared_ptr<PointStyle> symbol) : m_symbol(std::move(symbol)) {}
    SymbolMark *clone() const override { return new SymbolMark(*this); }

protected:
    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override
    {
        m_symbol->drawPoint(centreOf(*geometry), ctx);
    }

private:
    // Already sized for one feature by symbolOf(), so drawing needs no value any more.
    std::shared_ptr<PointStyle> m_symbol;
};

// The rings of the areas a geometry stands for, as one path.
void addAreas(const geometry::Geometry &geometry, QPainterPath &path)
{
    // Nested collections are opened by recursion. A geometry of none of these three kinds adds
    // nothing, so the path may stay empty.
    if (const auto *polygon = dynamic_cast<const geometry::PolygonImpl *>(&geometry)) {
        // Holes go into the same path as outer rings. The odd-even rule that DotsMark sets on the
        // path is what keeps them free of dots.
        for (const QPolygonF &ring : polygon->rings()) {
            path.addPolygon(ring);
            path.closeSubpath();
        }
    } else if (const auto *surface = dynamic_cast<const geometry::ApproximableSurface *>(&geometry)) {
        for (const auto &part : surface->approximate(QSizeF(-1.0, -1.0)))
            addAreas(*part, path);
    } else if (const auto *collection = dynamic_cast<const geometry::GeometryCollection *>(&geometry)) {
        for (int i = 0; i < collection->count(); ++i)
            addAreas(*collection->geometryAt(i), path);
    }
}

class DotsMark : public FeatureMark
{
public:
    DotsMark(const DensityStyleParam &style, int dots, quint32 seed) : m_style(style), m_dots(dots), m_seed(seed) {}
    DotsMark *clone() const override { return new DotsMark(*this); }

protected:
    // Picks random points in the bounding box and keeps those that fall inside the area, which
    // spreads the dots evenly over any shape.
    void draw_impl(const geometry::GeometryConstPtr &geometry, const Context &ctx) const override
    {
        QPainterPath area;
        area.setFillRule(Qt::OddEvenFill);
        addAreas(*geometry, area);
        const QRectF box = area.boundingRect();
        // A geometry without areas leaves the path empty, and a flat box has no inside that a
        // point could hit.
        if (area.isEmpty() || box.isEmpty() || !ctx.painter())
            return;
        // At least half a pixel, so that a tiny dot size still leaves a mark.
        const double radius = qMax(m_style.size.toDeviceUnits(ctx.dpi()).height() / 2, 0.5);
        QPainter &painter = *ctx.painter();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.color);
        // The feature's own sequence: every pass puts its dots in the same places.
        QRandomGenerator random(m_seed);
        int placed = 0;
        // The limit on tries ends the loop for shapes that fill little of their box, at the price
        // of fewer dots. For 100 dots there are 5000 tries; an area covering one hundredth of its
        // box catches about 50 of them.
        for (int tries = 0; placed < m_dots && tries < m_dots * 50; ++tries) {
            const QPointF at(box.left() + random.generateDouble() * box.width(),
                             box.top() + random.generateDouble() * box.height());
            if (!area.contains(at))
                continue;
            painter.drawEllipse(at, radius, radius);
            ++placed;
        }
        painter.restore();
    }

private:
    DensityStyleParam m_style;
    int m_dots;
    quint32 m_seed;
};

// Every feature of the table with all its attributes, as an expression may
// name any; the handler may stop the scan.
void scanEvaluated(const dp::Table &table, const std::shared_ptr<concurrent::ProgressHandler> &progress,
                   const std::function<void(const dp::Feature &)> &take)
{
    if (progress)
        progress->setProgressRange({0, double(table.count(dp::QuerySelectAll(QStringList())))});
    // Without a handler this answers false each time and the scan runs to the end.
    const auto canceled = [&] { return progress && progress->isCanceled(); };
    scanTable(table, table.tableSchema().names(), canceled, [&](const dp::Feature &feature) {
        take(feature);
        if (progress)
            progress->setProgress(concurrent::progress::Add{});
    });
}

} // namespace

QString ThematicLayer::nameFor(const dp::Table *table, const QString &source)
{
    // A null table leaves its place empty. Both texts go into one arg() call, so a percent sign
    // and digit inside the table name are not taken for a place to fill.
    return QCoreApplication::translate("norvia::render::ThematicLayer", "%1 по %2")
        .arg(table ? table->name() : QString(), source);
}

StylePtr polygonStyleForColor(const QColor &colour)
{
    return std::make_shared<PolygonStyleImpl>(std::make_shared<LineStringStyleImpl>(Qt::black),
                                              std::make_shared<PolygonFillStyleImpl>(colour));
}

// Gives a shared empty map when nothing was evaluated, so callers can search or loop without a
// null check.
const ThematicValueSource::FeatureValues &ThematicValueSource::featureValues() const
{
    static const FeatureValues none;
    return m_values ? *m_values : none;
}

// An empty expression marks a plain attribute, read from the feature itself. Otherwise the value
// is looked up by id among the results of evaluated(); a feature that was not part of that scan
// has none. Both ways a missing value is an invalid QVariant, which numberOf() turns down.
QVariant ThematicValueSource::value(const dp::Feature &feature) const
{
    if (m_expression.isEmpty()) {
        const int index = feature.schema().tryIndexOf(m_attribute);
        return index < 0 ? QVariant() : feature.getAttribute(index);
    }
    const FeatureValues &values = featureValues();
    const auto found = values.find(feature.id());
    return found == values.end() ? QVariant() : found->second;
}

// Evaluates the expression once for each feature, so that drawing only has to look results up.
// After a cancelled scan the source holds just the features reached until then.
ThematicValueSource ThematicValueSource::evaluated(sql::FeatureExpressionEvaluator &evaluator, const dp::Table &table,
                                                   const std::shared_ptr<concurrent::ProgressHandler> &progress)
{
    FeatureValues values;
    scanEvaluated(table, progress, [&](const dp::Feature &feature) { values[feature.id()] = evaluator.evaluate(feature); });
    return ThematicValueSource(evaluator.expression(), std::move(values));
}

void SingleExpressionThematic::setEvaluator(std::shared_ptr<sql::FeatureExpressionEvaluator> evaluator)
{
    m_evaluator = std::move(evaluator);
}

void SingleExpressionThematic::initValuesFromTable(const dp::Table &table,
                                                   const std::shared_ptr<concurrent::ProgressHandler> &progress)
{
    // A source with a plain attribute has no evaluator and needs no preparation, so it is left
    // alone. Otherwise the whole source is replaced; as its values are a snapshot, later edits of
    // the table show only after another call.
    if (m_evaluator)
        m_source = ThematicValueSource::evaluated(*m_evaluator, table, progress);
}

// An expression asks for no attributes here, because its values are already stored by feature id.
QStringList ThematicValueSource::requiredAttributes() const
{
    return m_expression.isEmpty() && !m_attribute.isEmpty() ? QStringList{m_attribute} : QStringList();
}

// Values that are not finite numbers are left out, so the result can be shorter than the table or
// empty; callers must check before taking a minimum or maximum.
QVector<double> thematicNumbers(const dp::Table &table, const ThematicValueSource &source,
                                const std::function<bool()> &canceled)
{
    QVector<double> numbers;
    scanTable(table, source.requiredAttributes(), canceled, [&](const dp::Feature &feature) {
        double number = 0;
        if (numberOf(source.value(feature), &number))
            numbers.append(number);
    });
    return numbers;
}

// Ranges

RangeThematicStyleProvider::RangeThematicStyleProvider(ThematicValueSource source)
    : SingleExpressionThematic(std::move(source))
{
}

void RangeThematicStyleProvider::initValuesFromTable(const dp::Table &table,
                                                     const std::shared_ptr<concurrent::ProgressHandler> &progress)
{
    // Has to come first, as it fills the values that the loop below reads.
    SingleExpressionThematic::initValuesFromTable(table, progress);
    QVector<double> numbers;
    for (const auto &[id, value] : m_source.featureValues()) {
        double number = 0;
        if (numberOf(value, &number))
            numbers.append(number);
    }
    initValues(std::move(numbers));
}

// Gives null for a feature without a usable number and for a number that lies in none of the
// ranges.
StylePtr RangeThematicStyleProvider::style(const dp::FeaturePtr &feature, const MapContext &) const
{
    double number = 0;
    if (!feature || !numberOf(m_source.value(*feature), &number))
        return nullptr;
    const int range = rangeOf(number);
    return range < 0 ? nullptr : m_ranges[range].style;
}

QStringList RangeThematicStyleProvider::requiredAttributes() const
{
    return m_source.requiredAttributes();
}

void RangeThematicStyleProvider::initValues(QVector<double> values)
{
    // splitBounds() takes the first and last entries as the limits and finds borders by position,
    // so the order matters.
    std::sort(values.begin(), values.end());
    m_sorted = std::move(values);
}

// Only the tail of the list is cut or filled up, so ranges that stay keep their bounds and styles.
// A negative count is treated as 0 here, or the loop would go on removing from an empty list.
void RangeThematicStyleProvider::initIntervals(int count)
{
    while (m_ranges.size() > qMax(count, 0))
        m_ranges.removeLast();
    while (m_ranges.size() < count)
        m_ranges.append(ThematicRangeStyleParam());
}

// Comes after initValues() and initIntervals(), as it spreads the sorted values over the ranges
// that exist. Bounds set by hand stay, and so do assigned styles; the other ranges are coloured
// anew on each call.
void RangeThematicStyleProvider::splitValuesToIntervals()
{
    if (m_type != ByHand) {
        const QVector<double> bounds = splitBounds(m_sorted, m_ranges.size(), m_type);
        // Without values there are no bounds, and the ranges keep the ones they had.
        for (int i = 0; i < m_ranges.size() && i + 1 < bounds.size(); ++i) {
            m_ranges[i].low = bounds[i];
            m_ranges[i].high = bounds[i + 1];
        }
    }
    // Colours the ranges as long as no generator has been set.
    const PredefinedPriorityColorMode fallback(m_ranges.size());
    for (int i = 0; i < m_ranges.size(); ++i)
        if (!m_ranges[i].styleAssigned || !m_ranges[i].style)
            m_ranges[i].style = IndividualThematicLayer::colourStyle(m_generator ? m_generator->color(i)
                                                                                 : fallback.generateColor(i));
}

void RangeThematicStyleProvider::setThematicStyleParam(int index, const ThematicRangeStyleParam &param)
{
    if (index >= 0 && index < m_ranges.size())
        m_ranges[index] = param;
}

// The new colours show only after the next splitValuesToIntervals(). A null generator brings back
// the fixed palette.
void RangeThematicStyleProvider::resetColorGenerator(std::shared_ptr<const ThematicColorGenerator> generator)
{
    m_generator = std::move(generator);
}

// A range includes its low end but not its high one, so a value on a shared border belongs to the
// upper range. Only the last range takes its high end too, or the largest value would have no
// range. With 0 to 10 and 10 to 20, both 10 and 20 fall into the second. Where ranges set by hand
// overlap, the first match wins, and -1 means none.
int RangeThematicStyleProvider::rangeOf(double value) const
{
    for (int i = 0; i < m_ranges.size(); ++i) {
        const double low = m_ranges[i].low.toDouble();
        const double high = m_ranges[i].high.toDouble();
        if (value >= low && (value < high || (i == m_ranges.size() - 1 && value <= high)))
            return i;
    }
    return -1;
}

// Returns count + 1 borders, so class i runs from entry i to entry i + 1; without classes or
// values the list is empty. The input has to be sorted already.
QVector<double> RangeThematicStyleProvider::splitBounds(const QVector<double> &sorted, int count, TypeSplitting type)
{
    QVector<double> bounds;
    if (count <= 0 || sorted.isEmpty())
        return bounds;
    const double low = sorted.first();
    const double high = sorted.last();
    bounds.append(low);
    switch (type) {
    // Eight values in four classes put borders at positions 2, 4 and 6. The product is formed in
    // 64 bits, so a large table does not overflow it. Repeated values can make neighbouring
    // borders equal.
    case EqualCount:
        // Each class takes as many values as the others, give or take one.
        for (int i = 1; i < count; ++i)
            bounds.append(sorted[qMin(int(qint64(sorted.size()) * i / count), sorted.size() - 1)]);
        break;
    case StandardDeviation: {
        // Classes one standard deviation wide about the mean, the outer ones open to the ends.
        const double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / sorted.size();
        double square = 0;
        for (const double v : sorted)
            square += (v - mean) * (v - mean);
        const double deviation = std::sqrt(square / sorted.size());
        // Subtracting half the count centres the borders on the mean: four classes with mean 50
        // and deviation 10 get 40, 50 and 60. Borders beyond the data are pulled back to its ends,
        // which can leave outer classes without width.
        for (int i = 1; i < count; ++i)
            bounds.append(qBound(low, mean + deviation * (i - count / 2.0), high));
        break;
    }
    default:
        // Classes of equal width: 0 to 100 in four classes gives 25, 50 and 75.
        for (int i = 1; i < count; ++i)
            bounds.append(low + (high - low) * i / count);
        break;
    }
    // The largest value itself closes the list, so rounding in the steps above cannot leave it
    // outside the last class.
    bounds.append(high);
    return bounds;
}

RangeThematicLayer::RangeThematicLayer(const std::shared_ptr<dp::Table> &table, RangeThematicStyleProvider provider,
                                       QObject *parent)
    : ThematicLayer(table, parent), m_provider(std::make_shared<const RangeThematicStyleProvider>(std::move(provider)))
{
    // Asks m_provider for the source, as the parameter has been moved from by now.
    setName(ThematicLayer::nameFor(table.get(), m_provider->source().text()));
}

RangeThematicLayer::RangeThematicLayer(const RangeThematicLayer &other) = default;

RangeThematicLayer *RangeThematicLayer::clone() const
{
    return new RangeThematicLayer(*this);
}

void RangeThematicLayer::setStyleProvider(RangeThematicStyleProvider provider)
{
    // Puts a new provider in place instead of changing the old one, so a copy of the layer that
    // shares the old one keeps its look.
    m_provider = std::make_shared<const RangeThematicStyleProvider>(std::move(provider));
    needRedraw(0);
}

LegendItem *RangeThematicLayer::createLegend() const
{
    QList<LegendItemComponent> rows;
    for (int i = 0; i < m_provider->rangesCount(); ++i) {
        const ThematicRangeStyleParam range = m_provider->thematicStyleParam(i);
        rows.append({true, tr("%1 – %2").arg(numberText(range.low.toDouble()), numberText(range.high.toDouble())),
                     range.style});
    }
    return legendOf(rows);
}

const FeatureStyleProvider *RangeThematicLayer::featureStyleProvider_impl(const MapContext &) const
{
    // The layer keeps ownership; the pointer must not be used after the provider has been replaced
    // and released.
    return m_provider.get();
}

// Charts

QStringList DiagramThematicStyleProvider::requiredAttributes() const
{
    QStringList names;
    for (const ThematicColorExpressionParam &param : m_params)
        names.append(param.attribute);
    return names;
}

void DiagramThematicStyleProvider::setExpressions(const QStringList &attributes)
{
    m_params.clear();
    const PredefinedPriorityColorMode colours;
    // Takes the palette colours in order; after ten attributes they repeat.
    for (int i = 0; i < attributes.size(); ++i)
        m_params.append({attributes[i], polygonStyleForColor(colours.generateColor(i)), false, nullptr});
}

void DiagramThematicStyleProvider::setExpressions(QList<ThematicColorExpressionParam> params)
{
    m_params = std::move(params);
    // Stored rows are matched to expressions by position, so they are worthless once the list
    // changes. Until initValuesFromTable() runs again, values() reads attributes by name.
    m_values.reset();
}

void DiagramThematicStyleProvider::setThematicStyleParam(int index, const ThematicColorExpressionParam &param)
{
    if (index >= 0 && index < m_params.size())
        m_params[index] = param;
}

// Throws std::runtime_error with the evaluator's message when the expression is not accepted, so a
// returned parameter has an evaluator ready for use. The expression text goes where a plain
// attribute name would, and the legend shows it as the row's label.
ThematicColorExpressionParam ThematicColorExpressionParam::compiled(StylePtr style, const QString &expression,
                                                                    const sql::ExpressionDialect &dialect,
                                                                    const dp::TableSchema &schema)
{
    std::shared_ptr<sql::FeatureExpressionEvaluator> evaluator = dialect.evaluator(schema);
    if (!evaluator->setExpression(expression))
        throw std::runtime_error(evaluator->error().toStdString());
    return {expression, std::move(style), false, std::move(evaluator)};
}

// Stores one row for each feature, with a number for each expression in the order of m_params. The
// old rows are replaced only after the scan; if it was cancelled, features not reached have no
// row.
void DiagramThematicStyleProvider::initValuesFromTable(const dp::Table &table,
                                                       const std::shared_ptr<concurrent::ProgressHandler> &progress)
{
    auto values = std::make_shared<FeatureValues>();
    scanEvaluated(table, progress, [&](const dp::Feature &feature) {
        QVector<double> row;
        for (const ThematicColorExpressionParam &param : m_params) {
            // With an evaluator the attribute text is an expression and no column name, so it is
            // not looked up in the schema.
            const int index = param.evaluator ? -1 : feature.schema().tryIndexOf(param.attribute);
            const QVariant value = param.evaluator ? param.evaluator->evaluate(feature)
                                   : index >= 0    ? feature.getAttribute(index)
                                                   : QVariant();
            double number = 0;
            // Something that is not a number counts as 0 rather than being skipped, because a
            // shorter row would shift the later values to the wrong colours.
            row.append(numberOf(value, &number) ? number : 0.0);
        }
        (*values)[feature.id()] = std::move(row);
    });
    m_values = std::move(values);
}

// Stored rows come first, and a feature without one gets zeros. With no stored rows the attributes
// are read directly, so charts of plain attributes work without initValuesFromTable().
QVector<double> DiagramThematicStyleProvider::values(const dp::Feature &feature) const
{
    if (m_values) {
        const auto found = m_values->find(feature.id());
        return found == m_values->end() ? QVector<double>(m_params.size(), 0.0) : found->second;
    }
    QVector<double> values;
    for (const ThematicColorExpressionParam &param : m_params) {
        const int index = feature.schema().tryIndexOf(param.attribute);
        double number = 0;
        values.append(index >= 0 && numberOf(feature.getAttribute(index), &number) ? number : 0.0);
    }
    return values;
}

StylePtr PieThematicStyleProvider::style(const dp::FeaturePtr &feature, const MapContext &) const
{
    return feature ? std::make_shared<PieMark>(*this, values(*feature)) : nullptr;
}

// Finds the total of the feature that should reach the full chart size; chartTotal() of the
// provider decides what a total is. The search starts at 0, so a table without positive totals
// gives 0, and the marks draw nothing with such a maximum.
double DiagramThematicStyleProvider::largestTotal(const dp::Table &table) const
{
    double maximum = 0;
    if (m_values) {
        for (const auto &[id, values] : *m_values)
            maximum = qMax(maximum, chartTotal(values));
        return maximum;
    }
    scanTable(table, requiredAttributes(), {},
              [&](const dp::Feature &feature) { maximum = qMax(maximum, chartTotal(values(feature))); });
    return maximum;
}

double PieThematicStyleProvider::chartTotal(const QVector<double> &values) const
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

StylePtr BarThematicStyleProvider::style(const dp::FeaturePtr &feature, const MapContext &) const
{
    return feature ? std::make_shared<BarMark>(*this, values(*feature)) : nullptr;
}

// Has to match the way BarMark draws: stacked bars add up in height, while side by side only the
// tallest one counts. Values of 3, 5 and 2 give 10 stacked and 5 otherwise.
double BarThematicStyleProvider::chartTotal(const QVector<double> &values) const
{
    if (m_stacked)
        return std::accumulate(values.begin(), values.end(), 0.0);
    return values.isEmpty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

template <class Provider>
LegendItem *DiagramThematicLayer<Provider>::createLegend() const
{
    QList<LegendItemComponent> rows;
    for (const ThematicColorExpressionParam &param : m_provider->expressions())
        rows.append({true, param.attribute, param.style});
    return legendOf(rows);
}

// The template member above is defined in a source file, so it has to be instantiated here for
// each provider that layers use; a further kind of chart needs a line of its own.
template class DiagramThematicLayer<PieThematicStyleProvider>;
template class DiagramThematicLayer<BarThematicStyleProvider>;


PieThematicLayer::PieThematicLayer(const std::shared_ptr<dp::Table> &table, PieThematicStyleProvider provider,
                                   QObject *parent)
    : DiagramThematicLayer(table, std::move(provider), parent)
{
    // A chart has several sources, so the layer name lists them all, in the order of the
    // expressions.
    setName(ThematicLayer::nameFor(table.get(), styleProvider().requiredAttributes().join(QStringLiteral(", "))));
}

PieThematicLayer *PieThematicLayer::clone() const
{
    return new PieThematicLayer(*this);
}

BarThematicLayer::BarThematicLayer(const std::shared_ptr<dp::Table> &table, BarThematicStyleProvider provider,
                                   QObject *parent)
    : DiagramThematicLayer(table, std::move(provider), parent)
{
    setName(ThematicLayer::nameFor(table.get(), styleProvider().requiredAttributes().join(QStringLiteral(", "))));
}

BarThematicLayer *BarThematicLayer::clone() const
{
    return new BarThematicLayer(*this);
}

// Graduated symbols

SymbolThematicStyleProvider::SymbolThematicStyleProvider(ThematicValueSource source)
    : SingleExpressionThematic(std::move(source)), m_style(std::make_shared<PointStyleImpl>(QColor(Qt::red)))
{
}

// The number becomes a height and the height a resized copy of the symbol, made anew on each call.
StylePtr SymbolThematicStyleProvider::style(const dp::FeaturePtr &feature, const MapContext &) const
{
    double number = 0;
    if (!feature || !m_style || !numberOf(m_source.value(*feature), &number))
        return nullptr;
    return std::make_shared<SymbolMark>(symbolOf(heightOf(number)));
}

// Without numbers both limits are 0, which heightOf() treats as having no spread.
std::pair<double, double> SymbolThematicStyleProvider::calculateLimitsValues(const dp::Table &table) const
{
    const QVector<double> numbers = thematicNumbers(table, m_source);
    if (numbers.isEmpty())
        return {0, 0};
    const auto [low, high] = std::minmax_element(numbers.begin(), numbers.end());
    return {*low, *high};
}

// Height grows evenly with the value and stops at both ends. Limits of 0 and 200 with heights of 4
// and 24 give 14 for a value of 100. Equal limits would divide by zero, so then each value gets
// the largest height.
double SymbolThematicStyleProvider::heightOf(double value) const
{
    const auto [low, high] = m_limits;
    const double t = high > low ? qBound(0.0, (value - low) / (high - low), 1.0) : 1.0;
    return m_minHeight + (m_maxHeight - m_minHeight) * t;
}

std::shared_ptr<PointStyle> SymbolThematicStyleProvider::symbolOf(double height) const
{
    // The size is set on a copy, because m_style is the pattern for all features and legend rows.
    std::shared_ptr<PointStyle> symbol = clonedStyle(m_style);
    if (symbol)
        symbol->setUnitSize(UnitSize(Unit::point(), height));
    return symbol;
}

SymbolThematicLayer::SymbolThematicLayer(const std::shared_ptr<dp::Table> &table, SymbolThematicStyleProvider provider,
                                         QObject *parent)
    : ValueThematicLayer(table, std::move(provider), parent)
{
    setName(ThematicLayer::nameFor(table.get(), styleProvider().source().text()));
}

SymbolThematicLayer *SymbolThematicLayer::clone() const
{
    return new SymbolThematicLayer(*this);
}

LegendItem *SymbolThematicLayer::createLegend() const
{
    const SymbolThematicStyleProvider &provider = styleProvider();
    const auto [low, high] = provider.limitsValues();
    QList<LegendItemComponent> rows;
    // Largest first, then the middle, then the smallest. Sizes come from the same two functions
    // that serve the map, so legend and map agree.
    for (const double value : {high, (low + high) / 2, low})
        rows.append({true, numberText(value), provider.symbolOf(provider.heightOf(value))});
    return legendOf(rows);
}

// Dot density

DensityThematicStyleProvider::DensityThematicStyleProvider(ThematicValueSource source)
    : SingleExpressionThematic(std::move(source))
{
}

StylePtr DensityThematicStyleProvider::style(const dp::FeaturePtr &feature, const MapContext &) const
{
    double number = 0;
    if (!feature || !numberOf(m_source.value(*feature), &number))
        return nullptr;
    const int dots = dotsOf(number);
    // A value too small for a single dot gets no style at all.
    if (dots <= 0)
        return nullptr;
    // The seed depends on the id and not on the value, so the same feature starts the same
    // sequence even after its value has changed.
    return std::make_shared<DotsMark>(m_style, dots, quint32(qHash(feature->id().toString())));
}

// An invalid QVariant means that no numbers were found; dotsOf() reads it as 0 and then places no
// dots.
QVariant DensityThematicStyleProvider::calculateMaximum(const dp::Table &table) const
{
    const QVector<double> numbers = thematicNumbers(table, m_source);
    if (numbers.isEmpty())
        return {};
    return *std::max_element(numbers.begin(), numbers.end());
}

// With 50 dots for a maximum of 1000, a value of 250 gives 12.5, rounded to 13. Values above the
// maximum get no more than the 50, and small ones may round down to none.
int DensityThematicStyleProvider::dotsOf(double value) const
{
    const double maximum = m_sizes.maximum.toDouble();
    if (maximum <= 0 || value <= 0)
        return 0;
    return int(std::lround(m_sizes.pointsForMaximum * qMin(value / maximum, 1.0)));
}

DensityThematicLayer::DensityThematicLayer(const std::shared_ptr<dp::Table> &table,
                                           DensityThematicStyleProvider provider, QObject *parent)
    : ValueThematicLayer(table, std::move(provider), parent)
{
    setName(ThematicLayer::nameFor(table.get(), styleProvider().source().text()));
}

DensityThematicLayer *DensityThematicLayer::clone() const
{
    return new DensityThematicLayer(*this);
}

LegendItem *DensityThematicLayer::createLegend() const
{
    const DensityThematicStyleProvider &provider = styleProvider();
    // At least one, as the next line divides by it.
    const int dots = qMax(provider.densitySizeParam().pointsForMaximum, 1);
    // The amount one dot stands for: a maximum of 1000 shown by 50 dots makes 20 for each.
    const double each = provider.densitySizeParam().maximum.toDouble() / dots;
    const DensityStyleParam &dot = provider.densityStyleParam();
    return legendOf({{true, tr("1 точка = %1").arg(numberText(each)),
                      std::make_shared<PointStyleImpl>(dot.color, dot.size)}});
}

} // namespace norvia::render
