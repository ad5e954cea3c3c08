#pragma once
// Drawing-tool definitions (pens, brushes, fonts, symbols) shared by the
// objects of a MAP file, and the chain of tool blocks that stores them.

#include <norvia/mimap/RawBlock.h>

#include <cstdint>
#include <vector>

namespace norvia::mimap {

struct TABPenDef
{
    int32_t refCount = 0;
    uint8_t pixelWidth = 1;
    uint8_t linePattern = 0;
    int32_t pointWidth = 0;
    int32_t rgbColor = 0;
};

struct TABBrushDef
{
    int32_t refCount = 0;
    uint8_t fillPattern = 0;
    uint8_t transparentFill = 0;
    int32_t rgbFGColor = 0;
    int32_t rgbBGColor = 0;
};

struct TABFontDef
{
    int32_t refCount = 0;
    char fontName[33] = {};
};

struct TABSymbolDef
{
    int32_t refCount = 0;
    int16_t symbolNo = 0;
    int16_t pointSize = 0;
    uint8_t style = 0;
    int32_t rgbColor = 0;
};

class ToolBlock : public RawBlock
{
public:
    static constexpr int HeaderSize = 8;
    static constexpr int MaxBlocksInChain = 255;

    explicit ToolBlock(QIODevice::OpenMode mode);

    int initBlockFromData(Buf data, int blockSize, int sizeUsed, QIODevice *device, int offset) override;
    int initNewBlock(QIODevice *device, int blockSize, int offset) override;
    int commitToFile() override;
    int blockClass() const override { return ToolBlockType; }
    int readBytes(int n, unsigned char *dst) override;
    int writeBytes(int n, const unsigned char *src) override;

    bool endOfChain() const;
    void setNextToolBlock(int address);
    void setBlockManager(BlockManager *manager) { blockManager = manager; }
    int checkAvailableSpace(int type);
    int switchToNewBlock();

    int numDataBytes = 0;
    int nextToolBlock = 0;
    int numBlocksInChain = 1;
    BlockManager *blockManager = nullptr;
};

class StyleTable
{
public:
    // Records keep a tool index in one byte, so a table never grows past this.
    static constexpr int MaxDefinitions = 255;

    int numPen() const { return int(pens.size()); }
    int numBrushes() const { return int(brushes.size()); }
    int numFonts() const { return int(fonts.size()); }
    int numSymbols() const { return int(symbols.size()); }

    TABPenDef *penDefRef(int i);
    TABBrushDef *brushDefRef(int i);
    TABFontDef *fontDefRef(int i);
    TABSymbolDef *symbolDefRef(int i);

    // Each returns the 1-based index, 0 for "none", or -1 when the table is full.
    int addPenDefRef(const TABPenDef &def);
    int addBrushDefRef(const TABBrushDef &def);
    int addFontDefRef(const TABFontDef &def);
    int addSymbolDefRef(const TABSymbolDef &def);

    int minVersionNumber() const;
    int readAllToolDefs(ToolBlock &block);
    int writeAllToolDefs(ToolBlock &block);

private:
    std::vector<TABPenDef> pens;
    std::vector<TABBrushDef> brushes;
    std::vector<TABFontDef> fonts;
    std::vector<TABSymbolDef> symbols;
};

} // namespace norvia::mimap
