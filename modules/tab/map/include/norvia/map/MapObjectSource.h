#pragma once
// What reading one object needs of its MAP file: coordinate blocks, the
// installed grid conversions, the header (its own conversion, precisions and
// quadrant), the tool tables and the text codec of strings.

#include <norvia/mimap/GridConversion.h>
#include <norvia/mimap/Types.h>

#include <QPointF>

class QTextCodec;

namespace norvia::mimap {
class CoordBlock;
class HeaderBlock;
struct TABPenDef;
struct TABBrushDef;
struct TABSymbolDef;
struct TABFontDef;
} // namespace norvia::mimap

namespace norvia::map {

class MapObjectSource
{
public:
    virtual ~MapObjectSource();

    // The coordinate block positioned at a byte address; null when it cannot be reached.
    virtual mimap::CoordBlock *coordBlock(int address) = 0;
    // The installed point and distance conversions; 0 on success.
    virtual int toOrvex(const mimap::Point2D<int> &p, mimap::Point2D<double> &out) const = 0;
    virtual int toOrvexDist(int dx, int dy, double &x, double &y) const = 0;
    // n points at once, each as toOrvex gives it.
    virtual void toOrvexMany(const mimap::Point2D<int> *in, int n, QPointF *out) const;
    // Null before a header is loaded.
    virtual const mimap::HeaderBlock *headerBlock() const = 0;
    // The definition at a 1-based index; the missing-entry definition for 0 or beyond the table.
    virtual int readPenDef(int index, mimap::TABPenDef &def) = 0;
    virtual int readBrushDef(int index, mimap::TABBrushDef &def) = 0;
    virtual int readSymbolDef(int index, mimap::TABSymbolDef &def) = 0;
    virtual int readFontDef(int index, mimap::TABFontDef &def) = 0;
    // Null: strings are UTF-8.
    virtual QTextCodec *textCodec() const = 0;
};

} // namespace norvia::map
