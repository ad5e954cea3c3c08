/*
 * Loads a MAP file and serves its parts through the MapObjectSource interface. The constructor
 * reads the header first, because the grid is built on it and the tool table is located through
 * it; the ID file is read whole into memory. Afterwards record() turns an object number into a
 * file address, and coordBlock() loads the block around a coordinate address, both from the file
 * kept open here. Tool lookups answer from the table in memory.
 */
#pragma once
// Test-side object source over the blocks of a MAP file: the header, the
// tool tables, coordinate blocks and records found through the ID file,
// with the grid conversions of MapStoreGrid installed.

#include "../../../mimap/tests/common/MapWalk.h"

#include <norvia/map/MapObjectSource.h>
#include <norvia/map/MapStoreGrid.h>

#include <QFile>
#include <QTextCodec>
#include <QtEndian>

#include <cstring>

namespace norvia::testing {

class FileObjectSource : public map::MapObjectSource
{
public:
    explicit FileObjectSource(const QString &mapPath) : file(mapPath)
    {
        if (!file.open(QIODevice::ReadOnly))
            return;
        header = mimap::testing::readHeader(file);
        grid = std::make_unique<map::MapStoreGrid>(header.get());
        // The ID file's extension follows the case of the MAP one: "a.MAP" leads to "a.ID", while
        // every other spelling leads to "a.id".
        QFile id(mapPath.left(mapPath.size() - 3) + (mapPath.endsWith("MAP") ? "ID" : "id"));
        if (id.open(QIODevice::ReadOnly))
            ids = id.readAll();
        if (header && header->firstToolBlock > 0) {
            mimap::ToolBlock tools(QIODevice::ReadOnly);
            if (tools.readFromFile(file, header->firstToolBlock, header->regularBlockSize) == 0
                && tools.gotoByteInBlock(8) == 0)
                toolsRead = table.readAllToolDefs(tools) == 0 || table.numPen() + table.numBrushes() > 0;
        }
        codec = QTextCodec::codecForName("Windows-1251");
    }

    int recordCount() const { return ids.size() / 4; }

    // The record of object `id` (from 1), null for none.
    std::unique_ptr<mimap::ObjHeader> record(int id)
    {
        if (!header || id < 1 || id > recordCount())
            return nullptr;
        // The ID file is an array of 4-byte little-endian addresses, one per object, so object 3
        // is found at byte 8.
        const int address = qFromLittleEndian<qint32>(ids.constData() + 4 * (id - 1));
        mimap::ObjectBlock objects(QIODevice::ReadOnly);
        return mimap::testing::readRecordAt(file, *header, address, objects);
    }

    mimap::CoordBlock *coordBlock(int address) override
    {
        const int bs = header ? header->regularBlockSize : 0;
        if (!header || address <= 0 || bs <= 0)
            return nullptr;
        // The new block replaces the previous one, so a pointer from an earlier call dies here,
        // even when the read below fails.
        block = std::make_unique<mimap::CoordBlock>(QIODevice::ReadOnly);
        if (block->readFromFile(file, address - address % bs, bs) != 0)
            return nullptr;
        // With 512-byte blocks, address 1300 lies in the block at 1024, offset 276. An offset of 0
        // names the block itself, and reading then starts right after its header.
        const int offset = address % bs;
        if (block->gotoByteInBlock(offset == 0 ? mimap::CoordBlock::HeaderSize : offset) != 0)
            return nullptr;
        return block.get();
    }
    int toOrvex(const mimap::Point2D<int> &p, mimap::Point2D<double> &out) const override
    {
        // Needs a file that the constructor could open; otherwise grid is still null.
        grid->int2Orvex(p.x, p.y, out.x, out.y);
        return 0;
    }
    int toOrvexDist(int dx, int dy, double &x, double &y) const override
    {
        grid->int2OrvexDist(dx, dy, x, y);
        return 0;
    }
    const mimap::HeaderBlock *headerBlock() const override { return header.get(); }
    int readPenDef(int index, mimap::TABPenDef &def) override
    {
        if (auto *d = table.penDefRef(index)) {
            def = *d;
            return 0;
        }
        // For an unknown index the caller gets -1 and also a usable default definition; the other
        // three lookups work the same way.
        def = mimap::TABPenDef();
        def.pixelWidth = 1;
        def.linePattern = 2;
        return -1;
    }
    int readBrushDef(int index, mimap::TABBrushDef &def) override
    {
        if (auto *d = table.brushDefRef(index)) {
            def = *d;
            return 0;
        }
        def = mimap::TABBrushDef();
        def.fillPattern = 1;
        def.rgbBGColor = 0xFFFFFF;
        return -1;
    }
    int readSymbolDef(int index, mimap::TABSymbolDef &def) override
    {
        if (auto *d = table.symbolDefRef(index)) {
            def = *d;
            return 0;
        }
        def = mimap::TABSymbolDef();
        def.symbolNo = 35;
        def.pointSize = 12;
        return -1;
    }
    int readFontDef(int index, mimap::TABFontDef &def) override
    {
        if (auto *d = table.fontDefRef(index)) {
            def = *d;
            return 0;
        }
        def = mimap::TABFontDef();
        std::strcpy(def.fontName, "Arial");
        return -1;
    }
    QTextCodec *textCodec() const override { return codec; }

    QFile file;
    std::unique_ptr<mimap::HeaderBlock> header;
    std::unique_ptr<map::MapStoreGrid> grid;
    QByteArray ids;
    mimap::StyleTable table;
    bool toolsRead = false;
    QTextCodec *codec = nullptr;

private:
    std::unique_ptr<mimap::CoordBlock> block;
};

} // namespace norvia::testing
