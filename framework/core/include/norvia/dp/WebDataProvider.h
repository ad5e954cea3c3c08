#pragma once
// Providers of web services: a JSON definition is theirs when it names the
// provider and an http or https address as its source.

#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Definitions.h>

namespace norvia::dp {

class WebDataProvider : public DataProvider
{
    Q_OBJECT
public:
    // A definition of the address.
    virtual std::shared_ptr<WebDefinition> createWebDefinition(const QUrl &url) const;

protected:
    using DataProvider::DataProvider;
    OpeningStatus identifyJson_impl(const JsonDefinition &definition) const override;
};

} // namespace norvia::dp
