/*
 * Stores pen, brush, font and symbol definitions as typed records in a chain of fixed-size file
 * blocks, and keeps them in memory as tables of shared, counted entries. ToolBlock handles the
 * chain: reading follows the link to the next block when the data runs out, and writing allocates,
 * links and commits blocks as they fill. StyleTable hands out one-based indexes into its tables
 * and moves whole tables through a ToolBlock, record by record. A block must be initialized before
 * use, and the last block of a chain reaches the file only through a final commitToFile().
 */
#include <norvia/mimap/ToolBlock.h>

#include "Status.h"

#include <cpl_error.h>

#include <algorithm>
#include <cstring>

namespace norvia::mimap {

namespace {
using detail::FirstFailure;

// These values are written as the first byte of a record and select the branch when reading, so
// changing one changes the file format.
enum ToolType { PenTool = 1, BrushTool = 2, FontTool = 3, SymbolTool = 4 };

// Sizes include the type byte and the four-byte reference count. A pen is 1 + 4 + 3 single bytes +
// 3 color bytes = 11, a font 1 + 4 + 32 = 37. They must match what writeAllToolDefs() writes, or
// the space check goes wrong.
int recordSize(int type)
{
    switch (type) {
    case PenTool: return 11;
    case BrushTool: return 13;
    case FontTool: return 37;
    case SymbolTool: return 13;
    default: return 0;
    }
}

int readColor(RawBlock &block)
{
    // Separate statements fix the read order; calls inside one `|` expression could run in any
    // order and swap the channels.
    const int r = block.readByte();
    const int g = block.readByte();
    const int b = block.readByte();
    return (r << 16) | (g << 8) | b;
}

// Ignores case for ASCII letters only, so "ARIAL" equals "Arial", while other bytes must match
// exactly.
bool sameFontName(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b))
            return false;
        // Both strings end here, since a difference in length already failed the comparison above.
        if (*a == 0)
            return true;
    }
}

// Shares an equal definition or appends a new one, never past the one-byte index range.
template <class Def, class Equal>
int addShared(std::vector<Def> &table, const Def &def, Equal equal, const char *kind)
{
    // The search is linear and the result one-based, which leaves 0 free to mean "no definition".
    // The caller's refCount is ignored: a match adds one to the stored count, a new entry starts
    // at 1.
    for (size_t i = 0; i < table.size(); ++i) {
        if (equal(table[i], def)) {
            ++table[i].refCount;
            return int(i + 1);
        }
    }
    if (int(table.size()) >= StyleTable::MaxDefinitions) {
        CPLError(CE_Failure, CPLE_NotSupported, "Maximum number of %d %s definitions reached",
                 StyleTable::MaxDefinitions, kind);
        return -1;
    }
    table.push_back(def);
    table.back().refCount = 1;
    return int(table.size());
}

// Takes the one-based index that addShared() returns; 0, negative and too large values give null.
// The pointer goes stale when a later add makes the vector grow.
template <class Def>
Def *definitionAt(std::vector<Def> &table, int i)
{
    return i > 0 && i <= int(table.size()) ? &table[size_t(i - 1)] : nullptr;
}

// Adds to the caller's status, so the result also reports failures from before the color.
int writeColor(FirstFailure &f, RawBlock &block, int rgb)
{
    f << block.writeByte(uint8_t(tabColorRed(unsigned(rgb)))) << block.writeByte(uint8_t(tabColorGreen(unsigned(rgb))))
      << block.writeByte(uint8_t(tabColorBlue(unsigned(rgb))));
    return f.status;
}
} // namespace

ToolBlock::ToolBlock(QIODevice::OpenMode mode) : RawBlock(mode, true) {}

