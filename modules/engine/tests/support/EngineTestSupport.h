#pragma once
// Shared pieces of the engine tests: the default coordinate-system factory
// over the shipped catalogues, an engine cache with a table of systems, a
// SpatiaLite connection that answers single values, and sample geometries of
// every plain kind.

#include <norvia/engine/EngineCache.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <spatialite.h>

#include <QDir>
#include <QMap>
#include <QVariant>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace norvia::engine::testing {

using norvia::testing::shippedFactory;

// A plane without a code: the kind of system that once leaked into every SRID -2 blob.
inline cs::CoordSystemPtr nonEarthPlan()
{
    return shippedFactory()->createFromPrj(
        QStringLiteral("CoordSys NonEarth Units \"m\" Bounds (-1000, -1000) (1000, 1000)"));
}

// Sets TZ for the scope and puts the old value back.
class TimeZone
{
public:
    explicit TimeZone(const char *zone) : m_had(std::getenv("TZ") != nullptr), m_old(m_had ? std::getenv("TZ") : "")
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    std::string m_old;
};

class TestCache : public EngineCache
{
public:
    cs::CoordSystemPtr tableCoordSystem(const QString &tableName) override { return tables.value(tableName); }
    QMap<QString, cs::CoordSystemPtr> tables;
};

// An in-memory database with SpatiaLite's SQL functions.
class SpatiaLiteDb
{
public:
    SpatiaLiteDb() : m_connection(spatialite_alloc_connection())
    {
        sqlite3 *raw = nullptr;
        sqlite3_open(":memory:", &raw);
        m_db.reset(raw);
        spatialite_init_ex(raw, m_connection, 0);
    }
    ~SpatiaLiteDb()
    {
        m_db.reset();
        spatialite_cleanup_ex(m_connection);
    }
    SpatiaLiteDb(const SpatiaLiteDb &) = delete;
    SpatiaLiteDb &operator=(const SpatiaLiteDb &) = delete;

    sqlite3 *db() const { return m_db.get(); }

    // The first column of the first row: QByteArray for blobs, QString for
    // texts, qlonglong, double, invalid for NULL or no row. Arguments bind
    // as ?1, ?2 ... by their types.
    QVariant value(const char *sql, const std::vector<QVariant> &arguments = {}) const
    {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db.get());
            return {};
        }
        const handles::SqliteStatement statement(raw);
        for (size_t i = 0; i < arguments.size(); ++i) {
            const QVariant &a = arguments[i];
            const int at = int(i) + 1;
            switch (a.userType()) {
            case QMetaType::QByteArray: {
                const QByteArray bytes = a.toByteArray();
                sqlite3_bind_blob(raw, at, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QString:
                sqlite3_bind_text(raw, at, a.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
                break;
            case QMetaType::Double:
                sqlite3_bind_double(raw, at, a.toDouble());
                break;
            case QMetaType::UnknownType:
                sqlite3_bind_null(raw, at);
                break;
            default:
                sqlite3_bind_int64(raw, at, a.toLongLong());
            }
        }
        if (sqlite3_step(raw) != SQLITE_ROW)
            return {};
        switch (sqlite3_column_type(raw, 0)) {
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(raw, 0)), sqlite3_column_bytes(raw, 0));
        case SQLITE_TEXT:
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, 0)));
        case SQLITE_INTEGER:
            return qlonglong(sqlite3_column_int64(raw, 0));
        case SQLITE_FLOAT:
            return sqlite3_column_double(raw, 0);
        default:
            return {};
        }
    }

private:
    void *m_connection;
    handles::SqliteDatabase m_db;
};

struct SampleGeometry
{
    const char *name;
    QString wkt;
};

// One geometry of every plain kind, holes and multi-part kinds included.
inline std::vector<SampleGeometry> sampleGeometries()
{
    return {
        {"point", QStringLiteral("POINT (30.5 59.25)")},
        {"line", QStringLiteral("LINESTRING (0 0, 10 10, 20 5)")},
        {"polygon with hole", QStringLiteral("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2))")},
        {"multipoint", QStringLiteral("MULTIPOINT ((1 2), (3 4))")},
        {"multiline", QStringLiteral("MULTILINESTRING ((0 0, 1 1), (2 2, 3 5, 4 4))")},
        {"multipolygon", QStringLiteral("MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 9 5, 9 9, 5 9, 5 5), (6 6, 6 7, 7 7, 6 6)))")},
        {"collection", QStringLiteral("GEOMETRYCOLLECTION (POINT (1 1), LINESTRING (0 0, 2 3), POLYGON ((0 0, 4 0, 0 4, 0 0)))")},
    };
}

inline geometry::GeometryPtr fromWkt(const QString &wkt, const cs::CoordSystemPtr &system = {})
{
    return geometry::GeometryPtr(geometry::GeometryFactory::fromWkt(wkt, system));
}

// Runs job(t) on `threads` threads at once and waits for them.
template <class Job>
void onThreads(int threads, Job job)
{
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&job, t] { job(t); });
    for (std::thread &r : running)
        r.join();
}

} // namespace norvia::engine::testing
