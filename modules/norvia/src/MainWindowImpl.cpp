/*
 * Carries out the main window's work on data: opens files, puts the resulting objects into the
 * catalog, shows them as layers or tables and closes them again. A file passes through the
 * openFile overloads to the provider of a web TAB or to a MainJsonOpener; an object that arrives
 * here directly goes to addDataObject, which fills the catalog before it shows anything. The files
 * of one batch share m_openMode, so it has to be reset when the batch ends, or the next batch
 * would inherit the answers. Closing asks about modified tables first, and a refusal leaves the
 * objects open.
 */
#include <norvia/app/MainWindowImpl.h>

#include <norvia/app/MainDataObjectExporter.h>
#include <norvia/app/MainJsonOpener.h>
#include <norvia/app/RasterRoad.h>
#include <norvia/dp/TabFileExtension.h>

#include <norvia/Gui.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/CloseRequestArbiter.h>
#include <norvia/gui/ChoiceOneDialog.h>
#include <norvia/gui/CreateFile.h>
#include <norvia/gui/DataObjectOpenerExtension.h>
#include <norvia/gui/DataCatalogWidget.h>
#include <norvia/gui/ExportFileAction.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/FileSelector.h>
#include <norvia/gui/ItemView.h>
#include <norvia/gui/Menus.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/ModifiedTablesDialog.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/WidgetManagerService.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/CatalogOperations.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/Transactional.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/plugin/PluginManager.h>
#include <norvia/utils/ErrorTracer.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QReadLocker>
#include <QScopeGuard>

#include <exception>

using namespace norvia;

MainWindowImpl::MainWindowImpl(Gui &gui, dp::DataCatalogWithSelection &catalog,
                               sql::DataCatalogTableContext &tableContext, gui::IWindowSystem &windowSystem,
                               gui::ActionManager *actionManager, gui::CloseRequestArbiter &closeArbiter,
                               QObject *parent)
    : QObject(parent), m_gui(gui), m_catalog(catalog), m_windowSystem(windowSystem), m_actionManager(actionManager),
      m_tableContext(tableContext), m_closeArbiter(closeArbiter)
{
    // During construction metaObject() is the one of this class even if a subclass is being built,
    // so the service name doesn't depend on the final type.
    m_gui.dependencyContainer()->registerService(this, QString::fromLatin1(metaObject()->className()));
    m_gui.extensionManager()->registerExtensionConsumer(
        new plugin::ExtensionConsumerAdapter<gui::DataObjectOpenerExtension, MainWindowImpl>(this));
    // Only compared, never followed: the table may have closed since.
    connect(m_gui.selectionManager(), &dp::SelectionManager::changed, this,
            [this](const dp::Table *table) { m_lastSelected = table; });
}

// The plug-ins are told of the unloading while this object and its members are still whole.
MainWindowImpl::~MainWindowImpl()
{
    m_gui.pluginManager()->preUnload();
    // The arbiter holds a plain pointer to the exporter, which dies with the members after this
    // body. It is cleared only if it is still ours, so that an exporter set by someone else stays
    // in place.
    if (m_exporter && m_closeArbiter.exporter() == m_exporter.get())
        m_closeArbiter.setExporter(nullptr);
}

QString MainWindowImpl::defaultWorkspaceFileName() const
{
    // The workspace lies beside the settings file: settings in /home/u/conf/app.ini give
    // /home/u/conf/NorviaWorkspace.mws.
    return QFileInfo(m_gui.settings()->fileName()).absoluteDir().filePath(QStringLiteral("NorviaWorkspace.mws"));
}

gui::WidgetManagerService *MainWindowImpl::widgetManager() const
{
    return m_gui.widgetManagerService();
}

TypedSettings *MainWindowImpl::guiSettings() const
{
    // The lock covers the lookup alone; the returned pointer is used after it has been released.
    QReadLocker lock(&serviceLocator.lock());
    return serviceLocator.get<TypedSettings>();
}

QWidget *MainWindowImpl::parentWidget() const
{
    return m_parentWidget;
}

// The widget also becomes the QObject parent, so deleting it deletes this object; with null the
// object has no parent and its owner must delete it.
void MainWindowImpl::setParentWidget(QWidget *widget)
{
    m_parentWidget = widget;
    setParent(widget);
}

