#pragma once
// The open DAT tables and MAP readers a table keeps for its queries. The
// whole process keeps at most 64 units (a MAP reader 2, a DAT table 1); an
// entry is free when the pool holds the only reference, and a free entry
// closes after its idle count of one-second ticks.

#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <memory>
#include <vector>

namespace dbf {
class DbfTable;
}

namespace norvia {

namespace map {
class MapReadFile;
}

class TabReaderPool
{
public:
    static constexpr int MaxUnits = 64;
    static constexpr int MapUnits = 2;
    static constexpr int DatUnits = 1;
    static constexpr int TickMs = 1000;

    using MapOpener = std::function<std::unique_ptr<map::MapReadFile>()>;
    using DatOpener = std::function<std::unique_ptr<dbf::DbfTable>()>;

    // Ticks run in the owner's thread; the owner is the parent of the timer context.
    TabReaderPool(QObject *owner, MapOpener openMap, DatOpener openDat);
    ~TabReaderPool();

    // A reused MAP reader comes without spatial and fine filters.
    std::shared_ptr<map::MapReadFile> borrowMap(int idleCount);
    std::shared_ptr<dbf::DbfTable> borrowDat(int idleCount);
    // Every entry leaves the pool; borrowed handles stay open with their borrowers.
    void clear();
    // One step of the idle countdown (normally run by the pool's timer).
    void tick();

    int mapEntries() const;
    int datEntries() const;
    // The units that every pool of the process keeps.
    static int processUnits();

private:
    template <class H>
    struct Entry
    {
        std::shared_ptr<H> handle;
        int idle;
    };
    template <class H>
    struct List
    {
        mutable std::mutex mutex;
        std::vector<Entry<H>> entries;
    };

    template <class H, class Open, class Reuse>
    std::shared_ptr<H> borrow(List<H> &list, int units, int idleCount, const Open &open, const Reuse &reuse);
    template <class H>
    static bool tickList(List<H> &list, int units);
    template <class H>
    static void clearList(List<H> &list, int units);
    void dropContext();
    void armTick();

    List<map::MapReadFile> m_maps;
    List<dbf::DbfTable> m_dats;
    QObject *m_owner;
    MapOpener m_openMap;
    DatOpener m_openDat;
    // Standard locks, which the thread checker sees.
    std::shared_mutex m_contextLock;
    QPointer<QObject> m_context;
};

} // namespace norvia
