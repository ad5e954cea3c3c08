#pragma once
// Where values cross between SQLite, Qt and the application's geometry and
// schema types: SQLite values to text, numbers, dates, geometries and
// coordinate systems and back, the fixed text forms of dates and times,
// quoting, the order of QVariant values, column definitions and the numeric
// date forms. Nothing here keeps state but the engine cache it is handed.
//
// SQLite values are tested by sqlite3_value_type: 1 integer, 2 real, 3 text,
// 4 blob, 5 null. Dates and times are local time.

#include <norvia/engine/EngineGeometry.h>

#include <norvia/dp/AttributeDefinition.h>

#include <QDateTime>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>

class QSqlQuery;

namespace norvia::engine {

class EngineCache;

// Columns of the first geometry and the first style attribute of an engine table.
inline const QString GeometryColumnName = QStringLiteral("cd750f8a9a2b4fac9b9b05eb53795d97");
inline const QString StyleColumnName = QStringLiteral("d39f65c319974aa198a899a89b1240c7");
// The kinds a geometry argument of an SQL function may come as: SpatiaLite
// or GeoPackage, WKB, FGF (after the engine's own form).
constexpr unsigned FunctionGeometryKinds = 427;

// One pass over a table schema: whether its first geometry and first style
// attribute have taken the reserved column names. Fresh (0) per schema.
struct SchemaState
{
    static constexpr unsigned char GeometryTaken = 1;
    static constexpr unsigned char StyleTaken = 2;
    unsigned char flags = 0;
};

// The value's UTF-8 text; std::logic_error for a value without text (NULL):
// callers test for NULL first.
std::string toString(sqlite3_value *value);
// From the UTF-16 text; NULL gives a null string.
QString toQString(sqlite3_value *value);
QString toQStringUTF8(sqlite3_value *value);

// "yyyy-MM-dd", "hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss.zzz".
QString toString(const QDate &date);
QString toString(const QTime &time);
QString toString(const QDateTime &dateTime);

QTime toTime(sqlite3_value *value);
QDate toDate(sqlite3_value *value);
QDateTime toDateTime(sqlite3_value *value);

// Numbers as they are; texts read as C's strtoll (strtod when they hold an
// "e" or "E", truncated toward zero); blobs, NULL, texts without a number and
// numbers out of range give 0 with *ok false.
qint64 toInt64(sqlite3_value *value, bool *ok = nullptr);
double toDouble(sqlite3_value *value, bool *ok = nullptr);

// Numeric dates. yymmdd2Date: (n / 10000, n % 10000 / 100, n % 100).
// int2Date: a yyyymmdd value (10000101 to 99991231) is the start of that day;
// a negative value or one above 2^34 - 1 is a Windows file time; anything
// else seconds since 1970 UTC. real2Date: a whole yyyymmdd value as
// int2Date, else an OLE automation date. Results are local time; NaN, an
// infinity or a value whose milliseconds since 1970 leave 64 bits gives the
// invalid date-time.
QDate yymmdd2Date(int n);
QDateTime int2Date(qint64 n);
QDateTime real2Date(double x);

// The text between two quote characters, inner quote characters doubled.
QString escapeString(const QString &text, char quote);
// An SQL identifier: the name in double quotes, inner double quotes doubled.
// Safe for any name ("a.b", "[a]b", "x\"", keywords).
QString quoteIdentifier(const QString &name);

bool isGeometry(const QSharedDataPointer<dp::AttributeDefinition> &definition);
bool isStyle(const QSharedDataPointer<dp::AttributeDefinition> &definition);

// The ordering key of a value: the largest int for an invalid value, one key
// (QMetaType::LongLong) for every plain integer type, else the user type.
int variantType(const QVariant &value);
// A strict weak order of values: by key, then by utils::compare. Invalid
// values come after every valid one.
bool variantCompare(const QVariant &a, const QVariant &b);

// The statement behind a query of an SQLite driver; null for other drivers.
sqlite3_stmt *handle(const QSqlQuery &query);

// Geometry arguments and results of SQL functions; the engine cache is the
// function's user data. A value that is no geometry gives null.
std::shared_ptr<const geometry::Geometry> toGeometry(sqlite3_context *context, sqlite3_value *value, bool useCache);
// The engine's own blob; geometry and cache must be given.
QByteArray toNorGeo(const std::shared_ptr<const geometry::Geometry> &geometry, EngineCache *cache);
// As the function result (NULL for a null geometry); with `store` the cache
// also remembers the decoded value under the bytes.
void toNorGeo(const std::shared_ptr<const geometry::Geometry> &geometry, sqlite3_context *context, EngineCache *cache,
              bool store);
// A table's value as a column result: a geometry attribute's value as the
// engine's blob, integers and booleans as integers, doubles and decimals as
// reals (NaN and infinities NULL), dates and times in the engine's text
// forms, everything else as its text; an invalid or null value is NULL.
// Style attributes are the caller's business (NULL here).
void resultValue(sqlite3_context *context, const QSharedDataPointer<dp::AttributeDefinition> &definition,
                 const QVariant &value, EngineCache *cache);
// A SpatiaLite blob; empty when the geometry cannot be written. The SRID is
// the system's EPSG code when it has one (then the system is cached under
// it), else 0. Never throws.
QByteArray toGaia(const std::shared_ptr<const geometry::Geometry> &geometry, EngineCache *cache);
void toGaia(const std::shared_ptr<const geometry::Geometry> &geometry, sqlite3_context *context, EngineCache *cache);

// The system of a tagged text ("EPSG:4326", "prj:...", ...); null when not recognised.
cs::CoordSystemPtr toCS(sqlite3_value *value);
// The system of the engine table named by the value.
cs::CoordSystemPtr toTableCS(sqlite3_context *context, sqlite3_value *value);

// The declaration of one column of an engine table: the first geometry
// attribute as GeometryColumnName "Blob Null", the first style attribute as
// StyleColumnName "Text Null", others by quoted name and SQL type (texts with
// their length and the "Locale" collation, decimals with length and
// precision, " Unique " for unique ones). A geometry attribute's system is
// cached under its EPSG code when it has one.
QString toString(const QSharedDataPointer<dp::AttributeDefinition> &definition, SchemaState &state, EngineCache *cache);

// A measure of two geometries as the double result of an SQL function: an
// exception gives the fallback, a result that is not finite an SQL error
// (the exception's text, else "Unknown exception").
template <class Setup>
struct GuardedMeasure
{
    using Geometry = std::shared_ptr<const geometry::Geometry>;
    using Measure = std::function<double(const Geometry &, const Geometry &, Setup &)>;

    sqlite3_context *context;
    Setup &setup;
    Measure measure;
    double fallback;

    void deliver(const Geometry &first, const Geometry &second) const
    {
        double result = fallback;
        std::string error;
        try {
            result = measure(first, second, setup);
        } catch (const std::exception &e) {
            result = fallback;
            if (!std::isfinite(fallback))
                error = e.what();
        } catch (...) {
            result = fallback;
        }
        if (std::isfinite(result)) {
            sqlite3_result_double(context, result);
            return;
        }
        if (error.empty())
            error = "Unknown exception";
        sqlite3_result_error(context, error.c_str(), int(error.size()));
    }
};

} // namespace norvia::engine
