/*
 * Saves the main window's state as a workspace document and rebuilds windows from one, to and from
 * a file or a string. The save and load contexts are adapters: WorkspaceSaver and WorkspaceLoader
 * work through them and reach the catalog and windows of MainWindowImpl. On loading, a source is
 * first looked for among the open objects and then located on disk, with a question to the user if
 * it is missing, before it is opened into the catalog. Views are then made and registered through
 * the same methods that new windows use. Map and table views are duplicated by a save and load in
 * memory, reports by a direct copy.
 */
#include <norvia/app/MainJsonOpener.h>
#include <norvia/app/MainWindowImpl.h>
#include <norvia/app/MainWindowWorkspace.h>

#include <norvia/Gui.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/LegendView.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/SqlQueryDialog.h>
#include <norvia/gui/WindowSystem.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/NotificationManager.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Definitions.h>
#include <norvia/dp/Table.h>
#include <norvia/render/Layer.h>
#include <norvia/render/Map.h>
#include <norvia/render/Report.h>
#include <norvia/core/sql/QueryService.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/Paths.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMdiSubWindow>
#include <QProgressDialog>
#include <QStandardPaths>

using namespace norvia;

namespace {

QString loadTitle() { return QObject::tr("Ошибки при загрузке рабочего набора"); }

// The separator stands between the text and the pattern: the save dialog passes a space, the open
// dialog an empty string.
QString workspaceFilter(const char *separator)
{
    return QObject::tr("Файлы рабочего набора") + QLatin1String(separator) + QStringLiteral("(*.mws)");
}

QString lastWorkspaceDirectory(Gui &gui)
{
    return gui::checkDirExistsProgressWithDefault(gui.settings()->value(DefaultSettingsList::LastPathWorkspace).toString());
}

// Starts at the widget itself and climbs its parents, since a map or report view sits inside a
// scroll area and not directly in the sub-window. Null means that the widget is in no sub-window.
QMdiSubWindow *subWindowOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w))
            return sub;
    return nullptr;
}

// Gives the absolute path of the file behind an object, from its source definition first and from
// its TAB file otherwise. An empty string means that there is no file, so openObjectOfFile will
// not match it to a real path.
QString filePathOf(const dp::DataObjectPtr &object)
{
    if (auto source = object->originalSource())
        if (auto *file = dynamic_cast<const dp::FileDefinition *>(source->dataSourceDefinition().get()))
            return QFileInfo(file->path()).absoluteFilePath();
    // A web service opened from its TAB file.
    if (const auto properties = object->properties(); properties && !properties->tabFile().isEmpty())
        return QFileInfo(properties->tabFile()).absoluteFilePath();
    return {};
}

} // namespace

// ---- save context ------------------------------------------------------

MainWindowWorkspaceSaveContext::MainWindowWorkspaceSaveContext(MainWindowImpl *impl)
    : m_impl(impl), m_openers(*impl->gui().extensionManager())
{
}

dp::DataCatalog *MainWindowWorkspaceSaveContext::catalog() const { return m_impl->dataCatalog(); }

QList<QWidget *> MainWindowWorkspaceSaveContext::windows() const { return m_impl->windowSystem().subWindows(); }

QWidget *MainWindowWorkspaceSaveContext::content(QWidget *window) const
{
    return m_impl->windowSystem().getContent(window);
}

QWidget *MainWindowWorkspaceSaveContext::activeWindow() const { return m_impl->windowSystem().currentSubWindow(); }

ItemViewWorkspaceSaveContext::ItemViewWorkspaceSaveContext(MainWindowImpl *impl, QWidget *view)
    : MainWindowWorkspaceSaveContext(impl), m_window(subWindowOf(view))
{
}

// Narrows the saver's view to one window, which is how duplicateView saves a single view with the
// ordinary saver. A view outside any sub-window gives an empty list.
QList<QWidget *> ItemViewWorkspaceSaveContext::windows() const
{
    return m_window ? QList<QWidget *>{m_window.data()} : QList<QWidget *>();
}

QWidget *ItemViewWorkspaceSaveContext::activeWindow() const { return m_window; }

// ---- load context ------------------------------------------------------

MainWindowWorkspaceLoadContext::MainWindowWorkspaceLoadContext(MainWindowImpl *impl)
    : m_impl(impl), m_openers(*impl->gui().extensionManager())
{
}

dp::DataCatalog *MainWindowWorkspaceLoadContext::catalog() const { return m_impl->dataCatalog(); }

