// SDO_GEOMETRY decoding of countries.tab's polygons (make-data.sh; about 8.1
// million vertices) from client objects into geometries, beside GDAL building
// the same geometries from WKB; and their SQL text form beside GDAL's WKT.
// One iteration is the whole table. Data from NORVIA_BENCH_DATA.

#include <norvia/oracle/OracleField.h>

#include <benchmark/benchmark.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_api.h>

#include <QCoreApplication>
#include <QDir>

#include <sys/resource.h>

#include <vector>

namespace {

QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(QString::fromLatin1(name));
}

// ru_maxrss is the highest value the process has reached so far and never falls, so each
// benchmark's figure also includes the peaks of those run before it.
void reportPeakMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxRSS_kB"] = double(usage.ru_maxrss);
}

// Adds one ring: three numbers to info (start, type, 1 for straight segments) and its x, y pairs
// to ordinates. The start counts from 1 and is a position in the ordinates, not a point number, so
// it must be taken before the points are added: after a first ring of 5 points (10 ordinates) the
// next ring starts at 11.
void appendRing(OGRGeometryH ring, int type, norvia::ora::Object &info, norvia::ora::Object &ordinates)
{
    info.append(qint64(ordinates.elements().size() + 1));
    info.append(qint64(type));
    info.append(qint64(1));
    for (int i = 0; i < OGR_G_GetPointCount(ring); ++i) {
        ordinates.append(OGR_G_GetX(ring, i));
        ordinates.append(OGR_G_GetY(ring, i));
    }
}

// OGR keeps the outer ring at index 0 and the holes after it. Calls for several polygons may share
// the same two arrays, as each outer ring type then begins a new polygon.
void appendPolygon(OGRGeometryH polygon, norvia::ora::Object &info, norvia::ora::Object &ordinates)
{
    for (int r = 0; r < OGR_G_GetGeometryCount(polygon); ++r)
        appendRing(OGR_G_GetGeometryRef(polygon, r), r == 0 ? 1003 : 2003, info, ordinates);
}

// Both vectors are filled together: entry i of each holds the same polygon.
struct Countries
{
    std::vector<norvia::ora::ObjectPtr> objects;
    std::vector<std::vector<unsigned char>> wkb;
};

// The table's polygons as client objects (as a result set would hold them) and as WKB.
const Countries &countries()
{
    // Runs once, at the first call, which the benchmarks make ahead of their timed loops. Both
    // forms stay in memory until the process ends. When the table cannot be opened both vectors
    // are empty, which the benchmarks check.
    static const Countries data = [] {
        Countries made;
        GDALAllRegister();
        GDALDatasetH dataset = GDALOpenEx(dataFile("countries.tab").toUtf8().constData(), GDAL_OF_VECTOR, nullptr,
                                          nullptr, nullptr);
        if (!dataset)
            return made;
        OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
        OGRFeatureH feature;
        while ((feature = OGR_L_GetNextFeature(layer))) {
            OGRGeometryH g = OGR_F_GetGeometryRef(feature);
            // wkbFlatten removes the Z and M marks, so polygons with heights are taken as well.
            // Features without a geometry become wkbUnknown and are passed over.
            const auto type = g ? wkbFlatten(OGR_G_GetGeometryType(g)) : wkbUnknown;
            if (type == wkbPolygon || type == wkbMultiPolygon) {
                using norvia::ora::Object;
                using norvia::ora::TypeInfo;
                auto object = std::make_shared<Object>(TypeInfo::find(QStringLiteral("SDO_GEOMETRY")));
                auto info = std::make_shared<Object>(TypeInfo::find(QStringLiteral("SDO_ELEM_INFO_ARRAY")));
                auto ordinates = std::make_shared<Object>(TypeInfo::find(QStringLiteral("SDO_ORDINATE_ARRAY")));
                if (type == wkbPolygon) {
                    appendPolygon(g, *info, *ordinates);
                } else {
                    for (int p = 0; p < OGR_G_GetGeometryCount(g); ++p)
                        appendPolygon(OGR_G_GetGeometryRef(g, p), *info, *ordinates);
                }
                // The leading 2 is the number of dimensions and the last two digits the kind: 03
                // polygon, 07 multipolygon. This 2003 has nothing to do with the 2003 that marks a
                // hole in the element info.
                object->setAttribute(QStringLiteral("SDO_GTYPE"), qint64(type == wkbPolygon ? 2003 : 2007));
                object->setAttribute(QStringLiteral("SDO_ELEM_INFO"), info);
                object->setAttribute(QStringLiteral("SDO_ORDINATES"), ordinates);
                made.objects.push_back(object);
                // OGR writes into the caller's buffer without being told its length, so the buffer
                // gets the exact size first.
                std::vector<unsigned char> bytes(size_t(OGR_G_WkbSize(g)));
                OGR_G_ExportToWkb(g, wkbNDR, bytes.data());
                made.wkb.push_back(std::move(bytes));
            }
            // The geometry belongs to the feature, so this must follow the copying of both forms.
            OGR_F_Destroy(feature);
        }
        GDALClose(dataset);
        return made;
    }();
    return data;
}

