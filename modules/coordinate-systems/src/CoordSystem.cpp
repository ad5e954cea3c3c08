/*
 * Implements one coordinate system backed by a GDAL spatial reference, a pooled PROJ definition
 * and an optional affine transform. Forward calls turn degrees into projected coordinates and
 * apply the affine part last; inverse calls undo these steps in reverse order. The unit, bounds,
 * crop flag and EPSG code are worked out on demand, partly from the catalogues of the default
 * OrvexFactory, so unit() without arguments throws until that factory is set up. m_lock is not
 * recursive and is held while the unit or the bounds are computed, so code reached from there must
 * not take it again.
 */
#include "norvia/cs/CoordSystem.h"

#include "GdalSpatialReference.h"

#include "norvia/cs/CoordSystemUtils.h"
#include "norvia/cs/Exceptions.h"
#include "norvia/cs/MapHeaderOrvexConverter.h"
#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/OrvexRect.h"
#include "norvia/cs/ProjLibMetadata.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/Logger.h>
#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/utils/Numbers.h>
#include <norvia/utils/ToString.h>

#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QWriteLocker>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::CoordSystem", text); }

constexpr double kFuzzy = 1e12;
const QSizeF kRectPrecision(1e12, 1e12);

bool fuzzyEqual(double a, double b) { return utils::fuzzyEq(a, b, kFuzzy); }

// Only ever tested for "MIF 0" and compared against it.
QString datumName(OGRSpatialReferenceH srs) { return geodeticDatumName(srs); }

bool isMif0(const QString &name) { return name.compare(QLatin1String("MIF 0"), Qt::CaseInsensitive) == 0; }

const QRegularExpression &latLongPattern()
{
    // PROJ accepts both spellings for geographic coordinates.
    static const QRegularExpression re(QStringLiteral("latlong|longlat"));
    return re;
}

// The clause keyword as files write it and as the catalogues do.
const QRegularExpression &clauseKeywordPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\s*(CoordSys|Orvex)\\s+"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Gives the form in which two sources are compared: white space is collapsed and a clause loses
// its leading keyword. "CoordSys Earth  Projection 1, 104" and "Orvex Earth Projection 1, 104"
// both become "Earth Projection 1, 104"; letter case in the rest still counts.
QString comparableText(const CoordSystem::SourceData &data)
{
    QString text = data.text.simplified();
    if (data.type == CoordSystem::Prj)
        text.remove(clauseKeywordPattern());
    return text;
}

// One way to recognise a linear unit from the name and the metres-per-unit factor that GDAL
// reports.
struct UnitRule
{
    // Code under which the unit is looked up in ProjectionParamsManager.
    int id;
    bool (*holds)(const QString &name, double factor);
};

bool nameIs(const QString &name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(),
                       [&name](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; });
}

// In order; the first rule that holds names the unit. Latitude/longitude
// systems are taken before these. "Statute mile" and "foot" are the names
// GDAL 3 gives units read from PROJ strings.
const UnitRule kUnitRules[] = {
    {0, [](const QString &n, double) { return nameIs(n, {"Mile", "IMILE", "Statute mile"}); }},
    {1, [](const QString &, double f) { return fuzzyEqual(f, 1000); }},
    {2, [](const QString &, double f) { return fuzzyEqual(f, 0.0254); }},
    {3, [](const QString &n, double) { return nameIs(n, {"Foot (International)", "foot"}); }},
    {4, [](const QString &n, double f) { return nameIs(n, {"IYARD"}) || fuzzyEqual(f, 0.9144); }},
    {5, [](const QString &, double f) { return fuzzyEqual(f, 0.001); }},
    {6, [](const QString &, double f) { return fuzzyEqual(f, 0.01); }},
    {7, [](const QString &n, double) { return nameIs(n, {"Meter", "metre"}); }},
    {8, [](const QString &n, double) { return nameIs(n, {"Foot_US", "US survey foot"}); }},
    {9, [](const QString &n, double) { return nameIs(n, {"Nautical Mile"}); }},
    {30, [](const QString &n, double) { return nameIs(n, {"Link"}); }},
    {31, [](const QString &n, double) { return nameIs(n, {"Chain"}); }},
    {32, [](const QString &n, double) { return nameIs(n, {"Rod"}); }},
};

