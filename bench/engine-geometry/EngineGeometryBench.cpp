// Geometry SQL functions over shapefiles of polygons: buffers of the first
// 5 x 10^5 points of points.tab with radii from 0.01 to 0.1 degrees (made by
// ogr2ogr's SQLite dialect in the data step), mapped through VirtualShape.
// - Count(*) of Area(obj, 'sq km') > 10 (spherical, the default of
//   latitude/longitude) through translate and the engine, beside the
//   spatialite CLI with ST_Area(Geometry, 0) / 1e6 > 10 on the same file and
//   `ogrinfo -dialect SQLite` with the same expression: time, peak memory,
//   the counts (equal);
// - throughput of each method's area and of Buffer over 10^5 polygons,
//   beside ST_Area(g, 1) and ST_Buffer on the same rows;
// - the framework's buffer alone (no file, no SQL, no blobs) over 2000
//   latitude/longitude polygons of 121 vertices, by method.
// Data from NORVIA_BENCH_DATA (bench/make-data.sh), default /tmp/bench-data.

#include <norvia/cs/OrvexFactory.h>
#include <norvia/engine/Engine.h>
#include <norvia/geometry/GeoBuffer.h>
#include <norvia/geometry/GeometryFactory.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <vector>

using namespace norvia;

namespace {

QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(QString::fromLatin1(name));
}

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The polygons' shapefile without extension, made once.
const QString &polygons()
{
    static const QString base = [] {
        const QString path = scratch().filePath(QStringLiteral("polys"));
        QProcess::execute(QStringLiteral("ogr2ogr"),
                          {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), path + QStringLiteral(".shp"), dataFile("points.tab"),
                           QStringLiteral("-dialect"), QStringLiteral("SQLite"), QStringLiteral("-nln"), QStringLiteral("polys"),
                           QStringLiteral("-sql"),
                           QStringLiteral("Select ST_Buffer(GEOMETRY, 0.01 + (rowid % 10) * 0.01) As geometry From points Where rowid < 500000")});
        return path;
    }();
    return base;
}

QString createStatement()
{
    return QStringLiteral("Create Virtual Table polys Using VirtualShape(\"%1\", 'UTF-8', 4326)").arg(polygons());
}

// The shipped catalogues as the default factory, set up once.
void catalogues()
{
    static const bool ready = [] {
        auto factory = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(scratch().path()), QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(factory);
        return factory->initCoordSystemEnvironment();
    }();
    if (!ready)
        qFatal("the shipped catalogues do not load");
}

Engine &engine()
{
    static Engine *engine = [] {
        catalogues();
        auto *e = new Engine(nullptr);
        QSqlQuery query(e->engineDatabase());
        if (!query.exec(createStatement()))
            qFatal("%s", qPrintable(query.lastError().text()));
        e->setTableLayout(QStringLiteral("polys"), {engine::TableLayout::IdPlusOne, QStringLiteral("Geometry"), {}, QStringLiteral("PKUID")});
        return e;
    }();
    return *engine;
}

long peakKb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

double scalar(const QString &sql, benchmark::State &state)
{
    QSqlQuery query(engine().engineDatabase());
    query.setForwardOnly(true);
    if (!query.exec(sql) || !query.next()) {
        state.SkipWithError(qPrintable(query.lastError().text()));
        return 0;
    }
    return query.value(0).toDouble();
}

void BM_AreaCountOurs(benchmark::State &state)
{
    const QString sql = engine().translate(std::string("Select Count(*) From polys Where Area(obj, 'sq km') > 10"));
    double count = 0;
    for (auto _ : state)
        count = scalar(sql, state);
    state.counters["count"] = count;
    state.counters["peak_rss_kb"] = double(peakKb(RUSAGE_SELF));
}

double peerCount(benchmark::State &state, const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QStringList words = out.simplified().split(QLatin1Char(' '));
    if (words.isEmpty())
        state.SkipWithError("no answer");
    return words.last().toDouble();
}

