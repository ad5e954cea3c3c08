// Ten edited rows saved in place in point tables of 10^4 and 10^6 rows, beside
// GDAL updating the same ten features of the opened TAB file. The time should
// not grow with the row count. Tables are written by GDAL into a temporary
// folder at the first use of each size.

#include "../support/OffscreenMain.h"

#include <norvia/handles/Handles.h>
#include <norvia/tab/TabFamily.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>

#include <benchmark/benchmark.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>

using namespace norvia;

namespace {

// The folder is made on the first call and removed, tables included, when static objects are
// destroyed at normal exit.
QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Returns the path of a point table with that many rows and writes it only on the first request.
// The kind names both the file and the layer, so table(10000, "ours") gives ours_10000.tab and the
// two benchmarks never edit each other's file.
QString table(int rows, const char *kind)
{
    static std::map<std::pair<int, std::string>, QString> made;
    const auto key = std::make_pair(rows, std::string(kind));
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count. Without this lookup each call would write the table again, over a file that may still
    // be open.
    if (made.count(key))
        return made[key];
    GDALAllRegister();
    const QString path = workDir().filePath(QStringLiteral("%1_%2.tab").arg(kind).arg(rows));
    const norvia::handles::GdalDataset dsOwned(
        GDALCreate(GDALGetDriverByName("MapInfo File"), path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    GDALDatasetH ds = dsOwned.get();
    const norvia::handles::OgrSpatialReference srsOwned(OSRNewSpatialReference(nullptr));
    OGRSpatialReferenceH srs = srsOwned.get();
    OSRImportFromEPSG(srs, 4326);
    // Since GDAL 3 EPSG:4326 means latitude first. The traditional order makes x the longitude,
    // which is how the points below are given.
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, kind, srs, wkbPoint, nullptr);
    const norvia::handles::OgrFieldDefn numOwned(OGR_Fld_Create("num", OFTInteger));
    OGRFieldDefnH num = numOwned.get();
    OGR_L_CreateField(layer, num, TRUE);
    for (int i = 0; i < rows; ++i) {
        const norvia::handles::OgrFeature featureOwned(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
        OGRFeatureH feature = featureOwned.get();
        OGR_F_SetFieldInteger(feature, 0, i);
        OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
        // The second division is an integer one, so y steps up once per 1000 points while x runs
        // from 0 to 99.9. Row 12345 lands at x = 34.5, y = 0.0012.
        OGR_G_SetPoint_2D(point, 0, (i % 1000) / 10.0, (i / 1000) / 10000.0);
        // SetGeometryDirectly hands the point over to the feature, so it must not be destroyed
        // here.
        OGR_F_SetGeometryDirectly(feature, point);
        if (OGR_L_CreateFeature(layer, feature) != OGRERR_NONE)
            qFatal("GDAL did not write feature %d", i);
    }
    return made[key] = path;
}

// Ten rows spread over the table.
std::vector<int> editedRows(int rows)
{
    std::vector<int> result;
    // Takes the middle of each tenth of the table: 10000 rows give 500, 1500 and so on up to 9500.
    // The 64-bit product keeps row counts above about 113 million from overflowing before the
    // division.
    for (int i = 0; i < 10; ++i)
        result.push_back(int(qint64(rows) * (2 * i + 1) / 20));
    return result;
}

void ourSave(benchmark::State &state)
{
    static QTemporaryDir user;
    // The default factory is shared by the whole process and this function runs more than once, so
    // it is set up only when there is none yet.
    if (!cs::OrvexFactory::defaultOrvexFactory()) {
        auto f = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(user.path()),
                                                    QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(f);
        f->initCoordSystemEnvironment();
    }
    const int rows = int(state.range(0));
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(
        std::make_shared<dp::FileDefinition>(table(rows, "ours"), dp::Access_ReadWrite), &provider);
    auto tab = std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr));
    const QStringList names = tab->tableSchema().names();
    int round = 0;
    for (auto _ : state) {
        // Only the save is timed. Selecting the ten rows, copying them and building the snapshot
        // happen while the clock is stopped.
        state.PauseTiming();
        dp::HistorySnapshot::Modifications changes{dp::FeatureIdLess()};
        for (int row : editedRows(rows)) {
            auto cursor = tab->select(dp::QuerySelectById({QVariant(row)}, names));
            cursor->moveNext();
            auto feature = std::make_shared<dp::Feature>(*cursor->item());
            // The change works on a copy of the cursor's feature. The reset comes before
            // setAttribute, so that it cannot cover the new value of "num".
            feature->resetModified();
            // The counter runs on across iterations: the first writes 1 to 10, the second 11 to
            // 20, so within one call a row is not given the value it received the round before.
            feature->setAttribute(QStringLiteral("num"), ++round);
            changes[QVariant(row)] = feature;
        }
        dp::SaveInfo info;
        info.snapshot = dp::HistorySnapshot(std::move(changes), {});
        state.ResumeTiming();
        benchmark::DoNotOptimize(tab->save(info));
    }
}

void gdalSave(benchmark::State &state)
{
    const int rows = int(state.range(0));
    GDALAllRegister();
    GDALDatasetH ds =
        GDALOpenEx(table(rows, "gdal").toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    int round = 0;
    for (auto _ : state) {
        for (int row : editedRows(rows)) {
            // GDAL numbers the features of a TAB file from 1, while editedRows counts from 0: row
            // 500 is feature 501.
            const norvia::handles::OgrFeature featureOwned(OGR_L_GetFeature(layer, row + 1));
            OGRFeatureH feature = featureOwned.get();
            OGR_F_SetFieldInteger(feature, 0, ++round);
            if (OGR_L_SetFeature(layer, feature) != OGRERR_NONE)
                state.SkipWithError("GDAL did not update the feature");
        }
        // The sync belongs to the timed work; without it changes could still sit in GDAL's buffers
        // when the clock stops.
        OGR_L_SyncToDisk(layer);
    }
}

} // namespace

// Each Arg is the row count that the function reads back through state.range(0).
BENCHMARK(ourSave)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(gdalSave)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    norvia::tab::registerTabFamily();
    return norvia::bench::runOffscreen(argc, argv);
}
