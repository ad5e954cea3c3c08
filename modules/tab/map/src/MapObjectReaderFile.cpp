// The object reader over an engine MAP file.

#include <norvia/map/MapObjectReader.h>

#include <norvia/mimap/ObjHeader.h>
#include <norvia/mimap/SpatialFile.h>

namespace norvia::map {

namespace {

// Presents an open SpatialFile as a MapObjectSource, so that the reader's source-based overloads
// can run over an engine file. Each file-based overload below checks its pointer, builds one of
// these on the stack and passes its address on with the record header. The adapter keeps only a
// reference and owns nothing, so the file has to outlive the call.
class SpatialFileSource : public MapObjectSource
{
public:
    explicit SpatialFileSource(mimap::SpatialFile &source) : file(source) {}

    // The dynamic_cast turns a block of another type into null, just as it does a missing block,
    // so callers have to test the result.
    mimap::CoordBlock *coordBlock(int address) override
    {
        return dynamic_cast<mimap::CoordBlock *>(file.coordBlock(address));
    }
    int toOrvex(const mimap::Point2D<int> &p, mimap::Point2D<double> &out) const override
    {
        return file.readInt2Orvex(p, out);
    }
    int toOrvexDist(int dx, int dy, double &x, double &y) const override { return file.readInt2OrvexDist(dx, dy, x, y); }
    // Replaces the base class's point-by-point loop with the file's own batch conversion.
    void toOrvexMany(const mimap::Point2D<int> *in, int n, QPointF *out) const override
    {
        file.readInt2OrvexMany(in, n, out);
    }
    const mimap::HeaderBlock *headerBlock() const override { return file.headerBlock(); }
    int readPenDef(int index, mimap::TABPenDef &def) override { return file.readPenDef(index, def); }
    int readBrushDef(int index, mimap::TABBrushDef &def) override { return file.readBrushDef(index, def); }
    int readSymbolDef(int index, mimap::TABSymbolDef &def) override { return file.readSymbolDef(index, def); }
    int readFontDef(int index, mimap::TABFontDef &def) override { return file.readFontDef(index, def); }
    QTextCodec *textCodec() const override { return file.textCodec(); }

private:
    mimap::SpatialFile &file;
};

} // namespace

GeometryWithRender MapObjectReader::readGeometry(mimap::SpatialFile *file, const mimap::ObjHeader &header)
{
    // The cast selects the source overload; a bare nullptr would fit both pointer types and be
    // ambiguous. That overload decides what a missing file yields.
    if (!file)
        return readGeometry(static_cast<MapObjectSource *>(nullptr), header);
    SpatialFileSource source(*file);
    return readGeometry(&source, header);
}

bool MapObjectReader::readPoint(mimap::SpatialFile *file, const mimap::ObjHeader &header, QPointF &at,
                                std::shared_ptr<render::Style> &style)
{
    const mimap::ObjKind kind = header.kind();
    // The kind test has to come before the cast to ObjPoint below, which is unchecked. On false,
    // neither the position nor the style has been touched.
    if (!file || (kind != mimap::ObjKind::Symbol && kind != mimap::ObjKind::FontSymbol && kind != mimap::ObjKind::CustomSymbol))
        return false;
    SpatialFileSource source(*file);
    mimap::Point2D<double> out;
    source.toOrvex(static_cast<const mimap::ObjPoint &>(header).point, out);
    at = QPointF(out.x, out.y);
    style = readStyle(&source, header);
    return true;
}

bool MapObjectReader::readDeviceShape(mimap::SpatialFile *file, const mimap::ObjHeader &header,
                                      const render::DeviceThinning &thinning, render::DeviceShape &shape,
                                      std::shared_ptr<render::Style> &style, PartRunner *runner)
{
    // Returns before the shape or style is written, so the caller's values stay as they were.
    if (!file)
        return false;
    SpatialFileSource source(*file);
    return readDeviceShape(&source, header, thinning, shape, style, runner);
}

std::shared_ptr<render::Style> MapObjectReader::readStyle(mimap::SpatialFile *file, const mimap::ObjHeader &header)
{
    if (!file)
        return nullptr;
    SpatialFileSource source(*file);
    return readStyle(&source, header);
}

} // namespace norvia::map
