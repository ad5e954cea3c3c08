/*
 * Keeps the file-wide state of a MAP file in public fields with usable defaults, and converts
 * between its integer grid and doubles. The scales, displacements and quadrant belong to the whole
 * file, so changing them changes what integers already stored in it mean. Record walks depend on
 * it too, since the size of a record is looked up here by type code.
 */
#pragma once
// The 1024-byte header at address 0 of a MAP file: roots, counters, the
// object-length table, the integer grid and the projection block.

#include <norvia/mimap/RawBlock.h>

#include <cstdint>

namespace norvia::mimap {

// The projection block of the header; turning it into a coordinate system belongs elsewhere.
struct TABProjInfo
{
    uint8_t projectionId = 0;
    uint8_t ellipsoidId = 0;
    uint8_t unitsId = 7;
    double projectionParams[6] = {};
    int16_t datumId = 0;
    double datumShiftX = 0;
    double datumShiftY = 0;
    double datumShiftZ = 0;
    double datumParams[5] = {};
    uint8_t affineInUse = 0;
    uint8_t affineUnits = 7;
    double affineParams[6] = {};
};

// The object-length table this program writes: record size (low 7 bits) and coordinate-block flag per type code.
extern const unsigned char objectLengthTable[73];

class HeaderBlock : public RawBlock
{
public:
    // Fixed, unlike regularBlockSize: with the default of 512 the header takes the room of two
    // regular blocks, and other blocks start at 1024 or later.
    static constexpr int Size = 1024;
    static constexpr int MagicCookie = 42424242;

    explicit HeaderBlock(QIODevice::OpenMode mode);

    int initBlockFromData(Buf data, int blockSize, int sizeUsed, QIODevice *device, int offset) override;
    int commitToFile() override;
    int initNewBlock(QIODevice *device, int regularBlockSize, int offset) override;
    int blockClass() const override { return HeaderBlockType; }

    void initMembersWithDefaultValues();

    int int2Orvex(const Point2D<int> &p, Point2D<double> &out) const;
    // Not const, unlike int2Orvex, so it cannot be called through a const header.
    int orvex2Int(const Point2D<double> &p, Point2D<int> &out, bool ignoreOverflow = false);
    int int2OrvexDist(int dx, int dy, double &x, double &y) const;
    int orvex2IntDist(const Point2D<double> &d, Point2D<int> &out) const;
    int setOrvexBounds(Bounds<double> b);
    void updatePrecision();

    void setBounds(const Bounds<int> &b) { bounds = b; }
    void expandBounds(const Bounds<int> &b);

    int objectSize(int type) const;
    int objectUsesCoordBlock(int type) const;

    int projInfo(TABProjInfo *p) const;
    int setProjInfo(const TABProjInfo *p);

    bool isVersionActual() const;

    int16_t version = 500;
    // A signed 16-bit field, so 32767 is the largest size it can hold, although initNewBlock takes
    // an int.
    int16_t regularBlockSize = 512;
    double distanceUnitFactor = 1.0;
    Bounds<int> bounds;
    // Address 0 is the header's own, so 0 in this field and the next two cannot lead to a block
    // and stands for none.
    int firstIndexBlock = 0;
    int firstGarbageBlock = 0;
    int firstToolBlock = 0;
    int pointCount = 0;
    int lineCount = 0;
    int regionCount = 0;
    int textCount = 0;
    int maxCoordBufSize = 0;
    uint8_t distanceUnitsCode = 7;
    uint8_t maxIndexDepth = 0;
    uint8_t coordPrecision = 3;
    uint8_t originQuadrant = 1;
    uint8_t reflectXAxis = 0;
    // The last index of the 73-entry objectLengthTable, not its length.
    uint8_t maxObjLenIndex = 72;
    uint8_t penCount = 0;
    uint8_t brushCount = 0;
    uint8_t symbolCount = 0;
    uint8_t fontCount = 0;
    uint8_t toolBlockCount = 0;
    TABProjInfo proj;
    double xScale = 50.0;
    double yScale = 100.0;
    double xDisplacement = 0;
    double yDisplacement = 0;
    double xPrecision = 0;
    double yPrecision = 0;
    bool boundsOverflow = false;

private:
    bool reflectsX() const;
    bool reflectsY() const;
    int failRead();
};

} // namespace norvia::mimap
