#pragma once
// WM_DELETE_WINDOW to a window, as a window manager sends it when the user
// presses the close button. Shared by the tests' X sessions and the
// close-window program of the run command.

#include <xcb/xcb.h>

#include <cstdint>

namespace norvia::testing {

// Sends the request and waits for the server's reply to a later one, so the
// request is handled before the caller disconnects; false when the connection failed.
bool sendCloseRequest(xcb_connection_t *connection, std::uint32_t window);

} // namespace norvia::testing
