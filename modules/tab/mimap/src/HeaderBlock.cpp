/*
 * Reads and writes the header block of a MAP file and converts between its integer grid and real
 * coordinates. Loading checks the fields that later arithmetic depends on and empties the buffer
 * on failure, which most other methods take as the sign that the header is unusable. Changes to
 * the members reach the buffer and the disk when the block is committed. The scale, displacement
 * and origin quadrant drive the conversions in both directions.
 */
#include <norvia/mimap/HeaderBlock.h>

#include <cpl_error.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace norvia::mimap {

// Indexed by object type: the low seven bits are the record size and the high bit tells whether
// the type uses a coordinate block. The last index, 72, is what goes into maxObjLenIndex.
const unsigned char objectLengthTable[73] = {
    0x00, 0x0A, 0x0E, 0x15, 0x0E, 0x16, 0x1B, 0xA2, 0xA6, 0xAB, 0x1A, 0x2A, 0x2F, 0xA5, 0xA9, 0xB5, 0xA7, 0xB5, 0xD9,
    0x0F, 0x17, 0x23, 0x13, 0x1F, 0x2B, 0x0F, 0x17, 0x23, 0x4F, 0x57, 0x63, 0x9C, 0xA4, 0xA9, 0xA0, 0xA8, 0xAD, 0xA4,
    0xA8, 0xAD, 0x16, 0x1A, 0x39, 0x0D, 0x11, 0x37, 0xA5, 0xA9, 0xB5, 0xA4, 0xA8, 0xAD, 0xB2, 0xB6, 0xDC, 0xBD, 0xBD,
    0xF4, 0x2B, 0x2F, 0x55, 0xC8, 0xCC, 0xD8, 0xC7, 0xCB, 0xD0, 0xD3, 0xD7, 0xFD, 0xC2, 0xC2, 0xF9,
};

namespace {
// Halves away from zero.
double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// A distance beyond what the grid's integers hold saturates (a damaged
// header's scale gives such); one that is no number is 0.
int toGridDistance(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = roundHalfAway(v);
    // Converting a double outside the range of int is undefined in C++, so both limits are tested
    // before the cast.
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}
} // namespace

HeaderBlock::HeaderBlock(QIODevice::OpenMode mode) : RawBlock(mode, true) { initMembersWithDefaultValues(); }

// Sets the members but not the buffer. The two precision values stay 0 until updatePrecision runs,
// which happens after a load or in setOrvexBounds.
void HeaderBlock::initMembersWithDefaultValues()
{
    version = 500;
    regularBlockSize = 512;
    distanceUnitFactor = 1.0;
    bounds = {-1000000000, -1000000000, 1000000000, 1000000000};
    firstIndexBlock = firstGarbageBlock = firstToolBlock = 0;
    pointCount = lineCount = regionCount = textCount = 0;
    maxCoordBufSize = 0;
    distanceUnitsCode = 7;
    maxIndexDepth = 0;
    coordPrecision = 3;
    originQuadrant = 1;
    reflectXAxis = 0;
    maxObjLenIndex = 72;
    penCount = brushCount = symbolCount = fontCount = 0;
    toolBlockCount = 0;
    proj = TABProjInfo();
    xScale = 50.0;
    yScale = 100.0;
    xDisplacement = yDisplacement = 0;
    xPrecision = yPrecision = 0;
}

// An empty buffer makes the conversions and lookups refuse to work, so fields read before the
// failure are not used by them.
int HeaderBlock::failRead()
{
    clearBuffer();
    return -1;
}

