/*
 * Reads an XML catalogue of projections, ellipsoids, datums, units and calculation modes into
 * lists and answers look-ups by id, name, description or parameters. Loading empties the lists,
 * parses the whole file into rows of plain text, and only then turns each section's rows into
 * typed records, which the append methods store. Look-ups scan a list in file order and return the
 * first match, so the earlier of two rows with the same id wins. They return pointers or
 * references into the lists, which clear(), and so each new load, makes invalid. No lock is taken
 * here: callers must not load while others look up.
 */
#include "norvia/cs/ProjectionParamsManager.h"

#include "norvia/cs/OrvexFactory.h"

#include <norvia/Logger.h>
#include <norvia/utils/Numbers.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norvia::cs {

namespace {

constexpr double kParamEpsilon = 1e-12;
constexpr double kDatumPrecision = 1e12;
// Compared with the id a row has in the file, so distanceUnits() relies on the catalogue giving
// degrees this same id.
constexpr int kDegreeUnitId = LinearUnit::Degrees;

// The context must stay equal to the one in the QT_TRANSLATE_NOOP marks below, or the row messages
// marked there are not found in the translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("norvia::cs::ProjectionParamsManager", text);
}

// Differences up to 1e-12 count as zero: 1e-13 gives false, -0.5 gives true. NaN gives false too,
// because a comparison with it never holds.
bool nonZero(double value) { return std::fabs(value) > kParamEpsilon; }

// One row element of a section: its attributes and the line it ends on.
// The values are copied out: the reader's own attributes keep its whole
// text buffer alive, one copy per row.
struct CatalogueRow
{
    CatalogueRow(const QXmlStreamAttributes &read, qint64 endLine) : line(endLine)
    {
        attributes.reserve(std::size_t(read.size()));
        for (const QXmlStreamAttribute &attribute : read)
            attributes.emplace_back(attribute.qualifiedName().toString(), attribute.value().toString());
    }

    // A missing attribute reads as the fallback, a malformed number as 0.
    QString text(const char *name, const QString &fallback = QString()) const
    {
        // The key must match exactly, case included. An attribute that is present but empty
        // returns its empty text and not the fallback.
        const QLatin1String key(name);
        for (const auto &attribute : attributes)
            if (attribute.first == key)
                return attribute.second;
        return fallback;
    }
    // The fallback goes through toInt() as well. Without one, a missing attribute is an empty text
    // and reads as 0, so a row lacking "id" gets id 0.
    int integer(const char *name, const QString &fallback = QString()) const { return text(name, fallback).toInt(); }
    double number(const char *name) const { return text(name).toDouble(); }

    std::vector<std::pair<QString, QString>> attributes;
    qint64 line = 0;
};

// The step between XML and typed records. It holds copies of the text, so it stays usable after
// the reader has moved on and the file is closed.
struct CatalogueSection
{
    QString name;
    std::vector<CatalogueRow> rows;
};

// Also true for white space written as character references, which the
// reader does not report as white space.
bool isXmlWhitespace(const QStringRef &text)
{
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            return false;
    return true;
}

// The rows of the section the reader has just entered: its element
// children up to the first child that is neither an element nor white
// space (a comment, text, CDATA). Leaves the reader at the section's end.
std::vector<CatalogueRow> readSectionRows(QXmlStreamReader &reader)
{
    std::vector<CatalogueRow> rows;
    // Once false it stays false, but the loop goes on to the section's end. With the children a,
    // b, a comment and c, the rows are a and b.
    bool taking = true;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // The end tag seen here is the section's own, since skipCurrentElement() below consumes
        // those of the children. On Invalid the rows so far are returned, and readSections() finds
        // the error in the reader.
        case QXmlStreamReader::EndElement:
        case QXmlStreamReader::Invalid:
            return rows;
        case QXmlStreamReader::StartElement:
            if (taking)
                rows.emplace_back(reader.attributes(), reader.lineNumber());
            // Runs for ignored children too, which keeps the nesting right, and only after the
            // attributes were copied, because it moves the reader on. Elements nested inside a row
            // are passed over and never become rows.
            reader.skipCurrentElement();
            break;
        case QXmlStreamReader::Characters:
            // White space inside CDATA does not count as such and ends the taking of rows.
            if (!reader.isCDATA() && isXmlWhitespace(reader.text()))
                break;
            taking = false;
            break;
        default:
            taking = false;
            break;
        }
    }
    return rows;
}

// The root's element children in file order, or nothing with the error
// when any part of the file is not well-formed XML.
std::vector<CatalogueSection> readSections(QIODevice &device, QXmlStreamReader &reader)
{
    std::vector<CatalogueSection> sections;
    reader.setDevice(&device);
    // Names are compared as written in the file, and a prefix without a declaration is not an
    // error.
    reader.setNamespaceProcessing(false);
    if (reader.readNextStartElement()) {
        // The braces fix the order of evaluation: the name is copied before readSectionRows()
        // moves the reader. That call stops at the section's end tag, so the next
        // readNextStartElement() finds the following section or returns false at the root's end.
        while (reader.readNextStartElement())
            sections.push_back(CatalogueSection{reader.qualifiedName().toString(), readSectionRows(reader)});
    }
    // The rest must parse too: a broken file is no catalogue.
    while (!reader.atEnd())
        reader.readNext();
    // An empty result can also come from a root without children, so the caller has to ask its
    // reader whether there was an error.
    if (reader.hasError())
        return {};
    return sections;
}

