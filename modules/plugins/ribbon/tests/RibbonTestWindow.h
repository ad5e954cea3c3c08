#pragma once
// A main window made by the factory over a Gui that loaded the built plug-ins,
// with the interface of setting 42 chosen before; every box goes to the
// recording answerer. The style the ribbon installs is reset when the window goes.

#include <norvia/app/CreateMainWindow.h>
#include <norvia/testing/DocumentWindowFixture.h>
#include <norvia/testing/ShippedCoordSystems.h>

#include <norvia/Gui.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/ActionManager.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace norvia::testing {

class RibbonTestWindow
{
public:
    RibbonTestWindow() = default;
    RibbonTestWindow(const RibbonTestWindow &) = delete;
    RibbonTestWindow &operator=(const RibbonTestWindow &) = delete;
    ~RibbonTestWindow() { close(); }

    // A Gui over the built plug-ins; the window reads setting 42 as it is stored.
    void build()
    {
        shippedFactory();
        gui = std::make_unique<Gui>();
        gui->initialize();
        window.reset(createMainWindow(*gui));
        window->resize(1200, 800);
        window->show();
    }

    void build(const QString &interfaceType)
    {
        TypedSettings().setValue(TypedSettings::Key::UsingTypeInterface, interfaceType);
        build();
    }

    void close()
    {
        window.reset();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        gui.reset();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    }

    TypedSettings &settings() const { return *gui->settings(); }

    std::unique_ptr<Gui> gui;
    std::unique_ptr<QMainWindow> window;
};

// The ids of every action a user can reach: the menu bar's menus and their
// sub-menus, the tool bars, and the buttons below the menu bar (the ribbon's
// controls, menus and bars) with their drop-downs.
inline void collectActions(const QList<QAction *> &actions, QSet<QString> &ids, QSet<const QMenu *> &seen)
{
    for (QAction *action : actions) {
        if (!action->objectName().isEmpty())
            ids.insert(action->objectName());
        if (QMenu *menu = action->menu(); menu && !seen.contains(menu)) {
            seen.insert(menu);
            collectActions(menu->actions(), ids, seen);
        }
    }
}

inline QSet<QString> reachableActionIds(QMainWindow &window)
{
    QSet<QString> ids;
    QSet<const QMenu *> seen;
    QWidget *bar = window.menuWidget();
    if (bar)
        collectActions(bar->actions(), ids, seen);
    for (QToolBar *toolBar : window.findChildren<QToolBar *>())
        collectActions(toolBar->actions(), ids, seen);
    if (bar) {
        for (QToolButton *button : bar->findChildren<QToolButton *>()) {
            if (QAction *action = button->defaultAction())
                collectActions({action}, ids, seen);
            if (QMenu *menu = button->menu(); menu && !seen.contains(menu)) {
                seen.insert(menu);
                collectActions(menu->actions(), ids, seen);
            }
        }
    }
    return ids;
}

} // namespace norvia::testing
