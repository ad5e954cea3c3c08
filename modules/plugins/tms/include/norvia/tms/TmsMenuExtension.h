#pragma once
// The menu "Тайловые сервисы": the TILESERVER TAB files of the user's and
// the system's tile-service folders, each opened by the main window's
// openFile(QString), and "Настроить..." for the connection list.

#include <norvia/gui/ActionManager.h>

#include <QFileInfoList>
#include <QPointer>

class QMenu;

namespace norvia {

class Core;

class TmsDataObjectOpenerExtension : public gui::ActionExtension
{
    Q_OBJECT
public:
    static const QString ActionId;
    static const QString MenuName;

    TmsDataObjectOpenerExtension();
    ~TmsDataObjectOpenerExtension() override;

    // Fills the menu anew. Its old entries are deleted later: the rebuild
    // may run inside the signal of one of them.
    static void rebuildMenu(QMenu *menu, Core *core, QWidget *mainWindow);
    // The TAB files of the user folder, then of the system folder when it is another.
    static QFileInfoList serviceFiles(const QString &userFolder, const QString &systemFolder);

protected:
    QAction *createAction_impl(QObject *parent) const override;

private:
    QPointer<Core> m_core;
    QPointer<QWidget> m_mainWindow;
    mutable QPointer<QMenu> m_menu;
};

} // namespace norvia
