/*
 * Manages document windows inside an MDI area behind a general window interface. Callers hand in
 * views and get back the sub-windows around them; getContent and windowOf translate between the
 * two, looking through a scroll area that wraps a view. Activation in the area is passed on as
 * windowActivated. The methods test the area before using it, because the main window that adopts
 * it may delete it first.
 */
#include <norvia/gui/WindowSystem.h>

#include <QMdiSubWindow>
#include <QScrollArea>
#include <QTimer>

namespace norvia::gui {

IWindowSystem::~IWindowSystem() = default;

// Does nothing by default, so a window system without scroll areas need not override it.
void IWindowSystem::updateScrollArea(QWidget *) {}

QWidget *IWindowSystem::findWindow(const QString &title) const
{
    // With equal titles the first window in the order of subWindows wins.
    for (QWidget *window : subWindows())
        if (window->windowTitle() == title)
            return window;
    return nullptr;
}

void MdiAreaWrapper::tileSubWindowsDeferred()
{
    // Tiling waits for the event loop, after the events now being handled. The area is the timer's
    // context, so the call is dropped if the area is destroyed before then.
    QTimer::singleShot(0, this, &QMdiArea::tileSubWindows);
}

// The area starts without a parent, which is how the destructor tells whether another widget has
// taken it over.
MdiWindowSystem::MdiWindowSystem(TypedSettings *, QObject *parent) : IWindowSystem(parent), m_area(new MdiAreaWrapper)
{
    m_area->setObjectName(QStringLiteral("mdiArea"));
    // Qt also sends this signal with null when no sub-window is active any more, so listeners must
    // expect null.
    connect(m_area, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow *window) { emit windowActivated(window); });
}

MdiWindowSystem::~MdiWindowSystem()
{
    // A window that took the area as its central widget deletes it itself.
    if (m_area && !m_area->parent())
        delete m_area;
}

QWidget *MdiWindowSystem::widget() const { return m_area; }

QList<QWidget *> MdiWindowSystem::subWindows() const
{
    QList<QWidget *> result;
    // Creation order stays the same when the user switches windows, unlike stacking or activation
    // order.
    if (m_area)
        for (QMdiSubWindow *window : m_area->subWindowList(QMdiArea::CreationOrder))
            result.append(window);
    return result;
}

QWidget *MdiWindowSystem::currentSubWindow() const
{
    return m_area ? m_area->currentSubWindow() : nullptr;
}

QWidget *MdiWindowSystem::addSubWindow(QWidget *view, const QIcon &icon)
{
    if (!m_area || !view)
        return nullptr;
    QMdiSubWindow *window = m_area->addSubWindow(view);
    // Closing destroys the sub-window and, with it, the view as its child.
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!icon.isNull())
        window->setWindowIcon(icon);
    // The view must not delete itself on its own close; its window does that.
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    m_area->setActiveSubWindow(window);
    return window;
}

void MdiWindowSystem::activateSubWindow(QWidget *window)
{
    // Widgets that are not MDI sub-windows are ignored.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window); sub && m_area)
        m_area->setActiveSubWindow(sub);
}

namespace {

// A view wrapped in a scroll area is the window's content, not the area.
QWidget *unwrapped(QWidget *widget)
{
    if (auto *area = qobject_cast<QScrollArea *>(widget); area && area->widget())
        return area->widget();
    return widget;
}

} // namespace

QWidget *MdiWindowSystem::getContent(QWidget *window) const
{
    auto *sub = qobject_cast<QMdiSubWindow *>(window);
    // Null for a sub-window of another area as well as for other widgets.
    return sub && m_area && m_area->subWindowList().contains(sub) ? unwrapped(sub->widget()) : nullptr;
}

QWidget *MdiWindowSystem::windowOf(QWidget *view) const
{
    if (!m_area || !view)
        return nullptr;
    // Either the view or the scroll area around it finds the window.
    for (QMdiSubWindow *window : m_area->subWindowList())
        if (window->widget() == view || unwrapped(window->widget()) == view)
            return window;
    return nullptr;
}

void MdiWindowSystem::setWindowTitle(QWidget *view, const QString &title)
{
    // The window's title is the one findWindow compares; a view in no window still gets its own.
    if (QWidget *window = windowOf(view))
        window->setWindowTitle(title);
    view->setWindowTitle(title);
}

void MdiWindowSystem::closeActiveWindow()
{
    if (m_area)
        m_area->closeActiveSubWindow();
    // Reports the window current after the close, or null when none is left. If the view refuses
    // to close, its window is still there to be reported.
    emit windowActivated(currentSubWindow());
}

void MdiWindowSystem::closeAllWindows()
{
    if (m_area)
        m_area->closeAllSubWindows();
    // Windows that refused to close remain, so this need not report null.
    emit windowActivated(currentSubWindow());
}

} // namespace norvia::gui