int ToolBlock::initBlockFromData(Buf data, int size, int used, QIODevice *dev, int offset)
{
    RawBlock::initBlockFromData(std::move(data), size, used, dev, offset);
    if (readDataBlockStart(ToolBlockType, HeaderSize, "TABMAPToolBlock", numDataBytes) != 0)
        return -1;
    nextToolBlock = readInt32();
    // The division rounds the link down to its block start: with 512-byte blocks, 1300 becomes
    // 1024. A link to anywhere inside this very block is thus caught, not just one to its first
    // byte.
    if (nextToolBlock != 0 && blockSize > 0 && (nextToolBlock / blockSize) * blockSize == fileOffset) {
        CPLError(CE_Failure, CPLE_FileIO, "InitBlockFromData(): self referencing block");
        clearBuffer();
        return -1;
    }
    // Only the data counts as used, so committing a block read from the file keeps its count.
    sizeUsed = numDataBytes + HeaderSize;
    return 0;
}

// Leaves numBlocksInChain alone, because switchToNewBlock() calls this for each further block of
// the same chain.
int ToolBlock::initNewBlock(QIODevice *dev, int size, int offset)
{
    RawBlock::initNewBlock(dev, size, offset);
    numDataBytes = 0;
    nextToolBlock = 0;
    if (gotoByteInBlock(0) != 0)
        return -1;
    if (!(accessMode & QIODevice::WriteOnly))
        return 0;
    FirstFailure f;
    // The six zero bytes hold the place of the two-byte data count and the four-byte link, which
    // commitToFile() fills in.
    f << writeInt16(ToolBlockType) << writeZeros(6);
    return f.status;
}

int ToolBlock::commitToFile()
{
    if (buffer.empty()) {
        CPLError(CE_Failure, CPLE_AssertionFailed, "CommitToFile(): Block has not been initialized yet!");
        return -1;
    }
    if (!modified)
        return 0;
    // Taken before the header is rewritten, so the count comes from the size as it stood on entry.
    // With 30 bytes used and an 8-byte header, 22 is stored.
    const int used = sizeUsed;
    if (gotoByteInBlock(0) != 0 || writeInt16(ToolBlockType) != 0 || writeInt16(short(used - HeaderSize)) != 0
        || writeInt32(nextToolBlock) != 0)
        return -1;
    return RawBlock::commitToFile();
}

int ToolBlock::readBytes(int n, unsigned char *dst)
{
    // The move happens only between reads, once the current data is used up; a single read is not
    // split over two blocks.
    if (curPos >= numDataBytes + HeaderSize && nextToolBlock > 0) {
        // A chain longer than any writer makes is a loop in a damaged file.
        if (numBlocksInChain >= MaxBlocksInChain) {
            CPLError(CE_Failure, CPLE_NotSupported, "Maximum number of 255 tool blocks reached");
            return -1;
        }
        if (gotoByteInFile(nextToolBlock) != 0)
            return -1;
        gotoByteInBlock(HeaderSize);
        ++numBlocksInChain;
    }
    return RawBlock::readBytes(n, dst);
}

int ToolBlock::writeBytes(int n, const unsigned char *src)
{
    // Applies to write-only access alone, as the mask must leave exactly WriteOnly. The whole
    // piece goes to the new block when it doesn't fit in the rest of this one.
    if ((accessMode & QIODevice::ReadWrite) == QIODevice::WriteOnly && blockManager && blockSize - curPos < n
        && switchToNewBlock() != 0)
        return -1;
    return RawBlock::writeBytes(n, src);
}

bool ToolBlock::endOfChain() const
{
    if (buffer.empty())
        return true;
    // Unread data in this block comes first; after it, only a positive link means there is more to
    // read.
    if (curPos <= numDataBytes + HeaderSize - 1)
        return false;
    return nextToolBlock <= 0;
}

void ToolBlock::setNextToolBlock(int address)
{
    nextToolBlock = address;
    // Without this flag commitToFile() would return early and the link would never be written.
    modified = true;
}

// Called before a record is written, so that the record stays in one block. With 512-byte blocks
// and 500 used, 12 bytes remain: an 11-byte pen fits, a 13-byte brush starts a new block.
int ToolBlock::checkAvailableSpace(int type)
{
    if (blockSize - sizeUsed < recordSize(type))
        return switchToNewBlock();
    return 0;
}

