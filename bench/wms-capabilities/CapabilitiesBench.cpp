// Parsing a generated capabilities document of 10^4 layers (groups of ten,
// each with its own systems, boxes and a style), then the systems of every
// layer with their inheritance: time and the process's peak memory.

#include <norvia/wms/WmsCapabilitiesParams.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace norvia;

namespace {

// A multiple of ten: document() writes Layers / 10 groups of ten, while the timed loop asks for l0
// to l9999. With 10005 the last five names would be asked for but not written.
constexpr int Layers = 10000;

QByteArray document()
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<WMS_Capabilities version=\"1.3.0\"><Service><Name>WMS</Name>"
                      "<Title>Bench</Title></Service><Capability><Request><GetMap><Format>image/png</Format>"
                      "</GetMap></Request><Layer><Title>Top</Title><CRS>EPSG:4326</CRS><CRS>EPSG:3857</CRS>\n";
    for (int group = 0; group < Layers / 10; ++group) {
        // Under WMS inheritance a leaf has four systems: its own EPSG:32637, EPSG:3035 from its
        // group, and EPSG:4326 and EPSG:3857 from the top layer.
        text += "<Layer><Name>g" + QByteArray::number(group) + "</Name><Title>Group</Title><CRS>EPSG:3035</CRS>\n";
        for (int i = 0; i < 10; ++i) {
            // Numbers run on across groups, so names are unique and match the lookups: group 12
            // with i = 3 gives l123.
            const QByteArray name = "l" + QByteArray::number(group * 10 + i);
            // WMS 1.3.0 writes EPSG:4326 boxes latitude first, so minx 40 is the southern edge and
            // miny 10 the western one.
            text += "<Layer><Name>" + name + "</Name><Title>" + name + "</Title><Abstract>a</Abstract>"
                    "<CRS>EPSG:32637</CRS><EX_GeographicBoundingBox><westBoundLongitude>10</westBoundLongitude>"
                    "<eastBoundLongitude>20</eastBoundLongitude><southBoundLatitude>40</southBoundLatitude>"
                    "<northBoundLatitude>50</northBoundLatitude></EX_GeographicBoundingBox>"
                    "<BoundingBox CRS=\"EPSG:4326\" minx=\"40\" miny=\"10\" maxx=\"50\" maxy=\"20\"/>"
                    "<BoundingBox CRS=\"EPSG:3857\" minx=\"1113194\" miny=\"4865942\" maxx=\"2226389\" maxy=\"6446275\"/>"
                    "<Style><Name>default</Name><Title>Default</Title></Style></Layer>\n";
        }
        text += "</Layer>\n";
    }
    return text + "</Layer></Capability></WMS_Capabilities>\n";
}

void ParseAndListSystems(benchmark::State &state)
{
    const QByteArray body = document();
    for (auto _ : state) {
        // A new object per iteration, so each parse starts from nothing.
        WmsCapabilitiesParams params;
        params.parse(body, QStringLiteral("http://localhost/wms"));
        qsizetype systems = 0;
        for (int i = 0; i < Layers; ++i)
            systems += params.crsList(QStringLiteral("l%1").arg(i)).size();
        benchmark::DoNotOptimize(systems);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, as the highest value since the process started, so the
    // generated document counts too.
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
    state.counters["document_MB"] = double(body.size()) / (1024 * 1024);
}
BENCHMARK(ParseAndListSystems)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
