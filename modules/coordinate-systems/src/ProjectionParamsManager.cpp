#include "norvia/cs/ProjectionParamsManager.h"

#include "norvia/cs/OrvexFactory.h"

#include <norvia/Logger.h>
#include <norvia/utils/Numbers.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace norvia::cs {

namespace {

constexpr double kParamEpsilon = 1e-12;
constexpr double kDatumPrecision = 1e12;
constexpr int kDegreeUnitId = LinearUnit::Degrees;

QString tr(const char *text)
{
    return QCoreApplication::translate("norvia::cs::ProjectionParamsManager", text);
}

bool nonZero(double value) { return std::fabs(value) > kParamEpsilon; }

// A missing attribute reads as the empty text, and a malformed number as 0.
int intAttr(const QDomElement &row, const QString &name, const QString &fallback = QString())
{
    return row.attribute(name, fallback).toInt();
}

double doubleAttr(const QDomElement &row, const QString &name) { return row.attribute(name).toDouble(); }

// Builds one row per element child; stops at the first child that is not an
// element. A row failing with a logic error (bad unit name or factor) is
// skipped and logged; any other failure ends the reading.
template <typename BuildRow>
void readRows(const QDomNode &section, const char *rowText, BuildRow buildRow)
{
    for (QDomElement row = section.firstChild().toElement(); !row.isNull(); row = row.nextSibling().toElement()) {
        const QString where = tr(rowText).arg(row.lineNumber());
        try {
            buildRow(row);
        } catch (const std::logic_error &error) {
            LOG_ERROR().noquote() << QStringLiteral("%1: Ошибка %2").arg(where, QString::fromUtf8(error.what()));
        } catch (...) {
            std::throw_with_nested(std::runtime_error(where.toStdString()));
        }
    }
}

// A row of either unit table: the unit, its localised name and its id, which
// is also its code.
template <typename Row>
Row unitRow(const QDomElement &e)
{
    Row row;
    // The unit's own checks reject an empty name and a negative factor.
    static_cast<LinearUnit &>(row) = LinearUnit(e.attribute(QStringLiteral("name_mi")),
                                                e.attribute(QStringLiteral("descr")),
                                                doubleAttr(e, QStringLiteral("conv")));
    row.setLocalizedName(e.attribute(QStringLiteral("name_l10n")));
    row.id = intAttr(e, QStringLiteral("id"));
    row.setUnitCode(row.id);
    return row;
}

template <typename Row>
const Row *firstWithId(const std::vector<std::unique_ptr<Row>> &rows, int id)
{
    for (const auto &row : rows)
        if (row->id == id)
            return row.get();
    return nullptr;
}

template <typename Row>
QList<LinearUnit> unitCopies(const std::vector<std::unique_ptr<Row>> &rows)
{
    QList<LinearUnit> units;
    for (const auto &row : rows)
        units.append(LinearUnit(*row));
    return units;
}

template <typename Row>
const Row &orThrow(const Row *row, const QString &key)
{
    if (!row)
        throw UnknownUnitException(key);
    return *row;
}

template <typename Row>
const Row &orThrow(const Row *row, int id)
{
    if (!row)
        throw UnknownUnitException(id);
    return *row;
}

} // namespace

bool MIDatumParam::has3Params() const { return nonZero(dx) || nonZero(dy) || nonZero(dz); }

bool MIDatumParam::has7Params() const
{
    return has3Params() && (nonZero(rx) || nonZero(ry) || nonZero(rz) || nonZero(scale));
}

bool ProjectionParamsManager::initFromXML()
{
    const auto factory = OrvexFactory::defaultOrvexFactory();
    if (!factory) {
        LOG_ERROR().noquote() << QStringLiteral("Не проинициализированы КС");
        return false;
    }
    return initFromXML(factory->resourceDir(), factory->language());
}

bool ProjectionParamsManager::initFromXML(const QDir &dir, const QString &language)
{
    clear();
    const QString path = dir.filePath(QStringLiteral("projection_%1.xml").arg(language));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR().noquote() << QStringLiteral("Не могу открыть файл '%1'").arg(path);
        return false;
    }
    LOG_INFO().noquote() << QStringLiteral("Файл с параметрами проекций: %1").arg(path);

    QDomDocument document;
    QString parseError;
    int line = 0;
    int column = 0;
    // A broken file must not pass for a catalogue without rows.
    if (!document.setContent(&file, &parseError, &line, &column)) {
        LOG_ERROR().noquote()
            << QStringLiteral("Ошибка разбора файла '%1': %2 (строка %3, столбец %4)").arg(path, parseError).arg(line).arg(column);
        return false;
    }
    file.close();

    try {
        for (QDomNode section = document.documentElement().firstChild(); !section.isNull();
             section = section.nextSibling()) {
            const QString name = section.nodeName();
            if (name == QLatin1String("projections"))
                addProjections(section);
            else if (name == QLatin1String("ellipsoids"))
                addEllipsoids(section);
            else if (name == QLatin1String("datums"))
                addDatums(section);
            else if (name == QLatin1String("units"))
                addLinearUnits(section);
            else if (name == QLatin1String("areas"))
                addAreaUnits(section);
            else if (name == QLatin1String("calc_modes"))
                addCalcModes(section);
        }
        LOG_DEBUG().noquote() << QStringLiteral("projections=%1, ellipsoids=%2, datums=%3, lunits=%4, aunits=%5")
                                     .arg(m_projections.size())
                                     .arg(m_ellipsoids.size())
                                     .arg(m_datums.size())
                                     .arg(m_units.size())
                                     .arg(m_areas.size());
    } catch (...) {
        std::throw_with_nested(std::runtime_error(tr("Ошибка загрузки файла проекций %1").arg(path).toStdString()));
    }
    return true;
}

