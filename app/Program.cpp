#include "Program.h"

#include <norvia/CoordSystemSetup.h>
#include <norvia/Gui.h>
#include <norvia/Logger.h>
#include <norvia/gui/RunLog.h>
#include <norvia/NotificationManager.h>
#include <norvia/PathSettings.h>
#include <norvia/TypedSettings.h>
#include <norvia/app/CreateMainWindow.h>
#include <norvia/app/MainWindow.h>
#include <norvia/app/NorviaApplication.h>
#include <norvia/app/NorviaSplashScreen.h>
#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/core/sql/QueryService.h>
#include <norvia/engine/EngineQueryService.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/utils/ThreadHeaps.h>
#include <norvia/web/SslSettings.h>

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QTimer>

#include <future>
#include <memory>

namespace {

// Runs its task, then goes, once no map view draws. A view drawing is watched
// until its pass ends; its finished picture is on the screen before the task.
class AfterMapsDrawn : public QObject
{
public:
    AfterMapsDrawn(norvia::Gui &gui, std::function<void()> task)
        : QObject(&gui), m_views(*gui.mapViewManager()), m_task(std::move(task))
    {
        checkSoon();
    }

private:
    void checkSoon() { QTimer::singleShot(0, this, &AfterMapsDrawn::check); }

    void check()
    {
        for (norvia::gui::MapView *view : m_views.mapViews())
            if (view->isRendering()) {
                connect(view, &norvia::gui::MapView::renderFinished, this, &AfterMapsDrawn::checkSoon,
                        Qt::UniqueConnection);
                connect(view, &QObject::destroyed, this, &AfterMapsDrawn::checkSoon, Qt::UniqueConnection);
                return;
            }
        // What the finished passes have to show is painted now, and reaches
        // the screen while the loop goes round once more.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QTimer::singleShot(0, this, &AfterMapsDrawn::run);
    }

    void run()
    {
        deleteLater();
        const std::function<void()> task = std::move(m_task);
        task();
    }

    const norvia::gui::MapViewManager &m_views;
    std::function<void()> m_task;
};

// A copy that fails leaves this version's settings as they are (none: the
// framework's defaults), and start-up goes on.
void offerSettingsCopy(norvia::Gui &gui)
{
    norvia::PathSettings *paths = gui.pathSettings();
    if (!paths->checkToNeedCopySettings())
        return;
    const norvia::gui::QuestionMsg question(QCoreApplication::translate("Program", "Настройки"),
                                            QCoreApplication::translate("Program", "Использовать настройки предыдущей версии?"));
    if (norvia::gui::messageDlg(question) != QMessageBox::Yes)
        return;
    try {
        const norvia::gui::ProgressSpec spec(QString(), nullptr, norvia::gui::ProgressSpec::Cancelable,
                                             QCoreApplication::translate("Program", "Копирование настроек"));
        norvia::gui::ProgressElement *dialog = norvia::gui::ProgressElementFactory::makeDialog(spec);
        auto *task = new norvia::concurrent::FunctionTask<void>(
            std::function<void()>([paths] { paths->copySettingsFromPrevions({QStringLiteral("installed_modules")}); }));
        norvia::concurrent::Future<void> done = task->future();
        norvia::gui::startWithProgress(task, dialog);
        done.get();
    } catch (...) {
        NorviaApplication::handleCurrentException(true);
    }
}

// A program without the engine still works: the failure is a notification.
void startEngine(norvia::Gui &gui, norvia::dp::DataCatalog *catalog)
{
    try {
        norvia::engine::EngineQueryService::start(&gui, catalog);
    } catch (const std::exception &e) {
        const QString text = QCoreApplication::translate("Program", "SQL недоступен: %1").arg(QString::fromUtf8(e.what()));
        LOG_ERROR().noquote() << text;
        norvia::NotificationManager::staticPush(QString(), text, norvia::Notification::Error, 5000);
    }
}

// With the first table, not at start: the empty program makes nothing it does
// not need. The engine's start holds this thread for most of a second, which
// would keep the maps' pictures off the screen: it starts once the maps drawn
// then are shown, or at once when something asks for SQL first (a workspace's
// query tables); every open table enters SQL as it starts.
void startEngineWithFirstTable(norvia::Gui &gui, MainWindow *window)
{
    if (!window)
        return;
    norvia::dp::DataCatalog *catalog = window->dataCatalog();
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(
        catalog, &norvia::dp::DataCatalog::dataObjectAdded, catalog,
        [&gui, catalog, once] {
            QObject::disconnect(*once);
            gui.startOnDemand({QStringLiteral("norvia::sql::QueryService"), QStringLiteral("norvia::Engine")},
                              [&gui, catalog] { startEngine(gui, catalog); });
            // Checked once the table's window is up and its map began to draw.
            // What the drawing freed goes back to the system first: the
            // engine's start then grows the process from there, not from the
            // drawing's peak.
            whenMapsAreDrawn(gui, [&gui] {
                norvia::utils::returnFreeHeapMemory();
                norvia::sql::QueryService::of(&gui);
            });
        },
        Qt::DirectConnection);
}

// Tasks the quit rule stopped waiting for must not outlive the framework.
void stopRemainingTasks()
{
    norvia::concurrent::TaskThreadPool *pool = norvia::concurrent::TaskThreadPool::globalInstance();
    if (pool->activeTaskCount() == 0)
        return;
    pool->cancelAllTasks();
    pool->waitForAllTasks(-1);
}

int run(NorviaApplication &app, norvia::Gui &gui, int argc, char **argv)
{
    offerSettingsCopy(gui);
    // While the systems and the splash are set up; after the offer, which may
    // bring the choice of plug-ins switched off.
    gui.preloadPlugins();
    // Beside the systems too: the splash's picture, whose text loads the fonts.
    std::future<QImage> picture = std::async(std::launch::async, &NorviaSplashScreen::picture,
                                             gui.translationLanguage(), NorviaSplashScreen::darkTheme());
    // After the offer: the systems' user folder would make this version's folder exist.
    norvia::setUpCoordSystems(gui);
    notifyOnErrors(gui);

    std::unique_ptr<NorviaSplashScreen> splash(showSplashScreen(gui, QPixmap::fromImage(picture.get())));
    // While the plug-ins' libraries still load; before the plug-ins, which
    // may ask for a connection.
    norvia::web::SslSettings::initialize(&gui);
    try {
        // The cursor comes back when the scope is left, also on failure.
        const norvia::gui::SaveAppCursor cursor(Qt::WaitCursor);
        gui.initialize();
    } catch (...) {
        splash.reset();
        NorviaApplication::handleInitializationException(nullptr);
        return 1;
    }
    splash.release()->deleteLater();

    std::unique_ptr<QMainWindow> window;
    try {
        window.reset(createMainWindow(gui));
    } catch (...) {
        NorviaApplication::handleCurrentException(true);
        return 1;
    }
    window->setParent(nullptr);
    window->show();
    auto *main = qobject_cast<MainWindow *>(window.get());
    startEngineWithFirstTable(gui, main);
    if (main)
        main->processArguments(argc, argv);
    QMetaObject::invokeMethod(window.get(), "openLastWorkspace", Qt::QueuedConnection);

    int code = 1;
    try {
        code = app.exec();
    } catch (...) {
        NorviaApplication::handleException();
    }
    stopRemainingTasks();
    window.reset();
    return code;
}

} // namespace

