/*
 * Keeps the maps, select contexts and objects that callers know only by number, plus two values
 * per thread: the last error and the last open mode. An add function takes ownership and returns a
 * handle, a find function lends a pointer and sets KIT_PARAMETERS when there is none, and removal
 * destroys the item. A lent pointer is valid only until its handle is removed.
 */
#include "KitState.h"

#include <map>
#include <mutex>

namespace kitlite {

namespace {

thread_local int t_error = 0;
thread_local std::int64_t t_lastAccess = 0;

// The mutex guards the table alone; work on an item found in it runs unlocked.
template <class T>
class Registry
{
public:
    std::int64_t add(std::unique_ptr<T> item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first handle is 0x10001, so 0 stays free to mean failure. Numbers are not reused,
        // but each registry counts separately, and a map and a context can share one.
        const std::int64_t handle = ++m_last;
        m_items.emplace(handle, std::move(item));
        return handle;
    }
    T *find(std::int64_t handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_items.find(handle);
        return it == m_items.end() ? nullptr : it->second.get();
    }
    std::unique_ptr<T> take(std::int64_t handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_items.find(handle);
        if (it == m_items.end())
            return nullptr;
        // Moving the item out lets its destructor, which may close a dataset, run after the lock
        // is released.
        std::unique_ptr<T> item = std::move(it->second);
        m_items.erase(it);
        return item;
    }

private:
    std::mutex m_mutex;
    std::int64_t m_last = 0x10000;
    std::map<std::int64_t, std::unique_ptr<T>> m_items;
};

Registry<Map> &maps()
{
    static Registry<Map> registry;
    return registry;
}

Registry<SelectContext> &contexts()
{
    static Registry<SelectContext> registry;
    return registry;
}

Registry<KitObject> &objects()
{
    static Registry<KitObject> registry;
    return registry;
}

} // namespace

void setError(int code)
{
    t_error = code;
}

int lastError()
{
    return t_error;
}

void setLastOpenAccess(std::int64_t mode)
{
    t_lastAccess = mode;
}

std::int64_t lastOpenAccess()
{
    return t_lastAccess;
}

Filter Map::openFilter() const
{
    Filter filter;
    filter.layers.assign(std::size_t(layerCount()), true);
    // Sheets count from 1, so one sheet needs two slots.
    filter.lists.assign(std::size_t(listCount()) + 1, true);
    return filter;
}

HMAP addMap(std::unique_ptr<Map> map)
{
    return maps().add(std::move(map));
}

Map *findMap(HMAP handle)
{
    Map *map = maps().find(handle);
    if (!map)
        setError(KIT_PARAMETERS);
    return map;
}

// Unlike findMap, an unknown handle gives null without setting an error.
std::unique_ptr<Map> takeMap(HMAP handle)
{
    return maps().take(handle);
}

HSELECT addContext(std::unique_ptr<SelectContext> context)
{
    return contexts().add(std::move(context));
}

SelectContext *findContext(HSELECT handle)
{
    SelectContext *context = contexts().find(handle);
    if (!context)
        setError(KIT_PARAMETERS);
    return context;
}

void removeContext(HSELECT handle)
{
    contexts().take(handle);
}

HOBJ addObject(std::unique_ptr<KitObject> object)
{
    return objects().add(std::move(object));
}

KitObject *findObject(HOBJ handle)
{
    KitObject *object = objects().find(handle);
    if (!object)
        setError(KIT_PARAMETERS);
    return object;
}

void removeObject(HOBJ handle)
{
    objects().take(handle);
}

} // namespace kitlite
