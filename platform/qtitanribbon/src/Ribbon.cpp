/*
 * Builds a ribbon from ordinary Qt widgets: a header row with quick access bar, tabs and buttons,
 * above a stack of pages that hold groups of controls. Tabs and m_pageList share their indexes, so
 * a tab change leads through onTabChanged to the page at the same position and out as
 * currentPageChanged. A group makes and deletes its controls in answer to the action events Qt
 * sends it. The bar has no layout of its own: updateLayout places header and pages by hand after a
 * change, unless beginUpdate is holding it back.
 */
#include <qtitan/Ribbon.h>

#include <QActionEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace Qtitan {

RibbonControl::RibbonControl(QAction *action, RibbonGroup *group) : QWidget(group), m_action(action) {}

RibbonControl::~RibbonControl() = default;

RibbonButtonControl::RibbonButtonControl(QAction *action, Qt::ToolButtonStyle style, QMenu *menu,
                                         QToolButton::ToolButtonPopupMode mode, RibbonGroup *group)
    : RibbonControl(action, group), m_button(new QToolButton(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    m_button->setAutoRaise(true);
    m_button->setToolButtonStyle(style);
    m_button->setDefaultAction(action);
    // Without a menu, mode is ignored. It is applied after setDefaultAction, which picks a popup
    // mode itself when the action carries a menu.
    if (menu) {
        m_button->setMenu(menu);
        m_button->setPopupMode(mode);
    }
    if (style == Qt::ToolButtonTextUnderIcon)
        m_button->setIconSize(QSize(32, 32));
}

RibbonButtonControl::~RibbonButtonControl() = default;

RibbonSeparatorControl::RibbonSeparatorControl(QAction *action, RibbonGroup *group) : RibbonControl(action, group)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
}

RibbonSeparatorControl::~RibbonSeparatorControl() = default;

RibbonGroup::RibbonGroup(const QString &title, RibbonPage *page)
    : QWidget(page), m_title(title), m_titleLabel(new QLabel(this)), m_controls(new QHBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 1);
    layout->setSpacing(1);
    m_controls->setContentsMargins(0, 0, 0, 0);
    m_controls->setSpacing(1);
    layout->addLayout(m_controls, 1);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_titleLabel);
    showTitle();
}

RibbonGroup::~RibbonGroup() = default;

QString RibbonGroup::title() const
{
    return m_title;
}

// Hands style, menu and mode to actionEvent through the m_next members, because QWidget::addAction
// takes only the action and sends ActionAdded before it returns. Adding an action the group
// already has makes Qt remove it first, so its control is replaced by one with the new settings at
// the end of the row.
void RibbonGroup::addAction(QAction *action, Qt::ToolButtonStyle style, QMenu *menu,
                            QToolButton::ToolButtonPopupMode mode)
{
    if (!action)
        return;
    m_nextStyle = style;
    m_nextMenu = menu;
    m_nextMode = mode;
    QWidget::addAction(action);
    // Back to the defaults, so an action that arrives through QWidget::addAction gets a large
    // button without a menu, not the last caller's settings.
    m_nextStyle = Qt::ToolButtonTextUnderIcon;
    m_nextMenu = nullptr;
    m_nextMode = QToolButton::MenuButtonPopup;
}

// This line belongs to no action: it is absent from m_controlOf, and removing actions leaves it
// standing. A separator action, in contrast, makes a control that goes with its action.
void RibbonGroup::addSeparator()
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    m_controls->addWidget(line);
}

RibbonControl *RibbonGroup::controlByAction(QAction *action) const
{
    return m_controlOf.value(action);
}

void RibbonGroup::setTitleElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    showTitle();
}

void RibbonGroup::actionEvent(QActionEvent *event)
{
    QAction *action = event->action();
    if (event->type() == QEvent::ActionAdded && !m_controlOf.contains(action)) {
        RibbonControl *control = action->isSeparator()
                                     ? static_cast<RibbonControl *>(new RibbonSeparatorControl(action, this))
                                     : new RibbonButtonControl(action, m_nextStyle, m_nextMenu, m_nextMode, this);
        m_controlOf.insert(action, control);
        m_controls->addWidget(control);
    } else if (event->type() == QEvent::ActionRemoved) {
        // The control goes at once: an emptied group must look empty to whoever asks next.
        delete m_controlOf.take(action);
    }
    QWidget::actionEvent(event);
}

void RibbonGroup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showTitle();
}

