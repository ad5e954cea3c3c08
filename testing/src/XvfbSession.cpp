/*
 * Runs a private Xvfb display for tests that need real X11 windows, and drives programs on it from
 * outside. The constructor makes a cookie, writes it for the server, starts Xvfb, learns the
 * display number and then writes the cookie again for the clients; a failed step leaves its reason
 * in m_error. Programs and tools get the display, the authority file and private XDG folders
 * through environment(). Window queries go through the xdotool program, while requestClose() opens
 * its own xcb connection. The destructor stops the programs before the server.
 */
#include <norvia/testing/XvfbSession.h>

#include <norvia/testing/CloseRequest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace norvia::testing {

namespace {

// In milliseconds. It bounds each wait separately, so runTool() may take this long to start a tool
// and as long again to finish it.
constexpr int StartTimeout = 20000;
const char *const CookieName = "MIT-MAGIC-COOKIE-1";

// Blocks until the tool ends; true means a normal exit with code 0. The output is also filled when
// the tool ends with another code, but is left untouched when it does not start or times out.
bool runTool(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
             QByteArray *output, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(StartTimeout))
        return false;
    if (!input.isEmpty())
        process.write(input);
    // Sends end of file, without which a tool that reads its standard input would wait until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(StartTimeout)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Asks the process to end, kills it if it is still there after five seconds, and deletes the
// object. The caller's pointer is dangling afterwards.
void stop(QProcess *process)
{
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    delete process;
}

} // namespace

// An empty list means that all four were found on the PATH; "import" is ImageMagick's screenshot
// tool.
QStringList XvfbSession::missingTools()
{
    QStringList missing;
    for (const char *tool : {"Xvfb", "xauth", "xdotool", "import"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    return missing;
}

XvfbSession::XvfbSession()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // MIT-MAGIC-COOKIE-1 uses 128 bits, hence 16 bytes, each from 0 to 255.
    for (int i = 0; i < 16; ++i)
        m_cookie.append(char(QRandomGenerator::global()->bounded(256)));
    // The server takes the cookie of any entry of its file; clients look
    // one up by display number, so theirs is written once the number is known.
    const QString serverAuthority = m_dir.filePath(QStringLiteral("server-authority"));
    if (!addCookie(serverAuthority, QStringLiteral(":0"))) {
        m_error = QStringLiteral("xauth could not write the authority file");
        return;
    }
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The program speaks its source language, whatever the machine's locale:
    // tests compare its Russian texts. A test may change or remove the key.
    QSettings(m_dir.filePath(QStringLiteral("config/KOLVAT/Norvia.GIS.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Language"), QStringLiteral("ru"));

    auto *server = new QProcess;
    // Standard output carries the display number, so the server's messages must not mix with it;
    // they are read separately for m_error.
    server->setProcessChannelMode(QProcess::SeparateChannels);
    // -noreset: by default the server resets whenever its last client
    // leaves (each xdotool call, a program that closed), and a program
    // connecting meanwhile finds no display.
    server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                                           QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-auth"),
                                           serverAuthority});
    QElapsedTimer clock;
    clock.start();
    QByteArray number;
    // The server chooses a free display itself and writes its number and a newline to descriptor
    // 1. The number may arrive in pieces, so only the newline shows that it is complete: "9" alone
    // could be the start of "99". The loop also ends when the server dies or the time is up.
    while (server->waitForStarted(StartTimeout) && !number.contains('\n') && clock.elapsed() < StartTimeout
           && server->state() == QProcess::Running) {
        server->waitForReadyRead(200);
        number += server->readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_error = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(server->readAllStandardError());
        stop(server);
        return;
    }
    // The output "99\n" becomes the display ":99".
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    // Stored only now: on the failure path above stop() has already deleted the server, and the
    // destructor must not do so again.
    m_server = server;
    if (!addCookie(m_dir.filePath(QStringLiteral("authority")), m_display))
        m_error = QStringLiteral("xauth could not write the clients' authority file");
}

bool XvfbSession::addCookie(const QString &file, const QString &display) const
{
    // "." is xauth's short form for MIT-MAGIC-COOKIE-1, and the key is passed as 32 hex digits.
    // The file is named with -f, so the system environment will do; the session's own needs a
    // display number that is not known at the first call.
    return runTool(QStringLiteral("xauth"),
                   {QStringLiteral("-q"), QStringLiteral("-f"), file, QStringLiteral("add"), display, QStringLiteral("."),
                    QString::fromLatin1(m_cookie.toHex())},
                   QProcessEnvironment::systemEnvironment(), nullptr);
}

