/*
 * Offers the tile services as a menu: an entry for each readable .tab file in the user and system
 * folders, then one that opens the settings dialog. The dependency manager has to supply the Core
 * and the main window before createAction_impl runs, because rebuildMenu fills the menu from them.
 * Choosing a service hands its path to the main window. The handlers hold guarded pointers, so
 * they do nothing harmful once those objects are gone.
 */
#include <norvia/tms/TmsMenuExtension.h>

#include <norvia/tms/TmsItemModel.h>
#include <norvia/tms/TmsSourcesDialog.h>

#include <norvia/Core.h>
#include <norvia/PathSettings.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>

#include <QDir>
#include <QMenu>

namespace norvia {

// Both ids also serve as object names. The constructor reads ActionId, so no instance may be
// created before this file's statics are initialised.
const QString TmsDataObjectOpenerExtension::ActionId = QStringLiteral("TmsDataProviderMenuAction");
const QString TmsDataObjectOpenerExtension::MenuName = QStringLiteral("TmsDataProviderMenu");

namespace {

void openFile(QWidget *mainWindow, const QString &path)
{
    // The method is looked up by name at run time: the window needs an invokable openFile taking a
    // QString, and renaming it there gives no compile error here.
    if (mainWindow)
        QMetaObject::invokeMethod(mainWindow, "openFile", Qt::AutoConnection, Q_ARG(QString, path));
}

QFileInfoList tabFiles(const QString &folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.tab")}, QDir::Files | QDir::Readable, QDir::NoSort);
}

} // namespace

TmsDataObjectOpenerExtension::TmsDataObjectOpenerExtension() : gui::ActionExtension(ActionId, gui::RibbonActionInfo{})
{
    // The cast leaves the pointer null if an object of another type arrives under this name.
    dependencyManager()->addDependency(&Core::staticMetaObject, QString::fromLatin1(Core::staticMetaObject.className()),
                                       [this](QObject *core) { m_core = qobject_cast<Core *>(core); });
    dependencyManager()->addDependency(QStringLiteral("MainWindow"),
                                       [this](QObject *window) { m_mainWindow = qobject_cast<QWidget *>(window); });
}

TmsDataObjectOpenerExtension::~TmsDataObjectOpenerExtension() = default;

QAction *TmsDataObjectOpenerExtension::createAction_impl(QObject *parent) const
{
    auto *menu = new QMenu(m_mainWindow.data());
    menu->setTitle(tr("Тайловые сервисы"));
    menu->setObjectName(MenuName);
    // The popup's window carries the title, as a torn-off menu would.
    menu->setWindowTitle(menu->title());
    menu->setIcon(QIcon::fromTheme(QStringLiteral("tms_services")));
    m_menu = menu;
    rebuildMenu(menu, m_core.data(), m_mainWindow.data());
    QAction *action = menu->menuAction();
    action->setObjectName(ActionId);
    action->setParent(parent);
    return action;
}

// User files come first, and a folder used for both is listed once, or its services would appear
// twice. Equal file names in two different folders both stay.
QFileInfoList TmsDataObjectOpenerExtension::serviceFiles(const QString &userFolder, const QString &systemFolder)
{
    QFileInfoList files = tabFiles(userFolder);
    if (QDir(systemFolder).absolutePath() != QDir(userFolder).absolutePath())
        files += tabFiles(systemFolder);
    return files;
}

void TmsDataObjectOpenerExtension::rebuildMenu(QMenu *menu, Core *core, QWidget *mainWindow)
{
    if (!menu)
        return;
    for (QAction *old : menu->actions()) {
        menu->removeAction(old);
        // Actions owned by others are only taken out. The menu's own are deleted later, so one
        // that is still running its handler survives until control returns to the event loop.
        if (old->parent() == menu)
            old->deleteLater();
    }
    // Without a Core or its path settings the list is empty and the placeholder entry is shown.
    const QFileInfoList files =
        core && core->pathSettings()
            ? serviceFiles(core->pathSettings()->userResourcePath(PathSettings::TileServices),
                           core->pathSettings()->systemResourcePath(PathSettings::TileServices))
            : QFileInfoList();
    QPointer<QWidget> window = mainWindow;
    for (const QFileInfo &file : qAsConst(files)) {
        // The label is the file name up to its first dot. The content is not parsed here, so a
        // broken .tab still gets an entry although TmsItemModel would skip it.
        auto *action = new QAction(QIcon(), file.baseName(), menu);
        const QString path = file.absoluteFilePath();
        QObject::connect(action, &QAction::triggered, menu, [window, path] { openFile(window, path); });
        menu->addAction(action);
    }
    if (files.isEmpty()) {
        auto *none = new QAction(tr("Нет доступных тайловых сервисов"), menu);
        QObject::connect(none, &QAction::triggered, menu, [window] {
            gui::messageDlg(gui::BaseMsg(tr("Нет доступных тайловых сервисов"),
                                         tr("Не найдено ни одного тайлового сервиса.\nОбратитесь к документации "
                                            "пользователя для ознакомления с процедурой их добавления."),
                                         QMessageBox::Ok, QMessageBox::Information),
                            window);
        });
        menu->addAction(none);
    }
    auto *separator = new QAction(menu);
    separator->setSeparator(true);
    menu->addAction(separator);
    auto *configure = new QAction(tr("Настроить..."), menu);
    configure->setObjectName(QStringLiteral("TmsConfigure"));
    QPointer<Core> guardedCore = core;
    // A new model is built on each click, so the dialog starts from the folders as they are then.
    // The model is declared first because it must outlive the dialog that points to it.
    QObject::connect(configure, &QAction::triggered, menu, [window, guardedCore] {
        if (!guardedCore || !guardedCore->pathSettings())
            return;
        TmsItemModel model(guardedCore->pathSettings());
        TmsSourcesDialog dialog(&model, guardedCore, window);
        if (gui::execDialog(dialog) == QDialog::Accepted && !dialog.selectedFile().isEmpty())
            openFile(window, dialog.selectedFile());
    });
    menu->addAction(configure);
}

} // namespace norvia