// Finds an open object by file, so that loading does not open the same source twice. Paths are
// made absolute and then compared as text, so letter case counts.
dp::DataObjectPtr MainWindowWorkspaceLoadContext::openObjectOfFile(const QString &path, const QString &objectName) const
{
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (const dp::DataObjectPtr &object : m_impl->dataCatalog()->openObjects()) {
        if (filePathOf(object) != wanted)
            continue;
        const auto named = std::dynamic_pointer_cast<const dp::NamedObjectDefinition>(object->definition());
        // One file can hold several objects, so a given name must match as well. Without a name
        // the first open object of that file is taken.
        if (objectName.isEmpty() || (named && named->name() == objectName))
            return object;
    }
    return nullptr;
}

// The path is both input and output: it changes only when the user picks a file, and a cancelled
// dialog returns false and leaves it as it was.
bool MainWindowWorkspaceLoadContext::askForMissingFile(QString &path) const
{
    const QFileInfo file(path);
    const QString start = utils::upDirToExisting(
        QDir(m_impl->gui().settings()->value(DefaultSettingsList::LastOpenPath).toString()),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // For roads.tab the filters are "roads.tab", "*.tab" and "*", so the dialog starts with the
    // exact name and can be widened step by step.
    const QString filters = QStringList{file.fileName(), QStringLiteral("*.%1").arg(file.suffix()), QStringLiteral("*")}
                                .join(QStringLiteral(";;"));
    const QString located = gui::getOpenFileName(
        nullptr, QObject::tr("Файл '%1' не найден. Укажите его местоположение").arg(file.fileName()), start, filters);
    if (located.isEmpty())
        return false;
    path = QFileInfo(located).absoluteFilePath();
    // Remembered at once, so the question about the next missing file starts in the folder where
    // this one was found.
    m_impl->gui().settings()->setValue(DefaultSettingsList::LastOpenPath,
                                       utils::addSeparator(QFileInfo(located).absolutePath()));
    return true;
}

// Returns the path of an existing file or throws OperationAborted, so callers need not check the
// result. The user is asked only after the lookup by the saved path has failed.
QString MainWindowWorkspaceLoadContext::locateFile(const QString &savedPath) const
{
    QString path = utils::lookUpExistingFileInDirectory(QFileInfo(savedPath)).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        // Back to the saved path, so that the question names the file as the workspace knows it.
        path = savedPath;
        if (!askForMissingFile(path) || !QFileInfo(path).isFile())
            throw err::OperationAborted(QObject::tr("Невозможно открыть рабочий набор из-за отсутствующих файлов."));
    }
    return path;
}