bool emptyRect(const QRectF &r) { return r.width() <= 0 || r.height() <= 0; }

} // namespace

const QRectF CoordSystem::RectEarth(-180, -90, 360, 180);

// The text comes from GDAL's last error, so the exception has to be built before another GDAL call
// on the thread replaces that message.
ExportToPrjException::ExportToPrjException()
    : std::logic_error(tr("Ошибка экспорта КС в формат MI Prj: %1").arg(QString::fromUtf8(CPLGetLastErrorMsg())).toStdString())
{
}

// Both lazy values capture this, so they belong to this one object and must not be carried over to
// another; clone starts from a newly constructed system.
CoordSystem::CoordSystem()
    : m_computedRect([this] { return computeRect(); }), m_cropFlag([this] { return computeCropFlag(); })
{
}

CoordSystem::~CoordSystem() = default;

void CoordSystem::setSourceParameters(SourceData data) { m_source = std::move(data); }

void CoordSystem::setOGRSpatialReference(handles::SharedOgrSpatialReference handle) { m_srs = std::move(handle); }

// The clone is a separate GDAL object owned by the returned handle, so changes to it do not reach
// this system. Without a spatial reference the result is empty.
handles::SharedOgrSpatialReference CoordSystem::copyOgrSpatialReference() const
{
    if (!m_srs)
        return {};
    return handles::OgrSpatialReference(OSRClone(m_srs.get()));
}

void CoordSystem::setProj4(pool::Descriptor d)
{
    // The PROJ text is taken before the lock: for a non-earth clause system it
    // asks unit(), which takes the same non-recursive lock.
    const QString text = d ? projStrWith(d.id()) : QString();
    QWriteLocker locker(&m_lock);
    m_proj = std::move(d);
    if (m_proj) {
        bool removed = false;
        // m_projInternal is filled just for a definition that carried a datum shift, and holds the
        // same definition without it. Otherwise it is reset below, so that a variant of the
        // previous definition cannot linger.
        const QString inner = removeHelmertFromProjString(text, removed);
        if (removed) {
            m_projInternal = createDescriptor(inner);
            return;
        }
    }
    m_projInternal = pool::Descriptor();
}

CoordSystemPtr CoordSystem::clone() const
{
    auto copy = std::make_shared<CoordSystem>();
    copy->setOGRSpatialReference(copyOgrSpatialReference());
    // A non-earth copy receives its descriptor directly, so no shift-free variant is derived for
    // it and its unit is not asked for before the source parameters are set.
    if (isNonEarth())
        copy->m_proj = createDescriptor(projStr());
    else
        copy->setProj4(createDescriptor(projStr()));
    copy->setSourceParameters(m_source);
    copy->setDescription(m_description);
    // The test is needed because setRectCoordSystem throws on an empty rectangle.
    if (isRectSet())
        copy->setRectCoordSystem(rectNumericOrvex());
    return copy;
}

void CoordSystem::setDescription(const QString &description)
{
    QWriteLocker locker(&m_lock);
    m_description = description;
}

int CoordSystem::epsg() const { return epsg(concurrent::ProgressHandler::neverCanceled()); }

