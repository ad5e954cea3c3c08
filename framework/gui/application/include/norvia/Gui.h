#pragma once
// The application object of the interface: a rendering core that also owns
// the interface services (actions, tools, views, the data catalog and its
// selection) and makes the document views. initialize() loads the plug-ins
// and installs the translators of the interface language.

#include <norvia/Render.h>

#include <QList>
#include <QSet>

#include <memory>

class QTranslator;
class QWidget;

namespace norvia::dp {
class DataCatalogWithSelection;
class SelectionManager;
class Table;
} // namespace norvia::dp

namespace norvia::render {
class Map;
class Report;
class StyleService;
} // namespace norvia::render

namespace norvia {

namespace gui {
class ActionManager;
class ActiveToolPanelMediator;
class LegendView;
class MapView;
class MapViewManager;
class ReportView;
class TableWindow;
class ToolControllerManager;
class UserInteractionMediator;
class WidgetManagerService;
} // namespace gui

class Gui : public Render
{
    Q_OBJECT
public:
    explicit Gui(QObject *parent = nullptr);
    ~Gui() override;

    // Loads the plug-ins: a plug-in that fails is reported through
    // errorOccurred and the others still load; throws only when loading
    // cannot go on at all. Then installs the translators of
    // translationLanguage() that came with them (those of the framework and
    // Qt's own go in when the Gui is made). Safe to call twice (the second call loads what
    // is new). The style that new objects get starts from the plug-ins'
    // default styles of each geometry class.
    void initialize();
    // Starts reading the libraries of the plug-ins initialize() will load
    // (those the user has not switched off) on a thread of their own.
    void preloadPlugins();

    // Published in the service locator once initialize() has loaded the plug-ins.
    render::StyleService *styleService() const { return m_styles.get(); }

    gui::ActionManager *actionManager() const;
    gui::ToolControllerManager *toolControllerManager() const;
    gui::WidgetManagerService *widgetManagerService() const;
    gui::MapViewManager *mapViewManager() const;
    dp::SelectionManager *selectionManager() const;
    dp::DataCatalogWithSelection *dataCatalog() const;
    gui::UserInteractionMediator *userInteractionMediator() const;
    gui::ActiveToolPanelMediator *activeToolPanelMediator() const;

    // Document views; each is registered with the widget manager service.
    // The map view does not own the map (a map without parent gets the view as parent).
    gui::MapView *createMapView(render::Map *map, QWidget *parent = nullptr) const;
    gui::TableWindow *createTableWindow(const std::shared_ptr<dp::Table> &table, QWidget *parent = nullptr) const;
    gui::ReportView *createReportView(render::Report *report, QWidget *parent = nullptr) const;
    gui::LegendView *createLegendView(gui::MapView *mapView, QWidget *parent = nullptr) const;

signals:
    // A plug-in that failed to load or to start.
    void errorOccurred(const QString &plugin, const QString &text, const QString &detail);

private:
    void installTranslators();
    void installTranslator(const QString &path);
    // The ids the user switched off, from the settings to the plug-in manager.
    void takeDisabledPlugins();

    std::unique_ptr<dp::DataCatalogWithSelection> m_catalog;
    std::unique_ptr<dp::SelectionManager> m_selection;
    std::unique_ptr<gui::WidgetManagerService> m_widgets;
    std::unique_ptr<gui::MapViewManager> m_mapViews;
    std::unique_ptr<gui::ActionManager> m_actions;
    std::unique_ptr<gui::ToolControllerManager> m_tools;
    std::unique_ptr<gui::UserInteractionMediator> m_interaction;
    std::unique_ptr<gui::ActiveToolPanelMediator> m_activeToolPanel;
    std::unique_ptr<render::StyleService> m_styles;
    QList<QTranslator *> m_translators;
    QSet<QString> m_translated;
};

} // namespace norvia
