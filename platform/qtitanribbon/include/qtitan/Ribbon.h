#pragma once
// A small ribbon kit. The bar is a menu bar (so that QMainWindow takes it as
// its menu bar) laid out by hand in two rows:
//
//   header: system button, quick-access bar, tab row, titled menus, bar buttons
//   pages:  the page of the current tab (hidden while the ribbon is folded)
//
// Invariants:
// - page i of the bar is tab i of the tab row; the current tab's page shows;
// - every control of a group stands for exactly one of the group's actions:
//   adding an action to the group (QWidget::addAction or addAction) makes its
//   control, removing it from the group or destroying it deletes the control;
// - between beginUpdate() and the matching endUpdate() (nested) the bar does
//   not lay itself out; the outermost endUpdate() lays it out once;
// - laying out never posts a layout request to the bar itself.

#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QHBoxLayout;
class QStackedWidget;
class QTabBar;

namespace Qtitan {

class RibbonPage;
class RibbonGroup;

// What stands in a group for one of its actions.
class RibbonControl : public QWidget
{
    Q_OBJECT
public:
    RibbonControl(QAction *action, RibbonGroup *group);
    ~RibbonControl() override;

    QAction *defaultAction() const { return m_action; }

private:
    QPointer<QAction> m_action;
};

// A control shown as a tool button.
class RibbonButtonControl : public RibbonControl
{
    Q_OBJECT
public:
    RibbonButtonControl(QAction *action, Qt::ToolButtonStyle style, QMenu *menu,
                        QToolButton::ToolButtonPopupMode mode, RibbonGroup *group);
    ~RibbonButtonControl() override;

    QToolButton *widget() const { return m_button; }

private:
    QToolButton *m_button;
};

// A separator action's control: a vertical line.
class RibbonSeparatorControl : public RibbonControl
{
    Q_OBJECT
public:
    RibbonSeparatorControl(QAction *action, RibbonGroup *group);
    ~RibbonSeparatorControl() override;
};

class RibbonGroup : public QWidget
{
    Q_OBJECT
public:
    RibbonGroup(const QString &title, RibbonPage *page);
    ~RibbonGroup() override;

    QString title() const;
    // Adds the action to the group's actions with a button of that style;
    // with a menu the button drops it down in the popup mode.
    void addAction(QAction *action, Qt::ToolButtonStyle style, QMenu *menu = nullptr,
                   QToolButton::ToolButtonPopupMode mode = QToolButton::MenuButtonPopup);
    using QWidget::addAction;
    // A separator line that is no action of the group.
    void addSeparator();
    RibbonControl *controlByAction(QAction *action) const;
    void setTitleElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode titleElideMode() const { return m_elide; }

protected:
    void actionEvent(QActionEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showTitle();

    QString m_title;
    QLabel *m_titleLabel;
    QHBoxLayout *m_controls;
    QHash<QAction *, RibbonControl *> m_controlOf;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    // The button of the next added action; plain QWidget::addAction gets the defaults.
    Qt::ToolButtonStyle m_nextStyle = Qt::ToolButtonTextUnderIcon;
    QPointer<QMenu> m_nextMenu;
    QToolButton::ToolButtonPopupMode m_nextMode = QToolButton::MenuButtonPopup;
};

class RibbonPage : public QWidget
{
    Q_OBJECT
public:
    explicit RibbonPage(QWidget *parent);
    ~RibbonPage() override;

    RibbonGroup *addGroup(const QString &title);
    // Takes the group off the page at once and deletes it later.
    void removeGroup(RibbonGroup *group);
    QList<RibbonGroup *> groups() const;

private:
    QHBoxLayout *m_layout;
};

class RibbonSystemPopupBar : public QMenu
{
    Q_OBJECT
public:
    explicit RibbonSystemPopupBar(QWidget *parent);
    ~RibbonSystemPopupBar() override;
};

class RibbonQuickAccessBar : public QToolBar
{
    Q_OBJECT
public:
    explicit RibbonQuickAccessBar(QWidget *parent);
    ~RibbonQuickAccessBar() override;

    // The action of the button that offers to customise the bar.
    QAction *actionCustomizeButton() const { return m_customize; }

private:
    QAction *m_customize;
};

class RibbonBar : public QMenuBar
{
    Q_OBJECT
public:
    explicit RibbonBar(QWidget *parent = nullptr);
    ~RibbonBar() override;

    RibbonPage *addPage(const QString &title);
    void removePage(RibbonPage *page);
    int getPageCount() const;
    RibbonPage *getPage(int index) const;
    int currentPageIndex() const;
    void setCurrentPageIndex(int index);

    // A titled menu of the header; the bar owns it.
    QMenu *addMenu(const QString &title);
    // A button of the header showing the new action.
    QAction *addAction(const QIcon &icon, const QString &text, Qt::ToolButtonStyle style, QMenu *menu = nullptr);

    QAction *addSystemButton(const QString &text);
    QToolButton *getSystemButton() const { return m_systemButton; }

    RibbonQuickAccessBar *quickAccessBar() const { return m_quickAccess; }
    void showQuickAccess(bool show);

    void setMinimized(bool minimized);
    bool isMinimized() const { return m_minimized; }
    void setKeyTipsEnable(bool enable) { m_keyTips = enable; }
    bool keyTipsEnabled() const { return m_keyTips; }
    void setTitleBarVisible(bool visible) { m_titleBar = visible; }
    bool isTitleBarVisible() const { return m_titleBar; }

    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updates > 0; }
    void updateLayout();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

signals:
    void currentPageChanged(Qtitan::RibbonPage *page);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int headerHeight() const;
    int pagesHeight() const;
    void onTabChanged(int index);

    QWidget *m_header;
    QHBoxLayout *m_headerLayout;
    QHBoxLayout *m_rightLayout;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    QToolButton *m_systemButton = nullptr;
    RibbonQuickAccessBar *m_quickAccess;
    QList<RibbonPage *> m_pageList;
    int m_updates = 0;
    bool m_minimized = false;
    bool m_keyTips = true;
    bool m_titleBar = true;
    QSize m_laidOutHint;
};

} // namespace Qtitan