int HeaderBlock::initBlockFromData(Buf data, int size, int used, QIODevice *dev, int offset)
{
    RawBlock::initBlockFromData(std::move(data), size, used, dev, offset);
    if (gotoByteInBlock(0x100) != 0)
        return failRead();
    const int magic = readInt32();
    if (magic != MagicCookie) {
        CPLError(CE_Failure, CPLE_FileIO, "ReadFromFile(): Invalid Magic Cookie: got %d expected %d", magic,
                 MagicCookie);
        return failRead();
    }
    version = readInt16();
    regularBlockSize = readInt16();
    // The field is a signed 16-bit value, so a stored 32768 arrives as -32768 and is refused as
    // well.
    if (regularBlockSize < 512) {
        CPLError(CE_Failure, CPLE_FileIO, "ReadFromFile(): Invalid block size %d", int(regularBlockSize));
        return failRead();
    }
    distanceUnitFactor = readDouble();
    bounds.xmin = readInt32();
    bounds.ymin = readInt32();
    bounds.xmax = readInt32();
    bounds.ymax = readInt32();
    // Inverted bounds do not stop the load. The error state is cleared again after the warning,
    // and expandBounds later replaces such bounds instead of growing them.
    if (bounds.xmax < bounds.xmin || bounds.ymax < bounds.ymin) {
        CPLError(CE_Warning, CPLE_AppDefined, "Reading corrupted MBR from .map header");
        CPLErrorReset();
    }

    // The fields before this end at 0x120; the 16 bytes skipped here are the ones commitToFile
    // fills with zeros. The jump to 0x15E below skips 14 in the same way.
    gotoByteInBlock(0x130);
    firstIndexBlock = readInt32();
    firstGarbageBlock = readInt32();
    firstToolBlock = readInt32();
    pointCount = readInt32();
    lineCount = readInt32();
    regionCount = readInt32();
    textCount = readInt32();
    maxCoordBufSize = readInt32();

    gotoByteInBlock(0x15E);
    distanceUnitsCode = readByte();
    maxIndexDepth = readByte();
    coordPrecision = readByte();
    originQuadrant = readByte();
    reflectXAxis = readByte();
    maxObjLenIndex = readByte();
    penCount = readByte();
    brushCount = readByte();
    symbolCount = readByte();
    fontCount = readByte();
    // One byte of tool blocks; the byte after it is not part of the count.
    toolBlockCount = readByte();
    readByte();
    // Read for all versions to keep the cursor in step, though the value counts only from version
    // 500 on.
    const int16_t datum = readInt16();
    proj.datumId = version >= 500 ? datum : 0;
    readByte();
    proj.projectionId = readByte();
    proj.ellipsoidId = readByte();
    proj.unitsId = readByte();

    xScale = readDouble();
    yScale = readDouble();
    // Both scales are divisors in int2Orvex, so neither may be zero.
    if (xScale == 0.0 || yScale == 0.0) {
        CPLError(CE_Failure, CPLE_FileIO, "ReadFromFile(): Null xscale and/or yscale");
        return failRead();
    }
    xDisplacement = readDouble();
    yDisplacement = readDouble();
    // For these versions the scale comes from the number of decimals, so a precision of 3 gives
    // 1000, and the stored displacement is ignored.
    if (version <= 100) {
        xScale = yScale = std::pow(10.0, coordPrecision);
        xDisplacement = yDisplacement = 0;
    }
    // Every coordinate is computed from these: the whole integer grid must map
    // to finite coordinates, else a damaged header hands infinities on.
    const auto finiteAxis = [](double scale, double displacement) {
        // A scale can be finite and nonzero yet too small: the largest int divided by 1e-300
        // exceeds the range of a double and becomes infinite.
        return std::isfinite(scale) && std::isfinite(double(std::numeric_limits<int>::max()) / scale)
            && std::isfinite(displacement / scale);
    };
    if (!finiteAxis(xScale, xDisplacement) || !finiteAxis(yScale, yDisplacement)) {
        CPLError(CE_Failure, CPLE_FileIO, "ReadFromFile(): Invalid xscale, yscale or displacement");
        return failRead();
    }
    for (double &v : proj.projectionParams)
        v = readDouble();
    proj.datumShiftX = readDouble();
    proj.datumShiftY = readDouble();
    proj.datumShiftZ = readDouble();
    // For old versions the value is read and dropped, so the cursor still moves past the field
    // while the parameter becomes 0.
    for (double &v : proj.datumParams)
        v = version <= 200 ? (readDouble(), 0.0) : readDouble();

    proj.affineInUse = 0;
    // The affine part lies behind the first 512 bytes, so it is looked for only if the block holds
    // more than that. Its first byte tells whether parameters follow.
    if (version >= 500 && sizeUsed > 512) {
        gotoByteInBlock(0x200);
        if (readByte() != 0) {
            proj.affineInUse = 1;
            proj.affineUnits = readByte();
            gotoByteInBlock(0x208);
            for (double &v : proj.affineParams)
                v = readDouble();
        }
    }
    updatePrecision();
    return 0;
}

