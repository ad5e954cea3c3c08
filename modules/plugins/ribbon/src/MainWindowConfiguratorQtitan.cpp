/*
 * Builds the ribbon from a configuration file and keeps it in step with plug-in extensions and
 * with actions that come and go. The bar exists from construction on, but configure_impl has to
 * put it into the window before extensions can add pages. Pages and groups are looked up by object
 * name, so building, extending and removing all meet on the same ids. A theme name from the
 * settings selects both the interface theme and the ribbon style's number, and the styles menu
 * writes that name back.
 */
#include <norvia/ribbon/MainWindowConfiguratorQtitan.h>

#include <norvia/ribbon/NorviaRibbonStyle.h>

#include <norvia/gui/ActionFilter.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Theme.h>

#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/plugin/ExtensionManager.h>

#include <qtitan/Ribbon.h>

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QReadLocker>

namespace norvia {

namespace {

const QHash<QString, int> &themeNumbers()
{
    static const QHash<QString, int> numbers = {
        {QStringLiteral("Office2010Silver"), 5},
        {QStringLiteral("Office2016White"), 12},
        {QStringLiteral("Office2016Black"), 14},
    };
    return numbers;
}

TypedSettings *typedSettings()
{
    // The read lock covers the lookup only. The result may be null, so callers test it before use.
    QReadLocker lock(&serviceLocator.lock());
    return serviceLocator.get<TypedSettings>();
}

// The bar offers no context menu of its own.
class ContextMenuBlocker : public QObject
{
public:
    using QObject::QObject;
    // Returning true ends the delivery of a context-menu event; other events go on.
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::ContextMenu; }
};

// A layout request lays the bar out again; the request itself goes on.
class LayoutRequestFilter : public QObject
{
public:
    explicit LayoutRequestFilter(Qtitan::RibbonBar *bar) : QObject(bar), m_bar(bar) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_bar && event->type() == QEvent::LayoutRequest)
            m_bar->updateLayout();
        return false;
    }

private:
    Qtitan::RibbonBar *m_bar;
};

// endUpdate on every way out of the build.
class BarUpdate
{
public:
    // The bar must not be null here, since beginUpdate is called at once. The destructor tests
    // again because the bar may be deleted during the build.
    explicit BarUpdate(Qtitan::RibbonBar *bar) : m_bar(bar) { m_bar->beginUpdate(); }
    ~BarUpdate()
    {
        if (m_bar)
            m_bar->endUpdate();
    }
    // A copy would call endUpdate a second time for a single beginUpdate.
    BarUpdate(const BarUpdate &) = delete;
    BarUpdate &operator=(const BarUpdate &) = delete;

private:
    QPointer<Qtitan::RibbonBar> m_bar;
};

// findChild with an empty name would match any page or group.
Qtitan::RibbonPage *findPage(QWidget *bar, const QString &tabId)
{
    return bar && !tabId.isEmpty() ? bar->findChild<Qtitan::RibbonPage *>(tabId) : nullptr;
}

// A null page gives a null group, so callers can nest findPage in the call and test only the
// result.
Qtitan::RibbonGroup *findGroup(Qtitan::RibbonPage *page, const QString &groupId)
{
    return page && !groupId.isEmpty() ? page->findChild<Qtitan::RibbonGroup *>(groupId) : nullptr;
}

// The number of entries decides first. In a group of six, an entry without text shows only its
// icon and one with text follows the style. In a group of five, the size decides: 1 puts the text
// beside the icon, another value puts it below. Separators and drop-downs count as entries too.
Qt::ToolButtonStyle entryStyle(const gui::ActionInfo &entry, int entries)
{
    if (entries > 5)
        return entry.text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonFollowStyle;
    return entry.size == 1 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon;
}

} // namespace

struct MainWindowConfiguratorQtitan::Private
{
    // The bar is a child of the main window and may go before the configurator; the pointer is
    // null from then on.
    QPointer<Qtitan::RibbonBar> ribbonBar;
    gui::ActionFilter *actionFilter = nullptr;
    // QApplication::setStyle deletes the style it replaces.
    QPointer<NorviaRibbonStyle> style;
};

