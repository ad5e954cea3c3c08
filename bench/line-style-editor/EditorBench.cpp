// The line-style editor's two costly paths: reading a pen folder (done at
// every switch to the folder page) and painting the preview, beside a plain
// QPen dash along the same sample lines (the floor).

#include "PatternFolderViewWidget.h"
#include "TorvelStrokeStylePreview.h"
#include "TorvelStrokeStyleWidget.h"

#include <norvia/style/StrokePainter.h>
#include <norvia/style/TorvelPatternManager.h>

#include <QApplication>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace norvia;

namespace {

// Times PatternFolderViewWidget::refresh by itself and with the decoration of each row fetched,
// then the rendering of a TorvelStrokeStylePreview for a range of pens against dashed polylines
// drawn by QPainter. Both folder cases and the pattern manager of the paint case read one
// temporary copy of the pen resources. The two paint cases go through the same number of pens per
// iteration on images of one size and count each pen as an item, so their rates can be set side by
// side.
constexpr int FirstPen = 78;
constexpr int LastPen = 118;
const QSize PreviewSize(400, 300);

// The 118 built-in pens copied into a folder of their own.
QString builtInPenFolder()
{
    // Static, so the folder lasts until the process ends and each caller gets the same path.
    static QTemporaryDir dir;
    // The initialiser of a static runs once, so the files are copied on the first call only,
    // however often the benchmark library enters a case.
    static const bool copied = [] {
        QDirIterator pens(QStringLiteral(":/TorvelStyles/Pen"), QDir::Files);
        while (pens.hasNext()) {
            const QString source = pens.next();
            QFile::copy(source, dir.filePath(QFileInfo(source).fileName()));
        }
        return true;
    }();
    Q_UNUSED(copied)
    return dir.path();
}

TorvelPatternManager &pens()
{
    static TorvelPatternManager manager;
    // The manager is filled only while it knows no pattern; later calls return it as it is.
    if (manager.idList().isEmpty())
        manager.reloadPatterns(QDir(builtInPenFolder()));
    return manager;
}

void BM_FolderRefresh(benchmark::State &state)
{
    PatternFolderViewWidget view;
    // The first fill of the model happens before the loop, so only refreshes are timed.
    view.updateModel(builtInPenFolder());
    for (auto _ : state)
        view.refresh();
    state.SetItemsProcessed(state.iterations() * 118);
}

// The refresh and the 118 samples the list then shows.
void BM_FolderRefreshWithSamples(benchmark::State &state)
{
    PatternFolderViewWidget view;
    view.updateModel(builtInPenFolder());
    // Both the object name and the type must match the list inside the widget, since findChild
    // returns null otherwise.
    const QAbstractItemModel *model = view.findChild<QListView *>("listView")->model();
    for (auto _ : state) {
        view.refresh();
        // A view asks only for the rows it shows, and this one is never shown, so the loop fetches
        // the decoration of each row itself.
        for (int row = 0; row < model->rowCount(); ++row)
            benchmark::DoNotOptimize(model->index(row, 0).data(Qt::DecorationRole));
    }
    state.SetItemsProcessed(state.iterations() * 118);
}

// One preview paint of each of pens 78 to 118 at the width of the argument.
void BM_PreviewPaint(benchmark::State &state)
{
    TorvelStrokeStyleWidget widget;
    widget.resize(PreviewSize);
    // QDoubleSpinBox clamps to its range, so a width argument above its maximum would be measured
    // at that maximum.
    widget.findChild<QDoubleSpinBox *>("dsbWidth")->setValue(double(state.range(0)));
    auto *frame = widget.findChild<TorvelStrokeStylePreview *>("preview");
    // The widget is never shown, so the frame gets its size directly instead of waiting for a
    // layout; it then covers the whole image.
    frame->resize(PreviewSize);
    QImage image(PreviewSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int pen = FirstPen; pen <= LastPen; ++pen) {
            widget.setPattern(pens().pattern(pen).get());
            image.fill(Qt::white);
            frame->render(&image);
        }
    }
    widget.setPattern(nullptr);
    // 118 - 78 + 1 = 41 pens in each iteration.
    state.SetItemsProcessed(state.iterations() * (LastPen - FirstPen + 1));
}

// The same four sample lines as a plain dashed QPen, as often.
void BM_PlainPenPreview(benchmark::State &state)
{
    const double width = double(state.range(0));
    const int W1 = PreviewSize.width() - 1, H1 = PreviewSize.height() - 1;
    // The halves share the odd pixel: with 400 x 300, W1 = 399 gives wl = 199 and wr = 200, and H1
    // = 299 gives hl = 149 and hr = 150.
    const int wl = W1 / 2, hl = H1 / 2, wr = (W1 + 1) / 2, hr = (H1 + 1) / 2;
    const QPolygonF lines[] = {
        QPolygonF(formPoints(QRectF(0, 0, wl + 1, hl + 1), WaveForm)),
        QPolygonF(formPoints(QRectF(0, hl, wr, hr), StraightForm)),
        QPolygonF(formPoints(QRectF(wl, 0, wr, hr), WaveForm)),
        QPolygonF(formPoints(QRectF(wl, hl, W1 - wl + 1, H1 - hl + 1), StraightForm)),
    };
    QImage image(PreviewSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int pen = FirstPen; pen <= LastPen; ++pen) {
            image.fill(Qt::white);
            QPainter painter(&image);
            // Qt measures dash patterns in pen widths, so the dashes grow with the argument and a
            // wide pen draws fewer of them.
            painter.setPen(QPen(Qt::black, width, Qt::DashLine));
            for (int i = 0; i < 4; ++i) {
                painter.setRenderHint(QPainter::Antialiasing, i < 2);
                painter.drawPolyline(lines[i]);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * (LastPen - FirstPen + 1));
}

} // namespace

BENCHMARK(BM_FolderRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderRefreshWithSamples)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPaint)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
// The widths are those of BM_PreviewPaint, so each result has a counterpart there.
BENCHMARK(BM_PlainPenPreview)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The platform plugin is picked when QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
