// GDAL's OGR C loop: every feature (or those of the windows) with its
// geometry, style and fields.

#include "QueryArgs.h"

#include <gdal.h>
#include <ogr_api.h>

#include <cstdio>

// Makes one pass over the first layer of the file, or one pass per window with the layer's spatial
// filter replaced before each, and prints the sum of the features returned. A feature that falls
// in two windows is therefore counted twice. The exit code is 2 for bad arguments and 1 when the
// file does not open.
int main(int argc, char **argv)
{
    const auto args = norvia::bench::parseQueryArgs(argc, argv);
    if (!args.ok) {
        std::fputs("usage: ogr_query FILE [--bbox MINX MINY MAXX MAXY | --windows N MINX MINY MAXX MAXY]\n", stderr);
        return 2;
    }
    GDALAllRegister();
    GDALDatasetH ds = GDALOpenEx(args.path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!ds)
        return 1;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    const auto readAll = [layer] {
        long long count = 0;
        // Each pass has to rewind, because the one before it read the layer to its end.
        OGR_L_ResetReading(layer);
        while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
            volatile const char *style = OGR_F_GetStyleString(f);
            (void)style;
            for (int i = 0; i < OGR_F_GetFieldCount(f); ++i)
                (void)OGR_F_GetFieldAsString(f, i);
            OGR_F_Destroy(f);
            ++count;
        }
        return count;
    };
    long long total = 0;
    if (args.windows.empty()) {
        total = readAll();
    } else {
        for (const auto &w : args.windows) {
            OGR_L_SetSpatialFilterRect(layer, w.minX, w.minY, w.maxX, w.maxY);
            total += readAll();
        }
    }
    std::printf("%lld\n", total);
    GDALClose(ds);
    return 0;
}
