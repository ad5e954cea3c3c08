#include "norvia/cs/OrvexRect.h"

#include "norvia/cs/MapHeaderOrvexConverter.h"
#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/Logger.h>
#include <norvia/utils/Numbers.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QWriteLocker>

#include <cmath>
#include <exception>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::OrvexRect", text); }

const char *const kFileName = "cs_mbr.xml";
const QSizeF kPrecision(1e12, 1e12);

// Decimal, or hexadecimal with "0x"; an empty text gives the wildcard.
int idValue(const QString &text, int empty)
{
    if (text.isEmpty())
        return empty;
    bool ok = false;
    const int value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                                 : text.toInt(&ok);
    return ok ? value : empty;
}

TABProjInfo_t entryOf(const QDomElement &e)
{
    const auto number = [&e](const char *name) { return e.attribute(QLatin1String(name)).toDouble(); };
    TABProjInfo_t entry;
    entry.nProjId = static_cast<std::uint8_t>(e.attribute(QStringLiteral("prj")).toInt() & 0xff);
    entry.nEllipsoidId = static_cast<std::uint8_t>(idValue(e.attribute(QStringLiteral("el")), 255));
    entry.nUnitsId = static_cast<std::uint8_t>(idValue(e.attribute(QStringLiteral("u")), 255));
    for (int i = 0; i < 6; ++i)
        entry.adProjParams[i] = number(QStringLiteral("pp%1").arg(i).toLatin1().constData());
    entry.nDatumId = static_cast<std::int16_t>(idValue(e.attribute(QStringLiteral("datum")), -1));
    entry.dDatumShiftX = number("sx");
    entry.dDatumShiftY = number("sy");
    entry.dDatumShiftZ = number("sz");
    for (int i = 0; i < 5; ++i)
        entry.adDatumParams[i] = number(QStringLiteral("dp%1").arg(i).toLatin1().constData());
    entry.dBoundsMinX = number("xmin");
    entry.dBoundsMinY = number("ymin");
    entry.dBoundsMaxX = number("xmax");
    entry.dBoundsMaxY = number("ymax");
    return entry;
}

bool nonZero(double value) { return std::fabs(value) > 1e-12; }

QRectF geographic(double left, double top, double width, double height) { return QRectF(left, top, width, height); }

// Half the side of the square around a projection centre: 1e8 units.
double squareHalf(int unitsId)
{
    const auto factory = OrvexFactory::defaultOrvexFactory();
    const MIUnitConvParam *unit =
        factory ? factory->projectionParamsManager()->unitByID(unitsId, std::nothrow) : nullptr;
    return unit ? 1e8 * unit->conversion() : 1e8;
}

QRectF square(double cx, double cy, double half)
{
    return QRectF(cx - half, cy - half, (cx + half) - (cx - half), (cy + half) - (cy - half));
}

} // namespace

const QRectF OrvexRect::DefaultRectLatLon(-360, -90, 720, 180);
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
    clear();
    const QString fileName = QString::fromLatin1(kFileName);
    QFile file(dir.absoluteFilePath(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR().noquote() << tr("Не могу открыть файл '%1'").arg(fileName);
        return false;
    }
    QDomDocument document;
    const bool parsed = document.setContent(&file);
    LOG_INFO().noquote() << tr("Ограничения для КС: %1").arg(fileName);
    file.close();
    std::vector<TABProjInfo_t> entries;
    if (parsed)
        for (QDomNode n = document.documentElement().firstChild(); !n.isNull(); n = n.nextSibling())
            if (n.nodeName() == QLatin1String("cs"))
                entries.push_back(entryOf(n.toElement()));
    {
        QWriteLocker locker(&m_lock);
        m_entries = std::move(entries);
    }
    LOG_INFO().noquote() << QStringLiteral("CS MBRs loaded from cs_mbr.xml=%1").arg(m_entries.size());
    return true;
}

bool OrvexRect::initFromXML() { return initFromXML(OrvexFactory::defaultOrvexFactory()->resourceDir()); }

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
        g = geographic(p[0] - 60, -90, (p[0] + 60) - (p[0] - 60), 180);
        break;
    case 20: case 31:
        return square(p[3], p[4], squareHalf(info.nUnitsId));
    case 25:
        return square(p[2], p[3], squareHalf(info.nUnitsId));
    default:
        g = geographic(p[0] - 360, (p[1] == 33 || p[1] == 2) ? -90 : p[1] - 90, 720, 180);
        break;
    }
    QRectF projected;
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
    if (nonZero(parsed.dBoundsMinX) || nonZero(parsed.dBoundsMinY) || nonZero(parsed.dBoundsMaxX)
        || nonZero(parsed.dBoundsMaxY))
        return MapHeaderOrvexConverter::boundForTabProj(parsed);
    if (m_entries.empty())
        return rectMifalAlgorithm(clause, cs);
    for (const TABProjInfo_t &entry : m_entries)
        if (MapHeaderOrvexConverter::compareTabProjInfo(entry, parsed, false, false))
            return MapHeaderOrvexConverter::boundForTabProj(entry);
    if (parsed.nProjId != 0)
        LOG_INFO().noquote() << tr("Не могу рассчитать ограничивающий прямоугольник для КС (%1)").arg(clause);
    return rectMifalAlgorithm(clause, cs);
}

QRectF OrvexRect::rect(const CoordSystem *cs) const
{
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
