/*
 * Follows two signals, the ribbon's page changes and the widget manager's window changes. A page
 * change records in m_onContextTab whether the page fits the active window; a later window change
 * reads that record to decide whether the ribbon should follow. The record therefore describes the
 * state before the window changed.
 */
#include <norvia/ribbon/ContextTabSwitcher.h>

#include <norvia/gui/ActionManager.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/WidgetManagerService.h>

#include <qtitan/Ribbon.h>

namespace norvia {

ContextTabSwitcher::ContextTabSwitcher(gui::WidgetManagerService &widgetManager, Qtitan::RibbonBar *ribbonBar)
    : QObject(ribbonBar), m_widgetManager(widgetManager), m_ribbonBar(ribbonBar)
{
    // The window active at construction counts as seen, so a notice about it changes nothing.
    m_lastSeen = widgetManager.activeWidget(QWidget::staticMetaObject);
    widgetManager.addWidgetChangedConnection(QWidget::staticMetaObject, this,
                                             [this](QWidget *widget) { widgetChanged(widget); });
    connect(ribbonBar, &Qtitan::RibbonBar::currentPageChanged, this, [this](Qtitan::RibbonPage *page) {
        if (m_enabled)
            onPageChanged(page ? page->objectName() : QString());
    });
}

ContextTabSwitcher::~ContextTabSwitcher() = default;

const QMetaObject *ContextTabSwitcher::contextWidgetClass(const QString &tabId)
{
    using Tab = gui::RibbonId::Tab;
    if (tabId == Tab::Map)
        return &gui::MapView::staticMetaObject;
    if (tabId == Tab::Table)
        return &gui::TableWindow::staticMetaObject;
    if (tabId == Tab::Report)
        return &gui::ReportView::staticMetaObject;
    if (tabId == Tab::Legend)
        return &gui::LegendView::staticMetaObject;
    return nullptr;
}

void ContextTabSwitcher::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void ContextTabSwitcher::widgetChanged(QWidget *widget)
{
    if (widget == m_lastSeen.data())
        return;
    // Remembered while disabled too, so m_lastSeen stays current whatever the setting.
    m_lastSeen = widget;
    if (m_enabled)
        onWidgetChanged(widget);
}

void ContextTabSwitcher::onPageChanged(const QString &tabId)
{
    QWidget *active = m_widgetManager.activeWidget(QWidget::staticMetaObject);
    // With a TableWindow active, Tab::Table gives true and Tab::Map false, because the classes
    // must be identical.
    m_onContextTab = active && !tabId.isNull() && active->metaObject() == contextWidgetClass(tabId);
}

void ContextTabSwitcher::onWidgetChanged(QWidget *widget)
{
    if (!m_onContextTab || !widget)
        return;
    // Pages without a contextual class give null here, which never equals a widget's meta-object.
    for (int i = 0; i < m_ribbonBar->getPageCount(); ++i)
        if (contextWidgetClass(m_ribbonBar->getPage(i)->objectName()) == widget->metaObject())
            m_ribbonBar->setCurrentPageIndex(i);
}

} // namespace norvia