int ToolBlock::switchToNewBlock()
{
    if (numBlocksInChain >= MaxBlocksInChain) {
        CPLError(CE_Failure, CPLE_NotSupported, "Maximum number of 255 tool blocks reached");
        return -1;
    }
    if (!blockManager)
        return -1;
    const int address = blockManager->allocNewBlock();
    // The link must be set and committed before initNewBlock(), which clears nextToolBlock and
    // starts the next block in this same object.
    setNextToolBlock(address);
    if (commitToFile() != 0 || initNewBlock(device, blockSize, address) != 0)
        return -1;
    ++numBlocksInChain;
    return 0;
}

TABPenDef *StyleTable::penDefRef(int i) { return definitionAt(pens, i); }
TABBrushDef *StyleTable::brushDefRef(int i) { return definitionAt(brushes, i); }
TABFontDef *StyleTable::fontDefRef(int i) { return definitionAt(fonts, i); }
TABSymbolDef *StyleTable::symbolDefRef(int i) { return definitionAt(symbols, i); }

int StyleTable::addPenDefRef(const TABPenDef &def)
{
    // Pattern 0 means no line: nothing is stored, and penDefRef(0) gives null.
    if (def.linePattern == 0)
        return 0;
    return addShared(
        pens, def,
        [](const TABPenDef &a, const TABPenDef &b) {
            return a.pixelWidth == b.pixelWidth && a.linePattern == b.linePattern && a.pointWidth == b.pointWidth
                && a.rgbColor == b.rgbColor;
        },
        "pen");
}

int StyleTable::addBrushDefRef(const TABBrushDef &def)
{
    if (def.fillPattern == 0)
        return 0;
    return addShared(
        brushes, def,
        [](const TABBrushDef &a, const TABBrushDef &b) {
            return a.fillPattern == b.fillPattern && a.transparentFill == b.transparentFill
                && a.rgbFGColor == b.rgbFGColor && a.rgbBGColor == b.rgbBGColor;
        },
        "brush");
}

int StyleTable::addFontDefRef(const TABFontDef &def)
{
    // Fonts have no "none" case, and the spelling added first is the one kept.
    return addShared(
        fonts, def, [](const TABFontDef &a, const TABFontDef &b) { return sameFontName(a.fontName, b.fontName); },
        "font");
}

int StyleTable::addSymbolDefRef(const TABSymbolDef &def)
{
    return addShared(
        symbols, def,
        [](const TABSymbolDef &a, const TABSymbolDef &b) {
            return a.symbolNo == b.symbolNo && a.pointSize == b.pointSize && a.style == b.style
                && a.rgbColor == b.rgbColor;
        },
        "symbol");
}

int StyleTable::minVersionNumber() const
{
    // One pen with a width in points is enough to need 450; an empty table gives 300.
    return std::any_of(pens.begin(), pens.end(), [](const TABPenDef &p) { return p.pointWidth > 0; }) ? 450 : 300;
}

