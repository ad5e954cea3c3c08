/*
 * Converts between SQLite values, Qt values and geometry blobs. Readers turn SQL arguments into
 * text, dates, numbers and geometries, and report unusable input by an empty or invalid result or
 * a flag, apart from the std::string reader, which throws. Writers set the result of an SQL
 * function and let SQLite copy the bytes, because their buffers are local. Geometry writers also
 * put coordinate systems and geometries into the engine cache, so that later reads of the same
 * bytes can reuse them. Column definitions for new tables are made here too.
 */
#include <norvia/engine/EngineConversions.h>

#include <norvia/engine/EngineCache.h>

#include <norvia/SqlTypes.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/decimal/QDecNumber.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/Surface.h>
#include <norvia/handles/Handles.h>
#include <norvia/serialization/Serializable.h>
#include <norvia/utils/Compare.h>

#include <QSqlQuery>
#include <QSqlResult>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <stdexcept>

namespace norvia::engine {

namespace {

const QString TimeFormat = QStringLiteral("hh:mm:ss.zzz");
// Fixed-width fields from the largest unit down, so for four-digit years the text sorts in time
// order.
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

// 1000-01-01 and, below, 9999-12-31 written as yyyymmdd numbers.
constexpr qint64 FirstYyyymmdd = 10000101;
constexpr qint64 LastYyyymmdd = 99991231;
constexpr qint64 LastSeconds = 17179869183; // 2^34 - 1
constexpr qint64 FileTimeEpochOffset = 116444735999995000; // 1970 in file-time ticks, less half a millisecond
constexpr qint64 TicksPerMs = 10000;
constexpr qint64 MsPerDay = 86400000;
constexpr double OleEpochDay = 25569; // 1970-01-01 as an OLE automation date

// Days from 1970 whose milliseconds still fit 64 bits.
constexpr double MaxOleDays = 1e11;

QDateTime localInstant(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime); }

QDateTime startOfYyyymmdd(qint64 n)
{
    // A yyyymmdd number that names no day, such as 20240231, gives an invalid result. startOfDay
    // is used because midnight may not exist on a day when the clocks change.
    const QDate date = yymmdd2Date(int(n));
    return date.isValid() ? date.startOfDay(Qt::LocalTime) : QDateTime();
}

// strtod and strtoll in the C locale, whatever locale the program runs in.
locale_t cLocale()
{
    // Made once and kept for the whole run. Without it, a program locale with a decimal comma
    // would read "1.5" as 1.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// Reads the longest numeric start and ignores what follows: "12abc" gives 12. Fails when no number
// stands at the start or the value is out of range, and then leaves out untouched.
bool parseDouble(const std::string &text, double &out)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtod sets errno on an error but does not clear it on success, so an older ERANGE would
    // otherwise count as a failure here.
    errno = 0;
    const double value = strtod_l(begin, &end, cLocale());
    if (end == begin || errno == ERANGE)
        return false;
    out = value;
    return true;
}

// Also reads just the start, so "12.9" gives 12. A number beyond 64 bits is a failure and is not
// clamped to the limit.
bool parseInt64(const std::string &text, qint64 &out)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    const long long value = strtoll_l(begin, &end, 10, cLocale());
    if (end == begin || errno == ERANGE)
        return false;
    out = value;
    return true;
}

int decNumberType() { return QDecNumber::registerMetaType(); }

EngineCache *cacheOf(sqlite3_context *context)
{
    // The user data has to be stored as an EngineCache pointer: a cast from void* makes no
    // adjustment for a derived class. Callers test the result for null.
    return static_cast<EngineCache *>(sqlite3_user_data(context));
}

} // namespace

std::string toString(sqlite3_value *value)
{
    // The text is requested before the byte count, since this call may convert the value and the
    // count must describe the converted form. Using the count also keeps zero bytes inside the
    // text. An SQL NULL has no text and throws here.
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!text)
        throw std::logic_error("SQLite value without text");
    return std::string(text, size_t(sqlite3_value_bytes(value)));
}

QString toQString(sqlite3_value *value)
{
    const void *text = sqlite3_value_text16(value);
    if (!text)
        return {};
    // SQLite counts bytes and QString counts 16-bit units, so 8 bytes make 4 characters. Unlike
    // the std::string version, NULL gives a null string.
    return QString(static_cast<const QChar *>(text), sqlite3_value_bytes16(value) / int(sizeof(QChar)));
}