// Returns false when the closing must not go on. Tables without edits are left out of the
// question, and nothing is closed here: that is up to the caller.
bool MainWindowImpl::tryCloseTransactionalTables(const DataObjectRefs &refs)
{
    QList<dp::TransactionalTablePtr> modified;
    for (const auto &table : dp::findTransationalTables(refs)) {
        if (dp::isModified(*table))
            modified.append(table);
    }
    gui::ModifiedTablesDialog dialog(parentWidget());
    // The list and the question are reached through the dialog's UnsavedTableHistory base.
    dp::UnsavedTableHistory &history = dialog;
    history.setAllTables(modified);
    return history.handleUnsavedWork();
}

bool MainWindowImpl::tryCloseAllTransactionalTable()
{
    return tryCloseTransactionalTables(m_catalog.allDataObjectRefs());
}

void MainWindowImpl::prepareToClose()
{
    for (QWidget *widget : widgetManager()->allWidgets()) {
        if (auto *view = qobject_cast<gui::ItemView *>(widget))
            view->prepareToClose();
    }
}











bool MainWindowImpl::closeDataObjects(const QList<dp::DataObjectRefPtr> &dataObjectRefs)
{
    // The question comes before the forced close, which is not preceded by another one. On a
    // refusal no object of the list is closed, not even an unmodified one.
    if (!tryCloseTransactionalTables(dataObjectRefs))
        return false;
    dp::forceCloseDataObjects(dataObjectRefs);
    return true;
}


bool MainWindowImpl::closeAllDataObjects()
{
    return closeDataObjects(m_catalog.allDataObjectRefs());
}




void MainWindowImpl::registerRaster()
{
    // No raster chosen means nothing to do. The first flag is the returnRasterBack of
    // startRasterRegister.
    if (const auto raster = chooseOpenRaster(m_catalog.allDataObjectRefs(), parentWidget()))
        startRasterRegistration(raster, *this, m_gui, true, false);
}












// The menu is looked up by name on each call. Without an action manager, or without a menu of the
// expected type, the path is silently dropped.
void MainWindowImpl::addRecentFile(const QString &path)
{
    if (!m_actionManager)
        return;
    if (QAction *action = m_actionManager->actionByName(QStringLiteral("RecentFilesMenu")))
        if (auto *menu = qobject_cast<gui::RecentFilesMenu *>(action->menu()))
            menu->addRecentFile(path);
}



// Lets the user pick several files and opens them one by one. An exception from one file is noted
// and the rest still get their turn; the failures are shown together at the end.
void MainWindowImpl::openFile()
{
    // Events run between the files: the window may go meanwhile.
    const QPointer<MainWindowImpl> self(this);
    // Whatever happens, the next batch asks again.
    const auto resetMode = qScopeGuard([self] {
        if (self)
            self->resetOpenModeType();
    });
    TypedSettings *settings = m_gui.settings();
    const QString stored = settings->value(DefaultSettingsList::LastOpenPath).toString();
    gui::FileSelector selector(dp::FileProviderOrganizer(m_gui.dataProviders(), false), settings, parentWidget(),
                               gui::checkDirExistsProgressWithDefault(stored));
    selector.setPreferredProviderId(QStringLiteral("TabDataProvider"));
    const QList<QFileInfo> files = selector.selectFiles(false);
    if (files.isEmpty()) {
        QCoreApplication::processEvents();
        return;
    }
    settings->setValue(DefaultSettingsList::LastOpenPath, utils::addSeparator(selector.lastPath()));

    // Both bits together mean that the user cancelled and wants this for the remaining files as
    // well; Ask or ApplyForAll alone does not stop the batch.
    const auto cancelledForAll = [this] {
        return (getTypeShowOpen() & (gui::ApplyForAll | gui::Ask)) == (gui::ApplyForAll | gui::Ask);
    };
    // A cancellation left from earlier would skip every file of this batch, so it is cleared
    // before the loop.
    if (cancelledForAll())
        resetOpenModeType();
    QStringList failures;
    bool failed = false;
    for (const QFileInfo &file : files) {
        // Must come before anything that touches a member, since the event processing at the end
        // of the previous round may have destroyed this object.
        if (!self)
            return;
        // The remaining files are skipped one after another rather than by a return, so the report
        // of earlier failures below is still shown.
        if (cancelledForAll())
            continue;
        try {
            // The overload with a mode is called on purpose: the one without it resets m_openMode
            // after each file, and an answer given for the whole batch would be lost.
            openFile(file.absoluteFilePath(), m_openMode);
        } catch (const std::exception &error) {
            NotificationManager::staticPush(file.fileName(), QString::fromStdString(error.what()),
                                            Notification::Warning, 5000);
            // The chain may be empty. The file then adds no details, but the flag below still
            // brings up the warning.
            const QStringList chain = ErrorTracer::traceFatalError();
            if (!chain.isEmpty()) {
                failures.append(tr("Файл '%1':").arg(file.absoluteFilePath()));
                failures.append(chain.join(QLatin1Char('\n')));
                LOG_ERROR("%s", qPrintable(chain.join(QLatin1Char('\n'))));
            }
            failed = true;
        }
        // Lets the notification and the newly opened windows be painted before the next file.
        QCoreApplication::processEvents();
    }
    if (!self)
        return;
    if (failed) {
        gui::WarningMsg message(tr("Открытие файла"), tr("Некоторые из заданных файлов не были открыты"),
                                QMessageBox::Close);
        message.setDetailedText(failures.join(QLatin1Char('\n')));
        gui::messageDlg(message, parentWidget());
    }
}