// The main window owns the bar and the configurator owns the action filter. The bar becomes the
// window's menu bar only in configure_impl.
MainWindowConfiguratorQtitan::MainWindowConfiguratorQtitan(QMainWindow *mainWindow, gui::ActionManager *actionManager,
                                                           gui::ToolControllerManager *toolControllerManager,
                                                           QObject *parent)
    : gui::MainWindowConfiguratorRibbon(mainWindow, actionManager, toolControllerManager, parent),
      d(std::make_unique<Private>())
{
    d->ribbonBar = new Qtitan::RibbonBar(mainWindow);
    d->actionFilter = new gui::ActionFilter(this);
}

MainWindowConfiguratorQtitan::~MainWindowConfiguratorQtitan() = default;

Qtitan::RibbonBar *MainWindowConfiguratorQtitan::menuBar() const
{
    return d->ribbonBar;
}

int MainWindowConfiguratorQtitan::themeNumber(const QString &name)
{
    return themeNumbers().value(name, 0);
}

bool MainWindowConfiguratorQtitan::isLightTheme(const QString &name)
{
    // 14 is the number of "Office2016Black" in themeNumbers. An unknown name gets 0 and so counts
    // as light.
    return themeNumber(name) != 14;
}

void MainWindowConfiguratorQtitan::subscribe(plugin::ExtensionManager *extensionManager)
{
    if (extensionManager)
        extensionManager->registerExtensionConsumer(
            new plugin::ExtensionConsumerAdapter<gui::RibbonExtension, MainWindowConfiguratorQtitan>(this));
}

void MainWindowConfiguratorQtitan::registerExtension(gui::RibbonExtension *extension)
{
    if (!extension)
        return;
    // Tabs come before groups and groups before actions, because a group whose page is not found,
    // or an action whose group is not found, is dropped without a message.
    for (const auto &tab : extension->tabs())
        addRibbonTab(tab.id, tab.title);
    for (const auto &group : extension->groups())
        addRibbonGroup(group.tab, group.id, group.title);
    for (const auto &placement : extension->actions()) {
        // An action that does not exist yet leaves its placement waiting; onActionAdded_impl takes
        // it up when an action of that name is added.
        if (QAction *action = findActionByName(placement.name))
            addAction(action, placement);
        else
            addPending(placement);
    }
}

void MainWindowConfiguratorQtitan::addRibbonTab(const QString &id, const QString &title)
{
    // Asks the window and not d->ribbonBar, so no page is added until configure_impl has made the
    // ribbon the menu bar.
    auto *bar = mainWindow() ? qobject_cast<Qtitan::RibbonBar *>(mainWindow()->menuWidget()) : nullptr;
    // An id that is already there keeps its page and its first title, so several extensions may
    // announce the same tab.
    if (!bar || findPage(bar, id))
        return;
    bar->addPage(title)->setObjectName(id);
}

void MainWindowConfiguratorQtitan::addRibbonGroup(const QString &tabId, const QString &groupId, const QString &title)
{
    Qtitan::RibbonPage *page = findPage(d->ribbonBar, tabId);
    // As with tabs, a repeated group id within the page changes nothing, not even the title.
    if (!page || findGroup(page, groupId))
        return;
    page->addGroup(title)->setObjectName(groupId);
}

void MainWindowConfiguratorQtitan::addTitanButton(Qtitan::RibbonGroup *group, QAction *action,
                                                  Qt::ToolButtonStyle style)
{
    group->addAction(action, style, nullptr, QToolButton::MenuButtonPopup);
    // The filter sits on the action and also on its button, since the two receive different
    // events. If the group made another kind of control for the action, only the action is
    // watched.
    action->installEventFilter(d->actionFilter);
    if (auto *control = qobject_cast<Qtitan::RibbonButtonControl *>(group->controlByAction(action)))
        control->widget()->installEventFilter(d->actionFilter);
}

