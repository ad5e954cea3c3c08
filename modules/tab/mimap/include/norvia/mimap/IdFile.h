#pragma once
// The ID file beside a MAP file: entry n (from 1) holds the MAP address of object n.

#include <norvia/mimap/RawBlock.h>

#include <QByteArray>

#include <functional>
#include <memory>

namespace norvia::mimap {

// The kind of file a device factory is asked for.
enum MIMapFile : int { MapFileKind = 0, IdFileKind = 1 };

using DevicePtr = std::unique_ptr<QIODevice, std::function<void(QIODevice *)>>;
using DeviceFactory = std::function<DevicePtr(MIMapFile)>;

class IdFile
{
public:
    IdFile();
    ~IdFile();
    IdFile(const IdFile &) = delete;
    IdFile &operator=(const IdFile &) = delete;

    int open(const DeviceFactory &factory, QIODevice::OpenMode mode);
    // `path` is UTF-8; `access` starts with r (read) or w (write).
    int open(const char *path, const char *access);
    int replaceDevice(DevicePtr newDevice);

    int objPtr(int id) const;
    int setObjPtr(int id, int address);
    int maxObjId() const { return maxId; }
    int syncToDisk();
    int close();
    bool isActual() const;
    bool isReplaced() const;

private:
    int openDevice();

    QByteArray fileName;
    DevicePtr device;
    QIODevice::OpenMode accessMode = QIODevice::ReadOnly;
    std::unique_ptr<RawBlock> idBlock;
    int blockSize = 0;
    int maxId = -1;
};

} // namespace norvia::mimap