// Rebuilds the block from the members, so the order and width of the writes must match the reads
// in initBlockFromData.
int HeaderBlock::commitToFile()
{
    if (buffer.empty() || regularBlockSize == 0) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "TABRawBinBlock::CommitToFile(): Block has not been initialized yet!");
        return -1;
    }
    gotoByteInBlock(0);
    // Replaces whatever length table was loaded, after which isVersionActual holds for this block.
    writeBytes(73, objectLengthTable);
    maxObjLenIndex = 72;
    gotoByteInBlock(0x100);
    writeInt32(MagicCookie);
    // Stops before anything reaches the disk, though the buffer already carries the new table and
    // cookie.
    if (proj.affineInUse && version < 500) {
        CPLError(CE_Failure, CPLE_AssertionFailed,
                 "TABRawBinBlock::CommitToFile(): .MAP version 500 or more is required for affine projection "
                 "parameter support.");
        return -1;
    }
    writeInt16(version);
    writeInt16(regularBlockSize);
    writeDouble(distanceUnitFactor);
    if (bounds.xmax < bounds.xmin || bounds.ymax < bounds.ymin)
        CPLError(CE_Warning, CPLE_AppDefined, "Writing corrupted MBR into .map header");
    writeBounds(bounds);
    writeZeros(16);
    writeInt32(firstIndexBlock);
    writeInt32(firstGarbageBlock);
    writeInt32(firstToolBlock);
    writeInt32(pointCount);
    writeInt32(lineCount);
    writeInt32(regionCount);
    writeInt32(textCount);
    writeInt32(maxCoordBufSize);
    writeZeros(14);
    writeByte(distanceUnitsCode);
    writeByte(maxIndexDepth);
    writeByte(coordPrecision);
    writeByte(originQuadrant);
    writeByte(reflectXAxis);
    writeByte(maxObjLenIndex);
    writeByte(penCount);
    writeByte(brushCount);
    writeByte(symbolCount);
    writeByte(fontCount);
    writeByte(toolBlockCount);
    writeByte(0);
    writeInt16(proj.datumId);
    writeByte(0);
    writeByte(proj.projectionId);
    writeByte(proj.ellipsoidId);
    writeByte(proj.unitsId);
    writeDouble(xScale);
    writeDouble(yScale);
    writeDouble(xDisplacement);
    writeDouble(yDisplacement);
    for (double v : proj.projectionParams)
        writeDouble(v);
    writeDouble(proj.datumShiftX);
    writeDouble(proj.datumShiftY);
    writeDouble(proj.datumShiftZ);
    for (double v : proj.datumParams)
        writeDouble(v);
    // The flag, the unit byte and six zeros fill the eight bytes between 0x200 and 0x208, where
    // loading expects the first parameter.
    if (proj.affineInUse) {
        writeByte(1);
        writeByte(proj.affineUnits);
        writeZeros(6);
        for (double v : proj.affineParams)
            writeDouble(v);
        writeZeros(456);
    }
    return RawBlock::commitToFile();
}

// The header block is created with its own Size; the regular size is merely recorded for the other
// blocks. It must be set after the defaults, which would put it back to 512.
int HeaderBlock::initNewBlock(QIODevice *dev, int regular, int offset)
{
    RawBlock::initNewBlock(dev, Size, offset);
    initMembersWithDefaultValues();
    regularBlockSize = int16_t(regular);
    if (accessMode & QIODevice::WriteOnly) {
        gotoByteInBlock(0);
        // With the table in the buffer at once, objectSize and objectUsesCoordBlock work before
        // the first commit.
        if (writeBytes(73, objectLengthTable) != 0)
            return -1;
    }
    return 0;
}

// Quadrant 1 mirrors neither axis, 2 only x, 4 only y, and 3 and 0 mirror both; any other value
// mirrors none.
bool HeaderBlock::reflectsX() const { return originQuadrant == 0 || originQuadrant == 2 || originQuadrant == 3; }

bool HeaderBlock::reflectsY() const { return originQuadrant == 0 || originQuadrant == 3 || originQuadrant == 4; }

// Undoes orvex2Int: the mirroring is removed first, then scale and displacement. With scale 50,
// displacement 100 and quadrant 1, grid x 600 gives 12 - 2 = 10. The two quotients are the ones
// checked for being finite during the load.
int HeaderBlock::int2Orvex(const Point2D<int> &p, Point2D<double> &out) const
{
    if (buffer.empty())
        return -1;
    const double ix = reflectsX() ? -double(p.x) : double(p.x);
    const double iy = reflectsY() ? -double(p.y) : double(p.y);
    out.x = ix / xScale - xDisplacement / xScale;
    out.y = iy / yScale - yDisplacement / yScale;
    return 0;
}

// Scales, shifts, mirrors and then rounds halves away from zero. Points outside the grid are
// clamped to one billion either way and still return 0; the caller learns of it through
// boundsOverflow, which this method sets but does not clear.
int HeaderBlock::orvex2Int(const Point2D<double> &p, Point2D<int> &out, bool ignoreOverflow)
{
    if (buffer.empty())
        return -1;
    double vx = p.x * xScale + xDisplacement;
    double vy = p.y * yScale + yDisplacement;
    if (reflectsX())
        vx = -vx;
    if (reflectsY())
        vy = -vy;
    bool overflow = false;
    auto toGrid = [&overflow](double v) {
        if (std::isnan(v)) {
            overflow = true;
            return 0;
        }
        // The margin of almost a half admits values that still round to the limit itself, so
        // 1000000000.4 is no overflow.
        if (v < -1000000000.499999) {
            overflow = true;
            return -1000000000;
        }
        if (v > 1000000000.499999) {
            overflow = true;
            return 1000000000;
        }
        return int(roundHalfAway(v));
    };
    out.x = toGrid(vx);
    out.y = toGrid(vy);
    if (overflow && !ignoreOverflow)
        boundsOverflow = true;
    return 0;
}

