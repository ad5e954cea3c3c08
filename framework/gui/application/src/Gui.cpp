/*
 * Builds the graphical side of the application around one object that owns the shared services.
 * The constructor makes them, publishes them to the dependency container and wires them together;
 * initialize() then loads the plug-ins and adds the style service, and needs an application
 * object. The create functions make views, enter them in the widget registry and link them to
 * those same services. Translations are looked for several times, since each plug-in library may
 * bring more, and m_translated keeps a path from being tried twice.
 */
#include <norvia/Gui.h>

#include <norvia/ServiceLocator.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/raster/GdalRaster.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/concurrent/TaskPresenter.h>
#include <norvia/concurrent/TaskThreadPool.h>
#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ItemEditorExtensions.h>
#include <norvia/gui/NodeEditor.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/PluginsDialog.h>
#include <norvia/gui/ItemPropertiesWidgetExtension.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/Mediators.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/SelectionEditors.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/Tool.h>
#include <norvia/gui/WidgetManagerService.h>
#include <norvia/gui/mxp/MxpGeometryExtension.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/render/Map.h>
#include <norvia/render/StyleService.h>

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QThread>
#include <QTranslator>

#include <stdexcept>

namespace norvia {

namespace {

// The key is the class name Qt reports, with its namespaces, such as "norvia::gui::ActionManager".
// Renaming a service class therefore changes the name it is found under.
template <class T>
void publish(di::DependencyContainer &container, T *service)
{
    container.registerService(service, QString::fromLatin1(service->metaObject()->className()));
}

// The program's own icon theme, compiled into this library under
// :/icons/norvia, so that icon names mean the same on every desktop.
void useOwnIconTheme()
{
    const QString resources = QStringLiteral(":/icons");
    QStringList paths = QIcon::themeSearchPaths();
    // In front, so the program's own icons are found before those of the desktop; the check keeps
    // a second Gui from adding the path again.
    if (!paths.contains(resources))
        paths.prepend(resources);
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("norvia"));
}

// Returns the view with its own type, so a create function can register and go on in one
// expression.
template <class View>
View *registered(View *view, gui::WidgetManagerService *widgets)
{
    widgets->registerWidget(view);
    return view;
}

} // namespace

Gui::Gui(QObject *parent)
    : Render(parent),
      m_catalog(std::make_unique<dp::DataCatalogWithSelection>()),
      m_selection(std::make_unique<dp::SelectionManager>()),
      m_widgets(std::make_unique<gui::WidgetManagerService>()),
      m_mapViews(std::make_unique<gui::MapViewManager>()),
      m_actions(std::make_unique<gui::ActionManager>()),
      m_tools(std::make_unique<gui::ToolControllerManager>()),
      m_interaction(std::make_unique<gui::UserInteractionMediator>()),
      m_activeToolPanel(std::make_unique<gui::ActiveToolPanelMediator>())
{
    useOwnIconTheme();
    di::DependencyContainer &container = *dependencyContainer();
    publish(container, this);
    publish(container, m_catalog.get());
    publish(container, m_selection.get());
    publish(container, m_widgets.get());
    publish(container, m_mapViews.get());
    publish(container, m_actions.get());
    publish(container, m_tools.get());
    publish(container, m_interaction.get());
    m_tools->setUserInteractionMediator(m_interaction.get());
    gui::mxp::registerMxpGeometryExtensions(*extensionManager());
    gui::registerItemPropertiesWidgets(*extensionManager());
    // Long work that the program's thread waits for shows its progress.
    concurrent::setTaskPresenter([](concurrent::Task *task, const concurrent::TaskView &view) {
        QWidget *owner = gui::globalDialogParent();
        // Widgets may be used only in their own thread. Without a window, or when called from
        // another thread, the task runs in the pool with no dialog.
        if (!owner || QThread::currentThread() != owner->thread()) {
            concurrent::TaskThreadPool::globalInstance()->start(task);
            return;
        }
        const gui::ProgressSpec spec(QString(), owner,
                                     view.cancelable ? gui::ProgressSpec::Cancelable : gui::ProgressSpec::NotCancelable,
                                     view.title);
        gui::startWithProgress(task, gui::ProgressElementFactory::makeDialog(spec));
    });
    m_catalog->setSelectionManager(m_selection.get());
    // Saved features may take new ids: their selection follows them.
    connect(m_catalog.get(), &dp::DataCatalog::tableSaved, m_selection.get(),
            [selection = m_selection.get()](dp::Table *table, const dp::FeatureIdMap &ids) {
                selection->followSave(table, ids);
            });
    connect(pluginManager(), &plugin::PluginManager::errorOccurred, this, &Gui::errorOccurred);
    connect(m_widgets.get(), &gui::WidgetManagerService::activeWidgetChanged, m_mapViews.get(),
            [this](QWidget *view) {
                // Only a map view changes the current map: when a table or a report becomes
                // active, or no view at all, the last map stays current.
                if (auto *map = qobject_cast<gui::MapView *>(view))
                    m_mapViews->setCurrentMapView(map);
            });
    // The questions and the splash before initialize() speak the language too,
    // and each plug-in's texts once its library is in.
    installTranslators();
    connect(pluginManager(), &plugin::PluginManager::libraryLoaded, this, [this] { installTranslators(); });
}

Gui::~Gui()
{
    // The presenter is set for the whole process, not for this object, so it does not go away by
    // itself.
    concurrent::setTaskPresenter(nullptr);
    // The locator was given a bare pointer, which has to be withdrawn before m_styles deletes the
    // service. The translators below are likewise taken from the application before they are
    // deleted.
    if (m_styles)
        serviceLocator.remove<render::StyleService>(m_styles.get());
    for (QTranslator *translator : qAsConst(m_translators))
        QCoreApplication::removeTranslator(translator);
    qDeleteAll(m_translators);
}