void BM_AreaCountSpatialiteCli(benchmark::State &state)
{
    double count = 0;
    for (auto _ : state)
        count = peerCount(state, QStringLiteral("spatialite"),
                          {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-list"), QStringLiteral(":memory:")},
                          (createStatement() + QStringLiteral(";\nSelect Count(*) From polys Where ST_Area(Geometry, 0) / 1e6 > 10;\n")).toUtf8());
    state.counters["count"] = count;
    state.counters["peak_rss_kb"] = double(peakKb(RUSAGE_CHILDREN));
}

void BM_AreaCountOgrinfo(benchmark::State &state)
{
    double count = 0;
    for (auto _ : state)
        count = peerCount(state, QStringLiteral("ogrinfo"),
                          {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-dialect"), QStringLiteral("SQLite"), QStringLiteral("-sql"),
                           QStringLiteral("Select Count(*) From polys Where ST_Area(GEOMETRY, 0) / 1e6 > 10"), polygons() + QStringLiteral(".shp")},
                          QByteArray());
    state.counters["count"] = count;
    state.counters["peak_rss_kb"] = double(peakKb(RUSAGE_CHILDREN));
}

// Throughput of one expression over the first 10^5 polygons.
void throughput(benchmark::State &state, const char *expression)
{
    const QString sql = QStringLiteral("Select Sum(%1) From polys Where PKUID <= 100000").arg(QString::fromLatin1(expression));
    double sum = 0;
    for (auto _ : state)
        sum = scalar(sql, state);
    state.counters["sum"] = sum;
    state.counters["rows_per_s"] = benchmark::Counter(100000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void frameworkBuffer(benchmark::State &state, core::CalcMode mode)
{
    catalogues();
    const cs::CoordSystemPtr wgs = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    std::vector<geometry::GeometryUPtr> shapes;
    for (int i = 0; i < 2000; ++i) {
        QString ring;
        const double cx = -170 + (i % 340), cy = -70 + (i % 140), r = 0.01 + (i % 10) * 0.01;
        for (int k = 0; k <= 120; ++k) {
            const double a = (k % 120) * 2 * M_PI / 120;
            ring += QStringLiteral("%1%2 %3").arg(k ? QStringLiteral(",") : QString()).arg(cx + r * std::cos(a), 0, 'g', 17).arg(cy + r * std::sin(a), 0, 'g', 17);
        }
        shapes.push_back(geometry::GeometryFactory::fromWkt(QStringLiteral("POLYGON((%1))").arg(ring), wgs));
    }
    geometry::buffer::Params params;
    params.width = 1000;
    params.quadrantSegments = 12;
    params.mode = mode;
    for (auto _ : state)
        for (const auto &shape : shapes)
            benchmark::DoNotOptimize(geometry::geoBuffer(*shape, params));
    state.counters["rows_per_s"] = benchmark::Counter(double(shapes.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AreaCountOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_AreaCountSpatialiteCli)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_AreaCountOgrinfo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(throughput, cartesian_utm, "CartesianArea(Transform(Geometry, 32637), 'sq m')")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(throughput, st_area_utm, "ST_Area(Transform(Geometry, 32637))")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(throughput, spherical, "SphericalArea(Geometry, 'sq m')")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(throughput, st_area_sphere, "ST_Area(Geometry, 0)")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(throughput, ellipsoidal, "EllipsoidalArea(Geometry, 'sq m')")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(throughput, st_area_ellipsoid, "ST_Area(Geometry, 1)")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(throughput, buffer, "ObjectNodesCount(Buffer(Geometry, 12, 1, 'km'))")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(throughput, st_buffer, "ST_NPoints(ST_Buffer(Geometry, 0.01, 3))")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(frameworkBuffer, spherical, core::SphericalMode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(frameworkBuffer, ellipsoidal, core::EllipsoidalMode)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
