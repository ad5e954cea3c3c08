/*
 * Accepts a JSON definition only when the controller it opens with is this provider and its source
 * has an http or https scheme in either letter case; also builds web definitions from a URL.
 */
#include <norvia/dp/Json.h>
#include <norvia/dp/WebDataProvider.h>

namespace norvia::dp {

std::shared_ptr<WebDefinition> WebDataProvider::createWebDefinition(const QUrl &url) const
{
    return std::make_shared<WebDefinition>(url);
}

OpeningStatus WebDataProvider::identifyJson_impl(const JsonDefinition &definition) const
{
    if (JsonController::openWith(definition) != id())
        return Opening_Refused;
    const QString scheme = QUrl(JsonController::source(definition)).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ? Opening_Accepted : Opening_Refused;
}

} // namespace norvia::dp