void notifyOnErrors(norvia::Gui &gui)
{
    QObject::connect(gui.pluginManager(), &norvia::plugin::PluginManager::errorOccurred,
                     [](const QString &plugin, const QString &text, const QString &detail) {
                         if (plugin == QLatin1String("OraclePlugin")) {
                             LOG_ERROR("%s", qPrintable(QStringLiteral("%1: %2. %3").arg(plugin, text, detail)));
                             return;
                         }
                         norvia::NotificationManager::staticPush(plugin + QStringLiteral(": ") + text, detail,
                                                                 norvia::Notification::Error, 5000);
                     });
    QObject::connect(&gui, &norvia::Core::warning, [](const QString &message) {
        norvia::NotificationManager::staticPush(QString(), message, norvia::Notification::Warning, 5000);
    });
}

void whenMapsAreDrawn(norvia::Gui &gui, std::function<void()> task)
{
    new AfterMapsDrawn(gui, std::move(task));
}

NorviaSplashScreen *showSplashScreen(norvia::Gui &gui, const QPixmap &picture)
{
    auto *splash = new NorviaSplashScreen(*gui.settings(), picture, nullptr);
    if (splash->splashScreenIsVisible()) {
        QObject::connect(&gui, &norvia::Core::info, splash, &NorviaSplashScreen::informationMessage);
        QObject::connect(&gui, &norvia::Core::warning, splash, &NorviaSplashScreen::warningMessage);
        splash->show();
        QCoreApplication::processEvents();
    }
    return splash;
}

int qMain(int argc, char **argv)
{
    norvia::utils::growThreadHeapsInLargeSteps();
    norvia::log::installDefaultHandler();
    // "ShowLog" shows what this run logged.
    norvia::gui::RunLog::start();
    norvia::log::keepConsoleQuiet();
    // No window of the program draws through OpenGL: plain raster windows
    // spare the start loading a GL driver (a tenth of a second, 40 MB).
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    NorviaApplication app(argc, argv);
    const auto gui = std::make_unique<norvia::Gui>(&app);
    return run(app, *gui, argc, argv);
}
