#pragma once
// The common base of requests that handlers are offered: a handler tells
// the kinds it serves apart by dynamic type.

namespace norvia::utils {

class HandlerAcceptor
{
public:
    virtual ~HandlerAcceptor() = default;

protected:
    HandlerAcceptor() = default;
    HandlerAcceptor(const HandlerAcceptor &) = default;
    HandlerAcceptor &operator=(const HandlerAcceptor &) = default;
};

} // namespace norvia::utils