bool MainWindowImpl::openFile(const QString &filename)
{
    // The mode is copied into the call first and reset when the call ends, also when it ends by an
    // exception.
    const auto resetMode = qScopeGuard([this] { resetOpenModeType(); });
    return openFile(filename, m_openMode);
}

// A null result means that the file is not of these kinds or that no provider opened it; the
// callers then go on with the general opener.
dp::DataObjectPtr MainWindowImpl::openWebTabFile(const QFileInfo &file)
{
    // The header of a web service's TAB file names no table, nor does a
    // raster's that a plug-in claims, and a table linked to a database
    // opens through its database: the extension of its provider opens it.
    dp::TabFileParser header;
    // The type is read only after a successful parse. A TAB with another source type returns here,
    // before the wait cursor is shown.
    if (!header.parse(file.absoluteFilePath())
        || (header.typeSource() != dp::TabFileParser::Wms && header.typeSource() != dp::TabFileParser::TileServer
            && header.typeSource() != dp::TabFileParser::Raster && header.typeSource() != dp::TabFileParser::Linked))
        return nullptr;
    gui::SaveAppCursor wait;
    return dp::FileOpeningWorkflow(m_gui.dataProviders(), m_gui.tabExtensionManager())
        .tryOpenTabFile(file.absoluteFilePath());
}

// Tries the special cases before the general opener: a missing file, a workspace, then a TAB file
// for openWebTabFile. A workspace doesn't use the open mode. False means that the user has already
// been told why; errors thrown further down pass through to the caller.
bool MainWindowImpl::openFile(const QString &filename, gui::OpenModeType openMode)
{
    const QFileInfo file(filename);
    if (!file.exists()) {
        gui::messageDlg(gui::WarningMsg(tr("Файл не открыт"), tr("Файл не найден %1").arg(filename)), parentWidget());
        return false;
    }
    if (utils::hasSuffix(file, QStringLiteral("mws"))) {
        openWorkspace(file.absoluteFilePath());
        m_gui.settings()->setValue(DefaultSettingsList::LastOpenPath, utils::addSeparator(file.absolutePath()));
        addRecentFile(file.absoluteFilePath());
        return true;
    }
    if (utils::hasSuffix(file, QStringLiteral("tab")))
        if (const dp::DataObjectPtr web = openWebTabFile(file)) {
            addDataObjectFromFile(web, file, openMode);
            addRecentFile(file.absoluteFilePath());
            return true;
        }
    int code = 0;
    {
        // This block ends before the codes are examined, so the wait cursor is gone by the time a
        // message box appears.
        gui::SaveAppCursor wait;
        dp::JsonDefinition definition;
        dp::JsonController::setSource(definition, file.absoluteFilePath());
        MainJsonOpener opener(this);
        opener.bindExtensions(*m_gui.extensionManager());
        opener.setOpenMode(openMode);
        code = opener.open(definition, &m_gui, m_catalog.subCatalog());
    }
    // Both codes are reported as an unknown file type.
    if (code == 0 || code == -1) {
        gui::messageDlg(gui::WarningMsg(tr("Файл не открыт"), tr("Неизвестный тип файла '%1'").arg(filename)),
                        parentWidget());
        return false;
    }
    // A cancellation is logged but counts as handled: the result is true and no warning appears.
    if (code == -2)
        LOG_INFO("%s", qPrintable(tr("Отмена открытия файла")));
    return true;
}