QString toQStringUTF8(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

QString toString(const QDate &date) { return date.toString(Qt::ISODate); }
QString toString(const QTime &time) { return time.toString(TimeFormat); }
QString toString(const QDateTime &dateTime) { return dateTime.toString(DateTimeFormat); }

// Tries a full date-time first and takes its time part, then a bare ISO time, then the fixed
// format that toString writes. The first valid reading wins; if none fits, the time is invalid.
QTime toTime(sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return {};
    const QString text = toQStringUTF8(value);
    const QTime fromDateTime = QDateTime::fromString(text, Qt::ISODate).time();
    if (fromDateTime.isValid())
        return fromDateTime;
    const QTime iso = QTime::fromString(text, Qt::ISODate);
    if (iso.isValid())
        return iso;
    return QTime::fromString(text, TimeFormat);
}

QDate toDate(sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return {};
    const QString text = toQStringUTF8(value);
    const QDate fromDateTime = QDateTime::fromString(text, Qt::ISODate).date();
    if (fromDateTime.isValid())
        return fromDateTime;
    return QDate::fromString(text, Qt::ISODate);
}

// Works on the value's text, so a number gets no special reading here; the numeric rules are in
// int2Date and real2Date.
QDateTime toDateTime(sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return {};
    return QDateTime::fromString(toQStringUTF8(value), Qt::ISODate);
}

// The flag tells a real 0 from a failure: it is cleared first and set on success alone, so NULL,
// blobs and unreadable text return 0 with false. A stored float is cut to an integer by SQLite.
qint64 toInt64(sqlite3_value *value, bool *ok)
{
    if (ok)
        *ok = false;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        if (ok)
            *ok = true;
        return sqlite3_value_int64(value);
    case SQLITE_TEXT:
        break;
    default:
        return 0;
    }
    const std::string text = toString(value);
    qint64 result = 0;
    // strtoll would stop at the exponent and read "1e3" as 1, so such text goes through a double:
    // "1.5e3" gives 1500, while "1e19" exceeds the limit and fails.
    if (text.find_first_of("eE") != std::string::npos) {
        double number = 0;
        // Truncated toward zero; what does not fit 64 bits is no integer.
        if (!parseDouble(text, number) || !(std::fabs(number) < 9223372036854775808.0))
            return 0;
        result = qint64(number);
    } else if (!parseInt64(text, result)) {
        return 0;
    }
    if (ok)
        *ok = true;
    return result;
}

// Follows the same rules for the flag and for failures as toInt64, and text is read up to its
// first unusable character.
double toDouble(sqlite3_value *value, bool *ok)
{
    if (ok)
        *ok = false;
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        if (ok)
            *ok = true;
        return sqlite3_value_double(value);
    case SQLITE_TEXT:
        break;
    default:
        return 0;
    }
    double result = 0;
    if (!parseDouble(toString(value), result))
        return 0;
    if (ok)
        *ok = true;
    return result;
}

// 20240131 splits into 2024, then 131 / 100 = 1, then 31. Numbers that name no real day give an
// invalid QDate.
QDate yymmdd2Date(int n) { return QDate(n / 10000, n % 10000 / 100, n % 100); }

// The size of the number picks its meaning, and the yyyymmdd range is tested first. 20240131 is
// that day at local midnight; 1700000000 lies above the range and is seconds, 2023-11-14 22:13:20
// UTC; 133500000000000000 is beyond LastSeconds and counts as file time, 2024-01-17 21:20 UTC.
// Negative numbers are also taken as file time.
QDateTime int2Date(qint64 n)
{
    if (n >= FirstYyyymmdd && n <= LastYyyymmdd)
        return startOfYyyymmdd(n);
    if (n < 0 || n > LastSeconds) {
        // In 128 bits: n less the offset leaves the 64-bit range near its ends.
        const __int128 ms = (__int128(n) - FileTimeEpochOffset) / TicksPerMs;
        // After the division by 10000 the value fits 64 bits again. The half millisecond missing
        // from the offset makes the division round later times to the nearest millisecond.
        return localInstant(qint64(ms));
    }
    return localInstant(n * 1000);
}

