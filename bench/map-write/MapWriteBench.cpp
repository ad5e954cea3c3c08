// Writing points and regions as a MAP file, beside GDAL writing the same
// features as TAB; the counters give the file sizes.

#include "../support/OffscreenMain.h"

#include <norvia/handles/Handles.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/map/MapWriteFile.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/tab/TabFamily.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace norvia;

// Every call makes a fresh numbered folder below one temporary root (".../1", ".../2"), so an
// iteration never writes over the files of the one before. The root is static and stays until the
// program ends, which keeps the files there for the size check after the timed loop.
QString scratch()
{
    static QTemporaryDir root;
    static int n = 0;
    const QString dir = root.path() + "/" + QString::number(++n);
    QDir().mkpath(dir);
    return dir;
}

// The static lambda runs on the first call, and later calls return the same object. The factory is
// made the default before its environment is initialised, and that order is part of the setup.
std::shared_ptr<cs::OrvexFactory> factory()
{
    static const auto f = [] {
        auto made = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(scratch()),
                                                       QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(made);
        made->initCoordSystemEnvironment();
        return made;
    }();
    return f;
}

// The position depends on i alone, so both writers receive the same coordinates without sharing a
// list. For i = 1 it is (7919 % 100000, 104729 % 100000) = (7919, 4729).
QPointF position(int i) { return QPointF((i * 7919) % 100000, (i * 104729) % 100000); }

QPolygonF square(int i)
{
    const QPointF p = position(i);
    // The first corner is repeated at the end to close the ring. For i = 1 the corners are (7919,
    // 4729), (7969, 4729), (7969, 4779), (7919, 4779) and (7919, 4729) again.
    return QPolygonF(QVector<QPointF>{p, p + QPointF(50, 0), p + QPointF(50, 50), p + QPointF(0, 50), p});
}

void ourWrite(benchmark::State &state, bool regions)
{
    // The coordinate system is made before the timed loop; the folder, the geometry objects and
    // the file's open, sync and close are inside it. The bounds here, the rectangle given to the
    // file and GDAL's BOUNDS option must agree for the two results to be comparable.
    auto cs = factory()->createFromPrj(
        QStringLiteral("CoordSys NonEarth Units \"m\" Bounds (0, 0) (100000, 100000)"));
    const int n = int(state.range(0));
    QString map;
    for (auto _ : state) {
        map = scratch() + "/bench.map";
        map::MapWriteFile file(QFileInfo(map), cs, QRectF(0, 0, 100000, 100000));
        file.open();
        for (int i = 1; i <= n; ++i) {
            std::shared_ptr<geometry::Geometry> g;
            if (regions)
                g = std::make_shared<geometry::PolygonImpl>(nullptr, square(i));
            else
                g = std::make_shared<geometry::PointImpl>(nullptr, position(i));
            file.writeGeometry(g, nullptr, i);
        }
        file.sync();
        file.close();
    }
    // Only the ".map" file of the last iteration is measured, after it has been closed.
    state.counters["bytes"] = double(QFileInfo(map).size());
}

void gdalWrite(benchmark::State &state, bool regions)
{
    GDALAllRegister();
    const int n = int(state.range(0));
    QString tab;
    for (auto _ : state) {
        tab = scratch() + "/bench.tab";
        // The owning handles are locals of the loop body, so they are released at the end of an
        // iteration, within the measured time. The size below is read only after that.
        const norvia::handles::GdalDataset dsOwned(
            GDALCreate(GDALGetDriverByName("MapInfo File"), tab.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
        GDALDatasetH ds = dsOwned.get();
        // GDAL expects a null-terminated list of strings and takes a non-const pointer, hence the
        // cast at the layer's creation.
        const char *options[] = {"BOUNDS=0,0,100000,100000", nullptr};
        const norvia::handles::OgrSpatialReference srsOwned(OSRNewSpatialReference(nullptr));
        OGRSpatialReferenceH srs = srsOwned.get();
        OSRSetLocalCS(srs, "Nonearth");
        OGRLayerH layer = GDALDatasetCreateLayer(ds, "bench", srs, wkbUnknown, const_cast<char **>(options));
        for (int i = 1; i <= n; ++i) {
            const norvia::handles::OgrFeature fOwned(OGR_F_Create(OGR_L_GetLayerDefn(layer)));
            OGRFeatureH f = fOwned.get();
            OGRGeometryH g;
            if (regions) {
                g = OGR_G_CreateGeometry(wkbPolygon);
                OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
                for (const QPointF &p : square(i))
                    OGR_G_AddPoint_2D(ring, p.x(), p.y());
                // The "Directly" calls hand over ownership: the ring goes to the polygon here, and
                // the geometry goes to the feature below. Neither may be destroyed in this
                // function, because the feature's handle takes both with it.
                OGR_G_AddGeometryDirectly(g, ring);
            } else {
                g = OGR_G_CreateGeometry(wkbPoint);
                OGR_G_SetPoint_2D(g, 0, position(i).x(), position(i).y());
            }
            OGR_F_SetGeometryDirectly(f, g);
            benchmark::DoNotOptimize(OGR_L_CreateFeature(layer, f));
        }
    }
    // GDAL was given the ".tab" path, while the geometry lies in the ".map" beside it, which is
    // what our side measures too. The replacement works on a copy, so tab keeps its value.
    state.counters["bytes"] = double(QFileInfo(QString(tab).replace(".tab", ".map")).size());
}

void BM_OurPoints(benchmark::State &state) { ourWrite(state, false); }
void BM_GdalPoints(benchmark::State &state) { gdalWrite(state, false); }
void BM_OurRegions(benchmark::State &state) { ourWrite(state, true); }
void BM_GdalRegions(benchmark::State &state) { gdalWrite(state, true); }

// One iteration writes the whole file, so the time shown is for 10^6 points or 10^5 regions and
// not for one object.
BENCHMARK(BM_OurPoints)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GdalPoints)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OurRegions)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GdalRegions)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    norvia::tab::registerTabFamily();
    return norvia::bench::runOffscreen(argc, argv);
}
