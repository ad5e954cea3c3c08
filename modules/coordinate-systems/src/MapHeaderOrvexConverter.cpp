/*
 * Translates between clause text and TABProjInfo_t records, compares records and writes them into
 * templates. Reading splits the lower-cased text into tokens, drops the keywords and lets the
 * first token choose between the earth and non-earth readers; affine part and bounds are then
 * taken from the original text. Writing an earth system first settles the datum number, which
 * decides whether ellipsoid and shifts are spelled out. Parsing, and writing earth systems, need
 * the default OrvexFactory for its catalogue and throw without it.
 */
#include "norvia/cs/MapHeaderOrvexConverter.h"

#include "norvia/cs/ClauseParts.h"
#include "norvia/cs/CoordSystemUtils.h"
#include "norvia/cs/Exceptions.h"
#include "norvia/cs/OrvexFactory.h"
#include "norvia/cs/ProjectionParamsManager.h"

#include <norvia/utils/ToString.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

namespace norvia::cs {

namespace {

// Datum numbers whose values stand in the clause itself: 999 with ellipsoid and three shifts, 9999
// with five more parameters.
constexpr int kUserDatum3 = 999;
constexpr int kUserDatum7 = 9999;
// In the first record of a comparison this marks a field that was left open.
constexpr int kUnset = 255;
constexpr int kDatum0Ellipsoid = 29;
constexpr int kMaxProjection = 35;
// Upper limit for projection parameters read or written; the 7 that paramCount gives for
// projection 35 is cut to it.
constexpr int kMaxParams = 6;
constexpr double kZeroEpsilon = 1e-12;

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::MapHeaderOrvexConverter", text); }

// The inside of a double-quoted part, or a run without blanks, commas and parentheses.
const QRegularExpression &tokenPattern()
{
    static const QRegularExpression re(QStringLiteral("\"([^\"]*)\"|([^ ,()]+)"));
    return re;
}

const QRegularExpression &typePattern()
{
    // Accepts a token made of digits alone, or one that contains "units" anywhere.
    static const QRegularExpression re(QStringLiteral("^\\d+$|units"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &extrasPattern()
{
    // Lower case is enough, because the tokens come from text that has already been lower-cased.
    static const QRegularExpression re(QStringLiteral("affine|units|bounds"));
    return re;
}

const QString &unitsToken()
{
    static const QString text = QStringLiteral("units");
    return text;
}

const QString &xmlTemplate()
{
    // The markers follow the value order of fillTemplate, so the two have to change together.
    static const QString text = QStringLiteral(
        "<cs prj=\"%1\" el=\"%2\" u=\"%3\" pp0=\"%4\" pp1=\"%5\" pp2=\"%6\" pp3=\"%7\" pp4=\"%8\" pp5=\"%9\" "
        "datum=\"%10\" sx=\"%11\" sy=\"%12\" sz=\"%13\" dp0=\"%14\" dp1=\"%15\" dp2=\"%16\" dp3=\"%17\" dp4=\"%18\" "
        "xmin=\"%19\" ymin=\"%20\" xmax=\"%21\" ymax=\"%22\"/>");
    return text;
}

QStringList tokenize(const QString &text)
{
    QStringList tokens;
    for (auto it = tokenPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Whichever alternative matched is the last captured group: a quoted "survey ft" arrives
        // through group 1 without its quotes and with its blank, a bare 104 through group 2.
        tokens.append(match.captured(match.lastCapturedIndex()));
    }
    return tokens;
}

// How many parameters follow the unit; projections not listed, such as 1, have none. Reader and
// writer both rely on it, so a changed count alters which clauses can be read back.
int paramCount(int projection)
{
    switch (projection) {
    case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17:
        return 1;
    case 2: case 26:
        return 2;
    case 4: case 5: case 28: case 29:
        return 3;
    case 18: case 25: case 27: case 30: case 33:
        return 4;
    case 8: case 20: case 21: case 22: case 23: case 24: case 31: case 34:
        return 5;
    case 3: case 6: case 7: case 9: case 19: case 32:
        return 6;
    case 35:
        return 7;
    default:
        return 0;
    }
}

// Throws when no factory is set, unlike unitText, which then falls back to the bare code.
std::shared_ptr<ProjectionParamsManager> defaultCatalogue()
{
    const auto factory = OrvexFactory::defaultOrvexFactory();
    if (!factory)
        throw CoordSystemException(tr("Не проинициализированы КС"));
    return factory->projectionParamsManager();
}

// An unknown unit reads as metres.
std::uint8_t unitCodeOf(const ProjectionParamsManager &catalogue, const QString &text)
{
    const MIUnitConvParam *unit = catalogue.unitByName(text, std::nothrow);
    return static_cast<std::uint8_t>(unit ? unit->id : LinearUnit::Meters);
}

// The quoted clause name of the unit, or the bare code when the catalogue
// does not know it.
QString unitText(int code)
{
    const auto factory = OrvexFactory::defaultOrvexFactory();
    const MIUnitConvParam *unit = factory ? factory->projectionParamsManager()->unitByID(code, std::nothrow) : nullptr;
    return unit ? QStringLiteral("\"%1\"").arg(unit->name()) : QString::number(code);
}

QString num(double value) { return utils::toString(value); }

// The affine unit and A ... F put into the pattern's %1 ... %7.
QString affineText(const QString &pattern, const TABProjInfo_t &info)
{
    // All seven strings go into one arg() call, so a percent sign in a unit name is not taken for
    // a marker.
    return pattern.arg(unitText(info.nAffineUnits), num(info.dAffineParamA), num(info.dAffineParamB),
                       num(info.dAffineParamC), num(info.dAffineParamD), num(info.dAffineParamE),
                       num(info.dAffineParamF));
}

bool isZero(double value) { return std::fabs(value) <= kZeroEpsilon; }

// The datum number a record is written with: its own one when the catalogue
// agrees, the catalogue's match for an unnumbered datum, else explicit values.
int datumToWrite(const TABProjInfo_t &info, const ProjectionParamsManager &catalogue)
{
    const double shifts[3] = {info.dDatumShiftX, info.dDatumShiftY, info.dDatumShiftZ};
    const auto nearZero = [](double v) { return nearlyEqual(v, 0.0); };
    // Tested before the catalogue search, so this ellipsoid with no shifts and no parameters is
    // written as datum 0 whatever number the record has.
    if (info.nEllipsoidId == kDatum0Ellipsoid && std::all_of(std::begin(shifts), std::end(shifts), nearZero)
        && std::all_of(std::begin(info.adDatumParams), std::end(info.adDatumParams), nearZero))
        return 0;

    const int found = catalogue.findDatumByParams(info.nEllipsoidId, shifts[0], shifts[1], shifts[2],
                                                  info.adDatumParams[0], info.adDatumParams[1], info.adDatumParams[2],
                                                  info.adDatumParams[3], info.adDatumParams[4]);
    const int given = info.nDatumId;
    // A given -1 does not count as agreement, even if the search answers -1 as well.
    if (found == given && given != -1)
        return given;
    // Explicit values that match a catalogue row get its number: given 999 and found 104, the
    // clause says 104. A different positive catalogue number in the record is not replaced here.
    if (found > 0 && (given == 0 || MapHeaderOrvexConverter::isUserDatum(given)))
        return found;
    // With no shifts to spell out, the given number stands.
    if (std::all_of(std::begin(shifts), std::end(shifts), isZero))
        return given;
    // Shifts of 10, 20, 30 with all parameters zero need only 999; a scale of 1 besides them needs
    // 9999.
    return std::all_of(std::begin(info.adDatumParams), std::end(info.adDatumParams), isZero) ? kUserDatum3
                                                                                                : kUserDatum7;
}

// Reads the tokens by position: projection, datum, the values of a user datum, unit, projection
// parameters. The caller guarantees at least two tokens.
void readEarth(const QStringList &tokens, const ProjectionParamsManager &catalogue, TABProjInfo_t &info)
{
    const int number = tokens[0].toInt();
    // Thousands are dropped, so 1008 and 2008 both give projection 8.
    const int projection = number % 1000;
    if (projection < 0 || projection > kMaxProjection)
        throw CoordSystemException(tr("Неверное значение проекции:%1").arg(number));
    info.nProjId = static_cast<std::uint8_t>(projection);
    // Only projection 1 may end after the datum; the others need at least a unit.
    if (projection != 1 && tokens.size() == 2)
        throw NotEnoughtParamsException();

    info.nDatumId = static_cast<std::int16_t>(tokens[1].toInt());
    int next = 2;
    if (MapHeaderOrvexConverter::isUserDatum(info.nDatumId)) {
        // Ellipsoid and shifts fill tokens 2 to 5, which puts the unit at 6; the five parameters
        // of 9999 fill 6 to 10 and move it to 11.
        if (tokens.size() > 5) {
            info.nEllipsoidId = static_cast<std::uint8_t>(tokens[2].toInt());
            info.dDatumShiftX = tokens[3].toDouble();
            info.dDatumShiftY = tokens[4].toDouble();
            info.dDatumShiftZ = tokens[5].toDouble();
            next = 6;
            if (info.nDatumId == kUserDatum7 && tokens.size() > 10) {
                for (int i = 0; i < 5; ++i)
                    info.adDatumParams[i] = tokens[6 + i].toDouble();
                next = 11;
            }
        }
    } else {
        // A numbered datum has its values copied into the record, so that later comparison and
        // writing can work on the figures. The rotations keep the catalogue's sign.
        const MIDatumParam *datum = catalogue.datumByID(info.nDatumId);
        if (!datum)
            throw CoordSystemException(tr("Не могу определить дополнительные параметры датума"));
        info.nEllipsoidId = static_cast<std::uint8_t>(datum->ellipsoidId);
        info.dDatumShiftX = datum->dx;
        info.dDatumShiftY = datum->dy;
        info.dDatumShiftZ = datum->dz;
        info.adDatumParams[0] = datum->rx;
        info.adDatumParams[1] = datum->ry;
        info.adDatumParams[2] = datum->rz;
        info.adDatumParams[3] = datum->scale;
        info.adDatumParams[4] = datum->primeMeridian;
    }

    // Such a word ends the positional part; what follows it is left to readAffineAndBounds.
    const auto isExtra = [&](int i) { return extrasPattern().match(tokens[i]).hasMatch(); };
    // Whatever token follows the datum part is the unit.
    if (next < tokens.size() && !isExtra(next))
        info.nUnitsId = unitCodeOf(catalogue, tokens[next++]);
    // For 8, 104, "m", 9, 0, 0.9996, 500000, 0 the unit is token 2 and the count is 5, so tokens 3
    // to 7 fill adProjParams[0] to [4]. A shorter list leaves the remaining slots as they were.
    const int count = std::min(paramCount(projection), kMaxParams);
    for (int i = 0; i < count && next < tokens.size() && !isExtra(next); ++i, ++next)
        info.adProjParams[i] = tokens[next].toDouble();
}

void readNonEarth(const QStringList &tokens, const ProjectionParamsManager &catalogue, TABProjInfo_t &info)
{
    info.nProjId = 0;
    const int units = tokens.indexOf(unitsToken());
    // The unit follows the word "units" where there is one, else it is the second token, right
    // after the projection number 0.
    const int at = units < 0 ? 1 : units + 1;
    if (at >= tokens.size())
        throw CoordSystemException(tr("Не могу определить единицы измерения."));
    info.nUnitsId = unitCodeOf(catalogue, tokens[at]);
}

void readAffineAndBounds(const QString &text, const ProjectionParamsManager &catalogue, TABProjInfo_t &info)
{
    const auto [affine, bounds] = affineParamsAndBoundsFromPrj(text);
    if (!affine.isEmpty()) {
        // An affine part in a unit we do not know is dropped.
        if (const MIUnitConvParam *unit = catalogue.unitByName(affine[0], std::nothrow)) {
            info.nAffineFlag = 1;
            info.nAffineUnits = static_cast<std::uint8_t>(unit->id);
            // value() gives an empty string past the end of the list, so a missing coefficient
            // reads as 0.
            info.dAffineParamA = affine.value(1).toDouble();
            info.dAffineParamB = affine.value(2).toDouble();
            info.dAffineParamC = affine.value(3).toDouble();
            info.dAffineParamD = affine.value(4).toDouble();
            info.dAffineParamE = affine.value(5).toDouble();
            info.dAffineParamF = affine.value(6).toDouble();
        }
    }
    // Bounds without a positive width and height are ignored, and the record keeps its flag and
    // limits unchanged.
    if (bounds.width() > 0 && bounds.height() > 0) {
        info.nBoundsFlag = 1;
        info.dBoundsMinX = bounds.left();
        info.dBoundsMinY = bounds.top();
        info.dBoundsMaxX = bounds.left() + bounds.width();
        info.dBoundsMaxY = bounds.top() + bounds.height();
    }
}

QString fillTemplate(const TABProjInfo_t &info, const QString &templateText, const QString &unit)
{
    // The order here gives the markers their meaning: %1 to %3 projection, ellipsoid and unit, %4
    // to %9 projection parameters, %10 datum, %11 to %13 shifts, %14 to %18 datum parameters, %19
    // to %22 bounds.
    QStringList values{QString::number(info.nProjId), QString::number(info.nEllipsoidId), unit};
    for (double p : info.adProjParams)
        values.append(num(p));
    values.append(QString::number(info.nDatumId));
    values << num(info.dDatumShiftX) << num(info.dDatumShiftY) << num(info.dDatumShiftZ);
    for (double p : info.adDatumParams)
        values.append(num(p));
    values << num(info.dBoundsMinX) << num(info.dBoundsMinY) << num(info.dBoundsMaxX) << num(info.dBoundsMaxY);
    // %N is the N-th value wherever it stands; a template may leave values out.
    QString text;
    text.reserve(templateText.size() + 16 * values.size());
    for (int i = 0; i < templateText.size(); ++i) {
        int number = 0;
        int digits = 0;
        // Takes up to two digits as long as the number stays within the list. With 22 values, %22
        // is the last one, while %23 becomes value 2 followed by a plain "3".
        while (templateText[i] == QLatin1Char('%') && digits < 2 && i + 1 + digits < templateText.size()
               && templateText[i + 1 + digits].isDigit()) {
            const int longer = number * 10 + templateText[i + 1 + digits].digitValue();
            if (longer > values.size())
                break;
            number = longer;
            ++digits;
        }
        if (number > 0) {
            // Values go straight to the output and are not scanned again, so a percent sign in a
            // unit name stays as it is.
            text += values[number - 1];
            // Skips the digits only; the loop's own step passes the percent sign.
            i += digits;
        } else {
            text += templateText[i];
        }
    }
    return text;
}

bool equal(double a, double b) { return nearlyEqual(a, b); }

template <std::size_t N>
bool allEqual(const double (&a)[N], const double (&b)[N])
{
    return std::equal(std::begin(a), std::end(a), std::begin(b), equal);
}

bool sameDatumValues(const TABProjInfo_t &a, const TABProjInfo_t &b)
{
    return equal(a.dDatumShiftX, b.dDatumShiftX) && equal(a.dDatumShiftY, b.dDatumShiftY)
        && equal(a.dDatumShiftZ, b.dDatumShiftZ) && allEqual(a.adDatumParams, b.adDatumParams);
}

bool sameAffine(const TABProjInfo_t &a, const TABProjInfo_t &b)
{
    // An open unit in a matches any unit in b, but not the other way round. The six coefficients
    // are compared even when both flags are off.
    return a.nAffineFlag == b.nAffineFlag && (a.nAffineUnits == kUnset || a.nAffineUnits == b.nAffineUnits)
        && equal(a.dAffineParamA, b.dAffineParamA) && equal(a.dAffineParamB, b.dAffineParamB)
        && equal(a.dAffineParamC, b.dAffineParamC) && equal(a.dAffineParamD, b.dAffineParamD)
        && equal(a.dAffineParamE, b.dAffineParamE) && equal(a.dAffineParamF, b.dAffineParamF);
}

bool sameBounds(const TABProjInfo_t &a, const TABProjInfo_t &b)
{
    return a.nBoundsFlag == b.nBoundsFlag && equal(a.dBoundsMinX, b.dBoundsMinX)
        && equal(a.dBoundsMinY, b.dBoundsMinY) && equal(a.dBoundsMaxX, b.dBoundsMaxX)
        && equal(a.dBoundsMaxY, b.dBoundsMaxY);
}

} // namespace

NotEnoughtParamsException::NotEnoughtParamsException()
    : std::logic_error(tr("Недостаточно параметров в строке prj").toStdString())
{
}

bool MapHeaderOrvexConverter::isUserDatum(int datum) { return datum == kUserDatum3 || datum == kUserDatum7; }

// Not symmetric: 255 as unit, ellipsoid or affine unit in a accepts whatever b has, while 255 in b
// gets no such treatment. Pass the record with open fields first.
bool MapHeaderOrvexConverter::compareTabProjInfo(const TABProjInfo_t &a, const TABProjInfo_t &b, bool withAffine,
                                                 bool withBounds)
{
    if (a.nProjId != b.nProjId)
        return false;
    if (a.nUnitsId != kUnset && a.nUnitsId != b.nUnitsId)
        return false;
    // An open ellipsoid skips the datum test as well.
    if (a.nEllipsoidId != kUnset) {
        if (a.nEllipsoidId != b.nEllipsoidId)
            return false;
        const int da = a.nDatumId;
        const int db = b.nDatumId;
        // An open datum in a can match only a b without a positive number, and then by its values.
        if (da == kUnset && db > 0)
            return false;
        const bool sameNumber = da != kUnset && da == db;
        if (!sameNumber) {
            // Two different positive numbers differ without a look at the values, so 104 and 115
            // fail at once. If either is zero or negative, as with 104 and 0, shifts and
            // parameters decide.
            if (da != kUnset && da > 0 && db > 0)
                return false;
            if (!sameDatumValues(a, b))
                return false;
        }
    }
    if (!allEqual(a.adProjParams, b.adProjParams))
        return false;
    if (withAffine && !sameAffine(a, b))
        return false;
    if (withBounds && !sameBounds(a, b))
        return false;
    return true;
}

QRectF MapHeaderOrvexConverter::boundForTabProj(const TABProjInfo_t &info)
{
    // Normalizing swaps reversed limits: a minimum of 10 and a maximum of 4 give a left edge of 4
    // and a width of 6.
    return QRectF(info.dBoundsMinX, info.dBoundsMinY, info.dBoundsMaxX - info.dBoundsMinX,
                  info.dBoundsMaxY - info.dBoundsMinY)
        .normalized();
}

QString MapHeaderOrvexConverter::tabProjInfoToString(const TABProjInfo_t &info) const
{
    QString text;
    if (info.nProjId != 0) {
        // Fetched only for earth systems, so a non-earth record can be written without a factory.
        const auto catalogue = defaultCatalogue();
        // May differ from info.nDatumId, so the tests below have to use this number and not the
        // record's.
        const int datum = datumToWrite(info, *catalogue);
        text = QStringLiteral("Earth Projection %1, %2").arg(info.nProjId).arg(datum);
        if (isUserDatum(datum)) {
            text += QStringLiteral(", %1, %2, %3, %4")
                        .arg(QString::number(info.nEllipsoidId), num(info.dDatumShiftX), num(info.dDatumShiftY),
                             num(info.dDatumShiftZ));
            if (datum == kUserDatum7)
                for (double p : info.adDatumParams)
                    text += QStringLiteral(", ") + num(p);
        }
    } else {
        text = QStringLiteral("NonEarth Units ");
    }

    // Projection 1 is written without a unit. A non-earth text already ends in "Units ", so its
    // unit follows without a comma.
    if (info.nProjId != 1) {
        if (info.nProjId != 0)
            text += QStringLiteral(", ");
        text += unitText(info.nUnitsId);
    }
    if (info.nProjId > 1) {
        const int count = std::min(paramCount(info.nProjId), kMaxParams);
        for (int i = 0; i < count; ++i)
            text += QStringLiteral(", ") + num(info.adProjParams[i]);
    }
    if (info.nAffineFlag)
        text += affineText(QStringLiteral(" Affine Units %1, %2, %3, %4, %5, %6, %7"), info);
    // Written last, after the affine part, and only when the flag is set.
    if (info.nBoundsFlag)
        text += boundsClause(info.dBoundsMinX, info.dBoundsMinY, info.dBoundsMaxX, info.dBoundsMaxY);
    return text;
}

TABProjInfo_t MapHeaderOrvexConverter::prjStrToTABProjInfo(const QString &text) const
{
    if (text.isEmpty())
        throw CoordSystemException(tr("Пустая входная строка"));

    TABProjInfo_t info;
    // Lower-casing lets the keywords match in any case; the original text is kept for the affine
    // and bounds step and for the error message.
    QStringList tokens = tokenize(text.toLower());
    // Files write the keyword "CoordSys", our own texts may say "Orvex".
    if (!tokens.isEmpty() && (tokens.first() == QLatin1String("coordsys") || tokens.first() == QLatin1String("orvex")))
        tokens.removeFirst();
    tokens.removeOne(QStringLiteral("coordsys"));
    tokens.removeOne(QStringLiteral("nonearth"));
    tokens.removeOne(QStringLiteral("projection"));
    const bool earth = tokens.removeOne(QStringLiteral("earth"));
    // "Earth" on its own stands for projection 1 with datum 0.
    if (tokens.isEmpty() && earth)
        tokens = QStringList{QStringLiteral("1"), QStringLiteral("0")};
    if (tokens.size() < 2)
        throw NotEnoughtParamsException();
    // Must come before toInt() below, which gives 0 for any word and would make unknown text pass
    // as a non-earth system.
    if (!typePattern().match(tokens[0]).hasMatch())
        throw CoordSystemException(tr("Не могу определить тип КС (%1)").arg(text));

    const auto catalogue = defaultCatalogue();
    // Both spellings lead here: "NonEarth Units" leaves "units" as the first token, the numeric
    // form starts with 0.
    if (tokens[0] == unitsToken() || tokens[0].toInt() == 0)
        readNonEarth(tokens, *catalogue, info);
    else
        readEarth(tokens, *catalogue, info);
    // Works on the untouched text, independently of where the positional reading stopped.
    readAffineAndBounds(text, *catalogue, info);
    return info;
}

QString MapHeaderOrvexConverter::tabProjInfoToTemplateString(const TABProjInfo_t &info, const QString &templateText) const
{
    return fillTemplate(info, templateText, unitText(info.nUnitsId));
}

QString MapHeaderOrvexConverter::tabProjInfoToInnerString(const TABProjInfo_t &info) const
{
    // rect is filled whatever the bounds flag says; the bound part added below appears only when
    // the flag is set.
    static const QString inner = QStringLiteral(
        "{prj=%1, ellips=%2, unit=%3, pars={%4, %5, %6, %7, %8, %9}, datum=%10 shift=(%11,%12,%13), "
        "datumpars={%14, %15, %16, %17, %18}} rect={(%19, %20) (%21, %22)}");
    QString text = tabProjInfoToTemplateString(info, inner);
    if (info.nAffineFlag)
        text += affineText(QStringLiteral(" affine={%1 {%2, %3, %4, %5, %6, %7}}"), info);
    if (info.nBoundsFlag)
        text += QStringLiteral(" bound={(%1, %2) (%3, %4)}")
                    .arg(num(info.dBoundsMinX), num(info.dBoundsMinY), num(info.dBoundsMaxX), num(info.dBoundsMaxY));
    return text;
}

// Parsing errors pass through to the caller. The quoted name from unitText would end the u
// attribute early, so the unit goes in as a number.
QString MapHeaderOrvexConverter::prjStrToXml(const QString &text) const
{
    const TABProjInfo_t info = prjStrToTABProjInfo(text);
    // The catalogue reader takes the unit as its plain code.
    return fillTemplate(info, xmlTemplate(), QString::number(info.nUnitsId));
}

} // namespace norvia::cs