// Tries the cheapest answer first: the code given as source, the cached code, PROJ with the full
// definition, PROJ without the datum shift, and last GDAL's matches. A later step runs when the
// earlier ones found nothing.
int CoordSystem::epsg(const std::shared_ptr<concurrent::ProgressHandler> &progress) const
{
    if (m_source.type == Epsg)
        return m_source.text.toInt();
    const int cached = m_epsg.load(std::memory_order_acquire);
    if (cached != EPSG_UNDEFINDED)
        return cached;
    // PROJ's identification first: GDAL's first EPSG match ignores its
    // confidence and names WGS 84 from a PROJ string 4762. PROJ lists a
    // system with a datum shift only as shift-bound candidates without code,
    // so the definition without the shift is asked next.
    const QString definition = projStr();
    int code = ProjLibMetadata::epsgForProjString(progress, definition);
    bool removed = false;
    const QString withoutShift = removeHelmertFromProjString(definition, removed);
    if (code == EPSG_UNDEFINDED && removed)
        code = ProjLibMetadata::epsgForProjString(progress, withoutShift);
    // The GDAL search is skipped once the caller has canceled; a null progress counts as not
    // canceled.
    if (code == EPSG_UNDEFINDED && m_srs && !(progress && progress->isCanceled()))
        code = epsgByGdalMatches(progress, m_srs.get());
    // An undefined result equals the value that marks an empty cache, so a search that found
    // nothing is repeated on the next call. Threads arriving together may each search and store.
    m_epsg.store(code, std::memory_order_release);
    return code;
}

void CoordSystem::setRectCoordSystem(const QRectF &rect)
{
    if (emptyRect(rect))
        throw CoordSystemException(tr("Не могу задать пустые границы"));
    m_rect = rect;
}

// Bounds written in the clause win and are returned as they are; the catalogue's rectangle is
// first mapped through the affine transform. Without a catalogue the result is a null rectangle.
// The caller must not hold m_lock.
QRectF CoordSystem::computeRect()
{
    QWriteLocker locker(&m_lock);
    if (!emptyRect(m_clauseRect))
        return m_clauseRect;
    const auto factory = OrvexFactory::defaultOrvexFactory();
    if (!factory || !factory->orvexRect())
        return {};
    const QRectF r = factory->orvexRect()->rect(this);
    if (m_affine && !emptyRect(r))
        return m_affine->mapRect(r);
    return r;
}

bool CoordSystem::computeCropFlag() const
{
    const auto factory = OrvexFactory::defaultOrvexFactory();
    if (!factory)
        return false;
    // Bounds take part in the comparison, so a system that matches a crop entry in all but its
    // rectangle does not set the flag.
    for (const CoordSystemPtr &entry : factory->cropCoordSystems())
        if (entry && isEqual(entry, CheckInternalRect))
            return true;
    return false;
}

// Takes ownership; a null pointer removes the transform. The affine unit set earlier stays in
// place, unlike in the overload below.
void CoordSystem::setAffineTransform(std::unique_ptr<QTransform> transform) { m_affine = std::move(transform); }

void CoordSystem::setAffineTransform(std::unique_ptr<QTransform> transform, const LinearUnit &unit)
{
    m_affine = std::move(transform);
    m_affineUnit = unit;
}

// Prefers the unit given with the transform, then the system's own unit if it has already been
// determined. It never starts that determination, so it takes no lock and does not throw for an
// unknown unit, but the answer can be an invalid unit before unit() has run.
LinearUnit CoordSystem::affineUnit() const
{
    if (m_affineUnit.unitCode() != LinearUnit::InvalidUnit)
        return m_affineUnit;
    if (m_unitReady.load(std::memory_order_acquire))
        return m_unit;
    return {};
}

LinearUnit CoordSystem::unit() const
{
    const auto factory = OrvexFactory::defaultOrvexFactory();
    if (!factory || !factory->projectionParamsManager())
        throw CoordSystemException(tr("Не проинициализированы КС"));
    return unit(*factory->projectionParamsManager());
}

LinearUnit CoordSystem::unit(const ProjectionParamsManager &manager) const
{
    // The acquire load pairs with the release store below: a thread that sees the flag set also
    // sees the finished m_unit, without locking.
    if (m_unitReady.load(std::memory_order_acquire))
        return m_unit;
    QWriteLocker locker(&m_lock);
    // Another thread may have finished while this one waited for the lock, hence the second test.
    // The flag is set after m_unit, and if determineUnit throws it stays false, so the next call
    // tries again.
    if (!m_unitReady.load(std::memory_order_relaxed)) {
        m_unit = determineUnit(manager);
        m_unitReady.store(true, std::memory_order_release);
    }
    return m_unit;
}