void ProjectionParamsManager::clear()
{
    m_projections.clear();
    m_ellipsoids.clear();
    m_datums.clear();
    m_units.clear();
    m_areas.clear();
    m_calcModes.clear();
}

const MIProjectionParam *ProjectionParamsManager::projectionByID(int id) const { return firstWithId(m_projections, id); }

const MIEllipsoidParam *ProjectionParamsManager::ellipsoidByID(int id) const { return firstWithId(m_ellipsoids, id); }

const MIDatumParam *ProjectionParamsManager::datumByID(int id) const { return firstWithId(m_datums, id); }

int ProjectionParamsManager::findDatumByParams(int ellipsoidId, double dx, double dy, double dz, double rx, double ry,
                                               double rz, double scale, double primeMeridian) const
{
    const auto same = [](double a, double b) { return utils::fuzzyEq(a, b, kDatumPrecision); };
    for (const auto &datum : m_datums) {
        if (datum->ellipsoidId == ellipsoidId && same(datum->dx, dx) && same(datum->dy, dy) && same(datum->dz, dz)
            && same(datum->rx, rx) && same(datum->ry, ry) && same(datum->rz, rz) && same(datum->scale, scale)
            && same(datum->primeMeridian, primeMeridian))
            return datum->id;
    }
    return -1;
}

const MIUnitConvParam *ProjectionParamsManager::unitByID(int id, const std::nothrow_t &) const
{
    return firstWithId(m_units, id);
}

const MIUnitConvParam &ProjectionParamsManager::unitByID(int id) const
{
    return orThrow(unitByID(id, std::nothrow), id);
}

const MIUnitConvParam *ProjectionParamsManager::unitByName(const QString &name, const std::nothrow_t &) const
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    // A leading digit makes the whole text a unit id (so "7m" is id 0).
    const QRegularExpressionMatch match = digits.match(name);
    if (match.hasMatch() && match.capturedStart() == 0)
        return unitByID(name.toInt(nullptr, 10), std::nothrow);

    QString unquoted = name;
    unquoted.remove(QLatin1Char('"'));
    for (const auto &unit : m_units)
        if (unit->name() == unquoted || unit->localizedName() == unquoted)
            return unit.get();
    return nullptr;
}

const MIUnitConvParam &ProjectionParamsManager::unitByName(const QString &name) const
{
    return orThrow(unitByName(name, std::nothrow), name);
}

const MIUnitConvParam *ProjectionParamsManager::unitByDescr(const QString &descr) const
{
    for (const auto &unit : m_units)
        if (unit->description() == descr)
            return unit.get();
    return nullptr;
}

const MIAreaConvParam *ProjectionParamsManager::areaUnitByID(int id, const std::nothrow_t &) const
{
    return firstWithId(m_areas, id);
}

const MIAreaConvParam &ProjectionParamsManager::areaUnitByID(int id) const
{
    return orThrow(areaUnitByID(id, std::nothrow), id);
}

const MIAreaConvParam *ProjectionParamsManager::areaUnitByName(const QString &name, const std::nothrow_t &) const
{
    for (const auto &unit : m_areas)
        if (unit->name() == name || unit->localizedName() == name)
            return unit.get();
    return nullptr;
}

const MIAreaConvParam &ProjectionParamsManager::areaUnitByName(const QString &name) const
{
    return orThrow(areaUnitByName(name, std::nothrow), name);
}

const CalcModeParam *ProjectionParamsManager::calcModeById(int id) const { return firstWithId(m_calcModes, id); }

QList<LinearUnit> ProjectionParamsManager::coordinateUnits() const { return unitCopies(m_units); }

QList<LinearUnit> ProjectionParamsManager::distanceUnits() const
{
    QList<LinearUnit> units;
    for (const auto &unit : m_units)
        if (unit->id != kDegreeUnitId)
            units.append(LinearUnit(*unit));
    return units;
}

QList<LinearUnit> ProjectionParamsManager::areaUnits() const { return unitCopies(m_areas); }

