#pragma once
// A private X display for tests that run a program as a user does: its own
// Xvfb (the display number comes back through -displayfd), an authority
// file with a fresh cookie, and its own XDG folders. xdotool types and
// clicks, ImageMagick's import grabs the screen, and a close request goes
// to a window as a window manager sends it (WM_DELETE_WINDOW).
//
// States: started (isRunning()) or failed (error() says why). The session
// ends every program it started, then the server, when it is destroyed.

#include <QImage>
#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QProcess;

namespace norvia::testing {

class XvfbSession
{
public:
    XvfbSession();
    ~XvfbSession();
    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;

    // Empty when Xvfb, xauth, xdotool and import are all installed; else the missing ones.
    static QStringList missingTools();

    bool isRunning() const { return m_server != nullptr && m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString display() const { return m_display; }

    // DISPLAY, XAUTHORITY, QT_QPA_PLATFORM=xcb and XDG folders of the session.
    QProcessEnvironment environment() const;
    // Starts a program on the display; the session owns it.
    QProcess *start(const QString &program, const QStringList &arguments = {});

    // Runs xdotool; its trimmed standard output. `ok` is false when it failed.
    QString xdotool(const QStringList &arguments, bool *ok = nullptr) const;
    // Polls every 100 ms until `done` or the time is up; answers `done`.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs = 20000);
    // The first visible window whose name matches the pattern; 0 after the time is up.
    unsigned long waitForWindow(const QString &namePattern, int timeoutMs = 20000) const;
    QString windowName(unsigned long window) const;
    QRect windowGeometry(unsigned long window) const;
    unsigned long focusedWindow() const;

    // The whole screen, through `import -window root`; null when it failed.
    QImage grabScreen() const;
    // WM_DELETE_WINDOW to the window, as a click on its close button sends.
    bool requestClose(unsigned long window) const;

private:
    bool addCookie(const QString &file, const QString &display) const;

    QString m_error;
    QString m_display;
    QByteArray m_cookie;
    QTemporaryDir m_dir;
    QProcess *m_server = nullptr;
    QList<QProcess *> m_programs;
};

} // namespace norvia::testing
