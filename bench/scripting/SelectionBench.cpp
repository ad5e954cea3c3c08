// Every id of points.tab selected at once and read back: through the
// selection manager itself (QList of ids in, its list out; as a table's
// list and through its replace routine, which keeps the ids unique and in
// the table's order) and through the scripts' wrapper (integers in, sorted
// integers out), so that what the wrapper adds shows; selection_set.py
// measures the same through Python.
// Data from NORVIA_BENCH_DATA: points.tab of make-data.sh.

#include <norvia/Gui.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/python/core/ShadowIO.h>
#include <norvia/python/core/dp/Feature.h>
#include <norvia/python/gui/ShadowGui.h>
#include <norvia/python/gui/ShadowGuiObjects.h>

#include <benchmark/benchmark.h>

#include <QDir>

using namespace norvia;

namespace {

struct Points
{
    python::gui::ShadowGui gui = python::gui::ShadowGui::create();
    std::shared_ptr<dp::DataObject> object;
    std::shared_ptr<dp::Table> table;
    QList<dp::FeatureId> ids;
    QVector<int> numbers;

    Points()
    {
        gui.initialize();
        const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
        python::core::ShadowIO io(gui.instance());
        io.setDefaultCatalog(gui.instance()->dataCatalog());
        object = io.openfile(QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir))
                                 .filePath(QStringLiteral("points.tab")));
        table = std::dynamic_pointer_cast<dp::Table>(object);
        if (!table)
            return;
        dp::CursorPtr cursor = table->select(dp::QuerySelectAll(QStringList()));
        while (cursor && cursor->moveNext()) {
            ids.append(cursor->item()->id());
            numbers.append(python::core::dp::Feature::fromFeatureId(ids.last()));
        }
    }
};

Points &points()
{
    static Points loaded;
    return loaded;
}

void BM_ManagerReplace(benchmark::State &state)
{
    Points &data = points();
    if (!data.table) {
        state.SkipWithError("points.tab did not open");
        return;
    }
    dp::SelectionManager &manager = *data.gui.instance()->selectionManager();
    for (auto _ : state) {
        manager.clearAll();
        manager.setSelection(data.table.get(), data.ids);
        benchmark::DoNotOptimize(manager.selection(data.table.get()).size());
    }
    state.SetItemsProcessed(state.iterations() * data.ids.size());
}
BENCHMARK(BM_ManagerReplace)->Unit(benchmark::kMillisecond);

void BM_ManagerReplaceRoutine(benchmark::State &state)
{
    Points &data = points();
    if (!data.table) {
        state.SkipWithError("points.tab did not open");
        return;
    }
    dp::SelectionManager &manager = *data.gui.instance()->selectionManager();
    for (auto _ : state) {
        manager.clearAll();
        manager.replace(data.table, data.ids);
        benchmark::DoNotOptimize(manager.selection(data.table.get()).size());
    }
    state.SetItemsProcessed(state.iterations() * data.ids.size());
}
BENCHMARK(BM_ManagerReplaceRoutine)->Unit(benchmark::kMillisecond);

void BM_ScriptSelectionSetAndIds(benchmark::State &state)
{
    Points &data = points();
    if (!data.table) {
        state.SkipWithError("points.tab did not open");
        return;
    }
    python::gui::ShadowSelectionManager selection(data.gui);
    for (auto _ : state) {
        selection.set(data.object, data.numbers);
        benchmark::DoNotOptimize(selection.ids().size());
    }
    state.SetItemsProcessed(state.iterations() * data.numbers.size());
}
BENCHMARK(BM_ScriptSelectionSetAndIds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
