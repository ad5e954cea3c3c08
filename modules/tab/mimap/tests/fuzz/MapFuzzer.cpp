// libFuzzer entry: any bytes as a MAP file, read block by block and record by record.

#include "../common/MapWalk.h"

#include <QBuffer>

#include <cpl_error.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (CPLSetErrorHandler(CPLQuietErrorHandler), true);
    (void)quiet;
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    norvia::mimap::testing::walkEverything(device);
    return 0;
}
