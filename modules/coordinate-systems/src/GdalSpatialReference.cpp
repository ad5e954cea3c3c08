/*
 * Turns a coordinate system clause into a GDAL spatial reference whose datum and ellipsoid match
 * the catalogue. ClauseReferenceCache::reference looks the clause up without its bounds and, on a
 * miss, calls clauseSpatialReference, which lets GDAL import the text, names an unknown unit and
 * compares the result with the values of catalogue and record. When they differ, the GEOGCS node
 * of the exported WKT is replaced and the text imported anew; if that fails, GDAL's own reading is
 * kept. The cache map is shared between threads, and its mutex is not held during an import.
 */
#include "GdalSpatialReference.h"

#include "norvia/cs/Exceptions.h"
#include "norvia/cs/MapHeaderOrvexConverter.h"

#include <norvia/handles/Handles.h>
#include <norvia/utils/Text.h>
#include <norvia/utils/ToString.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <QRegularExpression>

#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

namespace norvia::cs {

namespace {

using Towgs84 = std::array<double, 7>;

// The values a reference should have, with towgs84 in WKT order and signs: three shifts, three
// rotations, scale. An empty datumName means the record's datum has no catalogue row to name it.
struct GeodeticValues
{
    QString datumName;
    QString ellipsoidName;
    double semiMajor = 0;
    double invFlattening = 0;
    Towgs84 towgs84{};
    double primeMeridian = 0;
};

// Millimetres do not count: GDAL's datum 0 and 157 ellipsoids differ from
// ours by one centimetre and are kept as GDAL reads them.
bool sameAxis(double a, double b) { return std::fabs(a - b) < 0.05; }
// Relative tolerance above one, absolute below: 1000 and 1000.0000005 agree, because the limit
// there is 1e-6.
bool same(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::max(std::fabs(a), std::fabs(b))); }

// What the catalogue says the clause's datum is; false when it does not know.
bool expectedValues(const TABProjInfo_t &record, const ProjectionParamsManager &catalogue, GeodeticValues &out)
{
    int ellipsoidId = record.nEllipsoidId;
    if (MapHeaderOrvexConverter::isUserDatum(record.nDatumId)) {
        const bool seven = record.nDatumId == 9999;
        // 999 carries three shifts only; 9999 adds rotations, scale and prime meridian. The
        // rotations change sign, so 2 in the record is expected as -2.
        out.towgs84 = {record.dDatumShiftX, record.dDatumShiftY, record.dDatumShiftZ,
                       seven ? -record.adDatumParams[0] : 0, seven ? -record.adDatumParams[1] : 0,
                       seven ? -record.adDatumParams[2] : 0, seven ? record.adDatumParams[3] : 0};
        out.primeMeridian = seven ? record.adDatumParams[4] : 0;
    } else {
        const MIDatumParam *datum = catalogue.datumByID(record.nDatumId);
        if (!datum)
            return false;
        // For a numbered datum the catalogue row decides, and the ellipsoid in the record is
        // ignored.
        ellipsoidId = datum->ellipsoidId;
        // Rotations are written with the opposite sign of TOWGS84.
        out.towgs84 = {datum->dx, datum->dy, datum->dz, -datum->rx, -datum->ry, -datum->rz, datum->scale};
        out.primeMeridian = datum->primeMeridian;
        out.datumName = gdalDatumName(*datum);
    }
    const MIEllipsoidParam *ellipsoid = catalogue.ellipsoidByID(ellipsoidId);
    if (!ellipsoid)
        return false;
    out.ellipsoidName = ellipsoid->nameMitab.isEmpty() ? ellipsoid->name : ellipsoid->nameMitab;
    out.semiMajor = ellipsoid->semiMajor;
    out.invFlattening = ellipsoid->invFlattening;
    return true;
}

// Compares figures, not names, so a datum that GDAL merely spells differently still agrees and is
// not rebuilt.
bool agrees(OGRSpatialReferenceH srs, const GeodeticValues &expected)
{
    OGRErr err = OGRERR_NONE;
    if (!sameAxis(OSRGetSemiMajor(srs, &err), expected.semiMajor) || err != OGRERR_NONE)
        return false;
    const double rf = OSRGetInvFlattening(srs, &err);
    if (std::fabs(rf - expected.invFlattening) > 1e-6 || err != OGRERR_NONE)
        return false;
    Towgs84 towgs84{};
    // A reference without TOWGS84 counts as seven zeros and so agrees with a catalogue datum that
    // has no shift.
    if (OSRGetTOWGS84(srs, towgs84.data(), 7) != OGRERR_NONE)
        towgs84.fill(0);
    for (int i = 0; i < 7; ++i)
        if (!same(towgs84[i], expected.towgs84[i]))
            return false;
    return same(OSRGetPrimeMeridian(srs, nullptr), expected.primeMeridian);
}

// Quotes inside the name are dropped, since one left there would end the WKT string early.
QString quoted(const QString &text) { return QLatin1Char('"') + QString(text).remove(QLatin1Char('"')) + QLatin1Char('"'); }

QString geogcsWkt(const QString &name, const GeodeticValues &v)
{
    QStringList shift;
    for (double value : v.towgs84)
        shift << utils::toString(value);
    // One arg() call with all the strings fills the markers in a single pass, so a "%1" inside a
    // datum name is not replaced by a later value.
    return QStringLiteral("GEOGCS[%1,DATUM[%2,SPHEROID[%3,%4,%5],TOWGS84[%6]],PRIMEM[%7,%8],UNIT[\"degree\",0.0174532925199433]]")
        .arg(quoted(name), quoted(v.datumName), quoted(v.ellipsoidName), utils::toString(v.semiMajor),
             utils::toString(v.invFlattening), shift.join(QLatin1Char(',')),
             quoted(v.primeMeridian == 0 ? QStringLiteral("Greenwich") : QStringLiteral("Non-Greenwich")),
             utils::toString(v.primeMeridian));
}

// The span of the first GEOGCS node of a WKT1 text; quoted names may hold brackets.
std::pair<int, int> geogcsSpan(const QString &wkt)
{
    // The node ends where the bracket depth returns to zero: for GEOGCS["a[b",X[1]] the depth runs
    // 1, 2, 1, 0, as the bracket in the name is skipped. A missing or unclosed node gives {-1, 0}.
    const int start = wkt.indexOf(QLatin1String("GEOGCS["));
    if (start < 0)
        return {-1, 0};
    int depth = 0;
    bool inQuotes = false;
    for (int i = start; i < wkt.size(); ++i) {
        const QChar c = wkt[i];
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (!inQuotes && c == QLatin1Char('['))
            ++depth;
        else if (!inQuotes && c == QLatin1Char(']') && --depth == 0)
            return {start, i + 1 - start};
    }
    return {-1, 0};
}

QString attribute(OGRSpatialReferenceH srs, const char *node)
{
    const char *value = OSRGetAttrValue(srs, node, 0);
    return value ? QString::fromUtf8(value) : QString();
}

// Yields an empty handle on any failure, which the caller takes as a sign to keep the reference it
// has. The values are passed by copy because a missing datum name is filled in here from srs.
handles::OgrSpatialReference withCatalogueDatum(OGRSpatialReferenceH srs, GeodeticValues expected)
{
    if (expected.datumName.isEmpty())
        expected.datumName = attribute(srs, "DATUM");
    char *raw = nullptr;
    const OGRErr exported = OSRExportToWkt(srs, &raw);
    // The buffer is taken over before the error check, so it is freed when the export fails too.
    QString wkt = takeGdalText(raw, false);
    if (exported != OGRERR_NONE)
        return {};
    const auto [start, length] = geogcsSpan(wkt);
    if (start < 0)
        return {};
    // Only this span changes; a surrounding PROJCS keeps its projection, parameters and unit as
    // exported.
    wkt.replace(start, length, geogcsWkt(attribute(srs, "GEOGCS"), expected));
    handles::OgrSpatialReference result(OSRNewSpatialReference(nullptr));
    QByteArray bytes = wkt.toUtf8();
    // OSRImportFromWkt moves the pointer it is given, so it gets a separate variable, and bytes
    // must outlive the call.
    char *text = bytes.data();
    if (OSRImportFromWkt(result.get(), &text) != OGRERR_NONE)
        return {};
    return result;
}

// GDAL names the unit of some projections (azimuthal ones, for one)
// "unknown"; the unit look-up of a system needs a name it knows.
void nameUnknownUnit(OGRSpatialReferenceH srs, int unitCode)
{
    char *name = nullptr;
    // The name points into srs and must not be freed.
    const double factor = OSRGetLinearUnits(srs, &name);
    if (!name || QLatin1String(name) != QLatin1String("unknown"))
        return;
    static const std::pair<int, const char *> names[] = {
        {0, "Mile"}, {3, "Foot (International)"}, {7, "metre"}, {8, "US survey foot"}, {9, "Nautical Mile"},
        {30, "Link"}, {31, "Chain"}, {32, "Rod"}};
    // A code that is not in the table leaves the unit named "unknown".
    for (const auto &[code, unitName] : names)
        if (code == unitCode) {
            // The factor just read is written back, so the name changes but lengths do not.
            OSRSetLinearUnits(srs, unitName, factor);
            return;
        }
}

// GDAL's import writes the WKT of its result for a debug message. WKT1
// looks each unnamed datum up by name in PROJ's database, which costs more
// than the import itself; WKT2 does not. The option is this thread's alone
// and only for the import.
OGRErr importClause(OGRSpatialReferenceH srs, const QString &clause)
{
    const char *const option = "OSR_WKT_FORMAT";
    const char *inherited = CPLGetThreadLocalConfigOption(option, nullptr);
    // Copied, because setting the option below replaces the string that inherited points to.
    const QByteArray kept = inherited ? QByteArray(inherited) : QByteArray();
    CPLSetThreadLocalConfigOption(option, "WKT2_2019");
    const OGRErr result = OSRImportFromMICoordSys(srs, clause.toLocal8Bit().constData());
    // A null value removes the option again if the thread had none before.
    CPLSetThreadLocalConfigOption(option, inherited ? kept.constData() : nullptr);
    return result;
}

} // namespace