LinearUnit CoordSystem::determineUnit(const ProjectionParamsManager &manager) const
{
    char *rawName = nullptr;
    // The name points into GDAL's own object and must not be freed. Without a spatial reference
    // the name is empty and the factor 0, which no rule accepts.
    const double factor = m_srs ? OSRGetLinearUnits(m_srs.get(), &rawName) : 0.0;
    const QString name = rawName ? QString::fromUtf8(rawName) : QString();
    LOG_TRACE().noquote() << QStringLiteral("Unit detected %1, conv=%2, cs=%3")
                                 .arg(name, QString::number(factor, 'g', QLocale::FloatingPointShortest), m_source.text);
    int id = -1;
    if (isLatLong()) {
        id = LinearUnit::Degrees;
    } else {
        // Factor rules stand ahead of some name rules, so order matters. "kilometre" with 1000
        // stops at id 1; "metre" with 1 fails the factor tests and reaches id 7; "US survey foot"
        // with about 0.3048006 reaches id 8.
        for (const UnitRule &rule : kUnitRules)
            if (rule.holds(name, factor)) {
                id = rule.id;
                break;
            }
    }
    // The nothrow lookup gives null for an id the catalogue lacks, which ends in the same
    // exception as a unit that no rule recognised.
    if (const MIUnitConvParam *unit = id >= 0 ? manager.unitByID(id, std::nothrow) : nullptr)
        return LinearUnit(*unit);
    throw CoordSystemException(tr("Не могу определить единицы измерения (%1) КС (%2).").arg(name, prjStr()));
}

double CoordSystem::getSemiMajor() const
{
    // GDAL returns a WGS 84 default along with the error when there is no spheroid, so the error
    // code has to be tested, not the value. The next two getters follow the same pattern.
    OGRErr err = OGRERR_NONE;
    const double value = OSRGetSemiMajor(m_srs.get(), &err);
    if (err != OGRERR_NONE)
        throw CoordSystemException(tr("Не могу получить параметр"));
    return value;
}

double CoordSystem::getSemiMinor() const
{
    OGRErr err = OGRERR_NONE;
    const double value = OSRGetSemiMinor(m_srs.get(), &err);
    if (err != OGRERR_NONE)
        throw CoordSystemException(tr("Не могу получить параметр"));
    return value;
}

double CoordSystem::getInvFlattening() const
{
    OGRErr err = OGRERR_NONE;
    const double value = OSRGetInvFlattening(m_srs.get(), &err);
    if (err != OGRERR_NONE)
        throw CoordSystemException(tr("Не могу получить параметр"));
    return value;
}

// The order is GDAL's: three shifts in metres, three rotations in arc seconds, then the scale
// difference in parts per million. A system without these parameters throws instead of yielding
// zeros.
QList<double> CoordSystem::getTOWGS84Params() const
{
    double values[7] = {0, 0, 0, 0, 0, 0, 0};
    if (OSRGetTOWGS84(m_srs.get(), values, 7) != OGRERR_NONE)
        throw CoordSystemException(tr("Не могу получить параметры"));
    return QList<double>(std::begin(values), std::end(values));
}

double CoordSystem::longitudeOfCenter() const
{
    // A missing parameter reads as 0.0 and cannot be told from a real zero, since no error pointer
    // is passed.
    return OSRGetProjParm(m_srs.get(), "longitude_of_center", 0.0, nullptr);
}

bool CoordSystem::isSpecialDatum() const { return isMif0(datumName(m_srs.get())); }

bool CoordSystem::isNonEarth() const
{
    // An equidistant cylindrical PROJ text on the sphere of EARTH_SPHERE_RADIUS counts as
    // non-earth too, although GDAL does not see a local system in it. The radius is matched as
    // text, in the form utils::toString writes.
    if (m_source.type == Proj && m_source.text.contains(QLatin1String("+proj=eqc"))
        && m_source.text.contains(QStringLiteral("+R=") + utils::toString(EARTH_SPHERE_RADIUS)))
        return true;
    return m_srs && OSRIsLocal(m_srs.get()) != 0;
}

