#include <norvia/tab/provider/TabReaderPool.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/map/MapReadFile.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace norvia {

namespace {

std::atomic<int> pooledUnits{0};

// Adds the units only while the sum stays within the budget, in one step.
bool reserveUnits(int units)
{
    int current = pooledUnits.load();
    do {
        if (unsigned(current) + unsigned(units) > unsigned(TabReaderPool::MaxUnits))
            return false;
    } while (!pooledUnits.compare_exchange_weak(current, current + units));
    return true;
}

} // namespace

TabReaderPool::TabReaderPool(QObject *owner, MapOpener openMap, DatOpener openDat)
    : m_owner(owner), m_openMap(std::move(openMap)), m_openDat(std::move(openDat))
{
}

TabReaderPool::~TabReaderPool()
{
    clear();
}

int TabReaderPool::processUnits()
{
    return pooledUnits.load();
}

template <class H, class Open, class Reuse>
std::shared_ptr<H> TabReaderPool::borrow(List<H> &list, int units, int idleCount, const Open &open, const Reuse &reuse)
{
    dropContext();
    std::shared_ptr<H> result;
    bool reused = false;
    {
        std::lock_guard<std::mutex> locker(list.mutex);
        for (auto &entry : list.entries) {
            if (entry.handle.use_count() == 1) {
                // A borrower that keeps nothing does not shorten what an earlier one kept.
                entry.idle = std::max(entry.idle, idleCount);
                entry.handle->actualize();
                result = entry.handle;
                reused = true;
                break;
            }
        }
        if (!result && idleCount != 0 && reserveUnits(units)) {
            try {
                result = std::shared_ptr<H>(open());
            } catch (...) {
                pooledUnits -= units;
                throw;
            }
            list.entries.push_back({result, idleCount});
        }
    }
    if (reused)
        reuse(*result);
    if (!result)
        result = std::shared_ptr<H>(open());
    armTick();
    return result;
}

std::shared_ptr<map::MapReadFile> TabReaderPool::borrowMap(int idleCount)
{
    return borrow(m_maps, MapUnits, idleCount, m_openMap, [](map::MapReadFile &map) {
        map.cleanup();
        map.clearSpatialFilter();
    });
}

std::shared_ptr<dbf::DbfTable> TabReaderPool::borrowDat(int idleCount)
{
    return borrow(m_dats, DatUnits, idleCount, m_openDat, [](dbf::DbfTable &) {});
}

template <class H>
bool TabReaderPool::tickList(List<H> &list, int units)
{
    std::lock_guard<std::mutex> locker(list.mutex);
    auto &entries = list.entries;
    const bool overBudget = unsigned(pooledUnits.load()) + unsigned(units) > unsigned(MaxUnits);
    for (auto it = entries.begin(); it != entries.end();) {
        const bool leaves = overBudget || (it->handle.use_count() == 1 && it->idle-- == 0);
        if (leaves) {
            pooledUnits -= units;
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    return !entries.empty();
}

void TabReaderPool::tick()
{
    const bool maps = tickList(m_maps, MapUnits);
    const bool dats = tickList(m_dats, DatUnits);
    if (maps || dats)
        armTick();
}

template <class H>
void TabReaderPool::clearList(List<H> &list, int units)
{
    std::lock_guard<std::mutex> locker(list.mutex);
    pooledUnits -= units * int(list.entries.size());
    list.entries.clear();
}

void TabReaderPool::clear()
{
    dropContext();
    clearList(m_maps, MapUnits);
    clearList(m_dats, DatUnits);
}

int TabReaderPool::mapEntries() const
{
    std::lock_guard<std::mutex> locker(m_maps.mutex);
    return int(m_maps.entries.size());
}

int TabReaderPool::datEntries() const
{
    std::lock_guard<std::mutex> locker(m_dats.mutex);
    return int(m_dats.entries.size());
}

void TabReaderPool::dropContext()
{
    std::unique_lock<std::shared_mutex> locker(m_contextLock);
    if (!m_context)
        return;
    // While the application is torn down its posted events are destroyed
    // under the lock a context with a pending tick takes again when deleted
    // (a table held by such an event hung there): it is left to the exit.
    if (QCoreApplication::closingDown()) {
        m_context.clear();
        return;
    }
    // A context of another thread goes through its own event loop; its pending
    // tick sees that it is no longer the current context and does nothing.
    if (m_context->thread() == QThread::currentThread())
        delete m_context.data();
    else
        m_context->deleteLater();
    m_context.clear();
}

void TabReaderPool::armTick()
{
    std::unique_lock<std::shared_mutex> locker(m_contextLock);
    if (m_context)
        return;
    // No parent: a borrow on another thread must not touch the owner's
    // children while the owner's thread deletes an earlier context.
    auto *context = new QObject;
    context->moveToThread(m_owner->thread());
    m_context = context;
    const QPointer<QObject> guard(context);
    const QPointer<QObject> owner(m_owner);
    auto fire = [this, guard, owner] {
        // A tick that outlived its table: the pool went with it.
        if (!owner)
            return;
        {
            std::shared_lock<std::shared_mutex> current(m_contextLock);
            if (m_context != guard)
                return;
        }
        {
            std::unique_lock<std::shared_mutex> reset(m_contextLock);
            m_context.clear();
        }
        guard->deleteLater();
        tick();
    };
    if (QAbstractEventDispatcher::instance(QThread::currentThread()) && context->thread() == QThread::currentThread()) {
        QTimer::singleShot(TickMs, context, fire);
    } else {
        QMetaObject::invokeMethod(
            context, [context, fire] { QTimer::singleShot(TickMs, context, fire); }, Qt::QueuedConnection);
    }
}

} // namespace norvia