void ProjectionParamsManager::appendMIProjectionParam(MIProjectionParam row)
{
    m_projections.push_back(std::make_unique<MIProjectionParam>(std::move(row)));
}

void ProjectionParamsManager::appendMIEllipsoidParam(MIEllipsoidParam row)
{
    m_ellipsoids.push_back(std::make_unique<MIEllipsoidParam>(std::move(row)));
}

void ProjectionParamsManager::appendMIDatumParam(MIDatumParam row)
{
    m_datums.push_back(std::make_unique<MIDatumParam>(std::move(row)));
}

void ProjectionParamsManager::appendMIUnitConvParam(MIUnitConvParam row)
{
    m_units.push_back(std::make_unique<MIUnitConvParam>(std::move(row)));
}

void ProjectionParamsManager::appendMIAreaConvParam(MIAreaConvParam row)
{
    m_areas.push_back(std::make_unique<MIAreaConvParam>(std::move(row)));
}

void ProjectionParamsManager::appendCalcModeParam(CalcModeParam row)
{
    m_calcModes.push_back(std::make_unique<CalcModeParam>(std::move(row)));
}

void ProjectionParamsManager::addProjections(const QDomNode &section)
{
    readRows(section, QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager", "Строка %1: Не удалось добавить проекцию"),
             [this](const QDomElement &e) {
                 MIProjectionParam row;
                 row.name = e.attribute(QStringLiteral("name"));
                 row.id = intAttr(e, QStringLiteral("id"));
                 row.calcMode = intAttr(e, QStringLiteral("calc_mode"), QStringLiteral("1"));
                 appendMIProjectionParam(std::move(row));
             });
}

void ProjectionParamsManager::addEllipsoids(const QDomNode &section)
{
    readRows(section, QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager", "Строка %1: Не удалось добавить эллипсоид"),
             [this](const QDomElement &e) {
                 MIEllipsoidParam row;
                 row.id = intAttr(e, QStringLiteral("id"));
                 row.name = e.attribute(QStringLiteral("name"));
                 row.nameMitab = e.attribute(QStringLiteral("name_mitab"));
                 row.semiMajor = doubleAttr(e, QStringLiteral("semi_major"));
                 row.invFlattening = doubleAttr(e, QStringLiteral("inv_flatenning"));
                 appendMIEllipsoidParam(std::move(row));
             });
}

void ProjectionParamsManager::addDatums(const QDomNode &section)
{
    readRows(section, QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager", "Строка %1: Не удалось добавить датум"),
             [this](const QDomElement &e) {
                 MIDatumParam row;
                 row.id = intAttr(e, QStringLiteral("id"));
                 row.name = e.attribute(QStringLiteral("name"));
                 row.nameMitab = e.attribute(QStringLiteral("name_mitab"));
                 row.epsgMitab = intAttr(e, QStringLiteral("epsg_mitab"));
                 row.ellipsoidId = intAttr(e, QStringLiteral("ellipsoid"));
                 row.dx = doubleAttr(e, QStringLiteral("dx"));
                 row.dy = doubleAttr(e, QStringLiteral("dy"));
                 row.dz = doubleAttr(e, QStringLiteral("dz"));
                 row.rx = doubleAttr(e, QStringLiteral("rx"));
                 row.ry = doubleAttr(e, QStringLiteral("ry"));
                 row.rz = doubleAttr(e, QStringLiteral("rz"));
                 row.scale = doubleAttr(e, QStringLiteral("sa"));
                 row.primeMeridian = doubleAttr(e, QStringLiteral("pm"));
                 appendMIDatumParam(std::move(row));
             });
}

void ProjectionParamsManager::addLinearUnits(const QDomNode &section)
{
    readRows(section,
             QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager",
                               "Строка %1: Не удалось добавить линейную единицу измерения"),
             [this](const QDomElement &e) {
                 MIUnitConvParam row = unitRow<MIUnitConvParam>(e);
                 row.nameProj4 = e.attribute(QStringLiteral("name_proj4"));
                 appendMIUnitConvParam(std::move(row));
             });
}

void ProjectionParamsManager::addAreaUnits(const QDomNode &section)
{
    readRows(section,
             QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager",
                               "Строка %1: Не удалось добавить площадную единицу измерения"),
             [this](const QDomElement &e) { appendMIAreaConvParam(unitRow<MIAreaConvParam>(e)); });
}

void ProjectionParamsManager::addCalcModes(const QDomNode &section)
{
    readRows(section, QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager", "Строка %1: Не удалось добавить метод измерения"),
             [this](const QDomElement &e) {
                 CalcModeParam row;
                 row.id = intAttr(e, QStringLiteral("id"));
                 row.name = e.attribute(QStringLiteral("name"));
                 row.descr = e.attribute(QStringLiteral("descr"));
                 appendCalcModeParam(std::move(row));
             });
}

} // namespace norvia::cs