QString gdalDatumName(const MIDatumParam &datum)
{
    if (datum.id == 0)
        return QStringLiteral("MIF 0");
    static const QRegularExpression replaced(QStringLiteral("[ .()\"]"));
    // Transliteration runs first, so that blanks or marks it may yield are turned into "_" as
    // well.
    QString name = utils::translitString(datum.nameMitab.isEmpty() ? datum.name : datum.nameMitab);
    name.replace(replaced, QStringLiteral("_"));
    return name.isEmpty() ? QStringLiteral("MIF %1").arg(datum.id) : name;
}

QString geodeticDatumName(void *srs)
{
    if (!srs)
        return {};
    const auto handle = static_cast<OGRSpatialReferenceH>(srs);
    const char *const options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
    char *raw = nullptr;
    const OGRErr exported = OSRExportToWktEx(handle, &raw, options);
    // Owns the buffer from here on, so each return below frees it; wkt is a separate copy.
    const handles::CplText owned(raw);
    const QByteArray wkt(raw ? raw : "");
    // If the WKT2 export fails, the slower attribute look-up still gives a name.
    if (exported != OGRERR_NONE) {
        const char *value = OSRGetAttrValue(handle, "DATUM", 0);
        return value ? QString::fromUtf8(value) : QString();
    }
    // The first DATUM or ENSEMBLE keyword (not VDATUM, EDATUM…) outside quotes.
    bool inQuotes = false;
    for (int i = 0; i < wkt.size(); ++i) {
        if (wkt[i] == '"') {
            // A doubled quote inside a name flips this twice and so leaves the state as it was.
            inQuotes = !inQuotes;
            continue;
        }
        // A letter just before the position means the keyword is the tail of a longer word: in
        // VDATUM the "D" follows a "V" and is passed over.
        if (inQuotes || (i > 0 && std::isalpha(static_cast<unsigned char>(wkt[i - 1]))))
            continue;
        for (const char *keyword : {"DATUM[\"", "ENSEMBLE[\""}) {
            const int length = int(std::strlen(keyword));
            if (wkt.mid(i, length) != keyword)
                continue;
            QByteArray name;
            // The name ends at a quote that no second quote follows: DATUM["a""b"] gives a"b. Text
            // that ends before such a quote gives an empty name.
            for (int j = i + length; j < wkt.size(); ++j) {
                if (wkt[j] != '"') {
                    name += wkt[j];
                } else if (j + 1 < wkt.size() && wkt[j + 1] == '"') {
                    name += '"'; // WKT2 doubles the quotes of a name
                    ++j;
                } else {
                    return QString::fromUtf8(name);
                }
            }
            return {};
        }
    }
    return {};
}

