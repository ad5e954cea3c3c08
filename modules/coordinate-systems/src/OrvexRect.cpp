/*
 * Works out the bounding rectangle of a coordinate system from its clause. Three sources are tried
 * in order: bounds written in the clause itself, the first matching entry of a catalogue loaded
 * from XML, and a rule per projection number whose result may be projected through the
 * CoordSystem. initFromXML replaces the whole catalogue; while that is empty, clauses without
 * bounds of their own go straight to the rules. A clause that cannot be parsed is logged and gives
 * an empty rectangle.
 */
#include "norvia/cs/OrvexRect.h"

#include "norvia/cs/MapHeaderOrvexConverter.h"
#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/Logger.h>
#include <norvia/utils/Numbers.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringView>
#include <QWriteLocker>
#include <QXmlStreamReader>

#include <cmath>
#include <exception>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::OrvexRect", text); }

const char *const kFileName = "cs_mbr.xml";
const QSizeF kPrecision(1e12, 1e12);

// Decimal, or hexadecimal with "0x"; an empty text gives the wildcard.
int idValue(QStringView text, int empty)
{
    if (text.isEmpty())
        return empty;
    bool ok = false;
    // The prefix is cut off before the base-16 read, so "0x1C" and "28" both give 28. Text that is
    // no number, or does not fit an int, yields the caller's wildcard as well, not 0.
    const int value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                                 : text.toInt(&ok);
    return ok ? value : empty;
}

// A missing attribute reads as the empty text, a malformed number as 0.
TABProjInfo_t entryOf(const QXmlStreamAttributes &attributes)
{
    const auto text = [&attributes](const char *name) { return QStringView(attributes.value(QLatin1String(name))); };
    const auto number = [&text](const char *name) { return text(name).toDouble(); };
    static const char *const projParams[] = {"pp0", "pp1", "pp2", "pp3", "pp4", "pp5"};
    static const char *const datumParams[] = {"dp0", "dp1", "dp2", "dp3", "dp4"};
    TABProjInfo_t entry;
    // Only the low byte is kept: 257 would be stored as 1. Unlike the ellipsoid and the units, the
    // projection number is read as decimal only and has no wildcard, so a missing one becomes 0.
    entry.nProjId = static_cast<std::uint8_t>(text("prj").toInt() & 0xff);
    entry.nEllipsoidId = static_cast<std::uint8_t>(idValue(text("el"), 255));
    entry.nUnitsId = static_cast<std::uint8_t>(idValue(text("u"), 255));
    for (int i = 0; i < 6; ++i)
        entry.adProjParams[i] = number(projParams[i]);
    entry.nDatumId = static_cast<std::int16_t>(idValue(text("datum"), -1));
    entry.dDatumShiftX = number("sx");
    entry.dDatumShiftY = number("sy");
    entry.dDatumShiftZ = number("sz");
    for (int i = 0; i < 5; ++i)
        entry.adDatumParams[i] = number(datumParams[i]);
    entry.dBoundsMinX = number("xmin");
    entry.dBoundsMinY = number("ymin");
    entry.dBoundsMaxX = number("xmax");
    entry.dBoundsMaxY = number("ymax");
    return entry;
}

// The "cs" children of the root; none from a file that does not parse.
std::vector<TABProjInfo_t> readEntries(QIODevice &device)
{
    std::vector<TABProjInfo_t> entries;
    QXmlStreamReader reader(&device);
    if (!reader.readNextStartElement())
        return {};
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("cs"))
            entries.push_back(entryOf(reader.attributes()));
        // Moves past the end tag of this child. Without it the next readNextStartElement would
        // stop at that end tag and return false, ending the loop after one entry.
        reader.skipCurrentElement();
    }
    // The rest must parse too: a broken file is no catalogue.
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? std::vector<TABProjInfo_t>() : entries;
}

bool nonZero(double value) { return std::fabs(value) > 1e-12; }

QRectF geographic(double left, double top, double width, double height) { return QRectF(left, top, width, height); }

// Half the side of the square around a projection centre: 1e8 units.
double squareHalf(int unitsId)
{
    const auto factory = OrvexFactory::defaultOrvexFactory();
    const MIUnitConvParam *unit =
        factory ? factory->projectionParamsManager()->unitByID(unitsId, std::nothrow) : nullptr;
    // Without a factory or a known unit the half side stays 1e8, as if the conversion were 1; a
    // conversion of 0.001 would make it 1e5.
    return unit ? 1e8 * unit->conversion() : 1e8;
}

QRectF square(double cx, double cy, double half)
{
    // Width and height are differences of the rounded edges, not 2 * half.
    return QRectF(cx - half, cy - half, (cx + half) - (cx - half), (cy + half) - (cy - half));
}

} // namespace

const QRectF OrvexRect::DefaultRectLatLon(-360, -90, 720, 180);
// Spans -1000 to 1000 on both axes. rectMifalAlgorithm returns it for projection 1, so
// isDefaultRectLatLong accepts it next to the -360..360 by -90..90 rectangle.
const QRectF OrvexRect::DefaultRectLatLonTorvel(-1000, -1000, 2000, 2000);
const QRectF OrvexRect::DefaultRectNonEarth(-10000000, -10000000, 20000000, 20000000);

OrvexRect::~OrvexRect()
{
    QWriteLocker locker(&m_lock);
    m_entries.clear();
}

bool OrvexRect::isDefaultRectNonEarth(const QRectF &rect)
{
    return utils::fuzzyCompareRects(rect, DefaultRectNonEarth, kPrecision);
}