// Distances use the scale alone; displacement and mirroring apply to positions.
int HeaderBlock::int2OrvexDist(int dx, int dy, double &x, double &y) const
{
    if (buffer.empty())
        return -1;
    x = dx / xScale;
    y = dy / yScale;
    return 0;
}

// Unlike orvex2Int, a result that is too large saturates at the int limits and does not set
// boundsOverflow.
int HeaderBlock::orvex2IntDist(const Point2D<double> &d, Point2D<int> &out) const
{
    if (buffer.empty())
        return -1;
    out.x = toGridDistance(d.x * xScale);
    out.y = toGridDistance(d.y * yScale);
    return 0;
}

int HeaderBlock::setOrvexBounds(Bounds<double> b)
{
    // An extent of zero would make the scale a division by zero, so it is widened by one unit on
    // each side.
    if (b.xmin == b.xmax) {
        b.xmin -= 1;
        b.xmax += 1;
    }
    if (b.ymin == b.ymax) {
        b.ymin -= 1;
        b.ymax += 1;
    }
    // The given extent is stretched over the full grid. For x from 0 to 100 the scale is 2e7 and
    // the displacement -1e9, so 0 lands on -1000000000 and 100 on 1000000000.
    bounds = {-1000000000, -1000000000, 1000000000, 1000000000};
    xScale = 2e9 / (b.xmax - b.xmin);
    xDisplacement = -(b.xmin * 0.5 + b.xmax * 0.5) * xScale;
    yScale = 2e9 / (b.ymax - b.ymin);
    yDisplacement = -(b.ymin * 0.5 + b.ymax * 0.5) * yScale;
    updatePrecision();
    return 0;
}

// Takes the power of ten nearest to the scale on a logarithmic axis: 50 has a logarithm of about
// 1.7 and gives 100, while 2e7 gives 1e7.
void HeaderBlock::updatePrecision()
{
    xPrecision = std::pow(10.0, roundHalfAway(std::log10(xScale)));
    yPrecision = std::pow(10.0, roundHalfAway(std::log10(yScale)));
}

// Bounds inverted on either axis count as not yet set and are replaced. The qualified call is
// needed because this member hides the free function of the same name.
void HeaderBlock::expandBounds(const Bounds<int> &b)
{
    if (bounds.xmax >= bounds.xmin && bounds.ymax >= bounds.ymin)
        mimap::expandBounds(bounds, b);
    else
        bounds = b;
}

int HeaderBlock::objectSize(int type) const
{
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Block has not been initialized yet!");
        return -1;
    }
    if (type < 0 || type > 255) {
        CPLError(CE_Failure, CPLE_IllegalArg, "Invalid object type %d", type);
        return -1;
    }
    // The lookup uses the buffer, so a loaded file is read with its own table. An entry of 0x85
    // would mean 5 bytes here and a coordinate block in objectUsesCoordBlock.
    return size_t(type) < buffer.size() ? buffer[size_t(type)] & 0x7F : 0;
}

// Failure also returns 0, so the result alone does not tell an error from a type without
// coordinate data.
int HeaderBlock::objectUsesCoordBlock(int type) const
{
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Block has not been initialized yet!");
        return 0;
    }
    if (type < 0 || type > 255) {
        CPLError(CE_Failure, CPLE_IllegalArg, "Invalid object type %d", type);
        return 0;
    }
    return size_t(type) < buffer.size() && (buffer[size_t(type)] & 0x80) ? 1 : 0;
}

int HeaderBlock::projInfo(TABProjInfo *p) const
{
    if (!p)
        return 0;
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Block has not been initialized yet!");
        return -1;
    }
    *p = proj;
    return 0;
}

// Changes the member only; commitToFile carries it into the block. A null pointer is accepted and
// changes nothing.
int HeaderBlock::setProjInfo(const TABProjInfo *p)
{
    if (!p)
        return 0;
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "Block has not been initialized yet!");
        return -1;
    }
    proj = *p;
    return 0;
}

// Tells whether the table held in the buffer is byte for byte the one this code writes.
bool HeaderBlock::isVersionActual() const
{
    return maxObjLenIndex == 72 && buffer.size() >= 73 && std::memcmp(buffer.data(), objectLengthTable, 73) == 0;
}

} // namespace norvia::mimap
