#pragma once
// A service in the process's service locator for one scope: added when
// made, removed when it goes.

#include <norvia/ServiceLocator.h>

#include <utility>

namespace norvia::testing {

template <class T>
class ScopedService
{
public:
    template <class... Args>
    explicit ScopedService(Args &&...args) : m_service(std::forward<Args>(args)...)
    {
        serviceLocator.add<T>(&m_service);
    }
    ~ScopedService() { serviceLocator.remove<T>(&m_service); }
    ScopedService(const ScopedService &) = delete;
    ScopedService &operator=(const ScopedService &) = delete;

    T &get() { return m_service; }
    const T &get() const { return m_service; }

private:
    T m_service;
};

} // namespace norvia::testing