void MainWindowConfiguratorQtitan::addAction(QAction *action, const gui::RibbonExtension::Action &placement)
{
    if (!action)
        return;
    Qtitan::RibbonGroup *group = findGroup(findPage(d->ribbonBar, placement.tab), placement.group);
    if (!group)
        return;
    // The qualified call goes to QWidget's own action list and bypasses the overloads of
    // RibbonGroup, so a separator gets no button from addTitanButton.
    if (action->isSeparator())
        group->QWidget::addAction(action);
    else
        addTitanButton(group, action,
                       placement.style == 1 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
}

void MainWindowConfiguratorQtitan::onActionAdded_impl(const QString &actionName)
{
    // Most added actions may have no waiting placement; one name may also have several, each
    // giving its own button.
    const QList<gui::RibbonExtension::Action> placements = takePending(actionName);
    if (placements.isEmpty())
        return;
    QAction *action = findActionByName(actionName);
    for (const auto &placement : placements)
        addAction(action, placement);
}

// Removes one button, then cleans up from the inside out. In a page whose single group holds two
// actions, removing the first leaves one action and returns early; removing the second empties the
// group, which is taken off the page, and then the page is checked for groups in its turn.
void MainWindowConfiguratorQtitan::onActionRemoved_impl(QString actionName, QString tabId, QString groupId)
{
    Qtitan::RibbonPage *page = findPage(d->ribbonBar, tabId);
    Qtitan::RibbonGroup *group = findGroup(page, groupId);
    if (!group)
        return;
    for (auto *control : group->findChildren<Qtitan::RibbonButtonControl *>()) {
        QAction *action = control->defaultAction();
        if (action && action->objectName() == actionName) {
            // Out of the group's actions, which takes its control along.
            group->removeAction(action);
            // The list was gathered before the removal, which took a control away, so it must not
            // be walked any further.
            break;
        }
    }
    if (!group->actions().isEmpty())
        return;
    page->removeGroup(group);
    if (page->findChildren<Qtitan::RibbonGroup *>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        d->ribbonBar->removePage(page);
}

// Sets two things from one name: the interface theme, 1 for light and 0 for dark, and the ribbon
// style's number. "Office2016Black" gives 0 and 14, "Office2016White" gives 1 and 12. The style
// part is skipped once the application has replaced the style.
void MainWindowConfiguratorQtitan::applyTheme(const QString &name)
{
    theme::setInterfaceTheme(isLightTheme(name) ? 1 : 0);
    if (d->style)
        d->style->setTheme(themeNumber(name));
}

void MainWindowConfiguratorQtitan::configure_impl(const QString &fileName)
{
    auto *style = new NorviaRibbonStyle;
    d->style = style;
    // The application owns the style from here on. It is installed before the settings and the bar
    // are tested, so it takes effect even when the method returns early.
    QApplication::setStyle(style);

    TypedSettings *settings = typedSettings();
    Qtitan::RibbonBar *bar = d->ribbonBar;
    if (!settings || !bar)
        return;
    // A value that cannot become a string counts as the empty name, which means theme number 0 and
    // the light interface theme.
    const QVariant stored = settings->value(TypedSettings::Key::TitanInterfaceStyle);
    applyTheme(stored.canConvert<QString>() ? stored.toString() : QString());

    bar->setObjectName(QStringLiteral("norviaTitanRibbonBar"));
    bar->setKeyTipsEnable(false);
    bar->setTitleBarVisible(false);
    // Both filters are children of the bar and go with it. Qt calls the one installed last first;
    // as the layout filter returns false, the blocker still sees its events.
    bar->installEventFilter(new ContextMenuBlocker(bar));
    bar->installEventFilter(new LayoutRequestFilter(bar));
    // From here on addRibbonTab can find the bar through the window.
    mainWindow()->setMenuBar(bar);

    // Created before the first page, so that the pages, groups and menus below are added within
    // one update that ends when the method returns.
    BarUpdate update(bar);
    const gui::RibbonConfiguration config = loadConfig(fileName);
    for (const auto &tab : config.tabs) {
        Qtitan::RibbonPage *page =
            bar->addPage(tab.title.isEmpty() ? gui::RibbonId::Tab::defaultName(tab.id) : tab.title);
        // The object name is the only link between the page and its id; without it extensions and
        // removals would not find the page.
        page->setObjectName(tab.id);
        for (const auto &groupEntry : tab.groups) {
            Qtitan::RibbonGroup *group = page->addGroup(
                groupEntry.title.isEmpty() ? gui::RibbonId::Group::defaultName(groupEntry.id) : groupEntry.title);
            group->setObjectName(groupEntry.id);
            group->setTitleElideMode(Qt::ElideNone);
            buildGroup(group, groupEntry.actions);
        }
    }

    Qtitan::RibbonQuickAccessBar *quickAccess = bar->quickAccessBar();
    for (QAction *action : findActions(getActionManager(), config.quickAccess)) {
        quickAccess->addAction(action);
        action->installEventFilter(d->actionFilter);
        if (QWidget *widget = quickAccess->widgetForAction(action))
            widget->installEventFilter(d->actionFilter);
    }
    bar->showQuickAccess(true);
    quickAccess->actionCustomizeButton()->setVisible(false);

    bar->addMenu(tr("Справка"))->addActions(findActions(getActionManager(), config.help));

    QAction *system = bar->addSystemButton(tr("Файл"));
    bar->getSystemButton()->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // If the system button's menu is of another type, it gets no entries. Names without an action
    // are passed over silently here, while buildGroup logs them.
    if (auto *popup = qobject_cast<Qtitan::RibbonSystemPopupBar *>(system->menu())) {
        popup->installEventFilter(d->actionFilter);
        for (const auto &entry : config.system) {
            if (entry.separator)
                popup->addSeparator();
            else if (QAction *action = findActionByName(entry.name))
                popup->addAction(action);
        }
    }

    addStyleOptions(bar, style);
    addFoldButton(bar);
}

// Sorts each entry into one of three kinds. Without sub-actions and without a name it is a
// separator; with a name only, it is a plain button; with sub-actions, it is a button with a
// drop-down menu. An entry that cannot be resolved is skipped and the rest of the group is still
// built.
void MainWindowConfiguratorQtitan::buildGroup(Qtitan::RibbonGroup *group, const QList<gui::ActionInfo> &entries)
{
    gui::ActionManager *actions = getActionManager();
    for (const gui::ActionInfo &entry : entries) {
        const Qt::ToolButtonStyle style = entryStyle(entry, entries.size());
        if (entry.subActions.isEmpty()) {
            if (entry.name.isEmpty()) {
                group->addSeparator();
                continue;
            }
            QAction *action = actions ? actions->actionByName(entry.name) : nullptr;
            if (!action) {
                LOG_ERROR().noquote() << tr("Не удалось найти действие %1").arg(entry.name);
                continue;
            }
            // The configured text is set on the action itself, so it shows wherever the action
            // takes its text from there.
            if (!entry.text.isEmpty())
                action->setText(entry.text);
            addTitanButton(group, action, style);
            // The group becomes the action's parent, so deleting the group deletes the action with
            // it. Actions placed later through addAction keep the owner they had.
            action->setParent(group);
            continue;
        }
        const QList<QAction *> subActions = findActions(actions, entry.subActions);
        QAction *action = !entry.name.isEmpty() && actions ? actions->actionByName(entry.name) : nullptr;
        // The first sub-action stands in for a missing or unnamed main action. An entry without a
        // name and with sub-actions A and B gives a button for A whose menu lists A and B.
        if (!action && !subActions.isEmpty())
            action = subActions.first();
        if (!action)
            continue;
        // The group owns the drop-down, so that it goes with the window.
        auto *menu = new QMenu(group);
        menu->setToolTipsVisible(entry.toolTipsVisible);
        menu->addActions(subActions);
        group->addAction(action, Qt::ToolButtonFollowStyle, menu, QToolButton::MenuButtonPopup);
        action->installEventFilter(d->actionFilter);
        if (auto *control = qobject_cast<Qtitan::RibbonButtonControl *>(group->controlByAction(action)))
            control->widget()->installEventFilter(d->actionFilter);
    }
}

void MainWindowConfiguratorQtitan::addFoldButton(Qtitan::RibbonBar *bar)
{
    QAction *fold = bar->addAction(QIcon(), QString(), Qt::ToolButtonIconOnly, nullptr);
    fold->setObjectName(QStringLiteral("norviaRibbonFold"));
    // Icon and tool tip announce what the next click will do, not the present state: a folded bar
    // offers "Показать". The lambda is copied into the connection below, so it may hold only
    // values that outlive this call.
    const auto show = [bar, fold](bool folded) {
        fold->setToolTip(folded ? tr("Показать") : tr("Скрыть"));
        fold->setIcon(bar->style()->standardIcon(folded ? QStyle::SP_TitleBarUnshadeButton
                                                        : QStyle::SP_TitleBarShadeButton));
    };
    const bool folded = bar->isMinimized();
    show(folded);
    bar->setMinimized(folded);
    connect(fold, &QAction::triggered, bar, [bar, show] {
        // Read before anything changes. For a folded bar it is true, so the button switches to
        // "Скрыть" and setMinimized(false) opens the bar. The bar is the connection's context, so
        // the slot ends with it.
        const bool unfold = bar->isMinimized();
        show(!unfold);
        bar->setMinimized(!unfold);
    });
}

// Builds an exclusive menu in which each item's object name is the theme name to store. The
// exception is "NorviaClassic", which onThemeItem treats as a change of interface.
void MainWindowConfiguratorQtitan::addStyleOptions(Qtitan::RibbonBar *bar, Qtitan::RibbonStyle *)
{
    QMenu *menu = bar->addMenu(tr("Стили"));
    menu->setObjectName(QStringLiteral("norviaRibbonStyles"));
    auto *group = new QActionGroup(bar);
    group->setExclusive(true);
    const struct
    {
        QString text;
        const char *name;
    } items[] = {
        {tr("Серая"), "Office2010Silver"},
        {tr("Белая"), "Office2016White"},
        {tr("Черная"), "Office2016Black"},
        {tr("Классический интерфейс"), "NorviaClassic"},
        {tr("По умолчанию"), "Office2010Silver"},
    };
    for (const auto &item : items) {
        QAction *action = menu->addAction(item.text);
        action->setObjectName(QLatin1String(item.name));
        action->setCheckable(true);
        group->addAction(action);
    }
    // The group's triggered signal does not come from setChecked, so marking the stored theme
    // below does not store or apply it again.
    connect(group, &QActionGroup::triggered, this, &MainWindowConfiguratorQtitan::onThemeItem);

    TypedSettings *settings = typedSettings();
    if (!settings)
        return;
    const QString stored = settings->value(TypedSettings::Key::TitanInterfaceStyle).toString();
    const QList<QAction *> actions = group->actions();
    // Takes the first match. "Серая" and the last item share the name "Office2010Silver", so for
    // that stored name "Серая" is checked. An unknown stored name leaves all items unchecked.
    const auto current = std::find_if(actions.begin(), actions.end(),
                                      [&stored](const QAction *action) { return action->objectName() == stored; });
    if (current != actions.end())
        (*current)->setChecked(true);
}

void MainWindowConfiguratorQtitan::onThemeItem(QAction *item)
{
    TypedSettings *settings = typedSettings();
    if (!settings || !item)
        return;
    // Only the interface type is stored; the theme name stays for a later return to the ribbon,
    // and the running window is not changed.
    if (item->objectName() == QLatin1String("NorviaClassic")) {
        settings->setValue(TypedSettings::Key::UsingTypeInterface, QStringLiteral("Classic"));
        gui::BaseMsg message(tr("Смена интерфейса"), tr("Чтобы изменения вступили в силу, перезапустите приложение"),
                             QMessageBox::Ok);
        gui::messageDlg(message, mainWindow());
        return;
    }
    // Written with every theme choice, so that it also takes back a classic interface chosen
    // earlier in the same session.
    settings->setValue(TypedSettings::Key::UsingTypeInterface, QStringLiteral("Titan"));
    settings->setValue(TypedSettings::Key::TitanInterfaceStyle, item->objectName());
    applyTheme(item->objectName());
}

} // namespace norvia