// The text is shortened from the full m_title each time, so a label that grows again gets its lost
// letters back. A label without a width gets the whole title.
void RibbonGroup::showTitle()
{
    const int width = m_titleLabel->width();
    m_titleLabel->setText(m_elide == Qt::ElideNone || width <= 0
                              ? m_title
                              : m_titleLabel->fontMetrics().elidedText(m_title, m_elide, width));
}

RibbonPage::RibbonPage(QWidget *parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
}

RibbonPage::~RibbonPage() = default;

RibbonGroup *RibbonPage::addGroup(const QString &title)
{
    auto *group = new RibbonGroup(title, this);
    // The stretch from the constructor stays last and pushes the groups to the left. With two
    // groups the layout counts 3 items, so the new one goes in at 2.
    m_layout->insertWidget(m_layout->count() - 1, group);
    return group;
}

// A null group or one of another page is ignored. The group leaves the page at once, so groups()
// no longer lists it, but the object lives until Qt handles the deferred deletion.
void RibbonPage::removeGroup(RibbonGroup *group)
{
    if (!group || group->parent() != this)
        return;
    m_layout->removeWidget(group);
    group->hide();
    group->setParent(nullptr);
    group->deleteLater();
}

QList<RibbonGroup *> RibbonPage::groups() const
{
    return findChildren<RibbonGroup *>(QString(), Qt::FindDirectChildrenOnly);
}

RibbonSystemPopupBar::RibbonSystemPopupBar(QWidget *parent) : QMenu(parent) {}

RibbonSystemPopupBar::~RibbonSystemPopupBar() = default;

RibbonQuickAccessBar::RibbonQuickAccessBar(QWidget *parent) : QToolBar(parent), m_customize(new QAction(this))
{
    setIconSize(QSize(16, 16));
    setMovable(false);
    setFloatable(false);
    m_customize->setObjectName(QStringLiteral("qtitanCustomizeQuickAccess"));
    m_customize->setText(tr("Customize Quick Access Toolbar"));
    m_customize->setMenu(new QMenu(this));
    QToolBar::addAction(m_customize);
}

RibbonQuickAccessBar::~RibbonQuickAccessBar() = default;

