/*
 * Opens one connection to a session's X server in the constructor and copies the root window's
 * pixels over it on each grab. The connection pointer is kept only once the wanted screen has been
 * found, so after any failure the object stays closed, grabs return an empty array and the
 * destructor has nothing to release.
 */
#include "ScreenGrabber.h"

#include <norvia/testing/XvfbSession.h>

#include <xcb/xcb.h>

#include <cstdlib>

ScreenGrabber::ScreenGrabber(const norvia::testing::XvfbSession &session)
{
    // The session's cookie: xcb reads the authority file the environment names.
    qputenv("XAUTHORITY", session.environment().value(QStringLiteral("XAUTHORITY")).toLocal8Bit());
    int number = 0;
    xcb_connection_t *connection = xcb_connect(session.display().toLatin1().constData(), &number);
    // xcb_connect returns an object even when it fails, and that object must be disconnected too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // A display name ending in .1 gives number 1, so one step; rem reaches 0 when the server has
    // fewer screens.
    for (int i = 0; i < number && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = screens.data->root;
    m_width = screens.data->width_in_pixels;
    m_height = screens.data->height_in_pixels;
}

ScreenGrabber::~ScreenGrabber()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

QByteArray ScreenGrabber::grab() const
{
    if (!m_connection)
        return QByteArray();
    const xcb_get_image_cookie_t cookie = xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0,
                                                        std::uint16_t(m_width), std::uint16_t(m_height), ~0u);
    xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, nullptr);
    if (!reply)
        return QByteArray();
    // The array copies the pixels, since they lie inside the reply that is freed next.
    const QByteArray pixels(reinterpret_cast<const char *>(xcb_get_image_data(reply)), xcb_get_image_data_length(reply));
    std::free(reply);
    return pixels;
}
