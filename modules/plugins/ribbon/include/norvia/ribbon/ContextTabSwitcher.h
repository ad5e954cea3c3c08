#pragma once
// Keeps the ribbon on the contextual page of the active window: while the
// selected page is the one of the active window's kind (Map, Table, Report,
// Legend: exactly MapView, TableWindow, ReportView, LegendView, no
// subclasses), a newly active window of another kind selects its own page.
// On any other page, changing windows leaves the ribbon alone. Does nothing
// while not enabled. A child of the ribbon bar.

#include <QObject>
#include <QPointer>

class QWidget;

namespace Qtitan {
class RibbonBar;
class RibbonPage;
} // namespace Qtitan

namespace norvia::gui {
class WidgetManagerService;
}

namespace norvia {

class ContextTabSwitcher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled)
public:
    ContextTabSwitcher(gui::WidgetManagerService &widgetManager, Qtitan::RibbonBar *ribbonBar);
    ~ContextTabSwitcher() override;

    bool isEnabled() const { return m_enabled; }
    bool isOnContextTab() const { return m_onContextTab; }

    void onPageChanged(const QString &tabId);
    void onWidgetChanged(QWidget *widget);

    // The window class whose contextual page the tab id names, or null.
    static const QMetaObject *contextWidgetClass(const QString &tabId);

public slots:
    void setEnabled(bool enabled);

private:
    void widgetChanged(QWidget *widget);

    gui::WidgetManagerService &m_widgetManager;
    Qtitan::RibbonBar *m_ribbonBar;
    bool m_onContextTab = false;
    bool m_enabled = false;
    // Guarded: a new window may reuse a dead one's address.
    QPointer<QWidget> m_lastSeen;
};

} // namespace norvia
