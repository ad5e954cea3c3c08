/*
 * Gives the authentication service its construction and destruction, with no further logic.
 */
#include <norvia/gui/AuthenticationServiceImpl.h>

namespace norvia::gui {

AuthenticationServiceImpl::AuthenticationServiceImpl(QObject *parent) : QObject(parent) {}

AuthenticationServiceImpl::~AuthenticationServiceImpl() = default;

} // namespace norvia::gui
