// Filling 10^5 small polygons with a TAB pattern brush into an offscreen
// image, beside a plain QBrush texture of the same picture (the floor).

#include "../support/OffscreenMain.h"

#include <norvia/style/TorvelFillStyle.h>

#include <norvia/geometry/PolygonImpl.h>
#include <norvia/render/Context.h>
#include <norvia/render/Units.h>
#include <norvia/tab/TabFamily.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <vector>

using namespace norvia;

namespace {

// Also the number of items counted per pass, so the reported rate is polygons per second.
constexpr int Polygons = 100000;

// Triangles and quadrilaterals of 10 to 30 pixels scattered over the image.
const std::vector<std::shared_ptr<const geometry::PolygonImpl>> &testPolygons()
{
    static const auto polygons = [] {
        std::vector<std::shared_ptr<const geometry::PolygonImpl>> result;
        result.reserve(Polygons);
        for (int i = 0; i < Polygons; ++i) {
            // The remainders scatter the shapes the same way in every run. For i = 31, x = 1147 %
            // 990 = 157, y = 2821 % 990 = 841 and s = 10 + 10 = 20. Right and bottom edges reach
            // at most 989 + 30 = 1019, inside the 1024 pixel image.
            const double x = (i * 37) % 990, y = (i * 91) % 990, s = 10 + i % 21;
            QPolygonF ring;
            ring << QPointF(x, y) << QPointF(x + s, y + s / 3) << QPointF(x + s / 2, y + s);
            // Odd indices get a fourth corner; for i = 31 it is (152, 851).
            if (i % 2)
                ring << QPointF(x - s / 4, y + s / 2);
            // Repeats the first point to close the ring.
            ring << ring.first();
            result.push_back(std::make_shared<const geometry::PolygonImpl>(cs::CoordSystemPtr(), ring));
        }
        return result;
    }();
    return polygons;
}

// The brushes are loaded from the Qt resources on first use; later calls find the list filled and
// skip the loading.
TorvelFillStyleManager &brushes()
{
    static TorvelFillStyleManager manager;
    if (manager.idList().isEmpty())
        manager.reloadFillStyles(QDir(":/TorvelStyles/Brush"));
    return manager;
}

// The texture comes from the style under test, so both benchmarks paint the same picture. It is
// made before the loop, while building a path for each polygon is timed.
void BM_QBrushTexture(benchmark::State &state)
{
    const int pattern = int(state.range(0));
    const QPixmap texture = TorvelFillStyle(Qt::blue, Qt::yellow, pattern, &brushes()).createTexture();
    const QBrush brush(texture.toImage());
    QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        for (const auto &polygon : testPolygons()) {
            QPainterPath path;
            path.addPolygon(polygon->exteriorPoints());
            painter.drawPath(path);
        }
    }
    state.SetItemsProcessed(state.iterations() * Polygons);
}

// The first argument is the pattern, the second the anchoring. Image size, format and colours
// match BM_QBrushTexture, so the difference is the cost of the style's own drawing.
void BM_TorvelFillStyle(benchmark::State &state)
{
    const TorvelFillStyle style(Qt::blue, Qt::yellow, int(state.range(0)), &brushes());
    QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        // The physical resolution: tiles at their own size, as the floor draws them.
        render::Context ctx(&painter, nullptr, render::defaultScreenPhysicalDpi());
        ctx.setPatternAnchoring(quint8(state.range(1)));
        for (const auto &polygon : testPolygons())
            style.drawPolygon(polygon, ctx);
    }
    state.SetItemsProcessed(state.iterations() * Polygons);
}

} // namespace

BENCHMARK(BM_QBrushTexture)->Arg(3)->Arg(100)->Unit(benchmark::kMillisecond);
// Pattern 100 runs with both anchorings, so that pair shows what anchoring to each polygon costs.
BENCHMARK(BM_TorvelFillStyle)
    ->Args({3, render::Context::AnchorToOrigin})
    ->Args({100, render::Context::AnchorToOrigin})
    ->Args({100, render::Context::AnchorToPolygon})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    norvia::tab::registerTabFamily();
    return norvia::bench::runOffscreen(argc, argv);
}
