/*
 * Lets reader tests feed hand-written coordinate bytes and tool definitions to the object reader
 * without a file on disk. CoordData appends the fields, sections300 uses it to lay out section
 * headers and vertices, and setData copies the bytes into the single block that coordBlock later
 * hands out by address. Conversions go through a grid built on the source's own header. Pen, brush
 * and symbol definitions are computed from the index alone, so a style shows which index was asked
 * for.
 */
#pragma once
// An object source held in memory: a header with a chosen grid and one
// coordinate block at address 512 whose data the test writes.

#include <norvia/map/MapObjectSource.h>
#include <norvia/map/MapStoreGrid.h>
#include <norvia/mimap/CoordBlock.h>
#include <norvia/mimap/HeaderBlock.h>
#include <norvia/mimap/ToolBlock.h>

#include <QTextCodec>
#include <QtEndian>

#include <cstring>
#include <map>
#include <vector>

namespace norvia::testing {

// Little-endian coordinate data.
struct CoordData
{
    std::vector<unsigned char> bytes;
    CoordData &i16(int v)
    {
        bytes.push_back(uint8_t(v & 0xFF));
        bytes.push_back(uint8_t((v >> 8) & 0xFF));
        return *this;
    }
    CoordData &i32(int v)
    {
        // The cast to unsigned keeps the shifts well defined for negative values; 0x01020304 is
        // stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t((unsigned(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    CoordData &raw(const QByteArray &b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

using Ring = std::vector<std::pair<int, int>>;
// The holes field says how many of the sections that follow are holes of this one.
struct Section
{
    Ring vertices;
    int holes = 0;
};

// Section headers of version 300 (16-bit counts) followed by every vertex.
inline CoordData sections300(const std::vector<Section> &sections)
{
    CoordData d;
    // A header takes 2 + 2 + 4 * 4 + 4 = 24 bytes and a vertex 8. Offsets count from the first
    // header: with two sections, the first of 5 vertices, they are 48 and 48 + 40 = 88.
    const int nominal = 24 * int(sections.size());
    int first = 0;
    for (const auto &s : sections) {
        d.i16(int(s.vertices.size())).i16(s.holes).i32(0).i32(0).i32(0).i32(0).i32(nominal + 8 * first);
        first += int(s.vertices.size());
    }
    for (const auto &s : sections)
        for (const auto &v : s.vertices)
            d.i32(v.first).i32(v.second);
    return d;
}

class MemorySource : public map::MapObjectSource
{
public:
    // Records point at the first data byte behind the block header, not at the block itself.
    static constexpr int CoordAddress = 512 + mimap::CoordBlock::HeaderSize;

    explicit MemorySource(int quadrant = 1, double scale = 1000, double displacement = 0)
        : header(QIODevice::ReadOnly), block(QIODevice::ReadOnly)
    {
        header.initNewBlock(nullptr, 512, 0);
        header.originQuadrant = uint8_t(quadrant);
        header.xScale = header.yScale = scale;
        header.xDisplacement = header.yDisplacement = displacement;
        header.updatePrecision();
        grid = std::make_unique<map::MapStoreGrid>(&header);
        setData(CoordData());
    }

    void setData(const CoordData &data)
    {
        mimap::Buf buf(512, 0);
        buf[0] = mimap::CoordBlockType;
        // A block of 512 bytes less its 8 header bytes leaves 504 for data; anything longer is
        // cut, and the stored count is cut with it.
        qToLittleEndian<qint16>(qint16(std::min<size_t>(data.bytes.size(), 504)), buf.data() + 2);
        std::memcpy(buf.data() + 8, data.bytes.data(), std::min<size_t>(data.bytes.size(), 504));
        block.initBlockFromData(buf, 512, 512, nullptr, 512);
    }

    mimap::CoordBlock *coordBlock(int address) override
    {
        // Addresses 512 to 1023 are served, and the block is positioned at the requested byte
        // before it is returned. Every call gives the same object, so its read position is shared.
        // Other addresses give null, which the failure tests use.
        if (address < 512 || address >= 1024 || block.gotoByteInBlock(address - 512) != 0)
            return nullptr;
        return &block;
    }
    int toOrvex(const mimap::Point2D<int> &p, mimap::Point2D<double> &out) const override
    {
        grid->int2Orvex(p.x, p.y, out.x, out.y);
        return 0;
    }
    int toOrvexDist(int dx, int dy, double &x, double &y) const override
    {
        grid->int2OrvexDist(dx, dy, x, y);
        return 0;
    }
    const mimap::HeaderBlock *headerBlock() const override { return &header; }
    int readPenDef(int index, mimap::TABPenDef &def) override
    {
        // Index 3 gives width 3 and colour 0x030303; index 0 still gets width 1.
        def = mimap::TABPenDef();
        def.pixelWidth = uint8_t(index > 0 ? index : 1);
        def.linePattern = 2;
        def.rgbColor = index * 0x010101;
        return 0;
    }
    int readBrushDef(int index, mimap::TABBrushDef &def) override
    {
        def = mimap::TABBrushDef();
        def.fillPattern = uint8_t(index > 0 ? index : 1);
        def.rgbFGColor = index * 0x010000;
        def.rgbBGColor = 0xFFFFFF;
        return 0;
    }
    int readSymbolDef(int index, mimap::TABSymbolDef &def) override
    {
        def = mimap::TABSymbolDef();
        def.symbolNo = int16_t(index > 0 ? 30 + index : 35);
        def.pointSize = 12;
        def.rgbColor = 0xFF0000;
        return 0;
    }
    int readFontDef(int index, mimap::TABFontDef &def) override
    {
        def = mimap::TABFontDef();
        // An index without an entry in fonts reads as Arial, so a test that needs to prove the
        // lookup must register another name.
        const auto it = fonts.find(index);
        const QByteArray name = it == fonts.end() ? QByteArray("Arial") : it->second;
        std::memcpy(def.fontName, name.constData(), size_t(std::min(name.size(), 32)));
        return 0;
    }
    QTextCodec *textCodec() const override { return codec; }

    mimap::HeaderBlock header;
    std::unique_ptr<map::MapStoreGrid> grid;
    mimap::CoordBlock block;
    std::map<int, QByteArray> fonts;
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
};

} // namespace norvia::testing
