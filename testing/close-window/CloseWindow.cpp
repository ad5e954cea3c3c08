// norvia-close-window WINDOW-ID: asks a window of $DISPLAY to close as its
// close button does. Exit code 0 when the request went out.

#include <norvia/testing/CloseRequest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    char *end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (!end || *end != '\0' || window == 0) {
        std::fprintf(stderr, "%s: not a window id: %s\n", argv[0], argv[1]);
        return 2;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool sent = norvia::testing::sendCloseRequest(connection, std::uint32_t(window));
    xcb_disconnect(connection);
    if (!sent) {
        std::fprintf(stderr, "%s: no connection to the display\n", argv[0]);
        return 1;
    }
    return 0;
}
