#pragma once
// The root window's pixels straight from the X server of a session: a grab
// takes milliseconds (import took a tenth of a second and a core), so the
// time a picture last changed is known to about that much.

#include <QByteArray>

struct xcb_connection_t;

namespace norvia::testing {
class XvfbSession;
}

class ScreenGrabber
{
public:
    explicit ScreenGrabber(const norvia::testing::XvfbSession &session);
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber &) = delete;
    ScreenGrabber &operator=(const ScreenGrabber &) = delete;

    bool isOpen() const { return m_connection != nullptr; }
    // The screen's pixels as the server keeps them; empty when the grab failed.
    QByteArray grab() const;

private:
    xcb_connection_t *m_connection = nullptr;
    unsigned m_root = 0;
    int m_width = 0;
    int m_height = 0;
};
