/*
 * Reads a window of a GDAL raster, scaled to the size asked for, into an ARGB32 image. getQtImage
 * checks the window and then takes one of two ways: a single band with a colour table goes through
 * paletteImage, anything else is read band by band as bytes and combined as grey or RGB, with or
 * without alpha. A wrong argument or a failed read gives a null image.
 */
#include <norvia/render/GdalImage.h>

#include <gdal.h>

#include <algorithm>
#include <vector>

namespace norvia::render {

namespace {

struct BandPixels
{
    std::vector<GByte> values;
    bool hasNoData = false;
    double noData = 0;
};

// The zero spacings mean tightly packed rows, so the buffer must hold width times height values of
// the given type.
bool readBand(GDALRasterBandH band, const QRect &source, const QSize &size, GDALDataType type, void *buffer)
{
    return GDALRasterIO(band, GF_Read, source.x(), source.y(), source.width(), source.height(), buffer, size.width(),
                        size.height(), type, 0, 0)
           == CE_None;
}

bool readByteBand(GDALRasterBandH band, const QRect &source, const QSize &size, BandPixels &pixels)
{
    pixels.values.resize(size_t(size.width()) * size_t(size.height()));
    int has = 0;
    const double noData = GDALGetRasterNoDataValue(band, &has);
    // Pixels are bytes here, so a no-data value counts only if a byte can equal it: 255 is kept,
    // -9999 and 0.5 are ignored. The range is tested before the conversion to int, which would be
    // undefined for values int cannot hold.
    pixels.hasNoData = has != 0 && noData >= 0 && noData <= 255 && noData == int(noData);
    pixels.noData = noData;
    return readBand(band, source, size, GDT_Byte, pixels.values.data());
}

QImage paletteImage(GDALRasterBandH band, GDALColorTableH table, const QRect &source, const QSize &size)
{
    std::vector<GInt32> indices(size_t(size.width()) * size_t(size.height()));
    if (!readBand(band, source, size, GDT_Int32, indices.data()))
        return {};
    const int count = GDALGetColorEntryCount(table);
    // Entries start transparent and stay so if the table cannot give their colour.
    std::vector<QRgb> colours(size_t(count), qRgba(0, 0, 0, 0));
    for (int i = 0; i < count; ++i) {
        GDALColorEntry entry;
        if (GDALGetColorEntryAsRGB(table, i, &entry))
            colours[size_t(i)] = qRgba(entry.c1, entry.c2, entry.c3, entry.c4);
    }
    int has = 0;
    const double noData = GDALGetRasterNoDataValue(band, &has);
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const GInt32 *row = indices.data() + size_t(y) * size_t(size.width());
        for (int x = 0; x < size.width(); ++x) {
            const GInt32 index = row[x];
            const bool hidden = has && double(index) == noData;
            // The range test keeps the lookup inside the table: with 16 entries, index 16 or -1 is
            // drawn transparent.
            line[x] = (hidden || index < 0 || index >= count) ? qRgba(0, 0, 0, 0) : colours[size_t(index)];
        }
    }
    return image;
}

} // namespace

QImage getQtImage(GDALDatasetH dataset, const QRect &source, const QSize &size)
{
    if (!dataset || source.isEmpty() || size.isEmpty())
        return {};
    const QRect raster(0, 0, GDALGetRasterXSize(dataset), GDALGetRasterYSize(dataset));
    // The window must lie wholly inside the raster; it is not clipped.
    if (!raster.contains(source))
        return {};
    const int bands = GDALGetRasterCount(dataset);
    if (bands <= 0)
        return {};
    GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
    // A palette band without a colour table goes on below and is drawn as grey.
    if (bands == 1 && GDALGetRasterColorInterpretation(first) == GCI_PaletteIndex)
        if (GDALColorTableH table = GDALGetRasterColorTable(first))
            return paletteImage(first, table, source, size);

    // One band is grey, two are grey and alpha, three RGB, four RGBA. Bands after the fourth are
    // not read, so a raster of 7 uses 4.
    const int used = bands >= 3 ? std::min(bands, 4) : bands;
    std::vector<BandPixels> pixels(static_cast<size_t>(used));
    for (int b = 0; b < used; ++b)
        if (!readByteBand(GDALGetRasterBand(dataset, b + 1), source, size, pixels[size_t(b)]))
            return {};
    const bool rgb = used >= 3;
    const bool alphaBand = used == 2 || used == 4;
    const int colours = rgb ? 3 : 1;
    // Transparent where every colour band holds its no-data value; only
    // when every one has such a value can a pixel be so.
    bool noDataApplies = true;
    for (int c = 0; c < colours; ++c)
        noDataApplies = noDataApplies && pixels[size_t(c)].hasNoData;
    const GByte *red = pixels[0].values.data();
    // Grey reuses the first band for all three channels, which lets the loop below treat both
    // cases alike.
    const GByte *green = rgb ? pixels[1].values.data() : red;
    const GByte *blue = rgb ? pixels[2].values.data() : red;
    const GByte *alpha = alphaBand ? pixels[size_t(used - 1)].values.data() : nullptr;
    GByte noData[3] = {0, 0, 0};
    // For grey the index stays at 0, so the one no-data value is repeated and the three
    // comparisons below still hold.
    for (int c = 0; noDataApplies && c < 3; ++c)
        noData[c] = GByte(pixels[size_t(std::min(c, colours - 1))].noData);
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const size_t row = size_t(y) * size_t(size.width());
        for (int x = 0; x < size.width(); ++x) {
            const size_t at = row + size_t(x);
            int a = alpha ? alpha[at] : 255;
            // All three must match: with no-data 0 in each band, a pixel of 0, 0, 12 stays
            // visible.
            if (noDataApplies && red[at] == noData[0] && green[at] == noData[1] && blue[at] == noData[2])
                a = 0;
            line[x] = qRgba(red[at], green[at], blue[at], a);
        }
    }
    return image;
}

} // namespace norvia::render