bool OrvexRect::isDefaultRectLatLong(const QRectF &rect)
{
    return utils::fuzzyCompareRects(rect, DefaultRectLatLon, kPrecision)
        || utils::fuzzyCompareRects(rect, DefaultRectLatLonTorvel, kPrecision);
}

void OrvexRect::clear()
{
    QWriteLocker locker(&m_lock);
    m_entries.clear();
}

bool OrvexRect::initFromXML(const QDir &dir)
{
    // Emptied before the open, so a file that cannot be opened leaves no entries of an earlier
    // load behind.
    clear();
    const QString fileName = QString::fromLatin1(kFileName);
    QFile file(dir.absoluteFilePath(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR().noquote() << tr("Не могу открыть файл '%1'").arg(fileName);
        return false;
    }
    std::vector<TABProjInfo_t> entries = readEntries(file);
    LOG_INFO().noquote() << tr("Ограничения для КС: %1").arg(fileName);
    file.close();
    {
        QWriteLocker locker(&m_lock);
        m_entries = std::move(entries);
    }
    LOG_INFO().noquote() << QStringLiteral("CS MBRs loaded from cs_mbr.xml=%1").arg(m_entries.size());
    // True means the file was opened. One that failed to parse gets here too, with a count of 0 in
    // the log.
    return true;
}

bool OrvexRect::initFromXML() { return initFromXML(OrvexFactory::defaultOrvexFactory()->resourceDir()); }

// Picks a rectangle in degrees by projection number and sends it through cs->forward. Projections
// 0 and 1 and the square cases return early, their rectangles taken as they stand.
QRectF OrvexRect::rectMifalAlgorithm(const QString &clause, const CoordSystem *cs)
{
    LOG_TRACE() << "Get CoordSystem rect with mfal like algorithm";
    TABProjInfo_t info;
    try {
        info = MapHeaderOrvexConverter().prjStrToTABProjInfo(clause);
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QString::fromUtf8(e.what());
        return {};
    }
    const double *p = info.adProjParams;
    QRectF g;
    switch (info.nProjId) {
    case 0:
        return DefaultRectNonEarth;
    case 1:
        return DefaultRectLatLonTorvel;
    case 3: case 19:
        g = geographic(-360, -85, 720, 170);
        break;
    case 10: case 26:
        g = geographic(-360, -85.05112878, 720, 170.10225756);
        break;
    case 8: case 21: case 22: case 23: case 24: case 34:
        // 120 degrees wide around the first parameter: p[0] = 39 gives -21 to 99, from pole to
        // pole.
        g = geographic(p[0] - 60, -90, (p[0] + 60) - (p[0] - 60), 180);
        break;
    case 20: case 31:
        // The centre comes straight from the parameters: p[3] = 500000 with a half side of 1e8
        // gives x from -99500000 to 100500000.
        return square(p[3], p[4], squareHalf(info.nUnitsId));
    case 25:
        return square(p[2], p[3], squareHalf(info.nUnitsId));
    default:
        // With p[0] = 37 and p[1] = 0 this is x from -323 to 397 and y from -90 to 90.
        g = geographic(p[0] - 360, (p[1] == 33 || p[1] == 2) ? -90 : p[1] - 90, 720, 180);
        break;
    }
    QRectF projected;
    // A null cs or a failed forward leaves the result in degrees.
    if (cs && cs->forward(g, projected))
        return projected;
    return g;
}

QRectF OrvexRect::rect(const QString &clause, const CoordSystem *cs) const
{
    if (clause.isEmpty()) {
        LOG_ERROR().noquote() << tr("Строка с координатной системой пустая");
        return {};
    }
    TABProjInfo_t parsed;
    try {
        parsed = MapHeaderOrvexConverter().prjStrToTABProjInfo(clause);
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QString::fromUtf8(e.what());
        return {};
    }
    // One bound other than zero is enough for the clause's own bounds to win; four zeros count as
    // none given.
    if (nonZero(parsed.dBoundsMinX) || nonZero(parsed.dBoundsMinY) || nonZero(parsed.dBoundsMaxX)
        || nonZero(parsed.dBoundsMaxY))
        return MapHeaderOrvexConverter::boundForTabProj(parsed);
    if (m_entries.empty())
        return rectMifalAlgorithm(clause, cs);
    // The first match wins, so the order of the entries in the XML decides when several fit.
    for (const TABProjInfo_t &entry : m_entries)
        if (MapHeaderOrvexConverter::compareTabProjInfo(entry, parsed, false, false))
            return MapHeaderOrvexConverter::boundForTabProj(entry);
    // Projection 0 is not reported, since it has a fixed rectangle instead of a calculated one.
    if (parsed.nProjId != 0)
        LOG_INFO().noquote() << tr("Не могу рассчитать ограничивающий прямоугольник для КС (%1)").arg(clause);
    return rectMifalAlgorithm(clause, cs);
}

QRectF OrvexRect::rect(const CoordSystem *cs) const
{
    // A null system is thrown back to the caller, while the exceptions caught below end as an
    // empty rectangle.
    if (!cs)
        throw std::invalid_argument("cs");
    QString clause;
    try {
        clause = cs->prjStr();
    } catch (const std::exception &e) {
        // Every failure gives the empty rectangle: bounds are computed under the system's lock.
        LOG_ERROR().noquote() << QStringLiteral("%1 : %2").arg(cs->sourceData().text, QString::fromUtf8(e.what()));
        return {};
    }
    try {
        return rect(clause, cs);
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QStringLiteral("%1 : %2").arg(cs->sourceData().text, QString::fromUtf8(e.what()));
        return {};
    }
}

} // namespace norvia::cs
