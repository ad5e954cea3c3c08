/*
 * Helpers shared by the coordinate system code: repairing PROJ strings before PROJ sees them,
 * naming the fields of property hashes, finding an EPSG code through GDAL, computing extents, and
 * offering units and a calculation mode. The unit and mode helpers read the parameter catalogue of
 * the default factory and give empty or zero results while no factory is set. No state is kept
 * beyond constant tables and patterns built on first use.
 */
#include "norvia/cs/CoordSystemUtils.h"

#include "norvia/cs/Exceptions.h"
#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/concurrent/ProgressHandler.h>


#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace norvia::cs {

namespace {

const QString &defaultDatumShift()
{
    static const QString text = QStringLiteral("+towgs84=0,0,0,0,0,0,0");
    return text;
}

const QRegularExpression &geographicPattern()
{
    static const QRegularExpression re(QStringLiteral("\\+proj=(longlat|latlong|latlon|lonlat)"));
    return re;
}

// Tests for the bare names, without the plus sign or a value; the parameter pattern below is the
// one that removes text.
const QRegularExpression &datumShiftPresentPattern()
{
    static const QRegularExpression re(QStringLiteral("towgs84|nadgrids|geoidgrids"));
    return re;
}

const QRegularExpression &datumShiftParameterPattern()
{
    static const QRegularExpression re(QStringLiteral("\\+(towgs84|nadgrids|geoidgrids)=\\S+"));
    return re;
}

} // namespace

namespace info {

// The enum value is the index into the table, so the order of the strings must follow the order of
// the enum. The same holds for the projection fields below.
QString key(TransformField field)
{
    static const QString keys[] = {QStringLiteral("id"), QStringLiteral("description"), QStringLiteral("definition"),
                                   QStringLiteral("inverse"), QStringLiteral("accuracy")};
    return keys[field];
}

QString key(ProjectionField field)
{
    static const QString keys[] = {QStringLiteral("authority"), QStringLiteral("objCode"),
                                   QStringLiteral("objName"),   QStringLiteral("objType"),
                                   QStringLiteral("deprecated"), QStringLiteral("bbox"),
                                   QStringLiteral("area"),      QStringLiteral("method"),
                                   QStringLiteral("celestial")};
    return keys[field];
}

QVariant transformValue(const QHash<QString, QVariant> &hash, TransformField field) { return hash.value(key(field)); }

// An invalid value is not stored, so it neither creates an entry nor replaces an earlier one.
// Reading a missing field gives an invalid QVariant.
void setTransformValue(QHash<QString, QVariant> &hash, TransformField field, const QVariant &value)
{
    if (value.isValid())
        hash.insert(key(field), value);
}

QVariant projectionValue(const QHash<QString, QVariant> &hash, ProjectionField field) { return hash.value(key(field)); }

void setProjectionValue(QHash<QString, QVariant> &hash, ProjectionField field, const QVariant &value)
{
    if (value.isValid())
        hash.insert(key(field), value);
}

} // namespace info

// Makes the datum shift explicit. Geographic strings without +towgs84 get a zero shift, and
// projected ones get it only when keepProjected is false. "+proj=longlat +ellps=WGS84 +no_defs"
// becomes "+proj=longlat +ellps=WGS84 +towgs84=0,0,0,0,0,0,0 +no_defs".
QString fixedProjString(const QString &s, bool keepProjected)
{
    QString r = s;
    const bool geographic = geographicPattern().match(s).hasMatch();
    // Runs before the insertion below, so only a zero shift present in the input turns the
    // ellipsoid into the named datum.
    if (geographic && r.contains(QLatin1String("+ellps=WGS84")) && r.contains(defaultDatumShift()))
        r.replace(QLatin1String("+ellps=WGS84"), QLatin1String("+datum=WGS84"));
    if ((geographic || !keepProjected) && !s.contains(QLatin1String("+towgs84"))) {
        // The shift goes in front of +no_defs, or at the end when that flag is absent.
        const int p = r.indexOf(QLatin1String("+no_defs"));
        if (p >= 0)
            r.insert(p, defaultDatumShift() + QLatin1Char(' '));
        else
            r.append(QLatin1Char(' ') + defaultDatumShift());
    }
    r.remove(QLatin1String("+R_A"));
    return r;
}

// Drops each shift or grid parameter up to the next space and reports through removed whether one
// was there. The spaces around it stay: "+zone=37 +towgs84=1,2,3 +no_defs" keeps two spaces before
// +no_defs.
QString removeHelmertFromProjString(const QString &s, bool &removed)
{
    removed = datumShiftPresentPattern().match(s).hasMatch();
    if (!removed)
        return s;
    QString r = s;
    r.remove(datumShiftParameterPattern());
    return r;
}

// The returned descriptor always holds an object, because a failure throws ProjException. The
// message quotes the caller's string, not the repaired one.
pool::Descriptor createDescriptor(const QString &s)
{
    pool::Descriptor d = pool::create(fixedProjString(s, true));
    if (!d)
        throw ProjException(QCoreApplication::translate("norvia::cs", "Ошибка инициализации проекции: %1").arg(s));
    return d;
}