// Takes ownership of text, so the caller must not free or use it afterwards; null gives an empty
// string.
QString takeGdalText(char *text, bool latin1)
{
    const handles::CplText owned(text);
    return text ? (latin1 ? QString::fromLatin1(text) : QString::fromUtf8(text)) : QString();
}

handles::SharedOgrSpatialReference clauseSpatialReference(const QString &clause, const TABProjInfo_t &record,
                                                          const ProjectionParamsManager &catalogue)
{
    handles::OgrSpatialReference srs(OSRNewSpatialReference(nullptr));
    // Clears older errors, so that the message in the exception belongs to this import.
    CPLErrorReset();
    if (importClause(srs.get(), clause) != OGRERR_NONE)
        throw CoordSystemException(QString::fromUtf8(CPLGetLastErrorMsg()));
    // A local system has no datum to compare with the catalogue.
    if (OSRIsLocal(srs.get()))
        return srs;
    if (OSRIsProjected(srs.get()))
        nameUnknownUnit(srs.get(), record.nUnitsId);
    GeodeticValues expected;
    // Values the catalogue cannot supply are no reason to fail; GDAL's reading then stands.
    if (!expectedValues(record, catalogue, expected) || agrees(srs.get(), expected))
        return srs;
    handles::OgrSpatialReference fixed = withCatalogueDatum(srs.get(), expected);
    return fixed ? std::move(fixed) : std::move(srs);
}

