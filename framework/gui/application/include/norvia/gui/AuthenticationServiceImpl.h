#pragma once
// The interface's authentication service: a child of the main window, which
// registers it in the service locator and takes it out again when it dies.

#include <norvia/web/AuthenticationService.h>

#include <QObject>

namespace norvia::gui {

class AuthenticationServiceImpl : public QObject, public web::AuthenticationService
{
    Q_OBJECT
public:
    explicit AuthenticationServiceImpl(QObject *parent = nullptr);
    ~AuthenticationServiceImpl() override;
};

} // namespace norvia::gui
