#pragma once
// The access layer over one engine MAP file: open and close, moving to an
// object, counts, the header's bounds and projection block, the text codec,
// the spatial filter, erasing and syncing. Engine return codes become
// booleans; the engine's CPLError texts are logged or handed on.

#include <norvia/mimap/IdFile.h>

#include <QFileInfo>
#include <QIODevice>
#include <QRectF>
#include <QString>

#include <memory>

class QTextCodec;

namespace norvia::cs {
class CoordSystem;
}

namespace norvia::mimap {
class SpatialFile;
class ObjHeader;
} // namespace norvia::mimap

namespace norvia::map {

class MapStoreGrid;

class MapObjectAccess
{
public:
    bool open(const QFileInfo &info, QIODevice::OpenMode mode);
    bool close();
    bool seek(int id);
    bool load();
    void resetReading();
    void cleanup();
    bool sync();

    int currFeatureId() const;
    int currType() const;
    bool isEmpty() const;
    int recordCount() const;
    int blockCount() const;
    int blockSize() const;
    int mapVersion() const;
    QString prjStr() const;

    int setRectInHeaderBlock(const QRectF &rect);
    QRectF rectFromHeaderBlock() const;
    QRectF rectFromCoordSystem() const;

    void setTextCodec(QTextCodec *codec);
    QTextCodec *textCodec() const;
    QString str(const char *bytes) const;

    bool setSpatialFilter(const QRectF &rect);
    bool clearSpatialFilter();

    std::unique_ptr<mimap::ObjHeader> makeCurrentObjectHeaderInfo() const;
    void eraseGeometry(int id);
    void setProjInfoInHeaderBlock(const std::shared_ptr<cs::CoordSystem> &cs, bool commit);

    std::shared_ptr<cs::CoordSystem> coordSystem;
    std::shared_ptr<mimap::SpatialFile> file;
    mimap::DeviceFactory deviceFactory;
    // Read-only opens by path map the files (see mimap::SpatialFile::setMemoryMapped).
    bool memoryMapped = false;
    std::shared_ptr<MapStoreGrid> storeGrid;
};

} // namespace norvia::map