namespace {

QToolButton *headerButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The header layout, tabs and quick access bar are built on m_header, so it has to be declared
// before them: members are initialised in declaration order, whatever the order written here.
RibbonBar::RibbonBar(QWidget *parent)
    : QMenuBar(parent), m_header(new QWidget(this)), m_headerLayout(new QHBoxLayout(m_header)),
      m_rightLayout(new QHBoxLayout), m_tabs(new QTabBar(m_header)), m_pages(new QStackedWidget(this)),
      m_quickAccess(new RibbonQuickAccessBar(m_header))
{
    setNativeMenuBar(false);
    m_headerLayout->setContentsMargins(2, 1, 2, 0);
    m_headerLayout->setSpacing(4);
    m_headerLayout->addWidget(m_quickAccess);
    m_headerLayout->addWidget(m_tabs);
    m_headerLayout->addStretch(1);
    m_headerLayout->addLayout(m_rightLayout);
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    connect(m_tabs, &QTabBar::currentChanged, this, &RibbonBar::onTabChanged);
}

RibbonBar::~RibbonBar() = default;

// Only the first page is announced: its tab becomes current at once and currentPageChanged goes
// out from inside addTab. Later pages leave the current one alone.
RibbonPage *RibbonBar::addPage(const QString &title)
{
    auto *page = new RibbonPage(m_pages);
    m_pageList.append(page);
    m_pages->addWidget(page);
    // The first tab becomes current here, so its page must be known first.
    m_tabs->addTab(title);
    updateLayout();
    return page;
}

void RibbonBar::removePage(RibbonPage *page)
{
    const int index = m_pageList.indexOf(page);
    if (index < 0)
        return;
    // The list has to shrink before removeTab, which can move the current index and run
    // onTabChanged. With the second of two pages current, removing the first moves the index from
    // 1 to 0, and 0 must already find the remaining page. When the last page goes, the index is -1
    // and currentPageChanged carries null.
    m_pageList.removeAt(index);
    m_pages->removeWidget(page);
    page->hide();
    page->setParent(nullptr);
    page->deleteLater();
    m_tabs->removeTab(index);
    updateLayout();
}

int RibbonBar::getPageCount() const
{
    return m_pageList.size();
}

RibbonPage *RibbonBar::getPage(int index) const
{
    return m_pageList.value(index);
}

int RibbonBar::currentPageIndex() const
{
    return m_tabs->currentIndex();
}

void RibbonBar::setCurrentPageIndex(int index)
{
    if (index >= 0 && index < m_pageList.size())
        m_tabs->setCurrentIndex(index);
}

void RibbonBar::onTabChanged(int index)
{
    RibbonPage *page = m_pageList.value(index);
    if (page)
        m_pages->setCurrentWidget(page);
    emit currentPageChanged(page);
}

QMenu *RibbonBar::addMenu(const QString &title)
{
    auto *menu = new QMenu(title, this);
    QToolButton *button = headerButton(m_header);
    button->setText(title);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_rightLayout->addWidget(button);
    updateLayout();
    return menu;
}

// The new action belongs to the bar; the menu stays the caller's, as QAction::setMenu takes no
// ownership.
QAction *RibbonBar::addAction(const QIcon &icon, const QString &text, Qt::ToolButtonStyle style, QMenu *menu)
{
    auto *action = new QAction(icon, text, this);
    if (menu)
        action->setMenu(menu);
    QToolButton *button = headerButton(m_header);
    button->setToolButtonStyle(style);
    button->setDefaultAction(action);
    if (menu)
        button->setPopupMode(QToolButton::InstantPopup);
    m_rightLayout->addWidget(button);
    updateLayout();
    return action;
}

// The first call builds the button at the left end of the header; later calls only change its text
// and return the same action.
QAction *RibbonBar::addSystemButton(const QString &text)
{
    if (!m_systemButton) {
        m_systemButton = headerButton(m_header);
        m_systemButton->setPopupMode(QToolButton::InstantPopup);
        auto *action = new QAction(text, this);
        action->setMenu(new RibbonSystemPopupBar(this));
        m_systemButton->setDefaultAction(action);
        m_headerLayout->insertWidget(0, m_systemButton);
        updateLayout();
    }
    m_systemButton->defaultAction()->setText(text);
    return m_systemButton->defaultAction();
}

void RibbonBar::showQuickAccess(bool show)
{
    m_quickAccess->setVisible(show);
    updateLayout();
}

void RibbonBar::setMinimized(bool minimized)
{
    if (m_minimized == minimized)
        return;
    m_minimized = minimized;
    updateLayout();
}

void RibbonBar::beginUpdate()
{
    ++m_updates;
}

// Nested updates count down: from 2 to 1 nothing happens, from 1 to 0 the layout held back is done
// once. A call without a beginUpdate finds 0 and is ignored.
void RibbonBar::endUpdate()
{
    if (m_updates > 0 && --m_updates == 0)
        updateLayout();
}

int RibbonBar::headerHeight() const
{
    return m_headerLayout->sizeHint().height();
}

// The tallest page counts, not the current one, so the bar keeps its height when tabs change:
// pages 80 and 95 high give 95 for both.
int RibbonBar::pagesHeight() const
{
    int height = 0;
    for (const RibbonPage *page : m_pageList)
        height = std::max(height, page->sizeHint().height());
    return height;
}

void RibbonBar::updateLayout()
{
    if (m_updates > 0)
        return;
    const int header = headerHeight();
    m_header->setGeometry(0, 0, width(), header);
    m_pages->setVisible(!m_minimized && !m_pageList.isEmpty());
    // A page wider than the bar is cut off at the right rather than squeezed onto itself.
    if (m_pages->isVisibleTo(this))
        m_pages->setGeometry(0, header, std::max(width(), m_pages->minimumSizeHint().width()), pagesHeight());
    // Only the owner hears of a new size: the bar's own requests would come back here.
    const QSize hint = sizeHint();
    if (hint != m_laidOutHint) {
        m_laidOutHint = hint;
        updateGeometry();
    }
}

QSize RibbonBar::sizeHint() const
{
    int height = headerHeight();
    if (!m_minimized && !m_pageList.isEmpty())
        height += pagesHeight();
    return QSize(m_headerLayout->sizeHint().width(), height);
}

// Width 0 lets the window become narrower than the header row; only the height is insisted on.
QSize RibbonBar::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

// The width is ignored, since the header row does not wrap. Qt asks this of a window's menu bar,
// and QMenuBar would answer from menu items the ribbon does not use.
int RibbonBar::heightForWidth(int) const
{
    return sizeHint().height();
}

// Without a layout of its own to catch the request when a child's size hint changes, the bar
// places its parts itself and keeps the event from QMenuBar.
bool RibbonBar::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateLayout();
        return true;
    }
    return QMenuBar::event(event);
}

void RibbonBar::resizeEvent(QResizeEvent *event)
{
    // QMenuBar's own handler is passed over, because it would arrange menu items.
    QWidget::resizeEvent(event);
    updateLayout();
}

void RibbonBar::paintEvent(QPaintEvent *)
{
    // The bar has no menu items of its own; only its background.
    QPainter painter(this);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
}

} // namespace Qtitan
