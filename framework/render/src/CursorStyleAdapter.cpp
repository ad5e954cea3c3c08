/*
 * Wraps a cursor and reshapes its features: simple attributes first, then, if a geometry attribute
 * was set, the geometry and the style. The first feature read fixes a plan of which source
 * position feeds which output position, and later features reuse it. Features are adapted only
 * when item() asks for them, and the result is kept until moveNext(). Geometries are transformed
 * when their system differs from the target's.
 */
#include <norvia/render/CursorStyleAdapter.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/Style.h>
#include <norvia/serialization/Serializable.h>

#include <QVector>

namespace norvia::render {

namespace {

const QString RenditionName = QStringLiteral("tr$$_rendition");

std::shared_ptr<serialization::Serializable> serializableOf(const QVariant &value)
{
    return value.value<std::shared_ptr<serialization::Serializable>>();
}

int firstOf(const dp::TableSchema &schema, bool (*is)(const dp::AttributeDefinition &))
{
    for (int i = 0; i < schema.count(); ++i)
        if (is(schema.attribute(i)))
            return i;
    // Returned when no attribute matches; the plan uses the same value for "no source".
    return -1;
}

bool isGeometry(const dp::AttributeDefinition &a) { return dynamic_cast<const dp::GeometryAttributeDefinition *>(&a); }
bool isRendition(const dp::AttributeDefinition &a) { return dynamic_cast<const dp::RenditionAttributeDefinition *>(&a); }
bool isSimple(const dp::AttributeDefinition &a) { return dynamic_cast<const dp::SimpleAttributeDefinition *>(&a); }

} // namespace

// Made from the first source feature's schema and kept for the rest.
struct CursorStyleAdapter::Plan
{
    dp::TableSchema schema;
    QVector<int> simpleFrom; // per simple attribute of the schema, its source position or -1
    int geometryFrom = -1;
    int styleFrom = -1;
    int geometryAt = -1;
    int styleAt = -1;
    // The last pair of systems compared: a source's features nearly always
    // share one system object, and comparing two systems asks PROJ.
    cs::CoordSystemPtr comparedSource;
    cs::CoordSystemPtr comparedTarget;
    bool comparedEqual = false;

    bool sameSystem(const cs::CoordSystemPtr &source, const cs::CoordSystemPtr &target)
    {
        // Compares the pointers before the systems. The source must not be null, which adapt()
        // checks; the members start null, so the first call does a real comparison.
        if (source != comparedSource || target != comparedTarget) {
            comparedEqual = source->isEqual(target);
            comparedSource = source;
            comparedTarget = target;
        }
        return comparedEqual;
    }
};

CursorStyleAdapter::CursorStyleAdapter(dp::Cursor &source) : m_source(source) {}

CursorStyleAdapter::~CursorStyleAdapter() = default;

CursorStyleAdapter &CursorStyleAdapter::withGeometry(dp::AttributeDefinitionPtr geometry)
{
    // adapt() casts this to a geometry attribute definition without a check, so it must be one.
    // The plan depends on it and is dropped, to be made anew by the next feature.
    m_geometry = std::move(geometry);
    m_plan.reset();
    return *this;
}

CursorStyleAdapter &CursorStyleAdapter::withExportContext(const dp::ProviderExportContext &context)
{
    m_context = context;
    m_plan.reset();
    return *this;
}

void CursorStyleAdapter::makePlan(const dp::TableSchema &source) const
{
    auto plan = std::make_unique<Plan>();
    dp::AttributeList attributes;
    // The target's attributes as the context names them, else the source's own.
    const dp::ModifiedTableSchema &target = m_context.targetSchema;
    if (!target.isEmpty()) {
        for (int i = 0; i < target.count(); ++i) {
            if (!isSimple(target.attribute(i)))
                continue;
            const int from = target.indexInSource(i);
            // The feature's schema may order its columns unlike the context's source schema, so
            // the position is found by name. If target column "title" comes from source column 2,
            // called "name", it is "name" that is looked up. A column without a source there is
            // looked up by its own name.
            const QString name = from >= 0 && from < m_context.sourceSchema.count()
                ? m_context.sourceSchema.attribute(from).name()
                : target.attribute(i).name();
            attributes.append(target.attributePtr(i));
            plan->simpleFrom.append(source.tryIndexOf(name));
        }
    } else {
        for (int i = 0; i < source.count(); ++i) {
            if (!isSimple(source.attribute(i)))
                continue;
            attributes.append(source.attributePtr(i));
            plan->simpleFrom.append(i);
        }
    }
    if (m_geometry) {
        plan->geometryFrom = firstOf(source, isGeometry);
        plan->styleFrom = firstOf(source, isRendition);
        // Taken before the append, so it is the index the attribute gets. A source of geometry,
        // name, style, age gives simpleFrom {1, 3}, geometryFrom 0, styleFrom 2, geometryAt 2 and
        // styleAt 3.
        plan->geometryAt = attributes.size();
        attributes.append(m_geometry);
        plan->styleAt = attributes.size();
        attributes.append(dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl(RenditionName)));
    }
    plan->schema = dp::TableSchema(attributes);
    m_plan = std::move(plan);
}

bool CursorStyleAdapter::moveNext()
{
    // The kept feature belongs to the old position and must go before the source moves.
    m_item.reset();
    m_adapted = false;
    return m_source.moveNext();
}

dp::FeaturePtr CursorStyleAdapter::item() const
{
    if (!m_adapted) {
        // Set before the source is asked, so a null item is remembered too and not fetched again
        // on the next call.
        m_adapted = true;
        if (const dp::FeaturePtr source = m_source.item()) {
            if (!m_plan)
                makePlan(source->schema());
            m_item = adapt(*source);
        }
    }
    return m_item;
}

dp::FeaturePtr CursorStyleAdapter::adapt(const dp::Feature &source) const
{
    auto feature = std::make_shared<dp::Feature>(m_plan->schema, source.id());
    // Simple attributes were appended to the schema first, so index i in simpleFrom is also the
    // output position.
    for (int i = 0; i < m_plan->simpleFrom.size(); ++i) {
        const int from = m_plan->simpleFrom[i];
        // A column without a source, or one beyond a shorter feature, is left unset.
        if (from >= 0 && from < source.count())
            feature->setAttribute(i, source.getAttribute(from));
    }
    if (m_plan->geometryAt < 0)
        return feature;
    if (m_plan->geometryFrom >= 0) {
        auto geometry = std::dynamic_pointer_cast<geometry::Geometry>(serializableOf(source.getAttribute(m_plan->geometryFrom)));
        const auto *target = static_cast<const dp::GeometryAttributeDefinition *>(m_geometry.constData());
        const cs::CoordSystemPtr system = target->coordSystem();
        // Transforms only when both systems are known and differ; otherwise the geometry passes on
        // as it is.
        if (geometry && system && geometry->coordSystem() && !m_plan->sameSystem(geometry->coordSystem(), system))
            geometry = std::shared_ptr<geometry::Geometry>(geometry->transformed(system));
        if (geometry)
            feature->setAttribute(m_plan->geometryAt,
                                  QVariant::fromValue(std::shared_ptr<serialization::Serializable>(geometry)), true);
    }
    if (m_plan->styleFrom >= 0) {
        if (auto style = std::dynamic_pointer_cast<Style>(serializableOf(source.getAttribute(m_plan->styleFrom))))
            feature->setAttribute(m_plan->styleAt, QVariant::fromValue(std::shared_ptr<serialization::Serializable>(style)),
                                  true);
    }
    return feature;
}

} // namespace norvia::render