// Opens a file with a remembered provider and without asking for a driver. Unlike openFile, it
// shows no message when no opener fits and returns false on a cancellation.
bool MainWindowImpl::openWithCategory(const QString &filename, const QString &providerId, gui::OpenModeType openMode)
{
    const QFileInfo file(filename);
    // Missing files and workspaces need no provider, so openFile deals with them, its message
    // included.
    if (!file.exists() || utils::hasSuffix(file, QStringLiteral("mws")))
        return openFile(filename, openMode);
    if (utils::hasSuffix(file, QStringLiteral("tab")))
        if (const dp::DataObjectPtr web = openWebTabFile(file)) {
            addDataObjectFromFile(web, file, openMode);
            return true;
        }
    gui::SaveAppCursor wait;
    // The saved provider first, then any for the suffix.
    QStringList ids;
    // With "GdalDataProvider" as the id the list is {"GdalDataProvider", ""} and there are two
    // attempts; without an id there is just the second, open one.
    if (!providerId.isEmpty())
        ids << providerId;
    ids << QString();
    for (const QString &id : qAsConst(ids)) {
        dp::JsonDefinition definition;
        dp::JsonController::setSource(definition, file.absoluteFilePath());
        if (!id.isEmpty())
            dp::JsonController::setOpenWith(definition, id);
        MainJsonOpener opener(this);
        opener.bindExtensions(*m_gui.extensionManager());
        opener.setOpenMode(openMode);
        opener.setAskForDriver(false);
        const int code = opener.open(definition, &m_gui, m_catalog.subCatalog());
        // A cancellation ends the search, so the user isn't asked again by the next attempt. Only
        // 0 and -1 lead on to it.
        if (code == -2)
            return false;
        if (code != 0 && code != -1)
            return true;
    }
    return false;
}

// The catalog gets the object first, and the mode then decides what is shown. An object whose
// layer is missing or refused stays in the catalog and is still returned, so a result doesn't
// prove that anything is visible.
dp::DataObjectPtr MainWindowImpl::addDataObject(const dp::DataObjectPtr &object, OpenModeType mode)
{
    // Checked outside the try block, because the handler below reads the object's name and type.
    if (!object)
        throw err::NullArgument("dataObject");
    try {
        m_catalog.add(object);
        // ApplyForAll only says how far an answer reaches. Without stripping it, CatalogOnly |
        // ApplyForAll would not equal CatalogOnly and the object would be shown.
        const int plain = int(mode) & ~int(gui::ApplyForAll);
        if (plain == gui::CatalogOnly)
            return object;
        auto table = std::dynamic_pointer_cast<dp::Table>(object);
        // An object without geometry has no layer to offer, so it goes to a table window whatever
        // the remaining mode is.
        if (plain == gui::TableOnly || !object->isSpatial()) {
            if (table)
                showTableData(table);
            return object;
        }
        std::unique_ptr<render::Layer> owned = layerFor(object);
        // Ownership passes on only when addLayer accepts the layer; otherwise the unique_ptr
        // deletes it on return.
        if (!owned || !addLayer(owned.get(), mode))
            return object;
        render::Layer *layer = owned.release();
        // The layer is asked for its map because only one that has reached a map can be made the
        // editable one there.
        if ((int(mode) & gui::EditableLayer) && layer->map())
            layer->map()->setEditableLayer(layer);
        return object;
    } catch (...) {
        // Nesting keeps the original error reachable underneath the text that names the object and
        // its type.
        std::throw_with_nested(std::runtime_error(
            tr("Добавление объекта %0 (тип %1) прошло неудачно")
                .arg(object->name(), QString::fromLatin1(object->metaObject()->className()))
                .toStdString()));
    }
}

