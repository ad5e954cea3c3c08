/*
 * Runs the report program inside a Qt event loop and returns its exit code. Platform and log
 * settings come before the application object, and the TAB family is registered before the program
 * is created. A standard exception caught here is printed and gives status 1.
 */
#include "Dunmore.h"

#include <norvia/Logger.h>
#include <norvia/tab/TabFamily.h>

#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

#include <exception>

int main(int argc, char *argv[])
{
    // A console program: without a display the window-less platform does.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The report goes to the console: warnings and errors only.
    norvia::log::keepConsoleQuiet();
    QGuiApplication app(argc, argv);
    norvia::dunmore::installTranslator(app);
    norvia::tab::registerTabFamily();
    try {
        auto *program = new norvia::dunmore::Dunmore(&app);
        // QCoreApplication::exit has no effect before exec, so the run starts from the loop and
        // its end is queued.
        QObject::connect(program, &norvia::dunmore::Dunmore::finished, &app,
                         [program] { QCoreApplication::exit(program->exitCode()); }, Qt::QueuedConnection);
        QTimer::singleShot(0, program, &norvia::dunmore::Dunmore::run);
        return app.exec();
    } catch (const std::exception &e) {
        qCritical().noquote() << e.what();
        return 1;
    }
}
