#pragma once
// How a plug-in hands a data provider to the framework.

#include <norvia/dp/DataProvider.h>
#include <norvia/plugin/Extension.h>

namespace norvia::dp {

class DataProviderExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;
    virtual DataProvider *provider() = 0;
};

// An extension owning a provider of type T.
template <class T>
class DataProviderExtensionImpl : public DataProviderExtension
{
public:
    template <class... Args>
    explicit DataProviderExtensionImpl(Args &&...args) : m_provider(std::forward<Args>(args)...)
    {
    }
    DataProvider *provider() override { return &m_provider; }

private:
    T m_provider;
};

} // namespace norvia::dp
