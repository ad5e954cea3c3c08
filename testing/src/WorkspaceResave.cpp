// Opens a workspace in a new main window made as the document tests make it
// (offscreen, the same size, the built plug-ins and the TAB family) and
// saves it again: a reload by a fresh process.
//
//   norvia_workspace_resave IN.mws OUT.mws
//
// Exit 0 when saved without any dialog asked; 1 on a failure or a dialog
// (each is printed); 2 for wrong arguments.

#include <norvia/testing/DocumentWindowFixture.h>
#include <norvia/testing/ShippedCoordSystems.h>


#include <QApplication>
#include <QSettings>

#include <cstdio>

using namespace norvia;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("KOLVAT"));
    QApplication::setApplicationName(QStringLiteral("Norvia.GIS"));
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: norvia_workspace_resave IN.mws OUT.mws\n");
        return 2;
    }
    int asked = 0;
    gui::ScopedDialogAnswerer refuse([&asked](const gui::DialogRequest &request) {
        ++asked;
        std::fprintf(stderr, "a dialog was asked: %s: %s\n", qPrintable(request.title), qPrintable(request.text));
        return gui::DialogAnswer{};
    });
    try {
        norvia::testing::shippedFactory();
        Gui gui;
        gui.initialize();
        std::unique_ptr<MainWindow> window(qobject_cast<MainWindow *>(createMainWindow(gui)));
        window->resize(1200, 800);
        window->show();
        settle();
        window->impl()->openWorkspace(arguments.at(1));
        settle();
        window->impl()->saveWorkspace(arguments.at(2));
        window->impl()->dataCatalog()->closeAllTemporaryObjects();
        for (const auto &ref : window->impl()->dataCatalog()->allDataObjectRefs())
            ref->detach();
        window.reset();
        settle();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return asked == 0 ? 0 : 1;
}