bool CoordSystem::isLatLong() const
{
    // This return must stay ahead of the PROJ text below: for a non-earth clause system that text
    // can ask unit(), and determineUnit calls this method while it holds m_lock.
    if (isNonEarth() || !m_proj)
        return false;
    // PROJ's own projection id is preferred; the definition text is searched when PROJ reports
    // none.
    const QVariant id = info::transformValue(pool::projInfo(m_proj.id()), info::Id);
    const QString text = id.isValid() ? id.toString() : projStr();
    return latLongPattern().match(text).hasMatch();
}

bool CoordSystem::isEqual(const CoordSystemPtr &other, TypeExtraChecks flags) const
{
    return other && isEqual(*other, flags);
}

bool CoordSystem::testEqual(const CoordSystemPtr &a, const CoordSystemPtr &b, TypeExtraChecks flags)
{
    // Two null systems are equal, a null and a real one are not. The member overload above answers
    // false for a null argument.
    if (!a || !b)
        return !a && !b;
    return a->isEqual(b, flags);
}

// Goes from the PROJ definition through unit, requested bounds, affine part and datum to the
// source text, and stops at the first difference. Asking for the units can throw when the
// catalogues are not initialized or a unit is unknown.
bool CoordSystem::isEqual(const CoordSystem &other, TypeExtraChecks flags) const
{
    if (this == &other)
        return true;
    if (bool(m_proj) != bool(other.m_proj))
        return false;
    if (m_proj && !pool::isEquivalentTo(m_proj.id(), other.m_proj.id(), PJ_COMP_STRICT))
        return false;
    if (!unit().isEqual(other.unit()))
        return false;
    // Both rectangles must be empty or neither. Latitude/longitude systems are also accepted when
    // the two rectangles differ but OrvexRect takes each for a default one.
    if (flags.testFlag(CheckInternalRect)) {
        const QRectF a = rectInternal();
        const QRectF b = other.rectInternal();
        if (emptyRect(a) != emptyRect(b))
            return false;
        if (!emptyRect(a) && !utils::fuzzyCompareRects(a, b, kRectPrecision)
            && !(isLatLong() && OrvexRect::isDefaultRectLatLong(a) && OrvexRect::isDefaultRectLatLong(b)))
            return false;
    }
    if (flags.testFlag(CheckNumericRect)
        && !utils::fuzzyCompareRects(rectNumericOrvex(), other.rectNumericOrvex(), kRectPrecision))
        return false;
    if (bool(m_affine) != bool(other.m_affine))
        return false;
    if (m_affine) {
        const QTransform &a = *m_affine;
        const QTransform &b = *other.m_affine;
        // Both lists name the nine matrix elements in the same order, since they are compared by
        // index.
        const double left[] = {a.m11(), a.m12(), a.m13(), a.m21(), a.m22(), a.m23(), a.dx(), a.dy(), a.m33()};
        const double right[] = {b.m11(), b.m12(), b.m13(), b.m21(), b.m22(), b.m23(), b.dx(), b.dy(), b.m33()};
        for (int i = 0; i < 9; ++i)
            if (!fuzzyEqual(left[i], right[i]))
                return false;
    }
    if (m_srs) {
        const QString a = datumName(m_srs.get());
        const QString b = datumName(other.m_srs.get());
        // Datum names decide only when both are known and at least one is "MIF 0". Other differing
        // names are let through, as the PROJ definitions have already been found equivalent.
        if (!a.isEmpty() && !b.isEmpty() && (isMif0(a) || isMif0(b)) && a.compare(b, Qt::CaseInsensitive) != 0)
            return false;
    }
    if (m_source == other.m_source)
        return true;
    // Two clauses can share an equivalent PROJ definition and still name different datums, so
    // their datum ids are compared: 104 against 1001 is unequal. An id of 0 or below says nothing,
    // and the systems then count as equal.
    if (m_source.type == Prj && other.m_source.type == Prj) {
        const MapHeaderOrvexConverter converter;
        const int a = converter.prjStrToTABProjInfo(m_source.text).nDatumId;
        const int b = converter.prjStrToTABProjInfo(other.m_source.text).nDatumId;
        if (a > 0 && b > 0)
            return a == b;
    }
    return true;
}

