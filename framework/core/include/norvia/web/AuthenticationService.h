#pragma once
// The service web providers ask for the credentials of a server; the main
// window registers its implementation in the service locator while it lives.

namespace norvia::web {

class AuthenticationService
{
public:
    virtual ~AuthenticationService() = default;
};

} // namespace norvia::web
