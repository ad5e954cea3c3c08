#pragma once
// Turns the main window into a ribbon window: the ribbon bar as its menu bar,
// the ribbon style with the stored theme, pages, groups and buttons from the
// ribbon configuration, quick-access bar, help, system ("Файл") and theme
// ("Стили") menus and the fold button. Later it places what the plug-ins'
// ribbon extensions announce, also for actions added only afterwards, and
// takes away the buttons of removed actions (an emptied group goes, and an
// emptied page after it).
//
// Pages carry their tab id as object name, groups their group id; both are
// found again by a recursive search below the bar (pages) or page (groups).

#include <norvia/gui/MainWindowConfigurator.h>

#include <memory>

namespace Qtitan {
class RibbonBar;
class RibbonGroup;
class RibbonStyle;
} // namespace Qtitan

namespace norvia {

class MainWindowConfiguratorQtitan : public gui::MainWindowConfiguratorRibbon
{
    Q_OBJECT
public:
    MainWindowConfiguratorQtitan(QMainWindow *mainWindow, gui::ActionManager *actionManager,
                                 gui::ToolControllerManager *toolControllerManager, QObject *parent);
    ~MainWindowConfiguratorQtitan() override;

    // The ribbon bar while it exists.
    Qtitan::RibbonBar *menuBar() const;

    void subscribe(plugin::ExtensionManager *extensionManager) override;
    void registerExtension(gui::RibbonExtension *extension) override;

    void addRibbonTab(const QString &id, const QString &title);
    void addRibbonGroup(const QString &tabId, const QString &groupId, const QString &title);
    void addTitanButton(Qtitan::RibbonGroup *group, QAction *action, Qt::ToolButtonStyle style);
    void addAction(QAction *action, const gui::RibbonExtension::Action &placement);
    void addStyleOptions(Qtitan::RibbonBar *bar, Qtitan::RibbonStyle *style);

    // Theme names: "Office2010Silver" 5, "Office2016White" 12, "Office2016Black" 14; any other 0.
    static int themeNumber(const QString &name);
    // Every name but the dark one, also the empty name.
    static bool isLightTheme(const QString &name);

protected:
    void onActionAdded_impl(const QString &actionName) override;
    void configure_impl(const QString &fileName) override;
    void onActionRemoved_impl(QString actionName, QString tabId, QString groupId) override;

private:
    struct Private;
    void applyTheme(const QString &name);
    void buildGroup(Qtitan::RibbonGroup *group, const QList<gui::ActionInfo> &entries);
    void addFoldButton(Qtitan::RibbonBar *bar);
    void onThemeItem(QAction *item);

    std::unique_ptr<Private> d;
};

} // namespace norvia
