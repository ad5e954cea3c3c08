// Signs of a vector map's classifier kinds, painted as examples: an area
// a filled square, a line or vector a stroke, a point a dot, a text a
// letter, a mixed kind two strokes, in the kind's base colour.

#include "KitState.h"

#include <kitlite/mapapi.h>

#include <QPainter>

#include <algorithm>
#include <cstring>

using namespace kitlite;

namespace {

// Answers questions about a map's classifier kinds and paints an example sign of one into the
// caller's image. The map's handle doubles as the classifier's, and a kind is addressed by a code
// counted from 1. A caller takes the function number and the parameters of a kind from the getters
// and hands both to the painting call, which works from these and not from the kind itself. The
// example scale set on the map enlarges or shrinks that sign.
int fail(int code)
{
    setError(code);
    return 0;
}

// For an unknown handle it returns null without setting a code of its own; for a code outside the
// list it sets KIT_CODE_NOT_FOUND. Code 1 is the first entry.
const ClassifierObject *kindOf(HMAP rsc, int code)
{
    const Map *map = findMap(rsc);
    if (!map)
        return nullptr;
    if (code < 1 || code > int(map->classifier.size())) {
        setError(KIT_CODE_NOT_FOUND);
        return nullptr;
    }
    return &map->classifier[std::size_t(code - 1)];
}

// A function number is this base plus the kind's local, so local 1 travels as 129 and the painting
// subtracts the base again.
constexpr int FunctionBase = 128;
constexpr double PixelsPerMetre = 96 / 0.0254;

QColor colourOf(std::uint32_t word)
{
    return QColor(int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF));
}

} // namespace

extern "C" {

HMAP mapGetRscIdent(HMAP map, HMAP)
{
    return findMap(map) ? map : 0;
}

int mapGetRscObjectFunction(HMAP rsc, int code)
{
    const ClassifierObject *kind = kindOf(rsc, code);
    return kind ? FunctionBase + kind->local : 0;
}

// The pointer leads into the map's own classifier entry: the caller must not free it, nor use it
// once that list changes or goes away.
const char *mapGetRscObjectParameters(HMAP rsc, int code)
{
    const ClassifierObject *kind = kindOf(rsc, code);
    return kind ? reinterpret_cast<const char *>(&kind->color) : nullptr;
}

int mapGetRscImageSize(HMAP rsc, int code, IMAGESIZE *size, double, int)
{
    const ClassifierObject *kind = kindOf(rsc, code);
    if (!kind || !size)
        return size ? 0 : fail(KIT_PARAMETERS);
    *size = IMAGESIZE{};
    // The same proportions as the 0.003 and 0.005 m used when the sign is painted; change them
    // together.
    size->Width = size->Height = kind->local == 2 ? 3000 : 5000;
    return 1;
}

std::uint32_t mapGetRscObjectBaseColor(HMAP rsc, int code, int)
{
    const ClassifierObject *kind = kindOf(rsc, code);
    return kind && kind->color >= 0 ? std::uint32_t(kind->color) : 0xFF000000u;
}

int mapSetRscExampleScale(HMAP rsc, int scale)
{
    Map *map = findMap(rsc);
    if (!map || scale <= 0)
        return map ? fail(KIT_PARAMETERS) : 0;
    map->exampleScale = scale;
    return 1;
}

double mapScreenMeter2Pixel(double metres)
{
    return metres * PixelsPerMetre;
}

int mapGetSiteColorsCount(HMAP map, HMAP)
{
    findMap(map);
    return 0;
}

int mapGetSitePalette(HMAP map, HMAP, std::uint32_t *, int)
{
    findMap(map);
    return 0;
}

int mapPaintExampleObjectByFuncToXImage(HMAP handle, XIMAGEDESC *image, const RECT *rect, int function,
                                        const char *parameters, int, const std::uint32_t *, double, int local)
{
    const Map *map = findMap(handle);
    if (!map)
        return 0;
    if (!image || !image->Point || !rect || !parameters || image->Depth != 32 || image->CellSize != 4
        || function < FunctionBase || function > FunctionBase + 5)
        return fail(KIT_PARAMETERS);
    // Copied bytewise because a char pointer promises no alignment for a 32-bit read.
    std::int32_t word = 0;
    std::memcpy(&word, parameters, sizeof word);
    const QColor colour = word < 0 ? QColor(Qt::black) : colourOf(std::uint32_t(word));
    // Wraps the caller's memory without copying, so painting lands directly in the image. That is
    // why the depth and cell size are checked first.
    QImage picture(reinterpret_cast<uchar *>(image->Point), image->Width, image->Height, image->RowSize,
                   QImage::Format_RGB32);
    // QRect takes its second corner as inclusive, hence the -1: left 0 and right 50 give a width
    // of 50.
    const QRect area(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    QPainter painter(&picture);
    painter.fillRect(area, colourOf(map->backColor));
    // The sign's own size at the example scale.
    const double side = (local == 2 ? 0.003 : 0.005) * PixelsPerMetre * map->exampleScale / 100.0;
    QRectF sign(0, 0, side, side);
    sign.moveCenter(QRectF(area).center());
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double stroke = std::max(1.0, side / 8);
    switch (function - FunctionBase) {
    case 1:
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(colour);
        // The one-pixel outline falls outside the right and bottom edges, so the rectangle is
        // drawn one pixel smaller.
        painter.drawRect(sign.adjusted(0, 0, -1, -1));
        break;
    case 2:
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(sign);
        break;
    case 3: {
        QFont font = painter.font();
        font.setPixelSize(std::max(1, int(side)));
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(sign, Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case 5:
        painter.setPen(QPen(colour, stroke));
        painter.drawLine(sign.topLeft(), sign.bottomRight());
        painter.drawLine(sign.bottomLeft(), sign.topRight());
        break;
    default:
        painter.setPen(QPen(colour, stroke));
        painter.drawLine(QPointF(sign.left(), sign.center().y()), QPointF(sign.right(), sign.center().y()));
        break;
    }
    return 1;
}

} // extern "C"
