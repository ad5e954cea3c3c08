/*
 * Mirrors the commands of the active report or legend view as window-wide actions with menus, a
 * toolbar and shortcuts. The constructor makes one proxy action per known id and registers it with
 * the action manager, then builds the menus by looking the actions up again. A click on a proxy is
 * forwarded by commandOf to the command with the same id in whichever view is active at that
 * moment. State flows the other way: watchActive follows the active widget and its commandsChanged
 * signal, and updateActions copies the enabled and checked flags onto the proxies.
 */
#include <norvia/app/ReportCommands.h>

#include <norvia/gui/ActionIds.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/WidgetManagerService.h>

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QToolBar>

namespace ids = norvia::gui::ActionIds;

namespace norvia {

namespace {

// The report menu's submenus: title, object name, ids ("" a separator).
struct Section
{
    const char *title;
    const char *name;
    QStringList ids;
};

// Single source for both the ids and the submenu layout, built anew on each call. The titles are
// only marked for translation here and are translated by tr() when the menus are made, so the
// context string has to match the class name.
QList<Section> reportSections()
{
    return {
        {QT_TRANSLATE_NOOP("norvia::ReportCommands", "Элементы"), "mnuReportItems",
         {ids::AddLegendToReport, ids::ReportTable, ids::AddScaleBar, QString(), ids::ReportElement,
          ids::CalcElementSize, ids::ShowElementSize, QString(), ids::ActivateElement, ids::ShowAllMapReportItem}},
        {QT_TRANSLATE_NOOP("norvia::ReportCommands", "Порядок"), "mnuReportOrder",
         {ids::BringToFrontReport, ids::SendToBackReport, ids::MoveForwardReport, ids::MoveBackwardReport, QString(),
          ids::GroupItems, ids::UngroupItems}},
        {QT_TRANSLATE_NOOP("norvia::ReportCommands", "Выравнивание"), "mnuReportAlign",
         {ids::AlignLeftGuideline, ids::AlignRightGuideline, ids::AlignTopGuideline, ids::AlignBottomGuideline,
          ids::AlignCenterHGuideline, ids::AlignCenterVGuideline, QString(), ids::DistributeHorizontally,
          ids::DistributeVertically}},
        {QT_TRANSLATE_NOOP("norvia::ReportCommands", "Направляющие и сетка"), "mnuReportGuides",
         {ids::DrawGuideline, ids::ClearGuidelines, QString(), ids::ShowMeshAlign, ids::SnapToMeshAlign,
          ids::SnapToGuidelines}},
        {QT_TRANSLATE_NOOP("norvia::ReportCommands", "Страницы"), "mnuReportPages",
         {ids::ReportProperties, ids::FitReportPages, ids::FillContentsOnReport, QString(), ids::ShowAllEntityReport,
          ids::SetScale100Report, ids::RefreshReport}},
    };
}

// Keys of the commands a layout uses most.
QKeySequence defaultKey(const QString &id)
{
    if (id == ids::GroupItems)
        return QKeySequence(Qt::CTRL | Qt::Key_G);
    if (id == ids::UngroupItems)
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G);
    if (id == ids::BringToFrontReport)
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight);
    if (id == ids::SendToBackReport)
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft);
    if (id == ids::MoveForwardReport)
        return QKeySequence(Qt::CTRL | Qt::Key_BracketRight);
    if (id == ids::MoveBackwardReport)
        return QKeySequence(Qt::CTRL | Qt::Key_BracketLeft);
    if (id == ids::ReportElement)
        return QKeySequence(Qt::ALT | Qt::Key_Return);
    // An empty sequence means no shortcut; the legend commands end up here too.
    return {};
}

} // namespace

// Flattens the sections in menu order and drops the empty separator ids, so callers can treat each
// entry as a real command.
QStringList ReportCommands::reportIds()
{
    QStringList all;
    for (const Section &section : reportSections())
        for (const QString &id : section.ids)
            if (!id.isEmpty())
                all.append(id);
    return all;
}

