/*
 * Translates between the kit's projection record and the text of a CoordSys clause, in both
 * directions. Writing looks up unit, ellipsoid and projection codes in the tables and appends the
 * parameters in the order their clause type needs. Reading strips the keyword and the tail, splits
 * the rest into items, takes the datum first and then fills the record from a kit map type before
 * the clause values go in. Both directions share the code tables, so a changed row affects writing
 * and reading alike. A clause that cannot be written comes out empty or as NonEarth, and one that
 * cannot be read gives false.
 */
#include <norvia/panorama/ClauseBridge.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/ProjectionParamsManager.h>

#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

namespace norvia {

namespace {

// The record holds angles in radians, the clause in degrees.
constexpr double ToDegrees = 57.29577951308232;
constexpr double ToRadians = 0.017453292519943295;
// Ellipsoid code telling that the axis and flattening stand in the ellipsoid record instead of the
// kit's own list.
constexpr int EllipsoidGiven = 1000;
constexpr int UnitDegree = 65;

using Pair = QPair<int, int>;

// Kit ellipsoid code -> clause ellipsoid number; either way the first match counts.
const Pair Ellipsoids[] = {{1, 3},   {2, 1},   {6, 40},  {3, 5},   {4, 6},   {5, 7},   {7, 14},  {8, 9},  {9, 28},
                           {45, 54}, {10, 57}, {47, 57}, {11, 0},  {13, 4},  {14, 24}, {15, 41}, {16, 22}, {17, 19},
                           {18, 20}, {19, 23}, {20, 11}, {21, 2},  {27, 15}, {33, 42}, {34, 46}, {35, 47}, {36, 25},
                           {38, 44}, {39, 45}, {40, 21}, {41, 51}, {42, 31}, {46, 56}};

// Kit projection code -> clause projection type.
const Pair Projections[] = {{1, 8},   {4, 29},  {5, 20},  {6, 28},  {7, 29},  {8, 10},  {10, 27},
                            {11, 27}, {13, 20}, {17, 8},  {20, 6},  {18, 6},  {19, 13}, {21, 9},
                            {22, 3},  {23, 20}, {24, 29}, {27, 33}, {29, 27}, {30, 29}, {32, 8},
                            {33, 1},  {34, 11}, {35, 10}, {36, 10}, {38, 28}, {39, 31}};

// Kit unit code -> clause unit name; empty: no clause unit.
const QHash<int, QString> UnitNames = {
    {5, QStringLiteral("km")}, {0, QStringLiteral("m")},       {2, QStringLiteral("cm")}, {3, QStringLiteral("mm")},
    {16, QStringLiteral("ft")}, {65, QStringLiteral("degree")}, {1, QString()},           {4, QString()},
    {66, QString()},            {64, QString()},                {67, QString()}};

// Gives nothing for a code without a row; the callers then fall back to a simpler clause.
template <std::size_t N>
std::optional<int> forward(const Pair (&table)[N], int kit)
{
    for (const Pair &pair : table)
        if (pair.first == kit)
            return pair.second;
    return std::nullopt;
}

// Several kit codes may share one clause number, so row order decides: clause ellipsoid 57 gives
// kit code 10, not 47, and clause projection 8 gives 1, not 17 or 32. Moving rows changes what is
// read back.
template <std::size_t N>
std::optional<int> backward(const Pair (&table)[N], int clause)
{
    for (const Pair &pair : table)
        if (pair.second == clause)
            return pair.first;
    return std::nullopt;
}

// The letters of one row share an easting, which replaces the record's, and an offset, which is
// added to the record's northing.
struct ZoneLetter
{
    const char *letters;
    double easting;
    double northingOffset;
};

const ZoneLetter ZoneLetters[] = {
    {"CF", 250000, -11057.628}, {"D", 250000, -14743.504}, {"ERU", 300000, -14743.504}, {"G", 300000, -16586.442},
    {"IP", 250000, -12900.566}, {"J", 400000, -16586.442}, {"L", 500000, -16586.442},   {"M", 300000, -12900.566},
    {"Q", 400000, -11057.628},  {"S", 400000, -12900.566}, {"T", 300000, -11057.628},   {"VX", 300000, -9414.7},
    {"W", 500000, -11057.628},
};

// Zero must be kept out, because strchr finds the terminating null of a string and would match the
// first row. Matching is case-sensitive; a letter without a row gets easting 250000 and no offset.
ZoneLetter zoneLetter(int letter)
{
    for (const ZoneLetter &zone : ZoneLetters)
        if (letter > 0 && letter < 128 && std::strchr(zone.letters, letter))
            return zone;
    return {"", 250000, 0};
}

// Six significant digits: 500000 stays as it is, 1000000 becomes 1e+06. The transverse Mercator
// offsets need more digits and are formatted separately.
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

bool oneOf(int value, std::initializer_list<int> values)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The record's zone, or the zone its frame lies in when the two are more than one apart.
int transverseMercatorZone(const MAPREGISTEREX &reg, HMAP map)
{
    // Stays in force when there is no map, the frame kind is another, the border cannot be read or
    // the frame is empty.
    int zone = reg.ZoneNumber;
    DFRAME frame{};
    if ((reg.FrameKind == 1 || reg.FrameKind == 9) && map && mapGetTotalBorder(map, &frame, 3)) {
        const double x = std::min(frame.Y1, frame.Y2), width = std::abs(frame.Y2 - frame.Y1);
        if (width > 0 && frame.X2 - frame.X1 > 0) {
            // The middle of the frame's Y range in millions, rounded to the nearest whole. For Y
            // from 7200000 to 7400000, (14400000 + 200000) / 2000000 is 7.3, which gives zone 7.
            const int fromFrame = int(std::floor((2 * x + width) / 2000000 + 0.5));
            // Shifted by one so that 0 to 2 means neighbouring or equal zones. With 7 from the
            // frame, a record zone of 6 gives 2 and is kept, while 0 gives 8 and is replaced by 7.
            const int apart = fromFrame - zone + 1;
            if (apart < 0 || apart > 2)
                zone = fromFrame;
        }
    }
    return zone;
}

// Group 1 tells the two kinds of clause apart, group 2 is everything after the heading, line
// breaks included. It expects the leading keyword to be gone already.
const QRegularExpression &headPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(NonEarth|Earth\\s+Projection)\\s*(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// Group 1 is what stands before the closing part. It is greedy, so the cut falls before the last
// of these words.
const QRegularExpression &tailPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(.*)\\s+(Bounds|Affine)"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

// A digit directly followed by a comma marks a clause with an item list. The Bounds part has to be
// cut off first, since its coordinates would match as well.
const QRegularExpression &itemsPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(\\d+),"));
    return pattern;
}

const QRegularExpression &unitsPattern()
{
    static const QRegularExpression pattern(QStringLiteral("Units\\s+\"(.+)\""),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The comma-separated items of a clause; reading past the last one fails the filling.
class Items
{
public:
    // Callers check size() or has() before reading an index. Text that is not a number reads as 0,
    // without an error.
    explicit Items(QStringList items) : m_items(std::move(items)) {}
    int size() const { return int(m_items.size()); }
    bool has(int index) const { return index >= 0 && index < size(); }
    int integer(int index) const { return m_items.at(index).trimmed().toInt(); }
    double real(int index) const { return m_items.at(index).trimmed().toDouble(); }

private:
    QStringList m_items;
};

// The kit ellipsoid code of a clause ellipsoid number; a catalogue ellipsoid
// the kit lacks goes into the ellipsoid record.
bool setEllipsoid(int clauseNumber, MAPREGISTEREX &reg, ELLIPSOIDPARAM &ellipsoid)
{
    // For an ellipsoid the kit knows, only the code is set and the ellipsoid record stays
    // untouched.
    if (const auto kit = backward(Ellipsoids, clauseNumber)) {
        reg.EllipsoideKind = *kit;
        return true;
    }
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    const auto params = factory ? factory->projectionParamsManager() : nullptr;
    // A missing factory or manager counts as an ellipsoid not found, which makes the whole clause
    // unreadable.
    const cs::MIEllipsoidParam *found = params ? params->ellipsoidByID(clauseNumber) : nullptr;
    if (!found)
        return false;
    ellipsoid.SemiMajorAxis = found->semiMajor;
    ellipsoid.InverseFlattening = found->invFlattening;
    reg.EllipsoideKind = EllipsoidGiven;
    return true;
}

// Reads the datum items from item 1; the index of the item after them, or -1.
int readDatum(const Items &items, MAPREGISTEREX &reg, DATUMPARAM &datum, ELLIPSOIDPARAM &ellipsoid)
{
    // 999 and 9999 spell the datum out in the clause: the ellipsoid at item 2, shifts at 3 to 5,
    // and for 9999 also rotations at 6 to 8, scale at 9 and a closing item at 10. So the next
    // index is 6 or 11. Any other number is looked up in the catalogue.
    const int d = items.integer(1);
    if (d == 999 || d == 9999) {
        const int last = d == 999 ? 5 : 10;
        if (!items.has(last) || !setEllipsoid(items.integer(2), reg, ellipsoid))
            return -1;
        datum.Count = d == 999 ? 3 : 7;
        datum.DX = items.real(3);
        datum.DY = items.real(4);
        datum.DZ = items.real(5);
        if (d == 9999) {
            datum.RX = items.real(6);
            datum.RY = items.real(7);
            datum.RZ = items.real(8);
            // The clause gives the scale in parts per million, the record as a plain ratio: 2.5
            // becomes 0.0000025. Writing multiplies by 1000000 to undo this.
            datum.M = items.real(9) * 0.000001;
            // Only a zero closing item is accepted, which is also what writing puts there.
            if (items.real(10) != 0)
                return -1;
        }
        return last + 1;
    }
    const auto factory = cs::OrvexFactory::defaultOrvexFactory();
    const auto params = factory ? factory->projectionParamsManager() : nullptr;
    const cs::MIDatumParam *found = params ? params->datumByID(d) : nullptr;
    if (!found || !setEllipsoid(found->ellipsoidId, reg, ellipsoid))
        return -1;
    // The three-parameter step comes first, so that a datum with all seven ends with a count of 7.
    // When neither applies, the datum record stays as the caller passed it.
    if (found->has3Params()) {
        datum.DX = found->dx;
        datum.DY = found->dy;
        datum.DZ = found->dz;
        datum.Count = 3;
    }
    if (found->has7Params()) {
        datum.RX = found->rx;
        datum.RY = found->ry;
        datum.RZ = found->rz;
        datum.M = found->scale * 0.000001;
        datum.Count = 7;
    }
    // A catalogue datum takes up item 1 alone.
    return 2;
}

// The record parts a filling keeps from the entry.
struct KeptParts
{
    // Must be built before mapRegisterFromMapType is called on the record, otherwise the entry
    // values are no longer there to copy.
    explicit KeptParts(const MAPREGISTEREX &reg) : reg88(reg.Reserved88) { std::memcpy(kept, reg.Kept, sizeof kept); }
    // With all set, the 36 saved bytes go back, otherwise just the last four. Reserved88 is put
    // back either way.
    void restore(MAPREGISTEREX &reg, bool all) const
    {
        if (all)
            std::memcpy(reg.Kept, kept, sizeof kept);
        else
            std::memcpy(reg.Kept + 32, kept + 32, 4); // offset 36
        reg.Reserved88 = reg88;
    }
    std::uint8_t kept[36];
    std::int32_t reg88;
};

} // namespace

// Goes from the least to the most specific: no unit name gives an empty string, then come
// NonEarth, the degree forms and last a projection with its parameters.
QString clauseFromProjection(const MAPREGISTEREX &reg, const DATUMPARAM &datum, const ELLIPSOIDPARAM &, HMAP map)
{
    const QString unit = UnitNames.value(reg.MaterialProjection);
    if (unit.isEmpty())
        return {};
    const QString nonEarth = QStringLiteral("CoordSys NonEarth Units \"%1\"").arg(unit);
    if (reg.MapType == 5)
        return nonEarth;
    // Without a clause ellipsoid there is no datum to write, so degrees give the bare
    // longitude/latitude form and other units NonEarth. EllipsoidGiven has no row and ends here
    // too.
    const auto e = forward(Ellipsoids, reg.EllipsoideKind);
    if (!e)
        return reg.MaterialProjection == UnitDegree ? QStringLiteral("CoordSys Earth Projection 1, 0") : nonEarth;
    // The datum is written in the seven-parameter form whatever its count; the closing 0 is the
    // item readDatum insists on.
    const QString datumText = QStringLiteral("9999, %1, %2, %3, %4, %5, %6, %7, %8, 0")
                                  .arg(QString::number(*e), number(datum.DX), number(datum.DY), number(datum.DZ),
                                       number(datum.RX), number(datum.RY), number(datum.RZ),
                                       number(datum.M * 1000000));
    if (reg.MaterialProjection == UnitDegree)
        return QStringLiteral("CoordSys Earth Projection 1, ") + datumText;
    const auto type = forward(Projections, reg.MapProjection);
    if (!type)
        return nonEarth;
    const int l = *type;
    QString clause = QStringLiteral("CoordSys Earth Projection %1, %2, \"%3\", %4")
                         .arg(QString::number(l), datumText, unit, number(reg.AxisMeridian * ToDegrees));
    auto append = [&clause](const QString &item) { clause += QStringLiteral(", ") + item; };
    // These types end with the central meridian, matching the single field read back for 10, 11
    // and 13.
    if (l >= 10 && l <= 17)
        return clause;
    // From here the order of the appends is the clause format: latitude, parallels, scale, then
    // offsets. mapProjectionFromClause reads by position, so the two must change together. A
    // latitude beyond 90 degrees either way is written as 0.
    if (!oneOf(l, {2, 26, 33})) {
        const double latitude = reg.MainPointParallel * ToDegrees;
        append(number(latitude > 90 || latitude < -90 ? 0 : latitude));
    }
    if (oneOf(l, {2, 3, 6, 9, 19, 26, 32, 33}))
        append(number(reg.FirstMainParallel * ToDegrees));
    if (oneOf(l, {3, 6, 9, 19}))
        append(number(reg.SecondMainParallel * ToDegrees));
    // A scale that is zero or negative counts as not set and is written as 1, as it is for map
    // type 18.
    if (oneOf(l, {7, 8, 20, 21, 22, 23, 24, 31}))
        append(number(reg.ScaleFactor <= 0 || reg.MapType == 18 ? 1 : reg.ScaleFactor));
    if (l == 8) {
        const int zone = transverseMercatorZone(reg, map);
        double easting = reg.FalseEasting, northing = reg.FalseNorthing;
        if (reg.MapType == 13 || reg.MapType == 18) {
            const ZoneLetter letter = zoneLetter(reg.ZoneIdent);
            easting = letter.easting;
            northing += letter.northingOffset;
        }
        // The zone goes in front of the easting as millions: zone 7 with 500000 gives 7500000.
        // Fixed notation keeps all digits, where number() would round to six.
        append(QString::number(zone * 1000000.0 + easting, 'f', 0));
        append(QString::number(northing, 'f', 3));
        return clause;
    }
    if (oneOf(l, {4, 5, 28, 29})) {
        // Reading takes just longitude and latitude for 28 and 29 and passes over this item.
        append(QStringLiteral("90"));
        return clause;
    }
    if (l == 2)
        return clause;
    append(number(reg.FalseEasting));
    append(number(reg.FalseNorthing));
    return clause;
}

// A null map or a projection that cannot be read gives an empty clause. The map is passed on so
// that the transverse Mercator zone can be checked against its frame.
QString clauseFromMapProjection(HMAP map)
{
    if (!map)
        return {};
    MAPREGISTEREX reg{};
    DATUMPARAM datum{};
    ELLIPSOIDPARAM ellipsoid{};
    if (!mapGetDocProjection(map, &reg, &datum, &ellipsoid))
        return {};
    return clauseFromProjection(reg, datum, ellipsoid, map);
}

// All three records are needed, since each may be written to. A refusal can come after some of
// them have been changed, so their contents count only when the result is true.
bool mapProjectionFromClause(const QString &clause, MAPREGISTEREX *reg, DATUMPARAM *datum, ELLIPSOIDPARAM *ellipsoid)
{
    if (!reg || !datum || !ellipsoid)
        return false;
    // A clause as systems write it starts with its keyword.
    static const QRegularExpression keyword(QStringLiteral("^\\s*(CoordSys|Orvex)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString text = clause;
    text.remove(keyword);
    const QRegularExpressionMatch head = headPattern().match(text);
    if (!head.hasMatch())
        return false;
    QString rest = head.captured(2);
    const QRegularExpressionMatch tail = tailPattern().match(rest);
    if (tail.hasMatch())
        rest = tail.captured(1);
    QStringList parts;
    if (itemsPattern().match(rest).hasMatch()) {
        // Splitting leaves blanks and quotes in the items; the numeric readers trim the blanks.
        parts = rest.split(QLatin1Char(','));
    } else if (head.captured(1).compare(QLatin1String("NonEarth"), Qt::CaseInsensitive) == 0) {
        const QRegularExpressionMatch units = unitsPattern().match(rest);
        // Brings the short form, such as NonEarth Units "m", into the shape of a list with
        // projection 0. An Earth clause without a list yields no items and fails the size check
        // below.
        if (units.hasMatch())
            parts = QStringList{QStringLiteral("0"), units.captured(1)};
    }
    const Items items(parts);
    if (items.size() < 2)
        return false;
    int p = items.integer(0);
    // An odd number of thousands is refused, an even one is dropped: 2008 is read as 8, 1008 gives
    // false.
    if (p > 999) {
        if ((p / 1000) % 2 == 1)
            return false;
        p %= 1000;
    }
    const KeptParts kept(*reg);
    // Returns before any datum is read, so the datum record keeps its entry values.
    if (p == 0) {
        if (!mapRegisterFromMapType(2, reg))
            return false;
        reg->MapProjection = 27;
        reg->EllipsoideKind = EllipsoidGiven;
        *ellipsoid = {6370997, 0};
        reg->MaterialProjection = 0;
        reg->AxisMeridian = 0;
        reg->FirstMainParallel = 0;
        reg->DeviceCapability = 3;
        reg->DataProjection = -1;
        reg->FlagRealPlace = 0;
        reg->Length = sizeof(MAPREGISTEREX);
        kept.restore(*reg, true);
        return true;
    }
    const int afterDatum = readDatum(items, *reg, *datum, *ellipsoid);
    if (afterDatum < 0)
        return false;
    // Set by readDatum, but mapRegisterFromMapType works on the same record afterwards, so the
    // code is held here and written back after the call.
    const int ellipsoidCode = reg->EllipsoideKind;
    // Has to come before the table search: 1 also has a row in Projections, which would lead to
    // the general path.
    if (p == 1) {
        if (!mapRegisterFromMapType(16, reg))
            return false;
        reg->EllipsoideKind = ellipsoidCode;
        reg->DeviceCapability = -1;
        reg->DataProjection = -7;
        reg->FlagRealPlace = 1;
        reg->Length = sizeof(MAPREGISTEREX);
        kept.restore(*reg, false);
        return true;
    }
    const auto kitProjection = backward(Projections, p);
    if (!kitProjection)
        return false;
    // Chooses the kit map type that the record starts from; the clause values are then laid over
    // it.
    if (!mapRegisterFromMapType(p == 8 ? 12 : p == 10 ? 19 : 2, reg))
        return false;
    reg->MapProjection = *kitProjection;
    reg->EllipsoideKind = ellipsoidCode;
    reg->MaterialProjection = 0;

    enum Field { Lon, Lat, Scale, Easting, Northing, First, Second };
    // The fields in clause order for each type. The branches cover the types that can reach this
    // point, so a new row in Projections needs its place here too, or its parameters are never
    // read.
    QList<Field> fields;
    if (oneOf(p, {8, 20, 31}))
        fields = {Lon, Lat, Scale, Easting, Northing};
    else if (oneOf(p, {3, 6, 9}))
        fields = {Lon, Lat, First, Second, Easting, Northing};
    else if (p == 27)
        fields = {Lon, Lat, Easting, Northing};
    else if (oneOf(p, {28, 29}))
        fields = {Lon, Lat};
    else if (p == 33)
        fields = {Lon, First, Easting, Northing};
    else if (oneOf(p, {10, 11, 13}))
        fields = {Lon};
    // The unit name stands at afterDatum.
    const int first = afterDatum + 1;
    // Checks the last index needed before anything is read. For type 8 with a 999 datum the unit
    // is item 6 and the fields are 7 to 11, so twelve items are required. Further items are
    // ignored.
    if (!fields.isEmpty() && !items.has(first + int(fields.size()) - 1))
        return false;
    for (int i = 0; i < fields.size(); ++i) {
        const double value = items.real(first + i);
        switch (fields.at(i)) {
        case Lon: reg->AxisMeridian = value * ToRadians; break;
        case Lat: reg->MainPointParallel = value * ToRadians; break;
        case First: reg->FirstMainParallel = value * ToRadians; break;
        case Second: reg->SecondMainParallel = value * ToRadians; break;
        case Scale: reg->ScaleFactor = value; break;
        case Easting: reg->FalseEasting = value; break;
        case Northing: reg->FalseNorthing = value; break;
        }
    }
    reg->Length = sizeof(MAPREGISTEREX);
    reg->DeviceCapability = 0;
    reg->DataProjection = -1;
    reg->FlagRealPlace = 1;
    // Comes last and restores all 36 bytes, unlike the longitude/latitude case, which brings back
    // only four of them.
    kept.restore(*reg, true);
    return true;
}

} // namespace norvia