namespace {

// The eight samples of a rectangle: corners, then the middles of the edges.
std::array<QPointF, 8> rectSamples(const QRectF &rect)
{
    const double l = rect.left(), t = rect.top(), r = rect.x() + rect.width(), b = rect.y() + rect.height();
    // The middles are there because a projected edge can bulge past its corners. For x from 0 to
    // 10 and y from 0 to 20 they are (5, 0), (10, 10), (5, 20) and (0, 10).
    const double cx = (l + r) / 2, cy = (t + b) / 2;
    return {{{l, t}, {r, t}, {r, b}, {l, b}, {cx, t}, {r, cy}, {cx, b}, {l, cy}}};
}

QRectF boundsOf(const std::array<QPointF, 8> &points)
{
    double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
    for (const QPointF &p : points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

QRectF scaledRect(const QRectF &rect, double k)
{
    return QRectF(QPointF(rect.left() * k, rect.top() * k), QPointF(rect.right() * k, rect.bottom() * k));
}

void scalePoints(QVector<QPointF> &points, double k)
{
    for (QPointF &p : points)
        p *= k;
}

QTransform inverseOf(const QTransform &t)
{
    // Qt gives the identity for a transform that cannot be inverted.
    return t.inverted();
}

} // namespace

// Takes degrees and gives the bounding rectangle of the eight projected samples. On failure out is
// left untouched.
bool CoordSystem::forward(const QRectF &rect, QRectF &out) const
{
    QRectF result;
    if (isLatLong()) {
        // Latitude/longitude systems are only scaled, without PROJ; the inverse uses the opposite
        // factor.
        result = scaledRect(rect, DEGREES_TO_METERS);
    } else {
        std::array<QPointF, 8> points = rectSamples(rect);
        // PROJ takes geographic coordinates in radians.
        for (QPointF &p : points)
            p *= DEGREES_TO_RADIANS;
        if (!pool::transform(PJ_Proj4_Internal(), PJ_FWD, points.data(), points.size()))
            return false;
        result = boundsOf(points);
    }
    result = result.normalized();
    // A result without area is a failure, so a rectangle shrunk to a point or a line cannot be
    // converted here; the point overload does that.
    if (emptyRect(result))
        return false;
    out = applyAffine(this, result);
    return true;
}

bool CoordSystem::inverse(const QRectF &rect, QRectF &out) const
{
    // The affine part was applied last on the way forward, so it has to come off before PROJ sees
    // the coordinates.
    const QRectF q = removeAffine(this, rect);
    if (isLatLong()) {
        out = scaledRect(q, METERS_TO_DEGREES);
        return true;
    }
    std::array<QPointF, 8> points = rectSamples(q);
    if (!pool::transform(PJ_Proj4_Internal(), PJ_INV, points.data(), points.size()))
        return false;
    out = scaledRect(boundsOf(points), RADIANS_TO_DEGREES);
    return true;
}

bool CoordSystem::forward(const QPointF &p, QPointF &out) const
{
    if (isLatLong()) {
        out = p * DEGREES_TO_METERS;
    } else {
        // The result is stored before it is tested, so out means something only when true is
        // returned. The inverse below writes out on success alone.
        out = pool::transform(PJ_Proj4_Internal(), PJ_FWD, p * DEGREES_TO_RADIANS);
        if (utils::isIncorrect(out))
            return false;
    }
    out = applyAffine(this, out);
    return true;
}

bool CoordSystem::inverse(const QPointF &p, QPointF &out) const
{
    const QPointF q = removeAffine(this, p);
    if (isLatLong()) {
        out = q * METERS_TO_DEGREES;
        return true;
    }
    const QPointF r = pool::transform(PJ_Proj4_Internal(), PJ_INV, q);
    if (utils::isIncorrect(r))
        return false;
    out = r * RADIANS_TO_DEGREES;
    return true;
}

bool CoordSystem::forward(const QVector<QPointF> &in, QVector<QPointF> &out) const
{
    // The same vector may be passed as input and output. The conversion then runs in place, so
    // after a failure the original coordinates are gone.
    if (&out != &in)
        out = in;
    if (isLatLong()) {
        scalePoints(out, DEGREES_TO_METERS);
    } else {
        scalePoints(out, DEGREES_TO_RADIANS);
        // An empty vector succeeds without a call to PROJ.
        if (!out.isEmpty() && !pool::transform(PJ_Proj4_Internal(), PJ_FWD, out.data(), out.size()))
            return false;
    }
    if (m_affine)
        out = applyAffine(this, QPolygonF(out));
    return true;
}

bool CoordSystem::inverse(const QVector<QPointF> &in, QVector<QPointF> &out) const
{
    // removeAffine finishes a polygon of its own before the assignment, so in and out may be the
    // same vector here too.
    out = removeAffine(this, QPolygonF(in));
    if (isLatLong()) {
        scalePoints(out, METERS_TO_DEGREES);
        return true;
    }
    if (!out.isEmpty() && !pool::transform(PJ_Proj4_Internal(), PJ_INV, out.data(), out.size()))
        return false;
    scalePoints(out, RADIANS_TO_DEGREES);
    return true;
}

// A null system or one without a transform gives the value back unchanged, which holds for all six
// helpers here.
QPointF applyAffine(const CoordSystem *cs, const QPointF &value)
{
    const QTransform *t = cs ? cs->affineTransform() : nullptr;
    return t ? t->map(value) : value;
}

QPolygonF applyAffine(const CoordSystem *cs, const QPolygonF &value)
{
    const QTransform *t = cs ? cs->affineTransform() : nullptr;
    return t ? t->map(value) : value;
}

QRectF applyAffine(const CoordSystem *cs, const QRectF &value)
{
    const QTransform *t = cs ? cs->affineTransform() : nullptr;
    return t ? t->mapRect(value) : value;
}

QPointF removeAffine(const CoordSystem *cs, const QPointF &value)
{
    const QTransform *t = cs ? cs->affineTransform() : nullptr;
    return t ? inverseOf(*t).map(value) : value;
}

QPolygonF removeAffine(const CoordSystem *cs, const QPolygonF &value)
{
    const QTransform *t = cs ? cs->affineTransform() : nullptr;
    return t ? inverseOf(*t).map(value) : value;
}

// mapRect returns the bounding rectangle, so with a rotation this does not restore the rectangle
// given to applyAffine. At 45 degrees a square of side 1 grows to about 1.414 and comes back with
// side 2.
QRectF removeAffine(const CoordSystem *cs, const QRectF &value)
{
    const QTransform *t = cs ? cs->affineTransform() : nullptr;
    return t ? inverseOf(*t).mapRect(value) : value;
}

bool operator==(const CoordSystem::SourceData &a, const CoordSystem::SourceData &b)
{
    // The type is part of the identity: the same text stored as two types makes two different
    // sources.
    return a.type == b.type && comparableText(a) == comparableText(b);
}

bool isIgnoredCoordSystem(const CoordSystem::SourceData &data)
{
    // Only clauses are parsed for a projection id; sources of another type are not ignored.
    return data.type == CoordSystem::Prj && isIgnoredProjection(MapHeaderOrvexConverter().prjStrToTABProjInfo(data.text).nProjId);
}

bool isIgnoredProjection(int projectionId)
{
    switch (projectionId) {
    case 21: case 22: case 23: case 24: case 35:
        return true;
    default:
        return false;
    }
}

} // namespace norvia::cs
