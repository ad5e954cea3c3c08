// 10^6 points from EPSG:4326 to EPSG:3857: one call through the pool side by
// side with PROJ's own proj_trans_generic over the same array.

#include <norvia/handles/Handles.h>
#include <norvia/cs/ProjPool.h>

#include <benchmark/benchmark.h>

#include <proj.h>

#include <QPointF>

#include <vector>

namespace {

// One shared grid of points feeds both benchmarks. Each copies it into a vector of its own while
// the timer is paused, then times a single call over the whole array and reports points per
// second. The fresh copy matters because the calls get no separate output array: without it the
// second iteration would transform metres as if they were degrees.
constexpr size_t kPoints = 1000000;

// Latitude/longitude order, as EPSG:4326 has it.
const std::vector<QPointF> &input()
{
    static const std::vector<QPointF> points = [] {
        std::vector<QPointF> p;
        p.reserve(kPoints);
        // Latitude changes fastest, in steps of 0.16 degrees, and longitude moves by 0.358 after
        // each 1000 points. For i = 1500 the point is (0, -178.642).
        for (size_t i = 0; i < kPoints; ++i)
            p.emplace_back(-80.0 + 160.0 * double(i % 1000) / 1000.0, -179.0 + 358.0 * double(i / 1000) / 1000.0);
        return p;
    }();
    return points;
}

void PoolArrayTransform(benchmark::State &state)
{
    using namespace norvia::cs;
    pool::Descriptor t = pool::createTransform(QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:3857"));
    std::vector<QPointF> points;
    for (auto _ : state) {
        state.PauseTiming();
        // The first call to input() also builds the grid, and that too falls in the paused part.
        points = input();
        state.ResumeTiming();
        benchmark::DoNotOptimize(pool::transform(t.id(), PJ_FWD, points.data(), points.size()));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}

void ProjTransGeneric(benchmark::State &state)
{
    // The context is declared before the transform so that it is destroyed after it.
    const norvia::handles::ProjContext ctxOwned(proj_context_create());
    PJ_CONTEXT *ctx = ctxOwned.get();
    const norvia::handles::ProjObject tOwned(proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:3857", nullptr));
    PJ *t = tOwned.get();
    std::vector<QPointF> points;
    for (auto _ : state) {
        state.PauseTiming();
        points = input();
        state.ResumeTiming();
        // A QPointF is two adjacent doubles, so x + 1 is the first point's second coordinate and a
        // stride of sizeof(QPointF) reaches the next point.
        auto *x = reinterpret_cast<double *>(points.data());
        benchmark::DoNotOptimize(proj_trans_generic(t, PJ_FWD, x, sizeof(QPointF), kPoints, x + 1, sizeof(QPointF),
                                                    kPoints, nullptr, 0, 0, nullptr, 0, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPoints));
}

} // namespace

BENCHMARK(PoolArrayTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(ProjTransGeneric)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