void Gui::initialize()
{
    if (!QCoreApplication::instance())
        throw std::logic_error("Gui::initialize needs an application object");
    // Has to come before the loading, which would otherwise not know which plug-ins are switched
    // off.
    takeDisabledPlugins();
    pluginManager()->loadPlugins();
    raster::registerGdalRaster(*extensionManager());
    // A repeated initialize() keeps the style service it has and does not register a second one.
    if (!m_styles) {
        m_styles = std::make_unique<render::StyleService>();
        serviceLocator.add<render::StyleService>(m_styles.get());
    }
    // The plug-ins bring translations of their own.
    installTranslators();
}

// Takes the disabled plug-ins from the settings too, since it may run before initialize().
void Gui::preloadPlugins()
{
    takeDisabledPlugins();
    pluginManager()->preloadLibraries();
}

void Gui::takeDisabledPlugins()
{
    // Without settings the plug-in manager keeps the list it already has.
    if (settings())
        pluginManager()->setDisabledPlugins(settings()->value(gui::PluginsDialog::DisabledPluginsKey).toStringList());
}

void Gui::installTranslator(const QString &path)
{
    if (m_translated.contains(path))
        return;
    // Noted before the load, so a file that fails is not tried again on the next round.
    m_translated.insert(path);
    auto *translator = new QTranslator;
    // Only a translator that is both loaded and installed enters m_translators, the list the
    // destructor removes and deletes.
    if (translator->load(path) && QCoreApplication::installTranslator(translator))
        m_translators.append(translator);
    else
        delete translator;
}

void Gui::installTranslators()
{
    // Translators belong to the application object; without one there is nothing to do yet, and
    // initialize() calls this again.
    if (!QCoreApplication::instance())
        return;
    const QString language = translationLanguage();
    // Qt's own dialogs and buttons speak the same language.
    const QString qt = QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_") + language
                       + QStringLiteral(".qm");
    // For the language "ru" this is "qtbase_ru.qm" in Qt's translations directory. Qt asks the
    // translator installed last first, so the modules' texts below win over Qt's.
    if (QFileInfo::exists(qt))
        installTranslator(qt);
    // Every module compiles its translations into ":/translations/<module>_<language>.qm".
    const QString suffix = QLatin1Char('_') + language + QStringLiteral(".qm");
    // With the suffix "_ru.qm" the filter takes "gui_ru.qm" and leaves "gui_en.qm". Sorting by
    // name makes the order of installation the same on each run.
    const QDir dir(QStringLiteral(":/translations"));
    for (const QString &name : dir.entryList({QLatin1Char('*') + suffix}, QDir::Files, QDir::Name))
        installTranslator(dir.filePath(name));
}

// These getters lend their pointers: Gui owns the services, and they end with it.
gui::ActionManager *Gui::actionManager() const { return m_actions.get(); }
gui::ToolControllerManager *Gui::toolControllerManager() const { return m_tools.get(); }
gui::WidgetManagerService *Gui::widgetManagerService() const { return m_widgets.get(); }
gui::MapViewManager *Gui::mapViewManager() const { return m_mapViews.get(); }
dp::SelectionManager *Gui::selectionManager() const { return m_selection.get(); }
dp::DataCatalogWithSelection *Gui::dataCatalog() const { return m_catalog.get(); }
gui::UserInteractionMediator *Gui::userInteractionMediator() const { return m_interaction.get(); }
gui::ActiveToolPanelMediator *Gui::activeToolPanelMediator() const { return m_activeToolPanel.get(); }

gui::MapView *Gui::createMapView(render::Map *map, QWidget *parent) const
{
    gui::MapView *view = registered(new gui::MapView(map, parent), m_widgets.get());
    m_mapViews->watch(view);
    view->followSelection(m_selection.get());
    // The plug-ins' item editors edit the view's selection.
    auto *editors = new gui::MapSelectionEditors(view, m_selection.get());
    // Registered before the node editor is added below, because the order of the editors matters.
    extensionManager()->registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<gui::ItemEditorExtension, gui::MapSelectionEditors>(editors));
    // After the plug-ins' editors: those of the family's own shapes come first.
    editors->addEditor(std::make_shared<gui::NodeEditor>());
    // The action is looked up at each double click, so it may be registered after the view was
    // made. Without it, or while it is disabled, the click does nothing here.
    connect(view, &gui::MapView::featureDoubleClicked, this, [this] {
        if (QAction *action = m_actions->actionByName(gui::ActionIds::DoubleClickOnGeometry))
            action->trigger();
    });
    return view;
}

gui::TableWindow *Gui::createTableWindow(const std::shared_ptr<dp::Table> &table, QWidget *parent) const
{
    auto *window = registered(new gui::TableWindow(table, parent), m_widgets.get());
    // Uses the same selection manager as the map views, so both kinds of view work on one
    // selection.
    window->followSelection(m_selection.get());
    return window;
}

gui::ReportView *Gui::createReportView(render::Report *report, QWidget *parent) const
{
    gui::ReportView *view = registered(new gui::ReportView(report, parent), m_widgets.get());
    // The report gets the shared map views and the catalog here, as its constructor takes only the
    // report and the parent.
    view->setMapViewManager(m_mapViews.get());
    view->setDataCatalog(m_catalog.get());
    return view;
}

gui::LegendView *Gui::createLegendView(gui::MapView *mapView, QWidget *parent) const
{
    // The legend enters the registry like the other views, so it too can be the active widget.
    return registered(new gui::LegendView(mapView, parent), m_widgets.get());
}

} // namespace norvia