dp::DataObjectPtr MainWindowWorkspaceLoadContext::openSourceJson(const dp::JsonDefinition &definition)
{
    const QString saved = dp::JsonController::source(definition);
    if (saved.isEmpty())
        return openJsonDefinition(definition);
    // A source may be a folder (a tile pyramid) or a web service: one that
    // exists is used as it stands, the file dialog would only ask for it again.
    const QString scheme = QUrl(saved).scheme();
    // A Windows path such as C:/data/roads.tab parses with a drive letter as its scheme. It
    // matches neither http nor https and goes on to the file lookup.
    if (QFileInfo(saved).isDir() || scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return openJsonDefinition(definition);
    // The definition is copied because the argument is const. The located path has to be in place
    // before the call below, which compares the source with the files already open.
    dp::JsonDefinition located = definition;
    dp::JsonController::setSource(located, locateFile(saved));
    return openJsonDefinition(located);
}

dp::DataObjectPtr MainWindowWorkspaceLoadContext::openJson(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Fails for text that does not parse and also for valid JSON whose top level is an array.
    if (!json.isObject())
        throw std::invalid_argument(
            QObject::tr("Определение JSON не читается: %1").arg(error.errorString()).toStdString());
    return openJsonDefinition(dp::JsonDefinition(json.object()));
}

dp::DataObjectPtr MainWindowWorkspaceLoadContext::openQuery(const QString &text, const QString &dialect)
{
    // Trimmed before the comparison below, so spaces or line breaks around the text do not make
    // the same query look new.
    const sql::DialectQuery query{text.trimmed(), sql::dialectId(dialect)};
    // A negative id marks an unknown dialect. It is refused before the open queries are compared.
    if (query.dialectId < 0)
        throw std::invalid_argument(QObject::tr("Неизвестный диалект SQL '%1'").arg(dialect).toStdString());
    dp::DataCatalog *catalog = m_impl->dataCatalog();
    // A workspace loaded twice shows the query already open.
    for (const dp::DataObjectPtr &open : catalog->openObjects())
        if (const auto *table = dynamic_cast<const sql::QueryTable *>(open.get()); table && table->query() == query)
            return open;
    // Needed only for a query that is not open yet, so one found above is returned even without a
    // service.
    sql::QueryService *service = sql::QueryService::of(&m_impl->gui());
    if (!service)
        throw std::runtime_error(QObject::tr("SQL недоступен: ядро запросов не запущено").toStdString());
    // The name is made unique within the catalog, since every restored query starts from the same
    // base name.
    const auto table = gui::runQueryWithProgress(*service, query, catalog->uniqueName(QStringLiteral("Query")),
                                                 m_impl->parentWidget());
    catalog->add(table);
    return table;
}

// Shared last step of openSourceJson and openJson. It returns an object or throws, and never gives
// null.
dp::DataObjectPtr MainWindowWorkspaceLoadContext::openJsonDefinition(const dp::JsonDefinition &definition)
{
    const QString source = dp::JsonController::source(definition);
    if (!source.isEmpty())
        if (dp::DataObjectPtr open = openObjectOfFile(source, dp::JsonController::object(definition)))
            return open;
    MainJsonOpener opener(m_impl);
    opener.bindExtensions(*m_impl->gui().extensionManager());
    // The object goes into the catalog without a window, because the loader creates the windows
    // itself from the saved document.
    opener.setOpenMode(gui::CatalogOnly);
    opener.open(definition, &m_impl->gui(), m_impl->dataCatalog()->subCatalog());
    if (opener.placedObjects().isEmpty())
        throw std::logic_error(
            QObject::tr("В файле рабочего набора недостаточно информации для открытия источника данных").toStdString());
    // If the definition placed several objects, the first one stands for the source.
    return opener.placedObjects().first();
}

// The file is checked against the open objects after it has been located, because its path may
// differ from the saved one.
dp::DataObjectPtr MainWindowWorkspaceLoadContext::openSourceFile(const QString &savedPath, const QString &providerId)
{
    const QString path = locateFile(savedPath);
    if (dp::DataObjectPtr open = openObjectOfFile(path))
        return open;
    // The provider it was saved with; a load never stops on the choice of one.
    if (!m_impl->openWithCategory(path, providerId, gui::CatalogOnly))
        return nullptr;
    // openWithCategory reports only success, so the new object is found again by its path. This
    // can still give null, so the caller has to test it.
    return openObjectOfFile(path);
}

void MainWindowWorkspaceLoadContext::clearMessages()
{
    m_errors.clear();
    m_warnings.clear();
}

void MainWindowWorkspaceLoadContext::addWarning(const gui::LoadMessage &message) { m_warnings.append(message); }

void MainWindowWorkspaceLoadContext::addError(const gui::LoadMessage &message) { m_errors.append(message); }

// Turns the messages gathered during a load into notifications and at most one message box. The
// lists are not emptied here; clearMessages does that.
void MainWindowWorkspaceLoadContext::reportMessages()
{
    const gui::LoadReport report = gui::composeLoadReport(m_errors, m_warnings);
    for (const QString &text : report.notifications)
        NotificationManager::staticPush(loadTitle(), text, Notification::Warning, 5000);
    if (!report.hasBox)
        return;
    gui::ErrorMsg box(loadTitle(), report.boxText, QMessageBox::Ok);
    box.setDetailedText(report.boxDetail);
    gui::messageDlg(box, m_impl->parentWidget());
}

QWidget *MainWindowWorkspaceLoadContext::showTable(const dp::DataObjectPtr &object)
{
    if (auto table = std::dynamic_pointer_cast<dp::Table>(object))
        return m_impl->showTableData(table);
    return nullptr;
}

// Follows the naming rule of layerFor but returns a plain pointer, so whoever calls this has to
// take care of the layer. Null means that none could be made.
render::Layer *MainWindowWorkspaceLoadContext::createLayer(const dp::DataObjectPtr &object)
{
    render::Layer *layer = m_impl->gui().createLayerForDataObject(object);
    if (layer && layer->name().isEmpty())
        layer->setName(object->name());
    return layer;
}

QSizeF MainWindowWorkspaceLoadContext::defaultViewSize() const
{
    const QWidget *area = m_impl->windowSystem().widget();
    const QRect r = area ? area->rect() : QRect();
    // The same double rounding as in placeNewWindow, so both arrive at the same size: a side of
    // 500 gives 1000 / 3 = 333. Without an area the result is 0 by 0.
    const auto third = [](int side) { return double(gui::roundHalfUp(gui::roundHalfUp(2.0 * side) / 3.0)); };
    return {third(r.width()), third(r.height())};
}

// The view is made without a parent and gets its size here, before addMapView puts it into a
// scroll area and a window.
gui::MapView *MainWindowWorkspaceLoadContext::createMapView(render::Map *map)
{
    gui::MapView *view = m_impl->gui().createMapView(map, nullptr);
    const QSizeF size = defaultViewSize();
    view->resize(gui::roundHalfUp(size.width()), gui::roundHalfUp(size.height()));
    return view;
}

void MainWindowWorkspaceLoadContext::addMapView(gui::MapView *view) { m_impl->addMapView(view); }

gui::ReportView *MainWindowWorkspaceLoadContext::showReport(render::Report *report)
{
    gui::ReportView *view = m_impl->gui().createReportView(report, m_impl->windowSystem().widget());
    m_impl->addReportView(view);
    return view;
}

// Same order as newLegend: fill, attach to the map view, then show, because the window is sized
// from the legends. A null map view gives null.
gui::LegendView *MainWindowWorkspaceLoadContext::showLegend(gui::MapView *mapView)
{
    gui::LegendView *view = m_impl->createLegendView(mapView);
    if (view) {
        view->initAllFromMapView();
        mapView->addLegend(view->legendItemGroup());
        m_impl->addLegendView(view, MainWindowImpl::Arrange);
    }
    return view;
}

void MainWindowWorkspaceLoadContext::setWindowTitle(QWidget *view, const QString &title)
{
    m_impl->windowSystem().setWindowTitle(view, title);
}

// Restores position and state of a view's window, so it has to run after the view was added; a
// view without a sub-window is skipped.
void MainWindowWorkspaceLoadContext::setWindowParameters(QWidget *view, const gui::WindowParameters &parameters,
                                                         bool activate)
{
    QMdiSubWindow *sub = subWindowOf(view);
    if (!sub)
        return;
    // A null rectangle leaves the window where placeNewWindow put it. The geometry is set before
    // the state, so a maximized window has a normal size to return to.
    const QRect geometry = gui::windowGeometry(parameters);
    if (!geometry.isNull())
        sub->setGeometry(geometry);
    // The minimized case and unknown values return at once, so activate has no effect on them:
    // activation would work against the minimized state. Normal and maximized windows go on to the
    // activation below.
    switch (parameters.state) {
    case 1:
        sub->showMinimized();
        return;
    case 2:
        sub->showMaximized();
        break;
    case 0:
        sub->showNormal();
        break;
    default:
        return;
    }
    if (activate) {
        m_impl->setActiveSubWindow(view);
        sub->raise();
    }
}

// ---- operations of the main window --------------------------------------

void MainWindowImpl::saveWorkspace(const QString &path)
{
    // The document is built completely before the file is written, so a failure while collecting
    // the state leaves an existing file untouched.
    MainWindowWorkspaceSaveContext context(this);
    gui::WorkspaceSaver saver(path, context);
    // Warnings do not stop the save; they appear as notifications while it runs.
    connect(&saver, &gui::WorkspaceSaver::warning, this,
            [](const QString &text) { NotificationManager::staticPush(QString(), text, Notification::Warning, 5000); });
    const std::unique_ptr<gui::mxp::Workspace> document = saver.save();
    document->saveFile(path);
}

QString MainWindowImpl::saveWorkspaceToString()
{
    MainWindowWorkspaceSaveContext context(this);
    // With no target file the saver gets an empty path, and its warnings are not connected to
    // notifications here.
    gui::WorkspaceSaver saver(QString(), context);
    return saver.save()->saveString();
}

void MainWindowImpl::saveWorkspace()
{
    QString path = gui::getSaveFileName(parentWidget(), tr("Сохранение рабочего набора"), lastWorkspaceDirectory(m_gui),
                                        workspaceFilter(" "));
    if (path.isEmpty())
        return;
    // The suffix is settled before saving, so the file written and the entry in the recent list
    // have the same name.
    path = utils::assignSuffix(path, QStringLiteral("mws"));
    // The recent list and the last folder are updated after this call, so an exception from it
    // leaves both as they were.
    saveWorkspace(path);
    addRecentFile(path);
    m_gui.settings()->setValue(DefaultSettingsList::LastPathWorkspace,
                               utils::addSeparator(QFileInfo(path).absolutePath()));
}

namespace {

// Common to loading from a file and from a string. It runs on the calling thread and returns when
// the load is over, with the progress dialog as a local that closes on return and on an exception
// alike.
void loadDocument(MainWindowImpl *impl, const QString &name, const gui::mxp::Workspace &document)
{
    MainWindowWorkspaceLoadContext context(impl);
    gui::WorkspaceLoader loader(name, context, impl);
    QProgressDialog progress(impl->parentWidget());
    progress.setWindowTitle(gui::BaseMsg::DefaultTitle);
    progress.setLabelText(QObject::tr("Открытие данных"));
    // There is no cancel button because the load has no way to be stopped halfway from here.
    progress.setCancelButton(nullptr);
    // Shows the dialog at once instead of after Qt's usual delay.
    progress.setMinimumDuration(0);
    QObject::connect(&loader, &gui::WorkspaceLoader::progressOpenSources, &progress,
                     [&progress](const QString &source, int value, int maximum) {
                         // The maximum is set before the value, so that the value is judged
                         // against the current range and not the previous one.
                         progress.setMaximum(maximum);
                         progress.setValue(value);
                         progress.setLabelText(QObject::tr("Открытие %1").arg(source));
                         // The load keeps the event loop busy, so events are handled here or the
                         // dialog would not repaint between sources. Other queued events run at
                         // this point too.
                         QCoreApplication::processEvents();
                     });
    QCoreApplication::processEvents();
    loader.load(document);
}

} // namespace

void MainWindowImpl::openWorkspace(const QString &path)
{
    gui::mxp::Workspace document;
    document.loadFile(path);
    loadDocument(this, path, document);
}

void MainWindowImpl::openWorkspaceFromString(const QString &data)
{
    gui::mxp::Workspace document;
    document.loadFromString(data);
    // The name is empty because text from a string has no file behind it.
    loadDocument(this, QString(), document);
}

void MainWindowImpl::openWorkspace()
{
    const QString path = gui::getOpenFileName(parentWidget(), tr("Открытие рабочего набора"),
                                              lastWorkspaceDirectory(m_gui), workspaceFilter(""));
    if (path.isEmpty())
        return;
    // Settings and recent list change only after a load that did not throw; openReportTemplate
    // stores its folder beforehand.
    openWorkspace(path);
    m_gui.settings()->setValue(DefaultSettingsList::LastPathWorkspace,
                               utils::addSeparator(QFileInfo(path).absolutePath()));
    addRecentFile(path);
}

// A template is loaded as an ordinary workspace. It uses the general last-open folder, not the
// workspace one, and is not added to the recent files.
void MainWindowImpl::openReportTemplate()
{
    const QString start = gui::checkDirExistsProgressWithDefault(
        m_gui.settings()->value(DefaultSettingsList::LastOpenPath).toString());
    const QString path = gui::getOpenFileName(parentWidget(), tr("Открытие шаблона отчета"), start,
                                              tr("Файлы шаблонов") + QStringLiteral("(*.tmpl)"));
    if (path.isEmpty())
        return;
    // Kept even when the load fails.
    m_gui.settings()->setValue(DefaultSettingsList::LastOpenPath, utils::addSeparator(QFileInfo(path).absolutePath()));
    openWorkspace(path);
}

namespace {

// Copies a view by saving its window to a document in memory and loading that document again. The
// save context limits the document to this one window, so the others are not copied along.
void duplicateView(MainWindowImpl *impl, QWidget *view)
{
    if (!view)
        return;
    ItemViewWorkspaceSaveContext saveContext(impl, view);
    gui::WorkspaceSaver saver(QString(), saveContext);
    const std::unique_ptr<gui::mxp::Workspace> document = saver.save();
    ItemViewWorkspaceLoadContext loadContext(impl);
    gui::WorkspaceLoader loader(QString(), loadContext, impl);
    loader.load(*document);
}

} // namespace

void MainWindowImpl::duplicateMapView(gui::MapView *view) { duplicateView(this, view); }

void MainWindowImpl::duplicateTableView(gui::TableWindow *view) { duplicateView(this, view); }

// Copies the report view directly instead of going through a workspace document, and does nothing
// for a view without a report.
void MainWindowImpl::duplicateReportView(gui::ReportView *view)
{
    if (!view || !view->report())
        return;
    auto *report = new render::Report;
    gui::ReportView *copy = m_gui.createReportView(report, m_windowSystem.widget());
    // Ties the new report's lifetime to the copy, as newReport does for a fresh one.
    report->setParent(copy);
    // The content is copied before the view is registered; addReportView then sets the title and
    // the scale, so those two do not come from the original.
    copy->copyFrom(*view);
    addReportView(copy);
}
