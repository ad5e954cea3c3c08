#include <norvia/ServiceLocator.h>

#include <algorithm>

namespace norvia {

ServiceLocator serviceLocator;

void ServiceLocator::addEntry(std::type_index type, void *service)
{
    QWriteLocker locker(&m_lock);
    m_entries[type].push_back(service);
}

void *ServiceLocator::findEntry(std::type_index type) const
{
    // A thread that holds the write lock (registering several services as one
    // step) may look up too: Qt's recursive lock grants it the write lock
    // again but would block its read lock. Any other thread reads.
    if (!m_lock.tryLockForRead() && !m_lock.tryLockForWrite())
        m_lock.lockForRead();
    const auto it = m_entries.find(type);
    void *found = it == m_entries.end() || it->second.empty() ? nullptr : it->second.front();
    m_lock.unlock();
    return found;
}

bool ServiceLocator::removeEntry(std::type_index type, void *service)
{
    QWriteLocker locker(&m_lock);
    const auto it = m_entries.find(type);
    if (it == m_entries.end())
        return false;
    auto &services = it->second;
    const auto found = std::find(services.begin(), services.end(), service);
    if (found == services.end())
        return false;
    services.erase(found);
    return true;
}

} // namespace norvia
