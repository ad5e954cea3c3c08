/*
 * Wraps coordinate systems, the factory that creates them and the transformer between two of them
 * for use from scripts. A system wrapper may be empty, and its accessors then throw instead of
 * reaching a null pointer. Conversions report failure as a flag, which is turned into an exception
 * here, so scripts never have to test a result. The transformer takes its two systems from
 * wrappers or from text, and in both cases is built only once both exist.
 */
#include <norvia/cs/api/ShadowCoordSystem.h>

#include <norvia/cs/CoordSystemText.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/ProjLibMetadata.h>

#include <stdexcept>
#include <typeinfo>

namespace norvia::cs::api {

namespace {

// Turns the success flag of a conversion into an exception, so an output left unfilled or half
// filled never reaches the caller.
template <class Value>
Value converted(bool ok, const Value &value)
{
    if (!ok)
        throw std::runtime_error("Could not transform");
    return value;
}

// The reference is good only while something holds the system, so callers use it within the same
// expression.
const CoordSystem &guarded(const std::shared_ptr<CoordSystem> &system)
{
    if (!system)
        throw std::runtime_error(ShadowCoordSystem::missingObjectMessage());
    return *system;
}

} // namespace

ShadowCoordSystem::~ShadowCoordSystem() = default;

const std::string &ShadowCoordSystem::missingObjectMessage()
{
    // Built once, on first use. The type name comes from typeid and differs between compilers, so
    // nothing should compare this text with a fixed literal.
    static const std::string message =
        std::string("Internal object of type '") + typeid(CoordSystem).name() + "' does not exist";
    return message;
}

// The accessors below go through here, which is what makes an empty wrapper throw. The returned
// shared pointer also keeps the system alive for the length of the call.
std::shared_ptr<CoordSystem> ShadowCoordSystem::innerObject() const
{
    guarded(m_system);
    return m_system;
}

QString ShadowCoordSystem::name() const
{
    return innerObject()->description();
}

QString ShadowCoordSystem::get_str() const
{
    return csInternalToString(innerObject());
}

QRectF ShadowCoordSystem::rect() const
{
    return innerObject()->rectNumericOrvex();
}

// Changes the held system in place, so others that share the same pointer see the new rectangle
// too.
void ShadowCoordSystem::setRect(const QRectF &rect)
{
    innerObject()->setRectCoordSystem(rect);
}

bool ShadowCoordSystem::is_lat_lon() const
{
    return innerObject()->isLatLong();
}

bool ShadowCoordSystem::is_non_earth() const
{
    return innerObject()->isNonEarth();
}

// The two sides differ when empty: an empty other gives false, while an empty object on this side
// throws, even if both are empty.
bool ShadowCoordSystem::isEqual(const ShadowCoordSystem &other) const
{
    const auto system = innerObject();
    return other.m_system && system->isEqual(other.m_system, CoordSystem::CheckInternalRect);
}

QPointF ShadowCoordSystem::to_degree(const QPointF &point) const
{
    QPointF out;
    const bool ok = innerObject()->inverse(point, out);
    return converted(ok, out);
}

QRectF ShadowCoordSystem::to_degree(const QRectF &rect) const
{
    QRectF out;
    const bool ok = innerObject()->inverse(rect, out);
    return converted(ok, out);
}

// The list succeeds or fails as a whole: one false result throws, and points already converted are
// dropped.
QVector<QPointF> ShadowCoordSystem::to_degree(const QVector<QPointF> &points) const
{
    QVector<QPointF> out;
    const bool ok = innerObject()->inverse(points, out);
    return converted(ok, out);
}

QPointF ShadowCoordSystem::from_degree(const QPointF &point) const
{
    QPointF out;
    const bool ok = innerObject()->forward(point, out);
    return converted(ok, out);
}

QRectF ShadowCoordSystem::from_degree(const QRectF &rect) const
{
    QRectF out;
    const bool ok = innerObject()->forward(rect, out);
    return converted(ok, out);
}

QVector<QPointF> ShadowCoordSystem::from_degree(const QVector<QPointF> &points) const
{
    QVector<QPointF> out;
    const bool ok = innerObject()->forward(points, out);
    return converted(ok, out);
}

// The methods that create through this factory or touch its current system pass here first. The
// export methods need only the system and work without a factory.
OrvexFactory &ShadowOrvexFactory::factory() const
{
    if (!m_factory)
        throw std::runtime_error("No coordinate-system factory is set up");
    return *m_factory;
}

ShadowCoordSystem ShadowOrvexFactory::fromEpsg(int code) const
{
    return ShadowCoordSystem(factory().createFromEpsg(code));
}

ShadowCoordSystem ShadowOrvexFactory::fromSrid(int code) const
{
    return ShadowCoordSystem(factory().createFromOracleSRID(code));
}

ShadowCoordSystem ShadowOrvexFactory::fromWkt(const QString &wkt) const
{
    return ShadowCoordSystem(factory().createFromWkt(wkt));
}

ShadowCoordSystem ShadowOrvexFactory::fromProj(const QString &proj) const
{
    return ShadowCoordSystem(factory().createFromProj(proj));
}

ShadowCoordSystem ShadowOrvexFactory::fromPrj(const QString &prj) const
{
    return ShadowCoordSystem(factory().createFromPrj(prj));
}

ShadowCoordSystem ShadowOrvexFactory::fromUnits(const LinearUnit &unit, const QRectF &rect) const
{
    return ShadowCoordSystem(factory().createNonEarth(unit.unitCode(), rect));
}

ShadowCoordSystem ShadowOrvexFactory::fromString(const QString &text) const
{
    // Tagged strings are read by the default factory, whichever this one is.
    if (!OrvexFactory::defaultOrvexFactory())
        throw std::runtime_error("No coordinate-system factory is set up");
    // Unreadable text can come back as null, which is reported together with the text itself.
    CoordSystemPtr system = csStringToInternal(text);
    if (!system)
        throw std::runtime_error(QStringLiteral("Could not find CS for this value '%1'").arg(text).toStdString());
    return ShadowCoordSystem(std::move(system));
}

ShadowCoordSystem ShadowOrvexFactory::current_cs() const
{
    return ShadowCoordSystem(factory().currentCoordSystem());
}

void ShadowOrvexFactory::set_current_cs(const ShadowCoordSystem &system)
{
    factory().setCurrentCoordSystem(system.held());
}

int ShadowOrvexFactory::toEpsg(const ShadowCoordSystem &system) const
{
    return guarded(system.held()).epsg();
}

QString ShadowOrvexFactory::toPrj(const ShadowCoordSystem &system) const
{
    return guarded(system.held()).prjStr();
}

QString ShadowOrvexFactory::toProj(const ShadowCoordSystem &system) const
{
    return guarded(system.held()).projStr();
}

QString ShadowOrvexFactory::toWkt(const ShadowCoordSystem &system) const
{
    return guarded(system.held()).exportToWkt();
}

QList<double> ShadowOrvexFactory::toWgs84Params(const ShadowCoordSystem &system) const
{
    return guarded(system.held()).getTOWGS84Params();
}

// Each side is tested separately so that the message says which one is missing.
ShadowCoordinateTransformer::ShadowCoordinateTransformer(const ShadowCoordSystem &from, const ShadowCoordSystem &to)
{
    if (from.isEmpty())
        throw std::runtime_error("Invalid cs_from CoordSystem");
    if (to.isEmpty())
        throw std::runtime_error("Invalid cs_to CoordSystem");
    m_transform = std::make_unique<CoordTransform>(from.held(), to.held());
}

ShadowCoordinateTransformer::ShadowCoordinateTransformer(const QString &from, const QString &to)
{
    // The default factory may be null at this point; fromString tests for that and throws before
    // it reads any text. It also throws on a null system, so both systems exist when the transform
    // is built.
    const ShadowOrvexFactory factory(OrvexFactory::defaultOrvexFactory().get());
    const ShadowCoordSystem source = factory.fromString(from);
    const ShadowCoordSystem target = factory.fromString(to);
    m_transform = std::make_unique<CoordTransform>(source.held(), target.held());
}

QPointF ShadowCoordinateTransformer::transform(const QPointF &point) const
{
    QPointF out;
    // The output is bound by reference and read only inside converted, after forward has filled
    // it, so the order in which the arguments are evaluated does not matter.
    return converted(m_transform->forward(point, out), out);
}

QRectF ShadowCoordinateTransformer::transform(const QRectF &rect) const
{
    QRectF out;
    return converted(m_transform->forward(rect, out), out);
}

QVector<QPointF> ShadowCoordinateTransformer::transform(const QVector<QPointF> &points) const
{
    QVector<QPointF> out;
    return converted(m_transform->forward(points, out), out);
}

QString ShadowCoordinateTransformer::proj_transform_definition(const QString &from, const QString &to)
{
    return ProjLibMetadata::transform_definition(from, to);
}

} // namespace norvia::cs::api
