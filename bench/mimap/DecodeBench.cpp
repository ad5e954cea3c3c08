// Decoding every object of countries.tab (made by the shared make-data.sh):
// the MAP engine's blocks and records beside GDAL reading the same file
// through OGR. Set NORVIA_BENCH_DATA to the data folder; skipped when absent.

#include <norvia/handles/Handles.h>
#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/ObjectBlock.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gdal.h>
#include <ogr_api.h>

using namespace norvia::mimap;

namespace {

// NORVIA_SHARED_DIR is a string literal set by the build and joined to the folder names at compile
// time. The environment variable is tried first, and an empty string is returned when no folder
// has the file.
QString dataFile(const QString &name)
{
    const QStringList dirs = {qEnvironmentVariable("NORVIA_BENCH_DATA"), QStringLiteral(NORVIA_SHARED_DIR "/bench-data"),
                              QStringLiteral(NORVIA_SHARED_DIR "/bench"), QDir::currentPath() + "/bench-data"};
    for (const QString &dir : dirs)
        if (!dir.isEmpty() && QFile::exists(dir + "/" + name))
            return dir + "/" + name;
    return QString();
}

// Every object block in file order, every record, its coordinate data turned into coordinates.
int64_t decodeAll(QFile &file, HeaderBlock &header, std::vector<Point2D<double>> &points)
{
    const int bs = header.regularBlockSize;
    RawBlock raw(QIODevice::ReadOnly, true);
    ObjectBlock objects(QIODevice::ReadOnly);
    CoordBlock coords(QIODevice::ReadOnly);
    int64_t vertices = 0;
    const qint64 size = file.size();
    // The walk starts behind the header and takes whole blocks only. With blocks of 512 bytes and
    // a file of 2600, the block at 2048 is the last one read, because 2560 + 512 goes past the
    // end.
    for (qint64 address = std::max(bs, HeaderBlock::Size); address + bs <= size; address += bs) {
        // The first byte of a block tells its type, so blocks of other kinds are passed over
        // before anything is parsed. A block that can't be read is skipped too and doesn't stop
        // the run.
        if (raw.readFromFile(file, int(address), bs) != 0 || raw.data()[0] != ObjectBlockType
            || objects.initBlockFromData(raw.data(), bs, bs, &file, int(address)) != 0)
            continue;
        objects.rewind();
        while (const auto obj = ObjHeader::readNextObj(objects, header)) {
            // Objects of other classes are still read, which moves the reader on to the next
            // record, but they add no vertices.
            const auto *pline = dynamic_cast<const ObjPolyline *>(obj.get());
            if (!pline)
                continue;
            const int ptr = pline->coordBlockPtr;
            // The pointer is an offset in the file and is split into block start and position
            // within the block. With ptr = 5300 and bs = 512 the block begins at 5120 and the data
            // at byte 180.
            if (coords.readFromFile(file, ptr - ptr % bs, bs) != 0 || coords.gotoByteInBlock(ptr % bs) != 0)
                continue;
            const CoordBuf buf = pline->readCoordBlock(coords);
            const bool compressed = pline->isCompressedType();
            const int vs = compressed ? 2 : 4;
            const int version = int(pline->info().minVersion);
            // Section headers come before the vertices and must be stepped over; a simple polyline
            // has none. Their size depends on version and compression: from version 800 a section
            // takes 4 + 4 + 16 + 4 = 28 bytes, or 20 when compressed, and below 450 it takes 2 + 2
            // + 16 + 4 = 24.
            const size_t headerBytes = pline->isSimplePolyLine() ? 0 : size_t(pline->numLineSections)
                * size_t((version < 450 ? 2 : 4) + (version < 800 ? 2 : 4) + 4 * vs + 4);
            const unsigned char *p = buf.bytes.data() + headerBytes;
            // The comparison guards the unsigned subtraction, which would wrap to a huge count if
            // the buffer were shorter than its headers. With one 28-byte header and 68 bytes in
            // all, (68 - 28) / 8 gives 5 uncompressed vertices.
            const size_t n = buf.bytes.size() > headerBytes ? (buf.bytes.size() - headerBytes) / size_t(2 * vs) : 0;
            points.resize(n);
            for (size_t i = 0; i < n; ++i, p += 2 * vs) {
                Point2D<int> g = compressed ? Point2D<int>{qFromLittleEndian<qint16>(p), qFromLittleEndian<qint16>(p + 2)}
                                            : Point2D<int>{qFromLittleEndian<qint32>(p), qFromLittleEndian<qint32>(p + 4)};
                // Compressed coordinates are 16-bit offsets from the object's origin, so the
                // origin must be added before the conversion to doubles.
                if (compressed) {
                    g.x += pline->compressionOrigin.x;
                    g.y += pline->compressionOrigin.y;
                }
                header.int2Orvex(g, points[i]);
            }
            vertices += int64_t(n);
        }
    }
    return vertices;
}

void BM_MapEngineDecode(benchmark::State &state)
{
    const QString tab = dataFile("countries.tab");
    if (tab.isEmpty()) {
        state.SkipWithError("countries.tab not found (run make-data.sh, set NORVIA_BENCH_DATA)");
        return;
    }
    // Dropping four characters removes ".tab", so "countries.tab" leads to "countries.map".
    QFile file(tab.left(tab.size() - 4) + ".map");
    file.open(QIODevice::ReadOnly);
    HeaderBlock header(QIODevice::ReadOnly);
    // The first 512 bytes are enough to learn the version. From version 500 on, the header is read
    // again at its full size, so this first read has to come before the test.
    header.readFromFile(file, 0, 512);
    if (header.version >= 500)
        header.readFromFile(file, 0, HeaderBlock::Size);
    // Declared outside the loop so that the buffer keeps its capacity from object to object and
    // between iterations.
    std::vector<Point2D<double>> points;
    int64_t vertices = 0;
    for (auto _ : state) {
        vertices = decodeAll(file, header, points);
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["vertices"] = double(vertices);
}

// Only geometries without parts hold points of their own, so the function descends until it
// reaches them. A polygon with an outer ring of 5 points and a hole of 4 gives 5 + 4 = 9, and an
// empty geometry gives 0.
int64_t pointCount(OGRGeometryH g)
{
    const int n = OGR_G_GetGeometryCount(g);
    if (n == 0)
        return OGR_G_GetPointCount(g);
    int64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += pointCount(OGR_G_GetGeometryRef(g, i));
    return sum;
}

void BM_GdalDecode(benchmark::State &state)
{
    const QString tab = dataFile("countries.tab");
    if (tab.isEmpty()) {
        state.SkipWithError("countries.tab not found (run make-data.sh, set NORVIA_BENCH_DATA)");
        return;
    }
    GDALAllRegister();
    const norvia::handles::GdalDataset dsOwned(
        GDALOpenEx(tab.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    GDALDatasetH ds = dsOwned.get();
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    int64_t vertices = 0;
    for (auto _ : state) {
        vertices = 0;
        // Without the reset, the second iteration would begin at the end of the layer and count
        // nothing.
        OGR_L_ResetReading(layer);
        while (const norvia::handles::OgrFeature owned{OGR_L_GetNextFeature(layer)}) {
            OGRFeatureH f = owned.get();
            // The geometry is borrowed from the feature and is valid only while owned lives. It is
            // null for a feature without geometry, which then adds nothing.
            if (OGRGeometryH g = OGR_F_GetGeometryRef(f))
                vertices += pointCount(g);
        }
    }
    state.counters["vertices"] = double(vertices);
}

BENCHMARK(BM_MapEngineDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
