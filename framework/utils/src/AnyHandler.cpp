/*
 * Keeps handlers in the order they were added and gives a request to the first one that accepts
 * it; later ones are not tried, even when that one returns nothing.
 */
#include <norvia/utils/AnyHandler.h>

namespace norvia::utils {

AnyHandler::AnyHandler(std::shared_ptr<const TypeCarrierBase> carrier, Function function)
    : m_carrier(std::move(carrier))
    , m_function(std::move(function))
{
}

std::any AnyHandler::operator()(HandlerAcceptor &request, const std::any &arguments) const
{
    // An empty function gives an empty std::any here, where calling it would throw
    // std::bad_function_call.
    return m_function ? m_function(request, arguments) : std::any();
}

void AnyHandlerDispatcher::addHandler(AnyHandler handler)
{
    m_handlers.push_back(std::move(handler));
}

bool AnyHandlerDispatcher::canHandle(const HandlerAcceptor &request) const
{
    for (const AnyHandler &handler : m_handlers)
        if (handler.accepts(request))
            return true;
    return false;
}

std::any AnyHandlerDispatcher::dispatch(HandlerAcceptor &request, const std::any &arguments) const
{
    for (const AnyHandler &handler : m_handlers)
        if (handler.accepts(request))
            return handler(request, arguments);
    return std::any();
}

} // namespace norvia::utils
