/*
 * Turns coordinate systems into PRJ clauses, PROJ strings, WKT and tagged strings such as
 * "epsg:3857", and turns such text back into systems. Going out, the text the system was created
 * from is preferred, and GDAL or the PROJ pool is asked where that text is missing or of another
 * kind. Clauses written by GDAL are parsed again and corrected when their datum or ellipsoid needs
 * it. Coming in, the tag is split from the definition and the default factory builds the system,
 * so that factory must be set before any text is read.
 */
#include "norvia/cs/CoordSystemText.h"

#include "GdalSpatialReference.h"

#include "norvia/cs/Exceptions.h"
#include "norvia/cs/MapHeaderOrvexConverter.h"
#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/ProjLibMetadata.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/Logger.h>
#include <norvia/handles/Handles.h>
#include <norvia/utils/ToString.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::CoordSystem", text); }

OGRSpatialReferenceH srsOf(void *p) { return static_cast<OGRSpatialReferenceH>(p); }

// The tag and the definition; the definition runs over line ends, so a
// multi-line WKT comes back whole.
const QRegularExpression &taggedStringPattern()
{
    static const QRegularExpression re(QStringLiteral("(proj|wkt|epsg|prj|oracle):(.*)"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// The match is greedy within one line: from the first UNIT[ to the last digit that stands directly
// before a bracket. In LOCAL_CS["A",UNIT["Meter",1.0],AXIS["X",EAST]] it captures
// UNIT["Meter",1.0], since the axis ends in a letter.
const QRegularExpression &wktUnitPattern()
{
    static const QRegularExpression re(QStringLiteral("(UNIT\\[.+\\d\\])"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Overwrites the four numbers of an existing bounds part and leaves the text around them alone.
// Text without such a part comes back unchanged.
QString replacedBoundsNumbers(const QString &text, const QRectF &r)
{
    const QRegularExpressionMatch m = boundsPartPattern().match(text);
    if (!m.hasMatch())
        return text;
    QString result = text;
    // The list must run from the last number in the text to the first. If y2 grows from "10" to
    // "1000", only positions after it move, and x2, y1 and x1 are still found where the match saw
    // them.
    const std::pair<const char *, double> groups[] = {
        {"y2", r.y() + r.height()}, {"x2", r.x() + r.width()}, {"y1", r.y()}, {"x1", r.x()}};
    // From the end, so the earlier positions stay valid.
    for (const auto &[name, value] : groups) {
        const QString group = QLatin1String(name);
        result.replace(m.capturedStart(group), m.capturedLength(group), utils::toString(value));
    }
    return result;
}

// Maps a unit code to the PROJ parameter for it. Codes outside the list, 7 among them, give
// metres, so an unknown unit yields a valid string and no error.
QString nonEarthUnitsParameter(int code)
{
    switch (code) {
    case 0: return QStringLiteral("+units=mi");
    case 1: return QStringLiteral("+units=km");
    case 2: return QStringLiteral("+units=in");
    case 3: return QStringLiteral("+units=ft");
    case 4: return QStringLiteral("+units=yd");
    case 5: return QStringLiteral("+units=mm");
    case 6: return QStringLiteral("+units=cm");
    case 8: return QStringLiteral("+units=us-ft");
    case 9: return QStringLiteral("+units=kmi");
    case 30: return QStringLiteral("+units=link");
    case 31: return QStringLiteral("+units=ch");
    // This unit is given by its length in metres, not by a PROJ unit name.
    case 32: return QStringLiteral("+to_meter=5.02921005842012");
    default: return QStringLiteral("+units=m");
    }
}

// Template used by exportToWkt2(); %1 receives the whole UNIT[...] element, so the plane's own
// unit survives in the projected form.
const char *const kWkt2NonEarth = "PROJCS[\"World_Equidistant_Cylindrical\",\n"
                                  "GEOGCS[\"Sphere\",\n"
                                  "DATUM[\"Sphere\",\n"
                                  "SPHEROID[\"Sphere\",6370997,0]],\n"
                                  "UNIT[\"Degree\",0.017453292519943295]],\n"
                                  "PROJECTION[\"Equirectangular\"],\n"
                                  "%1]";

// The tolerances are 0.05 on the semi-major axis and 1e-6 on the inverse flattening. That still
// tells WGS 84 (298.257223563) from GRS 80 (298.257222101), which differ by about 1.5e-6.
bool sameAxes(const MIEllipsoidParam &e, double a, double rf)
{
    return std::fabs(e.semiMajor - a) < 0.05 && std::fabs(e.invFlattening - rf) < 1e-6;
}

// GDAL writes a system whose datum it cannot name (one read from a PROJ
// string, say) with datum 104 whatever its ellipsoid. Such a record gets the
// catalogue ellipsoid of the system's axes and the system's own shift; false
// when the record is right or no catalogue ellipsoid fits.
bool fixedEllipsoid(OGRSpatialReferenceH srs, TABProjInfo_t &info)
{
    const auto factory = OrvexFactory::defaultOrvexFactory();
    if (info.nProjId == 0 || !factory)
        return false;
    const ProjectionParamsManager &catalogue = *factory->projectionParamsManager();
    const double a = OSRGetSemiMajor(srs, nullptr);
    const double rf = OSRGetInvFlattening(srs, nullptr);
    const MIEllipsoidParam *written = catalogue.ellipsoidByID(info.nEllipsoidId);
    // An ellipsoid id that the catalogue does not know is left as written, just like one whose
    // axes already agree.
    if (!written || sameAxes(*written, a, rf))
        return false;
    const auto &all = catalogue.ellipsoids();
    const auto own = std::find_if(all.begin(), all.end(), [&](const auto &e) { return sameAxes(*e, a, rf); });
    if (own == all.end())
        return false;
    double towgs84[7] = {0, 0, 0, 0, 0, 0, 0};
    // A system without TOWGS84 gets a zero shift; the refill also clears anything a failed call
    // may have stored.
    if (OSRGetTOWGS84(srs, towgs84, 7) != OGRERR_NONE)
        std::fill(std::begin(towgs84), std::end(towgs84), 0.0);
    info.nEllipsoidId = static_cast<std::uint8_t>((*own)->id);
    info.dDatumShiftX = towgs84[0];
    info.dDatumShiftY = towgs84[1];
    info.dDatumShiftZ = towgs84[2];
    // Clause rotations have the opposite sign of TOWGS84.
    const double params[5] = {-towgs84[3], -towgs84[4], -towgs84[5], towgs84[6], OSRGetPrimeMeridian(srs, nullptr)};
    std::copy(std::begin(params), std::end(params), info.adDatumParams);
    // Any rotation, scale or prime meridian that is not zero needs the long form. A shift of 10,
    // 20, 30 with the rest zero gives datum 999; the same shift with a prime meridian of 2.5 gives
    // 9999.
    const bool seven = std::any_of(std::begin(params), std::end(params), [](double v) { return v != 0; });
    info.nDatumId = static_cast<std::int16_t>(seven ? 9999 : 999);
    return true;
}

} // namespace

namespace {

constexpr int WebMercatorEpsg = 3857;

// GDAL places a table by its MAP header alone: a web mercator is written as
// the clause GDAL writes for the code (Earth Projection 10 on its sphere
// datum), not as a Mercator on the WGS 84 ellipsoid.
const QString &webMercatorClause()
{
    // Built once, on first use, under the thread-safe initialisation of a local static. A failure
    // is kept as well: the clause then stays empty for the life of the process, and prjStr() uses
    // the general export instead.
    static const QString clause = [] {
        const handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
        char *raw = nullptr;
        if (OSRImportFromEPSG(srs.get(), WebMercatorEpsg) != OGRERR_NONE || OSRExportToMICoordSys(srs.get(), &raw) != OGRERR_NONE) {
            const handles::CplText failed(raw);
            return QString();
        }
        return takeGdalText(raw, true);
    }();
    return clause;
}

} // namespace

// Takes the base clause from the source text, the web mercator clause or GDAL, in that order, then
// adds the affine and bounds parts held by this object. Parts already in the text are detected
// first, so neither is written twice.
QString CoordSystem::prjStr() const
{
    const bool webMercator = m_source.type == Epsg && m_source.text == QString::number(WebMercatorEpsg)
        && !webMercatorClause().isEmpty();
    QString text = m_source.type == Prj ? m_source.text
        : webMercator                   ? webMercatorClause()
                                        : prjFromSpatialReference(m_srs.get());
    const auto [affine, bounds] = hasAffineOrBoundsInString(text);
    if (m_affine && affine == 0) {
        QString unitName = m_affineUnit.name();
        // m_unit is read only after the flag is seen set; the acquire load makes the writes done
        // before a matching release store visible to this thread. Otherwise the unit name stays
        // empty.
        if (unitName.isEmpty() && m_unitReady.load(std::memory_order_acquire))
            unitName = m_unit.name();
        // The order is that of the equations x' = m11*x + m21*y + dx and y' = m12*x + m22*y + dy,
        // not the storage order of QTransform. Swapping m21 and m12 would mirror the rotation.
        const QTransform &t = *m_affine;
        text += QStringLiteral(" Affine Units \"%2\", %3, %4, %5, %6, %7, %8")
                    .arg(unitName, utils::toString(t.m11()), utils::toString(t.m21()), utils::toString(t.dx()),
                         utils::toString(t.m12()), utils::toString(t.m22()), utils::toString(t.dy()));
    }
    // A value of 0 appends the clause and 2 rewrites the numbers in place; with any other value
    // the bounds in the text stay as they are.
    if (isRectSet()) {
        if (bounds == 0)
            text += boundsClause(m_rect);
        else if (bounds == 2)
            text = replacedBoundsNumbers(text, m_rect);
    }
    return text;
}

QString CoordSystem::projStr() const { return projStrWith(m_proj.id()); }

// Tries the cheapest exact source first: the stored PROJ text, then a string composed for a plane
// system, then the PROJ object d, and GDAL last. Passing None for d skips the pool. Throws
// CoordSystemException when GDAL fails or returns nothing, so callers never get an empty string
// from that last step.
QString CoordSystem::projStrWith(pool::ObjectId d) const
{
    if (m_source.type == Proj)
        return m_source.text;
    // A plane system has no projection of its own, so it is expressed as an equidistant
    // cylindrical one on a sphere, in the system's unit.
    if (m_source.type == Prj && isNonEarth())
        return QStringLiteral("+proj=eqc +R=%1 %2 +no_defs")
            .arg(utils::toString(EARTH_SPHERE_RADIUS), nonEarthUnitsParameter(unit().unitCode()));
    QString text = d != pool::ObjectId::None ? pool::asProjString(d, PJ_PROJ_4) : QString();
    if (!text.isEmpty())
        return text;
    // The error state is cleared so that a message quoted below belongs to this export and not to
    // an earlier GDAL call.
    CPLErrorReset();
    char *raw = nullptr;
    const OGRErr err = m_srs ? OSRExportToProj4(srsOf(m_srs.get()), &raw) : OGRERR_FAILURE;
    text = takeGdalText(raw, false);
    if (err != OGRERR_NONE || text.isEmpty())
        throw CoordSystemException(tr("Ошибка экспорта КС в формат proj\n%1\n%2")
                                       .arg(m_source.text, QString::fromUtf8(CPLGetLastErrorMsg())));
    return text;
}

// Unlike projStrWith(), this logs a failure and returns an empty string instead of throwing, so
// callers have to test the result.
QString CoordSystem::exportToWkt() const
{
    CPLErrorReset();
    char *raw = nullptr;
    const OGRErr err = m_srs ? OSRExportToWkt(srsOf(m_srs.get()), &raw) : OGRERR_FAILURE;
    const QString text = takeGdalText(raw, true);
    if (err != OGRERR_NONE) {
        // %0 is filled by hand first, which leaves %1 as the marker for arg().
        LOG_ERROR().noquote() << tr("Ошибка экспорта координатной системы в формат %0. %1")
                                     .replace(QLatin1String("%0"), ProjLibMetadata::WKT)
                                     .arg(QString::fromUtf8(CPLGetLastErrorMsg()));
        return {};
    }
    return text;
}

// Differs from exportToWkt() only for plane systems, whose unit is moved into a projected
// template. If no unit is found, the plain WKT is returned.
QString CoordSystem::exportToWkt2() const
{
    const QString wkt = exportToWkt();
    if (!isNonEarth() || wkt.isEmpty())
        return wkt;
    const QRegularExpressionMatch m = wktUnitPattern().match(wkt);
    return m.hasMatch() ? QString::fromLatin1(kWkt2NonEarth).arg(m.captured(1)) : wkt;
}

// Prefers the stored text, except for PRJ, which is always rebuilt by prjStr() so that the current
// affine and bounds reach the output. Types without a case of their own use the PROJ string when
// no text is stored.
QString CoordSystem::toString() const
{
    switch (m_source.type) {
    case Epsg:
        return m_source.text.isEmpty() ? QString::number(epsg()) : m_source.text;
    case Wkt:
        return m_source.text.isEmpty() ? exportToWkt() : m_source.text;
    case Prj:
        return prjStr();
    default:
        return m_source.text.isEmpty() ? projStr() : m_source.text;
    }
}

QString CoordSystem::taggedStringImpl() const
{
    // An ESRI code has no tag of its own; its PROJ text reads back.
    if (m_source.type == Esri)
        return QStringLiteral("%1:%2").arg(sourceTypeToString(Proj), projStr());
    return QStringLiteral("%1:%2").arg(sourceTypeToString(m_source.type), toString());
}

// For a plane system this always writes the "prj" form and makes sure it has bounds, taking
// rectNumericOrvex() when the clause has none. Other systems keep the tag of their source type.
QString CoordSystem::taggedString() const
{
    if (!isNonEarth())
        return taggedStringImpl();
    QString text = prjStr();
    if (hasAffineOrBoundsInString(text).second == 0)
        text += boundsClause(rectNumericOrvex());
    return QStringLiteral("prj:") + text;
}

// Writes the source type's own tag even for plane systems, without the bounds that taggedString()
// would add. The pointer must not be null.
QString csInternalToString(const CoordSystemPtr &system) { return system->taggedStringImpl(); }

// These names are also the tags that stringToSourceType() compares against, so a change here
// changes which stored strings can be read back.
QString sourceTypeToString(CoordSystem::SourceType type)
{
    switch (type) {
    case CoordSystem::Prj: return QStringLiteral("prj");
    case CoordSystem::Proj: return QStringLiteral("proj");
    case CoordSystem::Epsg: return QStringLiteral("epsg");
    case CoordSystem::Wkt: return QStringLiteral("wkt");
    case CoordSystem::Oracle: return QStringLiteral("oracle");
    default: return QStringLiteral("unknown");
    }
}

// Exports through GDAL, then parses the clause to see whether it has to be written again. Throws
// ExportToPrjException when the export fails; an empty export is returned as it is.
QString prjFromSpatialReference(void *srs)
{
    CPLErrorReset();
    char *raw = nullptr;
    if (OSRExportToMICoordSys(srsOf(srs), &raw) != OGRERR_NONE) {
        const handles::CplText failed(raw);
        throw ExportToPrjException();
    }
    // An unsupported feature is only a warning in GDAL: it is logged, the state is cleared, and
    // the clause is still used.
    if (CPLGetLastErrorNo() == CPLE_NotSupported && CPLGetLastErrorType() == CE_Warning) {
        LOG_ERROR().noquote() << tr("Строка PRJ сформирована некорректно (%1)").arg(QString::fromUtf8(CPLGetLastErrorMsg()));
        CPLErrorReset();
    }
    const QString text = takeGdalText(raw, true);
    if (text.isEmpty())
        return text;
    const MapHeaderOrvexConverter converter;
    TABProjInfo_t info = converter.prjStrToTABProjInfo(text);
    // For a user datum the test stops here and the parsed values are written out as they are.
    // Otherwise fixedEllipsoid() may change info, and only then is the clause regenerated; in all
    // other cases GDAL's text is kept.
    if (MapHeaderOrvexConverter::isUserDatum(info.nDatumId) || fixedEllipsoid(srsOf(srs), info))
        return converter.tabProjInfoToString(info);
    return text;
}

// Splits "epsg:3857" into "epsg" and "3857" and passes both on. Empty text and text without a
// known tag throw std::runtime_error.
CoordSystemPtr csStringToInternal(const QString &text)
{
    if (text.isEmpty())
        throw std::runtime_error("Value is empty");
    const QRegularExpressionMatch m = taggedStringPattern().match(text);
    if (!m.hasMatch())
        throw std::runtime_error("value does not match any format");
    return csStringToInternal(m.captured(1), m.captured(2));
}

// An unknown tag is logged and gives a null pointer, while a missing factory throws, so callers
// have to handle both outcomes.
CoordSystemPtr csStringToInternal(const QString &type, const QString &text)
{
    const QString tag = type.toLower();
    if (stringToSourceType(tag) == CoordSystem::Unknown) {
        LOG_ERROR().noquote() << tr("Неизвестный тип проекции %1").arg(tag);
        return {};
    }
    const auto factory = OrvexFactory::defaultOrvexFactory();
    if (!factory)
        throw CoordSystemException(QStringLiteral("No default coordinate system factory is set"));
    if (tag == QLatin1String("prj"))
        return factory->createFromPrj(text);
    if (tag == QLatin1String("proj"))
        return factory->createFromProj(text);
    // toInt() gives 0 for text that is not a number, and the factory then receives 0. Surrounding
    // spaces are trimmed first.
    if (tag == QLatin1String("epsg"))
        return factory->createFromEpsg(text.trimmed().toInt());
    if (tag == QLatin1String("wkt"))
        return factory->createFromWkt(text);
    return factory->createFromOracleSRID(text.trimmed().toInt());
}

// Goes through the tag name, so a source type that has no tag, such as Esri, ends as a null
// pointer.
CoordSystemPtr csStringToInternal(const CoordSystem::SourceData &data)
{
    return csStringToInternal(sourceTypeToString(data.type), data.text);
}

CoordSystem::SourceType stringToSourceType(const QString &tag)
{
    const QString lower = tag.toLower();
    for (CoordSystem::SourceType type :
         {CoordSystem::Prj, CoordSystem::Proj, CoordSystem::Epsg, CoordSystem::Wkt, CoordSystem::Oracle})
        if (lower == sourceTypeToString(type))
            return type;
    return CoordSystem::Unknown;
}

// Guesses the type of untagged text; the first pattern that matches wins, so the order is part of
// the result. WKT is tested before PRJ because a pair such as 6378137,298 inside a spheroid would
// also match the PRJ pattern. "4326" is taken as an EPSG code, while "123" is too short and gives
// Unknown.
CoordSystem::SourceType tryDetectTypeCoordSystem(const QString &text)
{
    static const std::pair<QRegularExpression, CoordSystem::SourceType> patterns[] = {
        {QRegularExpression(QStringLiteral("^\\s*GEOGCS|PROJCS|LOCAL_CS\\[")), CoordSystem::Wkt},
        {QRegularExpression(QStringLiteral("^\\s*(Coordsys|)\\s*(Earth\\s+Projection)|(NonEarth)|\\d+\\s*,\\s*\\d+")),
         CoordSystem::Prj},
        {QRegularExpression(QStringLiteral("^\\s*\\+proj=")), CoordSystem::Proj},
        {QRegularExpression(QStringLiteral("^\\s*\\d{4,7}$")), CoordSystem::Epsg},
    };
    for (const auto &[pattern, type] : patterns)
        if (pattern.match(text).hasMatch())
            return type;
    return CoordSystem::Unknown;
}

} // namespace norvia::cs