// Builds every row; a row failing with a logic error (bad unit name or
// factor) is skipped and logged; any other failure ends the reading.
template <typename BuildRow>
void readRows(const std::vector<CatalogueRow> &rows, const char *rowText, BuildRow buildRow)
{
    for (const CatalogueRow &row : rows) {
        try {
            buildRow(row);
        } catch (const std::logic_error &error) {
            // Both values go in with one arg() call, so a percent mark inside the error text is
            // not taken for a place marker.
            LOG_ERROR().noquote()
                << QStringLiteral("%1: Ошибка %2").arg(tr(rowText).arg(row.line), QString::fromUtf8(error.what()));
        } catch (...) {
            // The first cause stays nested in this error, which adds the row's line. initFromXML()
            // wraps it once more with the file's path.
            std::throw_with_nested(std::runtime_error(tr(rowText).arg(row.line).toStdString()));
        }
    }
}

// A row of either unit table: the unit, its localised name and its id, which
// is also its code.
template <typename Row>
Row unitRow(const CatalogueRow &e)
{
    // Only the LinearUnit part of the row is assigned from the temporary. This comes before the
    // setters, as the assignment replaces the whole base part and would undo values set earlier.
    Row row;
    // The unit's own checks reject an empty name and a negative factor.
    static_cast<LinearUnit &>(row) = LinearUnit(e.text("name_mi"), e.text("descr"), e.number("conv"));
    row.setLocalizedName(e.text("name_l10n"));
    row.id = e.integer("id");
    row.setUnitCode(row.id);
    return row;
}

// The list's unique_ptr keeps ownership. A row is a heap object of its own, so the pointer stays
// valid while the list grows and dies with clear().
template <typename Row>
const Row *firstWithId(const std::vector<std::unique_ptr<Row>> &rows, int id)
{
    for (const auto &row : rows)
        if (row->id == id)
            return row.get();
    return nullptr;
}

// Each copy keeps only the LinearUnit part and does not depend on the lists, so it outlives a
// clear().
template <typename Row>
QList<LinearUnit> unitCopies(const std::vector<std::unique_ptr<Row>> &rows)
{
    QList<LinearUnit> units;
    for (const auto &row : rows)
        units.append(LinearUnit(*row));
    return units;
}

// Turns the null of a nothrow look-up into an exception naming the text that was looked up. The
// overload below does the same for an id.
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

// One shift is enough: dx = 10 with dy = dz = 0 gives true.
bool MIDatumParam::has3Params() const { return nonZero(dx) || nonZero(dy) || nonZero(dz); }

bool MIDatumParam::has7Params() const
{
    // A shift is required as well: dx = 10 with rx = 1.5 gives true, while rx = 1.5 with all three
    // shifts at 0 gives false.
    return has3Params() && (nonZero(rx) || nonZero(ry) || nonZero(rz) || nonZero(scale));
}

bool ProjectionParamsManager::initFromXML()
{
    // Without a factory the method returns before the other overload runs its clear(), so a
    // catalogue loaded earlier stays in place.
    const auto factory = OrvexFactory::defaultOrvexFactory();
    if (!factory) {
        LOG_ERROR().noquote() << QStringLiteral("Не проинициализированы КС");
        return false;
    }
    return initFromXML(factory->resourceDir(), factory->language());
}

