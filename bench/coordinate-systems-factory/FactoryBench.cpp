// Clauses to coordinate systems right after initialisation: createFromPrj
// cold (the first call on a new thread) and warm, side by side with GDAL's
// OSRImportFromMICoordSys + OSRExportToProj4 on the same clauses.

#include <norvia/handles/Handles.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>

#include <benchmark/benchmark.h>

#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <thread>

namespace {

// Four clauses, picked by index, go as text to ourClause or gdalClause. Both are template
// arguments of Cold and Warm, so the two libraries pass through the same timing code: Cold reports
// times it takes itself inside a new thread, while Warm leaves the timing to the benchmark
// library. The default factory has to be installed and initialised in main before a benchmark
// runs, because ourClause fetches it through the static accessor.
const char *const kClauses[] = {
    "CoordSys Earth Projection 1, 104",
    "CoordSys Earth Projection 8, 1001, \"m\", 39, 0, 1, 7500000, 0",
    "CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0",
    "CoordSys Earth Projection 3, 33, \"m\", 3, 46.5, 44, 49, 700000, 6600000",
};

const QString clause(int64_t index) { return QString::fromLatin1(kClauses[index]); }

void ourClause(const QString &text)
{
    benchmark::DoNotOptimize(norvia::cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(text));
}

void gdalClause(const QString &text)
{
    const norvia::handles::OgrSpatialReference srsOwned(OSRNewSpatialReference(nullptr));
    // The mid(9) below cuts the nine characters of "CoordSys ", so the first clause reaches GDAL
    // as "Earth Projection 1, 104".
    OGRSpatialReferenceH srs = srsOwned.get();
    // GDAL reads the clause without its keyword.
    OSRImportFromMICoordSys(srs, text.mid(9).toLatin1().constData());
    char *proj = nullptr;
    OSRExportToProj4(srs, &proj);
    // GDAL allocates the exported string and leaves its release to the caller, so an owner takes
    // it over.
    const norvia::handles::CplText owned(proj);
    benchmark::DoNotOptimize(proj);
}

// Each iteration times one call on a thread of its own.
template <void (*Create)(const QString &)>
void Cold(benchmark::State &state)
{
    const QString text = clause(state.range(0));
    for (auto _ : state) {
        double seconds = 0;
        // The clock is read inside the thread, which keeps the cost of starting and joining it out
        // of the result. The join also has to come before seconds is read.
        std::thread([&] {
            const auto start = std::chrono::steady_clock::now();
            Create(text);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }).join();
        state.SetIterationTime(seconds);
    }
}

template <void (*Create)(const QString &)>
void Warm(benchmark::State &state)
{
    const QString text = clause(state.range(0));
    // This untimed call makes the first-use work on this thread happen before the loop.
    Create(text);
    for (auto _ : state)
        Create(text);
}

// DenseRange covers indices 0 to 3, so a clause added to kClauses needs a wider range in all four
// registrations.
BENCHMARK_TEMPLATE(Cold, ourClause)->Name("CreateFromPrj/cold")->DenseRange(0, 3)->UseManualTime()->Iterations(30);
BENCHMARK_TEMPLATE(Cold, gdalClause)->Name("GdalImportExport/cold")->DenseRange(0, 3)->UseManualTime()->Iterations(30);
BENCHMARK_TEMPLATE(Warm, ourClause)->Name("CreateFromPrj/warm")->DenseRange(0, 3);
BENCHMARK_TEMPLATE(Warm, gdalClause)->Name("GdalImportExport/warm")->DenseRange(0, 3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto factory = std::make_shared<norvia::cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")),
                                                              QDir::temp(), QStringLiteral("en"));
    norvia::cs::OrvexFactory::setDefaultOrvexFactory(factory);
    if (!factory->initCoordSystemEnvironment())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
