#pragma once
// The document-window system: views live in sub-windows of one area, in
// the order they were added. The MDI implementation wraps a QMdiArea.

#include <norvia/gui/ActionController.h>

#include <QIcon>
#include <QList>
#include <QMdiArea>
#include <QObject>
#include <QPointer>

class QMdiSubWindow;

namespace norvia {
class TypedSettings;
}

namespace norvia::gui {

class IWindowSystem : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IWindowSystem() override;

    // The widget holding the sub-windows.
    virtual QWidget *widget() const = 0;
    // The document windows in the order they were added.
    virtual QList<QWidget *> subWindows() const = 0;
    virtual QWidget *currentSubWindow() const = 0;
    // Puts the view into a new sub-window (which takes it over), shows and
    // activates it; answers the sub-window.
    virtual QWidget *addSubWindow(QWidget *view, const QIcon &icon = QIcon()) = 0;
    virtual void activateSubWindow(QWidget *window) = 0;
    // The view inside a sub-window; null for anything else.
    virtual QWidget *getContent(QWidget *window) const = 0;
    // The sub-window holding the view; null when none does.
    virtual QWidget *windowOf(QWidget *view) const = 0;
    // The first sub-window with that title; null when none has it.
    QWidget *findWindow(const QString &title) const;
    virtual void setWindowTitle(QWidget *view, const QString &title) = 0;
    virtual void updateScrollArea(QWidget *window);

public slots:
    virtual void closeActiveWindow() = 0;
    virtual void closeAllWindows() = 0;

signals:
    // A document window became active; null when none is.
    void windowActivated(QWidget *window);
};

// A QMdiArea whose tiling waits for pending layout (a just-added window
// has its final size only after the event loop ran).
class MdiAreaWrapper : public QMdiArea
{
    Q_OBJECT
public:
    using QMdiArea::QMdiArea;

public slots:
    void tileSubWindowsDeferred();
};

class MdiWindowSystem : public IWindowSystem
{
    Q_OBJECT
public:
    explicit MdiWindowSystem(TypedSettings *settings = nullptr, QObject *parent = nullptr);
    ~MdiWindowSystem() override;

    MdiAreaWrapper *mdiArea() const { return m_area; }

    QWidget *widget() const override;
    QList<QWidget *> subWindows() const override;
    QWidget *currentSubWindow() const override;
    QWidget *addSubWindow(QWidget *view, const QIcon &icon = QIcon()) override;
    void activateSubWindow(QWidget *window) override;
    QWidget *getContent(QWidget *window) const override;
    QWidget *windowOf(QWidget *view) const override;
    void setWindowTitle(QWidget *view, const QString &title) override;

public slots:
    void closeActiveWindow() override;
    void closeAllWindows() override;

private:
    // The area is owned here unless a window took it as its central widget.
    QPointer<MdiAreaWrapper> m_area;
    bool m_ownsArea = true;
};

// Window commands over the window system: enabled while it has a document
// window; the trigger calls the member on the window system.
template <void (IWindowSystem::*Member)()>
class SubWindowActionController : public ActionController
{
public:
    explicit SubWindowActionController(IWindowSystem *windows, QObject *parent = nullptr)
        : ActionController(parent), m_windows(windows)
    {
        if (windows)
            connect(windows, &IWindowSystem::windowActivated, this, &ActionController::updateEnabled);
    }

protected:
    bool enabled() const override { return m_windows && !m_windows->subWindows().isEmpty(); }
    void triggered() override
    {
        if (m_windows)
            (m_windows.data()->*Member)();
    }

private:
    QPointer<IWindowSystem> m_windows;
};

} // namespace norvia::gui