namespace {

// Sections with other names are ignored, and a name occurring twice adds to the same list.
// References between sections are not checked here, so their order in the file is free.
// QT_TRANSLATE_NOOP only marks a message; readRows() translates it when a row fails.
void addSection(ProjectionParamsManager &catalogue, const CatalogueSection &section)
{
    const QString &name = section.name;
    if (name == QLatin1String("projections")) {
        readRows(section.rows, QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager", "Строка %1: Не удалось добавить проекцию"),
                 [&catalogue](const CatalogueRow &e) {
                     MIProjectionParam row;
                     row.name = e.text("name");
                     row.id = e.integer("id");
                     // The 1 applies only if the attribute is missing; an empty or malformed
                     // calc_mode gives 0.
                     row.calcMode = e.integer("calc_mode", QStringLiteral("1"));
                     catalogue.appendMIProjectionParam(std::move(row));
                 });
    } else if (name == QLatin1String("ellipsoids")) {
        readRows(section.rows, QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager", "Строка %1: Не удалось добавить эллипсоид"),
                 [&catalogue](const CatalogueRow &e) {
                     MIEllipsoidParam row;
                     row.id = e.integer("id");
                     row.name = e.text("name");
                     row.nameMitab = e.text("name_mitab");
                     row.semiMajor = e.number("semi_major");
                     // The attribute is looked up under exactly this spelling; under any other the
                     // value would read as 0.
                     row.invFlattening = e.number("inv_flatenning");
                     catalogue.appendMIEllipsoidParam(std::move(row));
                 });
    } else if (name == QLatin1String("datums")) {
        readRows(section.rows, QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager", "Строка %1: Не удалось добавить датум"),
                 [&catalogue](const CatalogueRow &e) {
                     // Missing numbers become 0, so a row giving only dx, dy and dz passes
                     // has3Params() but not has7Params().
                     MIDatumParam row;
                     row.id = e.integer("id");
                     row.name = e.text("name");
                     row.nameMitab = e.text("name_mitab");
                     row.epsgMitab = e.integer("epsg_mitab");
                     row.ellipsoidId = e.integer("ellipsoid");
                     row.dx = e.number("dx");
                     row.dy = e.number("dy");
                     row.dz = e.number("dz");
                     row.rx = e.number("rx");
                     row.ry = e.number("ry");
                     row.rz = e.number("rz");
                     row.scale = e.number("sa");
                     row.primeMeridian = e.number("pm");
                     catalogue.appendMIDatumParam(std::move(row));
                 });
    } else if (name == QLatin1String("units")) {
        readRows(section.rows,
                 QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager",
                                   "Строка %1: Не удалось добавить линейную единицу измерения"),
                 [&catalogue](const CatalogueRow &e) {
                     // If this throws, nothing has been appended yet, so a skipped row leaves no
                     // trace in the list.
                     MIUnitConvParam row = unitRow<MIUnitConvParam>(e);
                     row.nameProj4 = e.text("name_proj4");
                     catalogue.appendMIUnitConvParam(std::move(row));
                 });
    } else if (name == QLatin1String("areas")) {
        readRows(section.rows,
                 QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager",
                                   "Строка %1: Не удалось добавить площадную единицу измерения"),
                 [&catalogue](const CatalogueRow &e) { catalogue.appendMIAreaConvParam(unitRow<MIAreaConvParam>(e)); });
    } else if (name == QLatin1String("calc_modes")) {
        readRows(section.rows,
                 QT_TRANSLATE_NOOP("norvia::cs::ProjectionParamsManager", "Строка %1: Не удалось добавить метод измерения"),
                 [&catalogue](const CatalogueRow &e) {
                     CalcModeParam row;
                     row.id = e.integer("id");
                     row.name = e.text("name");
                     row.descr = e.text("descr");
                     catalogue.appendCalcModeParam(std::move(row));
                 });
    }
}

} // namespace

// Returns false when the file can't be opened or parsed, with the lists already empty. A failure
// while building rows throws instead, and the rows appended before it remain. For the language
// "en" the file is projection_en.xml.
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

    // The whole file parses before any row is built: a broken file must not
    // pass for a catalogue, nor leave part of its rows.
    QXmlStreamReader reader;
    const std::vector<CatalogueSection> sections = readSections(file, reader);
    if (reader.hasError()) {
        LOG_ERROR().noquote() << QStringLiteral("Ошибка разбора файла '%1': %2 (строка %3, столбец %4)")
                                     .arg(path, reader.errorString())
                                     .arg(reader.lineNumber())
                                     .arg(reader.columnNumber());
        return false;
    }
    // The sections hold copies of all text, so the rest works without the file.
    file.close();

    try {
        for (const CatalogueSection &section : sections)
            addSection(*this, section);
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

// Destroys the rows, so pointers and references returned by earlier look-ups must not be used
// afterwards.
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

// Returns the id of the first datum that agrees in everything, or -1. The ellipsoid id must be
// equal, while the numbers are compared through fuzzyEq(), since values computed or read elsewhere
// may differ in their last digits.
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

// The std::nothrow tag selects the variant that returns null for an unknown id; the one without it
// builds on this and throws UnknownUnitException.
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
    // Finds the first digits anywhere in the text, hence the test for position 0 below: "12" is
    // looked up as id 12, while "km2" matches at position 2 and goes on to the names. A unit whose
    // name begins with a digit can't be found by name.
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    // A leading digit makes the whole text a unit id (so "7m" is id 0).
    const QRegularExpressionMatch match = digits.match(name);
    if (match.hasMatch() && match.capturedStart() == 0)
        return unitByID(name.toInt(nullptr, 10), std::nothrow);

    // All double quotes are removed, not just an outer pair, so a name taken with its quotes still
    // matches.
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

// Compares the text exactly, without removing quotes, and returns null if no unit has this
// description.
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

// Unlike unitByName(), this neither accepts an id as text nor removes quotes: "5" is compared as a
// name.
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

// The same copies as coordinateUnits() but without degrees, an angle being no measure of distance.
QList<LinearUnit> ProjectionParamsManager::distanceUnits() const
{
    QList<LinearUnit> units;
    for (const auto &unit : m_units)
        if (unit->id != kDegreeUnitId)
            units.append(LinearUnit(*unit));
    return units;
}

QList<LinearUnit> ProjectionParamsManager::areaUnits() const { return unitCopies(m_areas); }

// Like the other append methods, it adds the row at the end without looking for a duplicate id.
// The separate allocation keeps pointers to earlier rows valid when the vector grows.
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

} // namespace norvia::cs
