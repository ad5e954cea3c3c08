#pragma once
// The index tree of one MAP file as an SVG picture: one rectangle per index
// and object block, coloured by level, with the block's summary as tooltip.

#include <norvia/mimap/Types.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class QIODevice;

namespace norvia::dunmore {

class MapVisualization
{
public:
    struct Block
    {
        mimap::Bounds<int> bounds;
        int level;
        bool objectBlock;
    };

    // Sets bounds, origin and scale; the longer side of the picture is `size` units.
    void init(const mimap::Bounds<int> &fileBounds, const QString &mapPath, int size = 4096);
    // Inclusive block bounds.
    void addBlock(const mimap::Bounds<int> &bounds, int level, bool objectBlock, const QString &title);
    QString classFor(int level, bool objectBlock);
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
    std::map<uint32_t, QString> classes;
};

// The path with its suffix replaced (a name without one gets it appended).
QString replaceSuffix(const QString &path, const QString &suffix);

} // namespace norvia::dunmore