// Returns the code of the first EPSG candidate, 0 if that candidate carries no code, and -2 if
// there is none or the user cancelled first. GDAL lists better matches first, so later ones are
// not looked at.
int epsgByGdalMatches(const std::shared_ptr<concurrent::ProgressHandler> &progress, OGRSpatialReferenceH srs)
{
    int count = 0;
    OGRSpatialReferenceH *matches = OSRFindMatches(srs, nullptr, &count, nullptr);
    int result = -2;
    for (int i = 0; matches && i < count; ++i) {
        // Cancelling takes effect between candidates; the search itself has already finished by
        // then.
        if (progress && progress->isCanceled())
            break;
        OGRSpatialReferenceH match = matches[i];
        if (!match)
            continue;
        const char *authority = OSRGetAuthorityName(match, nullptr);
        if (!authority || QString::fromUtf8(authority).compare(QLatin1String("EPSG"), Qt::CaseInsensitive) != 0)
            continue;
        const char *code = OSRGetAuthorityCode(match, nullptr);
        result = code ? std::atoi(code) : 0;
        break;
    }
    // Every way out of the loop reaches this point, so the array is released after a match and
    // after a cancel alike.
    if (matches)
        OSRFreeSRSArray(matches);
    return result;
}

int epsgByGdalMatches(OGRSpatialReferenceH srs)
{
    return epsgByGdalMatches(concurrent::ProgressHandler::neverCanceled(), srs);
}

// Starts at minus half the largest double and is nearly the largest double wide. Both the width
// and the far edge, about 8.99e307, therefore stay finite, where a rectangle from -max to +max
// would overflow its width.
QRectF infinityRect() { return QRectF(-8.988465674311575e307, -8.988465674311575e307, 1.797693134862315e308, 1.797693134862315e308); }

// The tolerance is absolute: 37.0000005 equals 37, whatever the unit or size of the numbers.
bool nearlyEqual(double a, double b) { return std::fabs(a - b) < 1e-6; }

// Returns minX, minY, maxX, maxY. A tilted quad with x 0, 10, 12, 2 and y 0, 1, 9, 8 gives 0, 0,
// 12, 9.
std::array<double, 4> cornerExtent(const std::array<double, 4> &x, const std::array<double, 4> &y)
{
    const auto [minX, maxX] = std::minmax_element(x.begin(), x.end());
    const auto [minY, maxY] = std::minmax_element(y.begin(), y.end());
    return {*minX, *minY, *maxX, *maxY};
}

QRectF cornerBounds(const std::array<double, 4> &x, const std::array<double, 4> &y)
{
    const auto e = cornerExtent(x, y);
    return QRectF(QPointF(e[0], e[1]), QPointF(e[2], e[3]));
}

namespace {

constexpr int kDegreeUnit = 13;

// Null while no default factory is set; the callers test for that.
std::shared_ptr<ProjectionParamsManager> defaultCatalogue()
{
    const std::shared_ptr<OrvexFactory> factory = OrvexFactory::defaultOrvexFactory();
    return factory ? factory->projectionParamsManager() : nullptr;
}

} // namespace

// Reads the projection number from the start of the system's PRJ clause and looks up its mode in
// the catalogue. Plane systems, unreadable clauses and unknown projections give 0; a mode outside
// 0 to 2 gives 255.
int defaultCalcModeForCs(const CoordSystemPtr &cs)
{
    const std::shared_ptr<ProjectionParamsManager> catalogue = defaultCatalogue();
    if (!catalogue || !cs)
        return 0;
    static const QRegularExpression clause(QStringLiteral("^\\s*(NonEarth|Earth\\s+Projection)\\s*(.*)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = clause.match(cs->prjStr());
    if (!m.hasMatch() || m.captured(1).compare(QLatin1String("NonEarth"), Qt::CaseInsensitive) == 0)
        return 0;
    bool ok = false;
    const int number = m.captured(2).split(QLatin1Char(',')).first().trimmed().toInt(&ok);
    // The thousands are dropped before the lookup, so 3008 finds projection 8.
    const MIProjectionParam *projection = ok ? catalogue->projectionByID(number % 1000) : nullptr;
    if (!projection)
        return 0;
    const int mode = projection->calcMode;
    return mode >= 0 && mode <= 2 ? mode : 255;
}

// A plane system offers every distance unit, a geographic one only degrees, and a projected one
// its own unit followed by degrees. findUnitByName() searches this same list, so a unit not
// offered here cannot be found there.
QList<LinearUnit> getUnits(CoordSystem *cs)
{
    const std::shared_ptr<ProjectionParamsManager> catalogue = defaultCatalogue();
    if (!cs || !catalogue)
        return {};
    if (cs->isNonEarth())
        return catalogue->distanceUnits();
    const LinearUnit degree(catalogue->unitByID(kDegreeUnit));
    if (cs->isLatLong())
        return {degree};
    return {cs->unit(), degree};
}

QStringList getUnitsDescriptions(CoordSystem *cs)
{
    QStringList result;
    for (const LinearUnit &unit : getUnits(cs))
        result.append(unit.description());
    return result;
}

// The comparison is exact, including case. When nothing matches, a default-constructed unit is
// returned, so the caller has to check it.
LinearUnit findUnitByName(CoordSystem &cs, const QString &name)
{
    for (const LinearUnit &unit : getUnits(&cs))
        if (unit.name() == name)
            return unit;
    return LinearUnit();
}

} // namespace norvia::cs
