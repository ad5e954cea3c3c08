#pragma once
// The catalogue of predefined coordinate systems: named categories of
// clause parameter lists read from projections_<language>.prj. Systems built
// from the entries are cached, so a system can be found back in the
// catalogue (its name and EPSG code).

#include "norvia/cs/CoordSystem.h"
#include "norvia/cs/TorvelPrjReader.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace norvia::cs {

struct CoordSystemDirParams
{
    QList<CoordSystemParams> entries;
    QString name;
};
using CoordSystemDirParamsList = QList<CoordSystemDirParams>;

class TorvelCoordSystem
{
public:
    // (category index, entry index).
    using Key = std::pair<int, int>;
    using Creator = std::function<CoordSystemPtr(const QString &clause)>;
    using BuildFailures = QList<QPair<Key, QString>>;
    static const Key PairNone;

    // Builds through the default factory's createWithoutDescription.
    TorvelCoordSystem();
    explicit TorvelCoordSystem(Creator creator);
    ~TorvelCoordSystem();
    TorvelCoordSystem(const TorvelCoordSystem &) = delete;
    TorvelCoordSystem &operator=(const TorvelCoordSystem &) = delete;

    // Appends the categories of the file; throws std::runtime_error when it does not open.
    bool loadFromPRJ(const QDir &dir, const QString &language);
    bool loadFromPRJ(const QFileInfo &file);

    CoordSystemDirParamsList projectionList() const;
    // Clause text of the entry ("Earth Projection 1, 104"); throws std::out_of_range.
    QString getStrMB(int category, int entry) const;
    // The clause of the first entry with the code; empty when none.
    QString seekByEPSG(int epsg) const;

    // The cached system, built on first use; empty after a failed build.
    CoordSystemPtr getProj(int category, int entry) const;
    CoordSystemPtr getProj(const Key &key) const { return getProj(key.first, key.second); }
    CoordSystemPtr tryAddToCache(int category, int entry) const;

    // The first entry equal to cs; entries that fail to build are skipped.
    // A clause naming a projection kind and datum builds only entries of both.
    Key seekProj(const CoordSystem &cs, bool withoutBounds) const;
    Key seekProj(const CoordSystemPtr &cs, bool withoutBounds) const;
    // Name and EPSG code of that entry; (empty, -2) when none.
    QPair<QString, int> getHumanReadableTextWithEpsg(const CoordSystem &cs, bool withoutBounds) const;

    // Deletes the entry and moves the cached systems behind it down.
    bool remove(int category, int entry);
    // Builds every entry on Qt's global pool; the failures by ascending
    // category and descending entry, so removing them in order is safe.
    QFuture<BuildFailures> initInternalCache();
    // Stops a running build (and waits for it), empties categories and cache.
    void clear();

    // The entries of second that first lacks.
    static CoordSystemDirParamsList difference(const TorvelCoordSystem &first, const TorvelCoordSystem &second);

private:
    int categoryCount() const;
    int entryCount(int category) const;
    // Entry copy and its clause text under the list lock; throws std::out_of_range.
    std::pair<CoordSystemParams, QString> entryAt(int category, int entry) const;
    bool isCurrentKeyLocked(const Key &key) const; // the caller holds the list lock
    // None when the clause of cs names no projection kind and datum.
    std::optional<std::vector<Key>> entriesOfKindAndDatum(const CoordSystem &cs) const;
    BuildFailures buildAll() const;

    Creator m_creator;
    CoordSystemDirParamsList m_categories;
    // The list is read by worker threads while the GUI thread may remove entries.
    mutable std::shared_mutex m_listLock;
    mutable std::shared_mutex m_cacheLock;
    std::atomic<bool> m_stop{false};
    mutable std::map<Key, CoordSystemPtr> m_cache;
    QFuture<BuildFailures> m_build;
};

} // namespace norvia::cs
