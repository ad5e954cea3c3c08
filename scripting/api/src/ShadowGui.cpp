/*
 * Lets Python scripts drive a Gui: they get views, the data catalog, actions, paths and icon names
 * from it. A ShadowGui made by create() shares ownership of its Gui, while one made by running()
 * or from a raw pointer only watches it. Methods that need the Gui reach it through alive(), so a
 * Gui that is gone or was never there ends in an exception. Views are made by the Gui and returned
 * in wrappers that the caller owns.
 */
#include <norvia/python/gui/ShadowGui.h>

#include <norvia/CoordSystemSetup.h>
#include <norvia/Logger.h>
#include <norvia/PathSettings.h>
#include <norvia/dp/Table.h>
#include <norvia/engine/Engine.h>
#include <norvia/python/core/dp/Reads.h>
#include <norvia/python/ShadowInnerProtector.h>
#include <norvia/python/render/ShadowMap.h>
#include <norvia/gui/ReportView.h>
#include <norvia/render/Map.h>
#include <norvia/render/Report.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/ServiceLocator.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/web/SslSettings.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QIcon>
#include <QRegularExpression>

#include <stdexcept>

namespace norvia::python::gui {

namespace {

// A QPointer becomes null when its object is destroyed, so this check covers both a deleted Gui
// and a wrapper that never had one.
Gui &alive(const QPointer<Gui> &gui)
{
    if (!gui)
        throw std::runtime_error("The inner object of norvia::Gui is already destroyed");
    return *gui;
}

// A Python process has no application object of its own; the Gui's widgets
// need one for the rest of the process.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so both must outlive this function, hence
    // static. argc counts only the name, not the closing nullptr.
    static int argc = 1;
    static char name[] = "python3";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace

ShadowGui::ShadowGui(Gui *gui) : m_gui(gui) {}

ShadowGui ShadowGui::running()
{
    // If the registered Core is not a Gui, the cast gives null. The wrapper is still returned, and
    // its first use of alive() throws.
    return ShadowGui(dynamic_cast<Gui *>(serviceLocator.get<Core>()));
}

ShadowGui ShadowGui::create()
{
    // The script's own output stays readable: warnings and errors only.
    log::installDefaultHandler();
    log::keepConsoleQuiet();
    ensureApplication();
    auto gui = std::make_shared<Gui>();
    web::SslSettings::initialize(gui.get());
    setUpCoordSystems(*gui);
    // The raw pointer has to be read before the move below, which leaves gui empty. initialize()
    // is not called here and is left to the caller.
    ShadowGui result(gui.get());
    result.m_owned = std::move(gui);
    return result;
}

Gui &ShadowGui::alive() const
{
    // The qualified name is needed: a plain alive(m_gui) would find this member, which takes no
    // argument, and hide the free function.
    return norvia::python::gui::alive(m_gui);
}

void ShadowGui::initialize()
{
    alive().initialize();
}

core::dp::ShadowDataCatalog ShadowGui::catalog() const
{
    return core::dp::ShadowDataCatalog(alive().dataCatalog());
}

std::unique_ptr<ShadowTableView> ShadowGui::createTableView(const std::shared_ptr<dp::DataObject> &object) const
{
    // A null object fails the cast too and gets the same error as an object of another type.
    const auto table = std::dynamic_pointer_cast<dp::Table>(object);
    if (!table)
        throw std::runtime_error("Not a table");
    return std::make_unique<ShadowTableView>(alive().createTableWindow(table));
}

std::unique_ptr<ShadowLegendView> ShadowGui::createLegendView(const ShadowMapView &mapView) const
{
    // A map view that is already gone gives a null result here, not an exception as
    // createMapView() does for a lost map.
    norvia::gui::MapView *view = mapView.inner();
    if (!view)
        return nullptr;
    norvia::gui::LegendView *legend = alive().createLegendView(view);
    legend->initAllFromMapView();
    legend->arrange();
    return std::make_unique<ShadowLegendView>(legend);
}

std::unique_ptr<ShadowMapView> ShadowGui::createMapView(const render::ShadowMap &map) const
{
    const QPointer<norvia::render::Map> inner = map.innerObj_impl();
    if (!inner)
        innerObjectGone<norvia::render::Map>();
    // The window's copy keeps the map's units and custom labels.
    return std::make_unique<ShadowMapView>(alive().createMapView(inner->cloneForRendering()));
}

std::unique_ptr<ShadowReportView> ShadowGui::createReportView(const render::ShadowReport *report) const
{
    // A null wrapper and a wrapper without a report count as the same case. An existing report is
    // handed over itself, not cloned as maps are.
    norvia::render::Report *inner = report ? report->report() : nullptr;
    // A window needs a report: without one it gets a new one of its own.
    return std::make_unique<ShadowReportView>(alive().createReportView(inner ? inner : new norvia::render::Report));
}

QAction *ShadowGui::find_action_by_id(const QString &id) const
{
    return alive().actionManager()->actionByName(id);
}

QList<QAction *> ShadowGui::all_actions() const
{
    return alive().actionManager()->actions();
}

QString ShadowGui::system_resource_catalog() const
{
    return QDir(alive().pathSettings()->validDataDir()).absolutePath();
}

QString ShadowGui::user_resource_catalog() const
{
    return QDir(alive().pathSettings()->userResourceDir()).absolutePath();
}

QString ShadowGui::installedPluginsPath() const
{
    return alive().pathSettings()->installedPluginsPath();
}

QString ShadowGui::databaseConnectionName() const
{
    // Called for its effect alone, before the engine's database is asked for its name; the result
    // is dropped.
    core::dp::runningQueryService();
    return Engine::load(&alive())->engineDatabase().connectionName();
}

QStringList ShadowGui::all_icon_names() const
{
    // Matches the last path part without its final extension: ":/icons/x/16/zoom.in.svg" gives
    // "zoom.in", since the lookahead accepts only a suffix that ends the path.
    static const QRegularExpression baseName(QStringLiteral(R"([^\/]+?(?=\.\w+$))"));
    QStringList names;
    QDirIterator files(QStringLiteral(":/icons/%1").arg(QIcon::themeName()), QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QRegularExpressionMatch match = baseName.match(files.next());
        // The search goes through subdirectories, so an icon stored in several of them is listed
        // once, at its first find.
        if (match.hasMatch() && !names.contains(match.captured()))
            names.append(match.captured());
    }
    return names;
}

} // namespace norvia::python::gui
