#pragma once
// The scripts' handle on the application's Gui: the running program's,
// watched, or one a Python process makes for itself (create(), then
// initialize() loads the plug-ins), owned by the handle and its copies.

#include <norvia/Gui.h>
#include <norvia/python/core/dp/ShadowDataCatalog.h>
#include <norvia/python/gui/ShadowViews.h>

#include <QList>
#include <QPointer>
#include <QStringList>

class QAction;

#include <memory>

namespace norvia::python::render {
class ShadowMap;
class ShadowReport;
} // namespace norvia::python::render

namespace norvia::python::gui {

class ShadowGui
{
public:
    // Not owned; null leaves the handle empty.
    explicit ShadowGui(Gui *gui);
    // The Gui of the running application (the service locator's core).
    static ShadowGui running();
    // A new Gui for a process of its own, with the application object it
    // needs when there is none yet, its coordinate systems and SSL settings.
    static ShadowGui create();

    // The framework's initialize(): plug-ins and their extensions.
    void initialize();
    Gui *instance() const { return m_gui; }
    // The Gui's data catalog; the inner-object message once the Gui is gone.
    core::dp::ShadowDataCatalog catalog() const;

    // New windows, shown once a main window adds them. "Not a table" for
    // another object; a gone map window gives none.
    std::unique_ptr<ShadowTableView> createTableView(const std::shared_ptr<norvia::dp::DataObject> &table) const;
    std::unique_ptr<ShadowLegendView> createLegendView(const ShadowMapView &mapView) const;
    // A map window over a copy of the map; the inner-object message for a gone map.
    std::unique_ptr<ShadowMapView> createMapView(const render::ShadowMap &map) const;
    // A report window of the report; none, or a gone one, gives a new empty report.
    std::unique_ptr<ShadowReportView> createReportView(const render::ShadowReport *report) const;

    // The action of a main-window action id; null for an unknown id.
    QAction *find_action_by_id(const QString &id) const;
    QList<QAction *> all_actions() const;
    // Absolute paths of the program's and the user's resource folders.
    QString system_resource_catalog() const;
    QString user_resource_catalog() const;
    QString installedPluginsPath() const;
    // The name of the SQL engine's connection (QSqlDatabase::database of it
    // on this thread), the engine started when it was not running.
    QString databaseConnectionName() const;
    // The names of the icon theme's icons, each once.
    QStringList all_icon_names() const;
    // Two fixed names scripts receive as they are.
    static QString geometryName() { return QStringLiteral("cd750f8a9a2b4fac9b9b05eb53795d97"); }
    static QString styleName() { return QStringLiteral("d39f65c319974aa198a899a89b1240c7"); }

private:
    Gui &alive() const;

    QPointer<Gui> m_gui;
    std::shared_ptr<Gui> m_owned;
};

} // namespace norvia::python::gui
