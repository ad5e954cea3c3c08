/*
 * Sets up the Qt application, catches exceptions thrown during event delivery and gives background
 * tasks time to end before the exit. What escapes an event handler lands in notify and goes on to
 * handleCurrentException, which logs it and, depending on the event type, also shows a message
 * box. Closing the last window runs quitAfterTasks in place of Qt's own quit.
 */
#include <norvia/app/NorviaApplication.h>

#include <norvia/Logger.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/ScrollBarMenu.h>
#include <norvia/serialization/Exceptions.h>
#include <norvia/utils/ErrorTracer.h>
#include <norvia/utils/Tracer.h>

#include <QContextMenuEvent>
#include <QLocale>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>

namespace {

constexpr int QuitWaitMs = 30000;

void quitAfterTasks()
{
    // The result of the wait is not looked at: quit follows whether or not the tasks ended within
    // 30000 ms.
    norvia::concurrent::TaskThreadPool::globalInstance()->waitForAllTasks(QuitWaitMs);
    QCoreApplication::quit();
}

// Events whose failures are only logged: a box for each would come back at
// once (timers, paints) or interrupt work the user did not start.
bool failsQuietly(QEvent::Type type)
{
    return type == QEvent::Timer || type == QEvent::Paint || type == QEvent::MetaCall
        || type == QEvent::ApplicationActivate;
}

} // namespace

NorviaApplication::NorviaApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    initialize(this);
}

NorviaApplication::~NorviaApplication() = default;

void NorviaApplication::initialize(QApplication *app)
{
    QLocale::setDefault(QLocale::system());
    QApplication::setStyle(QStringLiteral("fusion"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QCoreApplication::setApplicationName(QStringLiteral("Norvia.GIS"));
    QCoreApplication::setOrganizationName(QStringLiteral("KOLVAT"));
    // The per-user folder of the settings is named after it.
    QCoreApplication::setApplicationVersion(QStringLiteral(NORVIA_VERSION));
    norvia::utils::Tracer::registerSignalHandler();
    // With Qt's default of true, closing the last window would end the event loop without the wait
    // in quitAfterTasks.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(app, &QGuiApplication::lastWindowClosed, app, &quitAfterTasks);
}

bool NorviaApplication::notify(QObject *receiver, QEvent *event)
{
    // Kept outside the try, so the handler need not read the event after delivery.
    const QEvent::Type type = event->type();
    try {
        if (type == QEvent::ContextMenu) {
            if (auto *bar = qobject_cast<QScrollBar *>(receiver)) {
                norvia::gui::ownScrollBar(*bar, *static_cast<QContextMenuEvent *>(event));
                // Counts as handled: the event does not reach the scroll bar, so its built-in menu
                // stays closed.
                return true;
            }
        }
        return QApplication::notify(receiver, event);
    } catch (...) {
        LOG_INFO("%d", int(type));
        // A throwing timer gives false and only a log entry; a throwing mouse press gives true and
        // a box.
        handleCurrentException(!failsQuietly(type));
        return false;
    }
}

void NorviaApplication::handleCurrentException(bool show)
{
    const QStringList messages = norvia::ErrorTracer::traceFatalError();
    LOG_ERROR("%s", qPrintable(messages.join(QLatin1Char('\n'))));
    if (show)
        norvia::gui::messageDlg(norvia::gui::initErrorMessageBox(messages, norvia::gui::BaseMsg::DefaultTitle));
}

void NorviaApplication::handleException()
{
    handleCurrentException(false);
}

void NorviaApplication::handleInitializationException(QWidget *parent)
{
    try {
        // Rethrows to sort the exception by type, so this must be called from inside a catch
        // block: with no exception in flight, a bare throw ends in std::terminate.
        throw;
    } catch (const norvia::serialization::UnregisteredClass &error) {
        // The message may hold Cyrillic and markup characters: UTF-8, escaped.
        const QString text = tr("%0<br><b>Удалите файл настроек</b>")
                                 .replace(QLatin1String("%0"), QString::fromUtf8(error.what()).toHtmlEscaped());
        QMessageBox box(QMessageBox::Information, tr("Ошибка сериализации"), text, QMessageBox::Ok, parent);
        box.setTextFormat(Qt::RichText);
        box.exec();
    } catch (...) {
        handleCurrentException(true);
    }
}

void NorviaApplication::onLastWindowClosed()
{
    quitAfterTasks();
}