XvfbSession::~XvfbSession()
{
    // Clients go first, so that they can close down while their display still exists.
    for (QProcess *program : m_programs)
        stop(program);
    if (m_server)
        stop(m_server);
}

QProcessEnvironment XvfbSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("XAUTHORITY"), m_dir.filePath(QStringLiteral("authority")));
    // Replaces an inherited value such as the "offscreen" set by isolateRun(), with which a Qt
    // program would show no window on this server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    return environment;
}

// The session keeps ownership and deletes the process in its destructor, so callers must not. A
// program that failed to start is returned too; its state tells.
QProcess *XvfbSession::start(const QString &program, const QStringList &arguments)
{
    auto *process = new QProcess;
    process->setProcessEnvironment(environment());
    process->start(program, arguments);
    // No event loop runs in the tests: without this wait the state stays
    // "starting" and a failure could not tell a dead program from a slow one.
    process->waitForStarted(StartTimeout);
    m_programs.append(process);
    return process;
}

// Text may come back even when the tool failed, so a caller that must tell the two apart passes
// `ok`.
QString XvfbSession::xdotool(const QStringList &arguments, bool *ok) const
{
    QByteArray output;
    const bool done = runTool(QStringLiteral("xdotool"), arguments, environment(), &output);
    if (ok)
        *ok = done;
    return QString::fromUtf8(output).trimmed();
}

bool XvfbSession::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0,
    // and once more after the last sleep. A slow condition can push the total time past the limit.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

unsigned long XvfbSession::waitForWindow(const QString &namePattern, int timeoutMs) const
{
    unsigned long found = 0;
    waitUntil(
        [&] {
            bool ok = false;
            const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern}, &ok);
            // The search prints one window id per line and the first is taken: "4194311\n4194320"
            // gives 4194311. A failed search or empty output gives 0, which is no valid window id,
            // and the polling goes on.
            found = ok ? ids.split(QLatin1Char('\n')).value(0).toULong() : 0;
            return found != 0;
        },
        timeoutMs);
    return found;
}

QString XvfbSession::windowName(unsigned long window) const
{
    return xdotool({QStringLiteral("getwindowname"), QString::number(window)});
}

// From "Position: 10,20" and "Geometry: 800x600" it makes QRect(10, 20, 800, 600). If either line
// is not found, the result is a null rectangle.
QRect XvfbSession::windowGeometry(unsigned long window) const
{
    const QString text = xdotool({QStringLiteral("getwindowgeometry"), QString::number(window)});
    const QRegularExpressionMatch position = QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)")).match(text);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(text);
    if (!position.hasMatch() || !size.hasMatch())
        return QRect();
    return QRect(position.captured(1).toInt(), position.captured(2).toInt(), size.captured(1).toInt(),
                 size.captured(2).toInt());
}

unsigned long XvfbSession::focusedWindow() const
{
    // With -f xdotool reports the window that really has the focus instead of looking for a parent
    // with a window class. Failed output converts to 0.
    return xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}).toULong();
}

QImage XvfbSession::grabScreen() const
{
    QByteArray png;
    // "png:-" makes import write the picture to standard output, so no file is needed. A failure
    // gives a null image.
    if (!runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")},
                 environment(), &png))
        return QImage();
    return QImage::fromData(png, "PNG");
}

bool XvfbSession::requestClose(unsigned long window) const
{
    // The cookie is handed over directly because this process's own environment need not name the
    // session's authority file. xcb wants the raw bytes here, not the hex form given to xauth.
    xcb_auth_info_t auth;
    QByteArray name(CookieName);
    // xcb takes non-const pointers, so it gets local copies; they must live until the connect call
    // returns.
    QByteArray cookie = m_cookie;
    auth.namelen = name.size();
    auth.name = name.data();
    auth.datalen = cookie.size();
    auth.data = cookie.data();
    xcb_connection_t *connection = xcb_connect_to_display_with_auth_info(m_display.toLatin1().constData(), &auth, nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    const bool sent = sendCloseRequest(connection, std::uint32_t(window));
    xcb_disconnect(connection);
    return sent;
}

} // namespace norvia::testing