// One definition, on a default-constructed connection, serves both the decoding and the text
// benchmark.
norvia::OracleGeometryAttributeDefinition &definition()
{
    static norvia::OracleGeometryAttributeDefinition made = [] {
        norvia::OracleGeometryAttributeDefinition d(QStringLiteral("GEOM"), 1);
        d.setTypeInfo(std::make_shared<norvia::OracleTypeInfo>(norvia::ora::Connection()));
        return d;
    }();
    return made;
}

void ourDecode(benchmark::State &state)
{
    const Countries &data = countries();
    // No return is needed: once an error is set, the range loop makes no iterations.
    if (data.objects.empty())
        state.SkipWithError("countries.tab not found (NORVIA_BENCH_DATA)");
    for (auto _ : state) {
        for (const auto &object : data.objects)
            benchmark::DoNotOptimize(definition().objectToVariant(*object));
    }
    reportPeakMemory(state);
}

void gdalDecode(benchmark::State &state)
{
    const Countries &data = countries();
    if (data.wkb.empty())
        state.SkipWithError("countries.tab not found (NORVIA_BENCH_DATA)");
    for (auto _ : state) {
        for (const auto &bytes : data.wkb) {
            OGRGeometryH g = nullptr;
            OGR_G_CreateFromWkb(bytes.data(), nullptr, &g, int(bytes.size()));
            // Freeing is timed here, as it is in ourDecode, where each resulting variant dies
            // within the loop.
            OGR_G_DestroyGeometry(g);
        }
    }
    reportPeakMemory(state);
}

// The geometries are decoded ahead of the loop, so that only the writing of text is timed.
void ourText(benchmark::State &state)
{
    const Countries &data = countries();
    std::vector<QVariant> values;
    for (const auto &object : data.objects)
        values.push_back(definition().objectToVariant(*object));
    if (values.empty())
        state.SkipWithError("countries.tab not found (NORVIA_BENCH_DATA)");
    for (auto _ : state) {
        for (const QVariant &value : values)
            benchmark::DoNotOptimize(definition().variantToDBText(value));
    }
    reportPeakMemory(state);
}

// As in ourText, the geometries are built outside the timing. They are owned here and live through
// all iterations, so they are destroyed only after the loop.
void gdalText(benchmark::State &state)
{
    const Countries &data = countries();
    std::vector<OGRGeometryH> geometries;
    for (const auto &bytes : data.wkb) {
        OGRGeometryH g = nullptr;
        OGR_G_CreateFromWkb(bytes.data(), nullptr, &g, int(bytes.size()));
        geometries.push_back(g);
    }
    if (geometries.empty())
        state.SkipWithError("countries.tab not found (NORVIA_BENCH_DATA)");
    for (auto _ : state) {
        for (OGRGeometryH g : geometries) {
            char *wkt = nullptr;
            OGR_G_ExportToWkt(g, &wkt);
            // OGR allocates a new string for each export and leaves it to the caller to free.
            CPLFree(wkt);
        }
    }
    for (OGRGeometryH g : geometries)
        OGR_G_DestroyGeometry(g);
    reportPeakMemory(state);
}

// They run in this order, which matters for the memory counter: ourDecode comes first, and the
// later ones start from its peak.
BENCHMARK(ourDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(gdalDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(ourText)->Unit(benchmark::kMillisecond);
BENCHMARK(gdalText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
