// libFuzzer entry: any bytes as a MAP file opened by the spatial file, its
// index walked by window queries and every object reached by id.

#include <norvia/mimap/SpatialFile.h>

#include <QBuffer>

#include <cpl_error.h>

using namespace norvia::mimap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (CPLSetErrorHandler(CPLQuietErrorHandler), true);
    (void)quiet;
    QByteArray map(reinterpret_cast<const char *>(data), int(size));
    QByteArray id;
    const DeviceFactory devices = [&](MIMapFile kind) {
        auto *buffer = new QBuffer(kind == MapFileKind ? &map : &id);
        buffer->open(QIODevice::ReadOnly);
        return DevicePtr(buffer, [](QIODevice *d) { delete d; });
    };
    SpatialFile file;
    if (file.open(devices, QIODevice::ReadOnly) != 0)
        return 0;
    const Bounds<double> windows[] = {{-1e300, -1e300, 1e300, 1e300}, {0, 0, 1, 1}, {-180, -90, 0, 0}};
    for (const Bounds<double> &w : windows) {
        file.setCoordFilter(w);
        for (int i = file.nextFeatureId(-1), n = 0; i != -1 && n < 1000000; i = file.nextFeatureId(i), ++n) {
        }
        file.resetCoordFilter();
    }
    return 0;
}
