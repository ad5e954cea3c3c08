// Drawing 10^5 segments with composite pen patterns into an offscreen
// image, beside a plain QPen dash on the same path (the floor).

#include "../support/OffscreenMain.h"

#include <norvia/style/TorvelPatternManager.h>
#include <norvia/style/TorvelStrokePainter.h>
#include <norvia/tab/TabFamily.h>

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace norvia;

namespace {

constexpr int Segments = 100000;

// A meandering line across the image, 10^5 segments of a few pixels each.
const QPolygonF &testLine()
{
    static const QPolygonF line = [] {
        QPolygonF points;
        points.reserve(Segments + 1);
        for (int i = 0; i <= Segments; ++i) {
            const double t = i * 0.01;
            points << QPointF(20 + std::fmod(i * 0.37, 960), 500 + 450 * std::sin(t) * std::cos(t * 0.13));
        }
        return points;
    }();
    return line;
}

TorvelPatternManager &pens()
{
    static TorvelPatternManager manager;
    if (manager.idList().isEmpty())
        manager.reloadPatterns(QDir(":/TorvelStyles/Pen"));
    return manager;
}

void BM_QPenDash(benchmark::State &state)
{
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        QPen pen(Qt::black, 2, Qt::DashLine);
        painter.setPen(pen);
        painter.drawPolyline(testLine());
    }
    state.SetItemsProcessed(state.iterations() * Segments);
}

void BM_PenPattern(benchmark::State &state)
{
    const auto pattern = pens().pattern(int(state.range(0)));
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        TorvelStrokePainter strokes(&painter, 96, false);
        strokes.setClipRect(image.rect());
        strokes.setWidth(render::UnitValue(render::Unit::pixel(), 2));
        strokes.setPattern(pattern);
        strokes.draw(testLine());
    }
    state.SetItemsProcessed(state.iterations() * Segments);
}

} // namespace

BENCHMARK(BM_QPenDash)->Unit(benchmark::kMillisecond);
// 5 dashed, 26 line with ticks, 63 casing under a line, 114 bent waves over a line.
BENCHMARK(BM_PenPattern)->Arg(5)->Arg(26)->Arg(63)->Arg(114)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    norvia::tab::registerTabFamily();
    return norvia::bench::runOffscreen(argc, argv);
}
