// Point vectors through CoordTransform (4326 -> 3857 and Pulkovo 1942
// Gauss-Kruger zone 7 -> 4326) at 16384, 16385 and 10^6 points, split over
// threads and kept on the calling thread (pieces of 16384), side by side
// with proj_trans_generic on the same arrays.

#include <norvia/handles/Handles.h>
#include <norvia/cs/CoordTransform.h>
#include <norvia/cs/OrvexFactory.h>

#include <benchmark/benchmark.h>

#include <proj.h>

#include <QCoreApplication>
#include <QDir>
#include <QVector>

#include <random>

namespace {

// Each benchmark takes a Pair by index, which names the two EPSG codes and the rectangle, in
// source coordinates, where its points lie. points() fills that rectangle with repeatable random
// points, and the benchmark transforms them to the target system in one call, in pieces, or
// through PROJ directly. Threaded and OneThread get their systems from the default factory, so
// main has to install and initialise it first; ProjGeneric needs only its own PROJ context.
struct Pair
{
    int from, to;
    QRectF area;
};

// The rectangles are x, y, width, height with x as longitude or easting. The first stops at 84
// degrees north and south because Mercator grows without bound towards the poles; the second spans
// eastings 7.3e6 to 7.7e6 and northings 4.7e6 to 7.6e6.
const Pair kPairs[] = {{4326, 3857, QRectF(-179, -84, 358, 168)}, {28407, 4326, QRectF(7.3e6, 4.7e6, 4e5, 2.9e6)}};

QVector<QPointF> points(const Pair &pair, int count)
{
    // The fixed seed gives the same points to every benchmark run with the same pair and count, so
    // their times can be compared.
    std::mt19937 engine(42);
    std::uniform_real_distribution<double> x(pair.area.left(), pair.area.right()), y(pair.area.top(), pair.area.bottom());
    QVector<QPointF> result(count);
    for (QPointF &p : result)
        p = QPointF(x(engine), y(engine));
    return result;
}

norvia::cs::CoordTransform transformOf(const Pair &pair)
{
    const auto factory = norvia::cs::OrvexFactory::defaultOrvexFactory();
    return norvia::cs::CoordTransform(factory->createFromEpsg(pair.from), factory->createFromEpsg(pair.to));
}

// state.range(0): pair index, range(1): point count.
void Threaded(benchmark::State &state)
{
    const Pair &pair = kPairs[state.range(0)];
    const norvia::cs::CoordTransform transform = transformOf(pair);
    const QVector<QPointF> src = points(pair, int(state.range(1)));
    QVector<QPointF> dst;
    for (auto _ : state)
        benchmark::DoNotOptimize(transform.forward(src, dst));
    state.SetItemsProcessed(state.iterations() * src.size());
}

void OneThread(benchmark::State &state)
{
    const Pair &pair = kPairs[state.range(0)];
    const norvia::cs::CoordTransform transform = transformOf(pair);
    const QVector<QPointF> src = points(pair, int(state.range(1)));
    QVector<QPointF> piece;
    for (auto _ : state) {
        // mid shortens the last piece: 16385 points make pieces of 16384 and 1, and 10^6 points
        // make 62 pieces, the last of 576. Cutting them is part of the measured time.
        for (int begin = 0; begin < src.size(); begin += 16384)
            benchmark::DoNotOptimize(transform.forward(src.mid(begin, 16384), piece));
    }
    state.SetItemsProcessed(state.iterations() * src.size());
}

void ProjGeneric(benchmark::State &state)
{
    const Pair &pair = kPairs[state.range(0)];
    const norvia::handles::ProjContext ctxOwned(proj_context_create());
    PJ_CONTEXT *ctx = ctxOwned.get();
    const norvia::handles::ProjObject rawOwned(
        proj_create_crs_to_crs(ctx, qPrintable(QStringLiteral("EPSG:%1").arg(pair.from)),
                               qPrintable(QStringLiteral("EPSG:%1").arg(pair.to)), nullptr));
    PJ *raw = rawOwned.get();
    // Normalising puts easting or longitude first, the order points() produces; without it
    // EPSG:4326 would expect latitude first. The call returns a new object, so raw keeps an owner
    // of its own.
    const norvia::handles::ProjObject pOwned(proj_normalize_for_visualization(ctx, raw));
    PJ *p = pOwned.get();
    const QVector<QPointF> src = points(pair, int(state.range(1)));
    QVector<QPointF> dst;
    for (auto _ : state) {
        // The assignment only shares the data; the non-const data() call then makes the real copy.
        // Both are timed, and src stays unchanged for the next iteration.
        dst = src;
        QPointF *data = dst.data();
        benchmark::DoNotOptimize(proj_trans_generic(p, PJ_FWD, &data->rx(), sizeof(QPointF), size_t(dst.size()),
                                                    &data->ry(), sizeof(QPointF), size_t(dst.size()), nullptr, 0, 0,
                                                    nullptr, 0, 0));
    }
    state.SetItemsProcessed(state.iterations() * src.size());
}

// Two pairs by three counts give six runs per benchmark. 16384 and 16385 lie on either side of the
// piece size used in OneThread.
void sizes(benchmark::internal::Benchmark *b)
{
    for (int pair : {0, 1})
        for (int count : {16384, 16385, 1000000})
            b->Args({pair, count});
    // Real time is needed because the CPU time of the calling thread would miss work done on other
    // threads.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Threaded)->Apply(sizes);
BENCHMARK(OneThread)->Apply(sizes);
BENCHMARK(ProjGeneric)->Apply(sizes);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto factory = std::make_shared<norvia::cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")),
                                                              QDir(QDir::tempPath()), QStringLiteral("en"));
    norvia::cs::OrvexFactory::setDefaultOrvexFactory(factory);
    if (!factory->initCoordSystemEnvironment())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