// A whole number in the yyyymmdd range is a calendar day; other finite values are OLE days.
// 25570.5 is one and a half days after 1970 began: 86400000 + 43200000 ms, 1970-01-02 12:00 UTC.
// Infinities and NaN give an invalid result.
QDateTime real2Date(double x)
{
    if (!std::isfinite(x))
        return {};
    // floor keeps the fraction from 0 up to 1 before 1970 as well: 25568.25 is day -1 plus 6
    // hours, 1969-12-31 06:00 UTC.
    const double w = std::floor(x);
    if (x == w && x >= double(FirstYyyymmdd) && x <= double(LastYyyymmdd))
        return startOfYyyymmdd(qint64(w));
    const double days = w - OleEpochDay;
    // Tested before the conversion to qint64, which would overflow in the product below for larger
    // values.
    if (std::fabs(days) > MaxOleDays)
        return {};
    const qint64 ms = qint64(days) * MsPerDay + qint64(std::round((x - w) * double(MsPerDay)));
    return localInstant(ms);
}

// Doubles each quote inside the text, as SQL requires: a"b between double quotes becomes "a""b".
// An empty text gives just the two quotes.
QString escapeString(const QString &text, char quote)
{
    const QChar q = QChar::fromLatin1(quote);
    QString out;
    out.reserve(text.size() + 2);
    out.append(q);
    for (const QChar c : text) {
        out.append(c);
        if (c == q)
            out.append(q);
    }
    out.append(q);
    return out;
}

QString quoteIdentifier(const QString &name) { return escapeString(name, '"'); }

bool isGeometry(const QSharedDataPointer<dp::AttributeDefinition> &definition)
{
    return definition && dynamic_cast<const dp::GeometryAttributeDefinition *>(definition.constData());
}

bool isStyle(const QSharedDataPointer<dp::AttributeDefinition> &definition)
{
    return definition && dynamic_cast<const dp::RenditionAttributeDefinition *>(definition.constData());
}

// Plain integer types count as one, so an int and a long long are compared by value. An invalid
// value gets the largest rank and sorts last.
int variantType(const QVariant &value)
{
    if (!value.isValid())
        return std::numeric_limits<int>::max();
    const int type = value.userType();
    return isPlainInt(type) ? int(QMetaType::LongLong) : type;
}

// Orders by type first and by value within one type, which keeps the order consistent for sorting
// mixed values. An integer 2 therefore comes before a double 1.5, because the type ids decide.
bool variantCompare(const QVariant &a, const QVariant &b)
{
    const int ta = variantType(a);
    const int tb = variantType(b);
    if (ta != tb)
        return ta < tb;
    return utils::compare(a, b) < 0;
}

// The statement belongs to the query: do not finalize it, and do not use it after the query is
// prepared again or destroyed. Null when the driver offers no statement of this type.
sqlite3_stmt *handle(const QSqlQuery &query)
{
    const QSqlResult *result = query.result();
    if (!result)
        return nullptr;
    const QVariant v = result->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt *const *>(v.constData());
}

std::shared_ptr<const geometry::Geometry> toGeometry(sqlite3_context *context, sqlite3_value *value, bool useCache)
{
    EngineCache *cache = cacheOf(context);
    if (!cache || sqlite3_value_type(value) != SQLITE_BLOB)
        return nullptr;
    const void *data = sqlite3_value_blob(value);
    const int size = sqlite3_value_bytes(value);
    // SQLite returns a null pointer for a blob of length zero, so an empty blob ends here as no
    // geometry.
    if (!data || size <= 0)
        return nullptr;
    return cache
        ->geometryInfo(data, unsigned(size), useCache ? EngineGeometryBase::UseCache::Yes : EngineGeometryBase::UseCache::No,
                       FunctionGeometryKinds)
        .geometry();
}

// While serializing, records the coordinate system under its payload, so decoding these bytes
// later finds the same system object without parsing it. A null cache skips that step.
QByteArray toNorGeo(const std::shared_ptr<const geometry::Geometry> &geometry, EngineCache *cache)
{
    return EngineGeometry::serialize(geometry, [cache](const cs::CoordSystemPtr &system, const QByteArray &payload) {
        if (cache)
            cache->save(payload, system);
    });
}