dp::DataObjectPtr MainWindowImpl::registerDataObject(const dp::DataObjectPtr &object, OpenModeType mode)
{
    // Rasters go through the binding step first, other objects straight into the catalog.
    if (auto raster = std::dynamic_pointer_cast<dp::Raster>(object))
        return addOpenRaster(raster, mode);
    return addDataObject(object, mode);
}

void MainWindowImpl::onDataObjectReady(const dp::DataObjectPtr &dataObject)
{
    addDataObject(dataObject, gui::Ask);
}

// Gives a table its transaction log and replays the edits found there. Null means that the user
// declined to open the file read-only, so callers must check the result.
dp::DataObjectPtr MainWindowImpl::wrapAndRecover(const dp::DataObjectPtr &object, const QFileInfo &file,
                                                 QWidget *parent)
{
    // Without write access to the file no log is made, and the object comes back unwrapped.
    if (!file.isWritable())
        return object;
    // Keeps track of how far the try block got: still the bare object if wrapping failed, already
    // the wrapped table if the replay failed.
    dp::DataObjectPtr current = object;
    try {
        current = transactional::wrapIfTable(object, transactional::logFileFor(file.absoluteFilePath(), *object));
        if (transactional::recoverHistory(current)) {
            const QString text = tr("Изменения в таблице %1 были восстановлены").arg(file.fileName());
            NotificationManager::staticPush(tr("Восстановление изменений"), text, Notification::Information, 5000);
            LOG_DEBUG("%s", qPrintable(text));
        }
        return current;
    } catch (const std::exception &) {
        const QString chain = ErrorTracer::errorListAsHtml(ErrorTracer::traceFatalError());
        gui::WarningMsg message(tr("Создание файла транзакций"),
                                tr("При создании файла транзакций возникла следующая ошибка:<br/><br/>%0<br/>"
                                   "Продолжить открытие этого файла в режиме только для чтения?")
                                    .arg(chain),
                                QMessageBox::Yes | QMessageBox::Abort);
        // Enter alone therefore abandons the file instead of opening it read-only.
        message.setDefaultButton(QMessageBox::Abort);
        message.setTextFormat(Qt::RichText);
        if (gui::messageDlg(message, parent) != QMessageBox::Yes)
            return nullptr;
    }
    // Read-only for real: no edit reaches the table, and the log stays for a later try.
    auto transactionalTable = std::dynamic_pointer_cast<dp::TransactionalTable>(current);
    // Wrapping itself failed, so an editable table gets a wrapper without a log file, just to
    // carry the read-only flag. An object that isn't an editable table is returned as it is.
    if (!transactionalTable)
        if (auto editable = std::dynamic_pointer_cast<dp::EditableTable>(object))
            transactionalTable = std::make_shared<dp::TransactionalTable>(editable);
    if (!transactionalTable)
        return current;
    transactionalTable->setReadOnly(true);
    return transactionalTable;
}

dp::DataObjectPtr MainWindowImpl::addDataObjectFromFile(const dp::DataObjectPtr &object, const QFileInfo &file,
                                                        OpenModeType mode)
{
    // After a refusal the file enters neither the catalog nor the list of recent files.
    const dp::DataObjectPtr wrapped = wrapAndRecover(object, file, parentWidget());
    if (!wrapped)
        return nullptr;
    addDataObject(wrapped, mode);
    addRecentFile(file.absoluteFilePath());
    return wrapped;
}

// The mode combines the question of where to show the table with EditableLayer, so that a layer
// that reaches a map becomes its editable one at once.
void MainWindowImpl::createFile()
{
    gui::CreateFile dialog(&m_gui, &m_catalog, parentWidget());
    const dp::DataObjectPtr object = dialog.exec();
    if (!object)
        return;
    // A new table has no edits of an earlier run to bring back.
    addDataObject(transactional::wrapIfTable(object, transactional::logFileFor(dialog.fileName())),
                  OpenModeType(gui::Ask | gui::EditableLayer));
    addRecentFile(dialog.fileName());
}
