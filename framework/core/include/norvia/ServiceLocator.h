#pragma once
// The process-wide registry of service objects keyed by their type.
//
//   serviceLocator.add<render::TorvelStyleService>(service);
//   if (auto *settings = serviceLocator.get<TypedSettings>()) ...
//
// add and get take the lock themselves (write and read); callers that make
// several steps one unit may hold lock() around them (for writing, or for
// reading around look-ups only), the lock is recursive.
// Adding never replaces: get answers the first service added for a type.

#include <QReadWriteLock>

#include <map>
#include <typeindex>
#include <vector>

namespace norvia {

class ServiceLocator
{
public:
    ServiceLocator() = default;
    ServiceLocator(const ServiceLocator &) = delete;
    ServiceLocator &operator=(const ServiceLocator &) = delete;

    QReadWriteLock &lock() const { return m_lock; }

    template <class T>
    void add(T *service) { addEntry(std::type_index(typeid(T)), service); }

    // Null when no service of the type was added.
    template <class T>
    T *get() const { return static_cast<T *>(findEntry(std::type_index(typeid(T)))); }

    // Removes that one entry (a service going away); false when it was not there.
    template <class T>
    bool remove(T *service) { return removeEntry(std::type_index(typeid(T)), service); }

private:
    void addEntry(std::type_index type, void *service);
    void *findEntry(std::type_index type) const;
    bool removeEntry(std::type_index type, void *service);

    mutable QReadWriteLock m_lock{QReadWriteLock::Recursive};
    std::map<std::type_index, std::vector<void *>> m_entries;
};

extern ServiceLocator serviceLocator;

} // namespace norvia