// Appends records in file order without merging equal ones, so stored indexes stay valid and the
// counts come from the file. On failure, entries read so far remain in the tables.
int StyleTable::readAllToolDefs(ToolBlock &block)
{
    while (!block.endOfChain()) {
        // Clears older errors so that the single check after the switch covers just this record's
        // reads.
        CPLErrorReset();
        const int type = block.readByte();
        switch (type) {
        case PenTool: {
            TABPenDef pen;
            pen.refCount = block.readInt32();
            const int pixelByte = block.readByte();
            pen.linePattern = block.readByte();
            const int pointByte = block.readByte();
            pen.rgbColor = readColor(block);
            if (pixelByte > 7) {
                pen.pixelWidth = 1;
                // Values from 8 up carry the high part of a point width: bytes 9 and 44 give 1 *
                // 256 + 44 = 300.
                pen.pointWidth = (pixelByte - 8) * 256 + pointByte;
            } else {
                pen.pixelWidth = uint8_t(pixelByte);
                pen.pointWidth = pointByte;
            }
            pens.push_back(pen);
            break;
        }
        case BrushTool: {
            TABBrushDef brush;
            brush.refCount = block.readInt32();
            brush.fillPattern = block.readByte();
            brush.transparentFill = block.readByte();
            brush.rgbFGColor = readColor(block);
            brush.rgbBGColor = readColor(block);
            brushes.push_back(brush);
            break;
        }
        case FontTool: {
            TABFontDef font;
            font.refCount = block.readInt32();
            block.readBytes(32, reinterpret_cast<unsigned char *>(font.fontName));
            // The file field is 32 bytes and may be completely filled, so the terminator is added
            // here.
            font.fontName[32] = 0;
            fonts.push_back(font);
            break;
        }
        case SymbolTool: {
            TABSymbolDef symbol;
            symbol.refCount = block.readInt32();
            symbol.symbolNo = block.readInt16();
            symbol.pointSize = block.readInt16();
            symbol.style = block.readByte();
            symbol.rgbColor = readColor(block);
            symbols.push_back(symbol);
            break;
        }
        default:
            CPLError(CE_Failure, CPLE_NotSupported, "Unsupported drawing tool type: `%d'", type);
            break;
        }
        if (CPLGetLastErrorType() == CE_Failure)
            return -1;
    }
    return 0;
}

int StyleTable::writeAllToolDefs(ToolBlock &block)
{
    for (const TABPenDef &pen : pens) {
        FirstFailure f;
        f << block.checkAvailableSpace(PenTool);
        uint8_t pixelByte, pointByte;
        if (pen.pointWidth > 0) {
            pointByte = uint8_t(pen.pointWidth & 0xFF);
            // Reverses the reader's rule: 300 becomes bytes 9 and 44, while 200 becomes 1 and 200.
            pixelByte = uint8_t(pen.pointWidth <= 255 ? 1 : 8 + pen.pointWidth / 256);
        } else {
            pointByte = 0;
            // Pixel widths stay within 1 to 7 because larger values would be read back as point
            // widths.
            pixelByte = uint8_t(std::clamp<int>(pen.pixelWidth, 1, 7));
        }
        f << block.writeByte(PenTool) << block.writeInt32(pen.refCount) << block.writeByte(pixelByte)
          << block.writeByte(pen.linePattern) << block.writeByte(pointByte);
        if (writeColor(f, block, pen.rgbColor))
            return f.status;
    }
    for (const TABBrushDef &brush : brushes) {
        FirstFailure f;
        f << block.checkAvailableSpace(BrushTool) << block.writeByte(BrushTool) << block.writeInt32(brush.refCount)
          << block.writeByte(brush.fillPattern) << block.writeByte(brush.transparentFill);
        // The result can be ignored, as `f` keeps the failure for the next check.
        writeColor(f, block, brush.rgbFGColor);
        if (writeColor(f, block, brush.rgbBGColor))
            return f.status;
    }
    for (const TABFontDef &font : fonts) {
        FirstFailure f;
        f << block.checkAvailableSpace(FontTool) << block.writeByte(FontTool) << block.writeInt32(font.refCount)
          << block.writeBytes(32, reinterpret_cast<const unsigned char *>(font.fontName));
        if (f.status)
            return f.status;
    }
    for (const TABSymbolDef &symbol : symbols) {
        FirstFailure f;
        f << block.checkAvailableSpace(SymbolTool) << block.writeByte(SymbolTool) << block.writeInt32(symbol.refCount)
          << block.writeInt16(symbol.symbolNo) << block.writeInt16(symbol.pointSize) << block.writeByte(symbol.style);
        if (writeColor(f, block, symbol.rgbColor))
            return f.status;
    }
    // Filled blocks were committed when the chain moved on; this writes the last one.
    return block.commitToFile();
}

} // namespace norvia::mimap