// No geometry, or one that serializes to nothing, becomes SQL NULL. With store set, the geometry
// is also offered to the cache under the bytes just returned.
void toNorGeo(const std::shared_ptr<const geometry::Geometry> &geometry, sqlite3_context *context, EngineCache *cache,
              bool store)
{
    if (!geometry) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray bytes = toNorGeo(geometry, cache);
    if (bytes.isEmpty()) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_blob(context, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    if (cache && store)
        cache->save(bytes.constData(), unsigned(bytes.size()), EngineGeometry(geometry, EngineGeometryBase::NorGeo));
}

// Geometries that can be approximated are replaced by their approximation before WKB is written,
// while the coordinate system is still taken from the original. Any failure, exceptions included,
// ends as empty bytes, since an exception must not travel through SQLite's C code.
QByteArray toGaia(const std::shared_ptr<const geometry::Geometry> &geometry, EngineCache *cache)
{
    if (!geometry)
        return {};
    try {
        geometry::GeometryUPtr approximated;
        if (const auto *curve = dynamic_cast<const geometry::ApproximableCurve *>(geometry.get()))
            approximated = curve->approximateGeometry(QSizeF(-1, -1));
        else if (const auto *surface = dynamic_cast<const geometry::ApproximableSurface *>(geometry.get()))
            approximated = surface->approximateGeometry(QSizeF(-1, -1));
        // May refer into approximated, which therefore has to live until the WKB is written.
        const geometry::Geometry &plain = approximated ? *approximated : *geometry;
        const QByteArray wkb = geometry::GeometryFactory::toWkb(plain);
        if (wkb.isEmpty())
            return {};
        const handles::GaiaGeometry gaia(
            gaiaFromWkb(reinterpret_cast<const unsigned char *>(wkb.constData()), wkb.size()));
        if (!gaia)
            return {};
        // Only a real code names the system: the "undefined" code of systems
        // without one would attach the first such system to every other.
        const cs::CoordSystemPtr system = geometry->coordSystem();
        const int code = system ? system->epsg() : 0;
        if (code > 0) {
            gaia->Srid = code;
            // Lets EngineCache::convert find this very system when it meets the code in a blob,
            // instead of building one from the factory.
            if (cache)
                cache->save(code, system);
        } else {
            gaia->Srid = 0;
        }
        unsigned char *blob = nullptr;
        int size = 0;
        gaiaToSpatiaLiteBlobWkb(gaia.get(), &blob, &size);
        const handles::GaiaBuffer buffer(blob);
        if (!blob || size <= 0)
            return {};
        return QByteArray(reinterpret_cast<const char *>(blob), size);
    } catch (...) {
        return {};
    }
}

void toGaia(const std::shared_ptr<const geometry::Geometry> &geometry, sqlite3_context *context, EngineCache *cache)
{
    const QByteArray bytes = toGaia(geometry, cache);
    if (bytes.isEmpty()) {
        sqlite3_result_null(context);
        return;
    }
    sqlite3_result_blob(context, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    if (cache)
        cache->save(bytes.constData(), unsigned(bytes.size()), EngineGeometry(geometry, EngineGeometryBase::SpatiaLite));
}

cs::CoordSystemPtr toCS(sqlite3_value *value)
{
    try {
        const auto factory = cs::OrvexFactory::defaultOrvexFactory();
        return factory ? factory->createFromTaggedString(toQString(value)) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

cs::CoordSystemPtr toTableCS(sqlite3_context *context, sqlite3_value *value)
{
    EngineCache *cache = cacheOf(context);
    return cache ? cache->tableCoordSystem(toQString(value)) : nullptr;
}

// Writes one column of a table definition. The state carries over from column to column, so use
// one state per table and call in column order. The definition must not be null.
QString toString(const QSharedDataPointer<dp::AttributeDefinition> &definition, SchemaState &state, EngineCache *cache)
{
    const QString name = definition->name();
    if (const auto *g = dynamic_cast<const dp::GeometryAttributeDefinition *>(definition.constData())) {
        if (const cs::CoordSystemPtr system = g->coordSystem()) {
            const int code = system->epsg();
            if (code > 0 && cache)
                cache->save(code, system);
        }
        QString column = quoteIdentifier(name);
        // The first geometry column takes the fixed column name; later ones keep their own,
        // quoted. Style columns below follow the same rule with a flag of their own.
        if (!(state.flags & SchemaState::GeometryTaken)) {
            state.flags |= SchemaState::GeometryTaken;
            column = GeometryColumnName;
        }
        return column + QStringLiteral(" Blob Null ");
    }
    if (isStyle(definition)) {
        QString column = quoteIdentifier(name);
        if (!(state.flags & SchemaState::StyleTaken)) {
            state.flags |= SchemaState::StyleTaken;
            column = StyleColumnName;
        }
        return column + QStringLiteral(" Text Null ");
    }
    const int type = definition->type();
    QString text = quoteIdentifier(name) + QLatin1Char(' ') + sqlName(type);
    if (const auto *simple = dynamic_cast<const dp::SimpleAttributeDefinition *>(definition.constData())) {
        // Text columns name the Locale collation, so the table can be used just on connections
        // where it is registered. A decimal of length 10 and precision 2 adds "(10, 2) " to the
        // type name.
        if (type == QMetaType::QString)
            text += QStringLiteral("(%1) Collate Locale").arg(simple->length());
        else if (type == decNumberType())
            text += QStringLiteral("(%1, %2) ").arg(simple->length()).arg(simple->precision());
        if (simple->isUnique())
            text += QStringLiteral(" Unique ");
    }
    return text;
}

namespace {

void resultText(sqlite3_context *context, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_result_text(context, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
}

// SQL NULL stands in for NaN and for both infinities.
void resultDouble(sqlite3_context *context, double value)
{
    if (std::isfinite(value))
        sqlite3_result_double(context, value);
    else
        sqlite3_result_null(context);
}

} // namespace

// The order of the tests matters: geometry is decided by the column definition before the value's
// type is looked at, and a style column gives NULL whatever its value.
void resultValue(sqlite3_context *context, const QSharedDataPointer<dp::AttributeDefinition> &definition,
                 const QVariant &value, EngineCache *cache)
{
    if (isGeometry(definition)) {
        // A value that holds no geometry, or a serializable object of another kind, leaves a null
        // pointer and becomes SQL NULL.
        const auto geometry
            = std::dynamic_pointer_cast<geometry::Geometry>(value.value<std::shared_ptr<serialization::Serializable>>());
        if (!geometry) {
            sqlite3_result_null(context);
            return;
        }
        const QByteArray blob = toNorGeo(geometry, cache);
        sqlite3_result_blob(context, blob.constData(), blob.size(), SQLITE_TRANSIENT);
        return;
    }
    // isNull is asked for built-in types alone; decimals are user types and have their own NaN
    // test below.
    if (isStyle(definition) || !value.isValid() || (value.userType() < QMetaType::User && value.isNull())) {
        sqlite3_result_null(context);
        return;
    }
    switch (value.userType()) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::Short: case QMetaType::LongLong: case QMetaType::Long:
    case QMetaType::UInt: case QMetaType::UShort: case QMetaType::UChar:
        sqlite3_result_int64(context, value.toLongLong());
        return;
    case QMetaType::ULongLong: case QMetaType::ULong:
        // SQLite has no unsigned 64-bit integer. The cast keeps the bits, so a value above 2^63 -
        // 1 is stored as negative and casting back restores it.
        sqlite3_result_int64(context, sqlite3_int64(value.toULongLong()));
        return;
    case QMetaType::Double: case QMetaType::Float:
        resultDouble(context, value.toDouble());
        return;
    case QMetaType::QDate:
        resultText(context, toString(value.toDate()));
        return;
    case QMetaType::QTime:
        resultText(context, toString(value.toTime()));
        return;
    case QMetaType::QDateTime:
        resultText(context, toString(value.toDateTime()));
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_result_blob(context, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
        return;
    }
    default:
        break;
    }
    // This type id is known at run time, so it cannot be a case label above. The decimal is stored
    // as a double and keeps about 15 significant digits.
    if (value.userType() == qMetaTypeId<QDecNumber>()) {
        const QDecNumber number = value.value<QDecNumber>();
        if (number.isNaN())
            sqlite3_result_null(context);
        else
            resultDouble(context, number.toDouble());
        return;
    }
    // Strings end here, as do types without a branch of their own; a type that QVariant cannot
    // turn into text gives an empty string, not NULL.
    resultText(context, value.toString());
}

} // namespace norvia::engine