handles::SharedOgrSpatialReference ClauseReferenceCache::reference(const QString &clause, const TABProjInfo_t &record,
                                                      const ProjectionParamsManager &catalogue)
{
    // GDAL drops the Bounds token and all after it before reading a clause.
    const int bounds = clause.indexOf(QLatin1String("Bounds"), 0, Qt::CaseInsensitive);
    // "Earth Projection 1, 104 Bounds (0, 0) (1, 1)" is kept under "Earth Projection 1, 104". The
    // record is not part of the key, so it has to be the one that belongs to the clause. Clauses
    // that differ in letter case get separate entries.
    const QString key = bounds < 0 ? clause.trimmed() : clause.left(bounds).trimmed();
    const auto copyOf = [](const handles::SharedOgrSpatialReference &srs) {
        return handles::SharedOgrSpatialReference(handles::OgrSpatialReference(OSRClone(srs.get())));
    };
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_references.constFind(key);
        if (it != m_references.constEnd())
            return copyOf(*it);
    }
    // Runs without the lock, so a slow import does not hold up other threads. Two threads may
    // import the same clause at once; the later insert then replaces an equal entry.
    handles::SharedOgrSpatialReference srs = clauseSpatialReference(clause, record, catalogue);
    const std::lock_guard<std::mutex> lock(m_lock);
    // The map keeps a clone, so changes the caller makes to srs do not reach the cache.
    m_references.insert(key, copyOf(srs));
    return srs;
}

void ClauseReferenceCache::clear()
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_references.clear();
}

} // namespace norvia::cs
