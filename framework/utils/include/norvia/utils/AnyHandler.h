#pragma once
// Handlers of requests told apart by their dynamic type: a type carrier
// says which requests a handler takes, and the dispatcher hands a request
// to the first handler that takes it. Arguments and answers travel as
// std::any, so one dispatcher serves handlers of any signature its users
// agree on.

#include <norvia/utils/HandlerAcceptor.h>

#include <any>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace norvia::utils {

class TypeCarrierBase
{
public:
    virtual ~TypeCarrierBase() = default;
    virtual bool matches(const HandlerAcceptor &request) const = 0;
    virtual std::type_index type() const = 0;
};

// Takes requests that are a T (or derive from it).
template <class T>
class TypeCarrier : public TypeCarrierBase
{
public:
    bool matches(const HandlerAcceptor &request) const override { return dynamic_cast<const T *>(&request) != nullptr; }
    std::type_index type() const override { return std::type_index(typeid(T)); }
};

class AnyHandler
{
public:
    using Function = std::function<std::any(HandlerAcceptor &request, const std::any &arguments)>;

    AnyHandler(std::shared_ptr<const TypeCarrierBase> carrier, Function function);

    bool accepts(const HandlerAcceptor &request) const { return m_carrier && m_carrier->matches(request); }
    std::any operator()(HandlerAcceptor &request, const std::any &arguments) const;

    // A handler of requests of type T that calls f(T&, arguments).
    template <class T, class F>
    static AnyHandler of(F f)
    {
        return AnyHandler(std::make_shared<TypeCarrier<T>>(), [f](HandlerAcceptor &request, const std::any &arguments) {
            return std::any(f(dynamic_cast<T &>(request), arguments));
        });
    }

private:
    std::shared_ptr<const TypeCarrierBase> m_carrier;
    Function m_function;
};

class AnyHandlerDispatcher
{
public:
    void addHandler(AnyHandler handler);
    bool canHandle(const HandlerAcceptor &request) const;
    // The answer of the first handler, in the order they were added, that
    // takes the request; an empty any when none does.
    std::any dispatch(HandlerAcceptor &request, const std::any &arguments = {}) const;

private:
    std::vector<AnyHandler> m_handlers;
};

} // namespace norvia::utils