QStringList ReportCommands::legendIds()
{
    return {ids::LegendAddLayers, ids::LegendAlign, ids::LegendItemProperties, ids::LegendSetScale100};
}

ReportCommands::ReportCommands(gui::ActionManager &actions, gui::WidgetManagerService *widgets, QMainWindow *window)
    : QObject(window), m_actions(actions), m_widgets(widgets), m_window(window)
{
    // Indexes the texts of both views by id. If both offer the same id, the legend's text wins
    // because it is inserted later.
    QHash<QString, gui::ViewCommandText> texts;
    for (const gui::ViewCommandText &text : gui::ReportView::commandTexts() + gui::LegendView::commandTexts())
        texts.insert(text.id, text);
    const auto make = [&](const QString &id) {
        // An id that neither view describes gets no action here. The menu and toolbar loops below
        // therefore check the result of actionByName before adding it.
        const auto found = texts.constFind(id);
        if (found == texts.constEnd())
            return;
        const gui::ViewCommandText &model = *found;
        auto *action = new QAction(QIcon::fromTheme(QLatin1String(model.icon)), model.text, window);
        action->setObjectName(id);
        action->setCheckable(model.checkable);
        // Disabled until updateActions finds a matching command in the active view.
        action->setEnabled(false);
        action->setShortcut(defaultKey(id));
        action->setShortcutContext(Qt::WindowShortcut);
        // The id is captured by value, since the reference passed to make is gone by the time the
        // user clicks.
        connect(action, &QAction::triggered, this, [this, id](bool checked) {
            QAction *command = commandOf(id);
            if (!command || !command->isEnabled())
                return;
            // Qt has already flipped the proxy when triggered arrives, and trigger() will flip the
            // command. The command is first set to the opposite state so that both end up equal: a
            // click that checks the proxy passes true, the command is set to false, and trigger()
            // turns it to true.
            if (command->isCheckable())
                command->setChecked(!checked);
            command->trigger();
            // Copies the command's real state back, in case it ended up different from what the
            // click suggested.
            updateActions();
        });
        const bool isLegend = legendIds().contains(id);
        m_actions.addAction(action, window,
                            gui::RibbonActionInfo{isLegend ? gui::RibbonId::Tab::Legend : gui::RibbonId::Tab::Report,
                                                  {},
                                                  gui::RibbonId::Category::Element});
        // A window shortcut works only through a widget that holds the action. Adding it to the
        // window keeps the keys alive while the menus and the toolbar are hidden.
        window->addAction(action);
    };
    // All proxies must be registered before the menus and the toolbar are filled, because those
    // find them by name.
    for (const QString &id : reportIds() + legendIds())
        make(id);

    m_reportMenu = new QMenu(tr("Отчёт"), window);
    m_reportMenu->setObjectName(QStringLiteral("mnuReport"));
    auto *toolBar = new QToolBar(tr("Отчёт"), window);
    toolBar->setObjectName(QStringLiteral("reportToolBar"));
    toolBar->toggleViewAction()->setIcon(QIcon::fromTheme(QStringLiteral("toolbar")));
    for (const Section &section : reportSections()) {
        QMenu *menu = m_reportMenu->addMenu(tr(section.title));
        menu->setObjectName(QString::fromLatin1(section.name));
        for (const QString &id : section.ids) {
            if (id.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            if (QAction *action = m_actions.actionByName(id))
                menu->addAction(action);
        }
    }
    for (const QString &id :
         {ids::ReportProperties, ids::ReportElement, ids::DrawGuideline, ids::ShowMeshAlign, ids::SnapToMeshAlign,
          ids::SnapToGuidelines, ids::AlignLeftGuideline, ids::AlignTopGuideline, ids::DistributeHorizontally,
          ids::DistributeVertically, ids::BringToFrontReport, ids::SendToBackReport, ids::GroupItems, ids::UngroupItems,
          ids::ShowAllEntityReport})
        if (QAction *action = m_actions.actionByName(id))
            toolBar->addAction(action);
    // Menus and toolbar start hidden; watchActive shows them once a matching view is active.
    toolBar->setVisible(false);
    window->addToolBar(Qt::TopToolBarArea, toolBar);
    m_reportMenu->menuAction()->setVisible(false);

    m_legendMenu = new QMenu(tr("Легенда"), window);
    m_legendMenu->setObjectName(QStringLiteral("mnuLegend"));
    for (const QString &id : legendIds())
        if (QAction *action = m_actions.actionByName(id))
            m_legendMenu->addAction(action);
    m_legendMenu->menuAction()->setVisible(false);

    if (m_widgets)
        connect(m_widgets, &gui::WidgetManagerService::activeWidgetChanged, this, &ReportCommands::watchActive);
    // Sets the initial state for a widget that was active before the connection was made. Without
    // a widget manager this leaves everything hidden and disabled.
    watchActive();
}

ReportCommands::~ReportCommands() = default;

// Looks the view up on each call instead of storing commands, so no pointer into a closed view is
// kept. Gives null when the active widget is neither a report nor a legend view.
QAction *ReportCommands::commandOf(const QString &id) const
{
    QWidget *active = m_widgets ? m_widgets->activeWidget() : nullptr;
    if (auto *report = qobject_cast<gui::ReportView *>(active))
        return report->command(id);
    if (auto *legend = qobject_cast<gui::LegendView *>(active))
        return legend->command(id);
    return nullptr;
}

void ReportCommands::watchActive()
{
    QWidget *active = m_widgets ? m_widgets->activeWidget() : nullptr;
    // Connections change only when the widget does; otherwise each repeated activation would add
    // another connection and updateActions would run several times per change.
    if (m_watched != active) {
        // Drops each connection from the old view to this object, so a view in the background can
        // no longer refresh the proxies.
        if (m_watched)
            disconnect(m_watched, nullptr, this, nullptr);
        m_watched = active;
        if (auto *report = qobject_cast<gui::ReportView *>(active))
            connect(report, &gui::ReportView::commandsChanged, this, &ReportCommands::updateActions);
        if (auto *legend = qobject_cast<gui::LegendView *>(active))
            connect(legend, &gui::LegendView::commandsChanged, this, &ReportCommands::updateActions);
    }
    const bool report = qobject_cast<gui::ReportView *>(active) != nullptr;
    const bool legend = qobject_cast<gui::LegendView *>(active) != nullptr;
    if (m_reportMenu)
        m_reportMenu->menuAction()->setVisible(report);
    if (m_legendMenu)
        m_legendMenu->menuAction()->setVisible(legend);
    // The toolbar only in the classic interface, which has a menu bar.
    if (auto *toolBar = m_window->findChild<QToolBar *>(QStringLiteral("reportToolBar"), Qt::FindDirectChildrenOnly))
        toolBar->setVisible(report && m_reportMenu
                            && m_window->menuBar()->actions().contains(m_reportMenu->menuAction())
                            && m_window->menuBar()->isVisible());
    // Runs even if the widget is the same, so the proxies are brought up to date on each
    // activation.
    updateActions();
}

void ReportCommands::updateActions()
{
    for (const QString &id : reportIds() + legendIds()) {
        QAction *action = m_actions.actionByName(id);
        if (!action)
            continue;
        QAction *command = commandOf(id);
        // With no matching command the proxy is disabled, and below also unchecked, so a report's
        // state does not linger after switching to another widget.
        action->setEnabled(command && command->isEnabled());
        if (action->isCheckable()) {
            // setChecked emits toggled; blocking it keeps this copying of state from looking like
            // a switch made by the user.
            const QSignalBlocker blocker(action);
            action->setChecked(command && command->isChecked());
        }
    }
}

} // namespace norvia
