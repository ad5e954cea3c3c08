#pragma once
// The ID file beside a MAP file: entry n (from 1) holds the MAP address of object n.
//
// A file that is empty when opened for writing keeps its entries in memory
// (objects are placed in any order of ids, so a window onto the file would
// move on nearly every entry) and writes what changed at each sync. Past
// MemoryLimit entries it goes over to the window like any other file.

#include <norvia/mimap/RawBlock.h>

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace norvia::mimap {

// The kind of file a device factory is asked for.
enum MIMapFile : int { MapFileKind = 0, IdFileKind = 1 };

using DevicePtr = std::unique_ptr<QIODevice, std::function<void(QIODevice *)>>;
using DeviceFactory = std::function<DevicePtr(MIMapFile)>;

class IdFile
{
public:
    static constexpr int MemoryLimit = 1 << 24;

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
    int openWindow();
    int writeMemory();
    int leaveMemory();

    QByteArray fileName;
    DevicePtr device;
    QIODevice::OpenMode accessMode = QIODevice::ReadOnly;
    std::unique_ptr<RawBlock> idBlock;
    int blockSize = 0;
    int maxId = -1;
    // The entries of a file begun empty, and the range of them not yet written.
    bool inMemory = false;
    std::vector<int32_t> entries;
    int changedFrom = 0;
    int changedTo = 0;
};

} // namespace norvia::mimap
