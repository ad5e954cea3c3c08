#pragma once
// The index tree of one MAP file as an SVG picture: one rectangle per index
// and object block, coloured by level, with the block's summary as tooltip;
// and the same blocks with their measures as features of a TAB table.

#include "RectangleUnion.h"

#include <norvia/dp/Feature.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/mimap/Types.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QIODevice;

namespace norvia {
class TorvelPolygonStyle;
namespace cs {
class CoordSystem;
}
} // namespace norvia

namespace norvia::dunmore {

// What the table row of one block holds besides its rectangle.
struct BlockMeasures
{
    int level;
    bool objectBlock;
    int children;
    int usedBytes;
    int freeBytes;
};

class MapVisualization
{
public:
    struct Block
    {
        mimap::Bounds<int> bounds;
        int level;
        bool objectBlock;
    };

    // Sets bounds, origin and scale; the longer side of the picture is `size`
    // units. The table's system (non-earth over the file's bounds) needs the
    // default coordinate-system factory.
    void init(const mimap::Bounds<int> &fileBounds, const QString &mapPath, int size = 4096);
    // Inclusive block bounds.
    void addBlock(const mimap::Bounds<int> &bounds, int level, bool objectBlock, const QString &title);
    QString classFor(int level, bool objectBlock);
    std::shared_ptr<TorvelPolygonStyle> styleFor(int level, bool objectBlock);

    // "object", "tr$$_rendition" and the twelve measures of a block.
    const dp::TableSchema &tableSchema() const { return schema; }
    // The block's row: its children's union as a rectangle, styled as in the picture.
    dp::FeaturePtr blockFeature(const RectangleUnion &children, const BlockMeasures &measures);
    // The table's absolute path beside the MAP file.
    QString tablePath() const;
    bool writeSvg(QIODevice *device) const;
    QByteArray toSvg() const;

    const QString &mapPath() const { return path; }
    const std::vector<Block> &blocks() const { return added; }
    // The SVG file's absolute path beside the MAP file.
    QString svgPath() const;

private:
    QString coordinate(double v) const;

    mimap::Bounds<int> bounds;
    double scale = 1;
    QString path;
    std::vector<QByteArray> rects;
    std::vector<Block> added;
    struct Class
    {
        QString css;
        std::shared_ptr<TorvelPolygonStyle> style;
    };
    std::map<uint32_t, Class> classes;
    std::shared_ptr<cs::CoordSystem> system;
    dp::TableSchema schema;
};

// The path with its suffix replaced (a name without one gets it appended).
QString replaceSuffix(const QString &path, const QString &suffix);

} // namespace norvia::dunmore
