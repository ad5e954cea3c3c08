/*
 * Leads from a chosen WMTS server to an open layer and, if wanted, its TAB file. Choosing a server
 * empties the list and queues a capabilities read to a client living on the worker thread; the
 * client's signal returns to the dialog's thread and fills the list, where items carry their GDAL
 * sub-dataset name under Qt::UserRole. Accepting takes that name, reads the layer's parameters on
 * the calling thread, opens the layer and may write the file. These steps share the current
 * client, which holds the address, the credentials and the layers read.
 */
#include <norvia/wmts/RegisterWmtsDialog.h>

#include <norvia/wmts/WmtsServerPropertyDialog.h>
#include <norvia/wmts/WmtsTabFile.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Gui.h>
#include <norvia/Logger.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataObject.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/WidgetStatePreserve.h>
#include <norvia/utils/Paths.h>
#include <norvia/yarvik/WebListView.h>
#include <norvia/yarvik/WebUrl.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QTextStream>
#include <QVBoxLayout>

namespace norvia {

namespace {

// The deleter of the clients' shared pointers. The last reference may be dropped on the dialog's
// thread while the client lives on the worker, where a plain delete could destroy it in the middle
// of a read.
void deleteOnItsThread(WmtsDownloader *downloader)
{
    // The worker deletes it once a read it runs has returned.
    downloader->deleteLater();
}

void showError(QWidget *parent, const QString &text)
{
    gui::messageDlg(gui::ErrorMsg(QCoreApplication::translate("RegisterWmtsDialog", "Открытие WMTS"), text), parent);
}

} // namespace

// The layout and the list become children of the form, which frees them; the struct keeps plain
// pointers and must not delete them.
void RegisterWmtsWidget::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("RegisterWmtsWidget"));
    form->resize(492, 364);
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    form->setWindowTitle(QCoreApplication::translate("RegisterWmtsWidget", "Открытие WMTS"));
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    listView = new WebListView(form);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    listView->setEditTriggers(QAbstractItemView::SelectedClicked);
    gridLayout->addWidget(listView, 0, 0, 1, 1);
}

// Construction alone is not enough: init_impl, which connects the list and starts the worker, is
// virtual and cannot be reached from a base constructor, so init() follows here.
RegisterWmtsDialog *RegisterWmtsDialog::create(WmtsDataProvider *provider, dp::DataCatalog *catalog, Gui *gui,
                                               QWidget *parent)
{
    auto *dialog = new RegisterWmtsDialog(provider, catalog, gui, parent);
    dialog->init(QStringLiteral("RegisterWmtsDialog"));
    return dialog;
}

RegisterWmtsDialog::RegisterWmtsDialog(WmtsDataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent)
    : RegisterWebDialog(gui, parent), m_form(std::make_unique<RegisterWmtsWidget>()), m_provider(provider),
      m_catalog(catalog)
{
    m_thread.setObjectName(QStringLiteral("RegisterWmtsWorker"));
    auto *layout = new QVBoxLayout(contentArea());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new QWidget(contentArea());
    m_form->setupUi(form);
    layout->addWidget(form);
    setWindowTitle(form->windowTitle());
    resize(492 + 120, 364 + 120);
    setTabOrder(detailsButton(), m_form->listView);
    setTabOrder(m_form->listView, okButton());
    new gui::WidgetStatePreserve(this, QStringLiteral("RegisterWmts"));
}

RegisterWmtsDialog::~RegisterWmtsDialog()
{
    // Released first, so that the worker frees them before it stops.
    if (m_downloader)
        m_downloader->disconnect(this);
    m_downloader.reset();
    m_downloaders.clear();
    // quit() ends the worker's event loop once a running read has returned, and wait() blocks
    // until then. Destroying a QThread that still runs would abort the program.
    m_thread.quit();
    m_thread.wait();
}

void RegisterWmtsDialog::init_impl()
{
    connect(m_form->listView, qOverload<const QList<QStandardItem *> &>(&WebListView::selectionChanged), this,
            &RegisterWmtsDialog::onSelectionChanged);
    // A double click takes the same way as OK, with the same checks and error messages.
    connect(m_form->listView, &QAbstractItemView::doubleClicked, this, &RegisterWmtsDialog::accept);
    // Without a running worker, queued reads would never start and released clients would not be
    // deleted.
    m_thread.start(QThread::currentThread()->priority());
}

RegisterWebDialog::PropertyDialogFactory RegisterWmtsDialog::createPropertyDialog()
{
    // The factory captures this dialog and makes it the parent, so it may be called only while the
    // dialog lives.
    return [this](const ServerPropertyDialogPars &pars) { return new WmtsServerPropertyDialog(pars, this); };
}

void RegisterWmtsDialog::onDetailsImpl()
{
    // Before a server is chosen there is no client, and before a successful read its parameters
    // are empty; in both cases no details open.
    if (!m_downloader)
        return;
    const QMap<QString, QString> params = m_downloader->serverParams();
    if (!params.isEmpty())
        ServerDetailDialog::showDialog(params, this);
}

void RegisterWmtsDialog::cbServersCurrentIndexChanged_impl(const QString &, const QJsonObject &server)
{
    if (server.isEmpty())
        return;
    // The view lets go of the model before it is deleted. The pointer is then cleared, as
    // capabilitiesReady deletes whatever it still names.
    m_form->listView->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
    setCapabilityElementEnabled(false);
    // The address comes from the line edit, the credentials from the server's stored entry.
    resetDownloader(urlLineEdit()->text(), authenticatorFromJson(server));
    QCoreApplication::processEvents();
    // Only queues the read and returns; the answer arrives later through the signals connected in
    // resetDownloader. For an unchanged address the client is kept and reads again.
    m_downloader->retrievingCapabilities();
    // The list is empty now, so OK stays off until onSelectionChanged reports a chosen layer.
    setOkButtonEnabled(false);
}

std::shared_ptr<WmtsDownloader> RegisterWmtsDialog::getDownloaderByUrl(const QString &url, const QAuthenticator &auth)
{
    if (const auto found = m_downloaders.value(url))
        return found;
    std::shared_ptr<WmtsDownloader> downloader(new WmtsDownloader(url, auth), deleteOnItsThread);
    // Makes the client's queued slots run on the worker. Qt allows the move only for an object
    // without a parent and only from the thread it lives on.
    downloader->moveToThread(&m_thread);
    return downloader;
}

void RegisterWmtsDialog::resetDownloader(const QString &url, const QAuthenticator &auth)
{
    // The current client already serves this address and is connected; going on would replace it
    // for nothing.
    if (m_downloader && m_downloader->urlCapabilities() == url)
        return;
    if (m_downloader)
        m_downloader->disconnect(this);
    // The assignment drops the dialog's reference to the old client; if it was the last, deletion
    // is posted to the worker.
    m_downloader = getDownloaderByUrl(url, auth);
    // Answers already queued by a replaced client are ignored.
    WmtsDownloader *current = m_downloader.get();
    // With the dialog as context, the lambda runs on the dialog's thread though the signal is sent
    // from the worker, so it may touch widgets. The captured pointer is only compared, not
    // followed, so it does no harm once that client is gone.
    connect(current, &WmtsDownloader::capabilitiesReady, this, [this, current] {
        if (m_downloader.get() == current)
            capabilitiesReady();
    });
    // After an error nothing here fills the list, which stays empty as the server change left it.
    connect(current, &WmtsDownloader::errorServer, this, [this, current](const QString &detail) {
        if (m_downloader.get() == current)
            showErrorMessageDetail(this, tr("Ошибка сервера"), detail);
    });
}

void RegisterWmtsDialog::capabilitiesReady()
{
    auto *model = new QStandardItemModel(this);
    for (const WmtsLayerProperties &layer : m_downloader->layerProperties()) {
        auto *item = new QStandardItem(layer.description);
        // The user sees the description; openDataObject and acceptImpl need the sub-dataset name
        // and read it back from this role.
        item->setData(layer.name, Qt::UserRole);
        item->setEditable(false);
        model->appendRow(item);
    }
    // The view gets the new model before the old one is deleted. This also gives it a new
    // selection model, so the current index can be set only afterwards.
    m_form->listView->setModel(model);
    delete m_model;
    m_model = model;
    setCapabilityElementEnabled(true);
    // The keys start at the first layer; nothing is chosen yet.
    if (model->rowCount() > 0)
        m_form->listView->selectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::NoUpdate);
    m_form->listView->setFocus();
}

void RegisterWmtsDialog::onSelectionChanged(const QList<QStandardItem *> &selected)
{
    setOkButtonEnabled(!selected.isEmpty());
}

std::shared_ptr<dp::DataObject> RegisterWmtsDialog::openDataObject() const
{
    const QList<QStandardItem *> selected = m_form->listView->selectedItems();
    // No client, no provider or no chosen layer gives null, which acceptImpl reports as a layer
    // not opened.
    if (!m_downloader || !m_provider || selected.isEmpty())
        return nullptr;
    const std::shared_ptr<dp::WebDefinition> definition = m_provider->createWebDefinition(QUrl(m_downloader->urlCapabilities()));
    const QAuthenticator &auth = m_downloader->authenticator();
    // Credentials are set before the search below, so the definition is complete when it is
    // compared and when a source is opened from it.
    if (!auth.isNull())
        definition->setCredentials(auth.user(), auth.password());
    dp::DataSourcePtr source;
    // An open source of the same service is taken from the catalog, so opening several layers does
    // not add a source for each.
    if (m_catalog)
        for (const dp::DataSourcePtr &open : m_catalog->dataSources())
            if (const auto *wmts = dynamic_cast<const WmtsDataSource *>(open.get());
                wmts && wmts->webDefinition()->isSameSource(*definition)) {
                source = open;
                break;
            }
    if (!source) {
        source = m_provider->openDataSource(definition);
        // Added at once, so that the next layer of this service finds it in the search above.
        if (source && m_catalog)
            m_catalog->addDataSource(source);
    }
    const QString connection = m_downloader->stringForLayerFromGdalString(selected.first()->data(Qt::UserRole).toString());
    if (!source || connection.isEmpty())
        return nullptr;
    // Gives "data:" followed by the GDAL_WMTS string. Both markers are filled in one call, so a
    // "%" inside the string is not taken for a marker.
    return source->openDataObject(
        std::make_shared<WmtsObjectDefinition>(QStringLiteral("%0:%1").arg(QStringLiteral("data"), connection)));
}

// Each character is replaced on its own and the length stays: "Roads: A/B?" becomes "Roads_ A_B_".
// An empty title gives an empty name.
QString RegisterWmtsDialog::fileNameOfTitle(const QString &title)
{
    QString name = title;
    for (const QChar c : {u'?', u'/', u'\\', u':', u'*', u'"', u'<', u'>', u'|'})
        name.replace(c, QLatin1Char('_'));
    return name;
}

void RegisterWmtsDialog::accept()
{
    // layerParams throws when GDAL cannot open the layer. The exception must not leave a slot
    // called by Qt, so it is shown here and the dialog stays open for another choice.
    try {
        if (!acceptImpl())
            return;
    } catch (const std::exception &error) {
        showError(this, QString::fromUtf8(error.what()));
        return;
    }
    RegisterWebDialog::accept();
}

bool RegisterWmtsDialog::acceptImpl()
{
    const QList<QStandardItem *> selected = m_form->listView->selectedItems();
    if (!m_downloader || selected.isEmpty())
        return false;
    QMap<QString, QString> layer;
    QMap<QString, QString> tab;
    {
        // The wait cursor lasts for this block only, so it is gone before a message or the file
        // name dialog appears.
        gui::SaveWidgetCursor wait(this);
        // A direct call, so it runs on this thread and blocks the dialog until GDAL has answered.
        layer = m_downloader->layerParams(selected.first()->data(Qt::UserRole).toString());
        const auto factory = cs::OrvexFactory::defaultOrvexFactory();
        const cs::CoordSystemPtr system = factory ? factory->createFromWkt(layer.value(QStringLiteral("WKTPRJ"))) : nullptr;
        // When no system can be made from the layer's WKT, the key is left out and opening goes
        // on; the parser then writes no line for it.
        if (system)
            tab.insert(WmtsTabFileParser::CoordSystemKey, system->prjStr());
        tab.insert(WmtsTabFileParser::CapabilitiesUrlKey, m_downloader->urlCapabilities());
        tab.insert(WmtsTabFileParser::VersionKey, m_downloader->serverParams().value(QStringLiteral("version")));
        tab.insert(WmtsTabFileParser::GetTilesUrlKey, layer.value(QStringLiteral("TILETEMPLATE")));
        m_result = openDataObject();
    }
    if (!m_result) {
        showError(this, tr("Слой WMTS не открыт"));
        return false;
    }
    const TypedSettings *settings = gui() ? gui()->settings() : nullptr;
    // With the setting off the open layer is the whole result. Without a Gui there are no settings
    // to ask, and the file is written.
    if (settings && !settings->value(DefaultSettingsList::CreateTabAfterOpen).toBool())
        return true;
    const QString path = resultTabFileName(fileNameOfTitle(layer.value(QStringLiteral("TITLE"))), this);
    // An empty path means no file name was chosen: the dialog closes as rejected, and false keeps
    // accept() from accepting it afterwards.
    if (path.isEmpty()) {
        reject();
        return false;
    }
    // The layer is already open, so a failure to write is shown inside and the dialog is still
    // accepted.
    writeTabFile(QFileInfo(path).absoluteFilePath(), tab);
    return true;
}

// Needs m_result to be set, which acceptImpl checks before the call. The layer gets its name and
// properties only after both files are written.
void RegisterWmtsDialog::writeTabFile(const QString &path, const QMap<QString, QString> &params)
{
    WmtsTabFileParser parser(path);
    parser.setCodecFile(QTextCodec::codecForName("UTF-8"));
    const QString file = parser.tabFile().absoluteFilePath();
    QFile tab(file);
    if (!tab.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString text = utils::pathOpenError(tr("Ошибка создания файла '%0'%1"), file, QStringLiteral(". "));
        LOG_ERROR("%s", qPrintable(text));
        showError(this, text);
        return;
    }
    try {
        // The stream lives inside the try block, so it is destroyed, and its buffer written out,
        // before the handler closes and removes the file.
        QTextStream stream(&tab);
        parser.save(stream, params);
        stream.flush();
    } catch (const std::exception &error) {
        // A TAB file without its companion names nothing.
        tab.close();
        tab.remove();
        LOG_ERROR("%s", error.what());
        showError(this, QString::fromUtf8(error.what()));
        return;
    }
    tab.close();
    // Takes the text before the first dot: "roads.v2.tab" names the layer "roads".
    m_result->setName(parser.tabFile().fileName().section(QLatin1Char('.'), 0, 0));
    auto properties = std::make_shared<dp::DataObjectProperties>(parser);
    properties->setTabFile(file);
    m_result->setProperties(properties);
    emit needAddToRecently(file);
}

WmtsDataObjectOpenerExtension::WmtsDataObjectOpenerExtension()
    : WebDataObjectOpenerExtension(WmtsDataProvider::Id, QStringLiteral("OpenWmts"), gui::RibbonActionInfo{})
{
}

QAction *WmtsDataObjectOpenerExtension::createOpenerAction(QObject *parent) const
{
    auto *action = new QAction(tr("Открыть WMTS..."), parent);
    action->setToolTip(tr("WEB-служба. Доступ к данным картографических тайловых сервисов WMTS"));
    action->setIcon(QIcon::fromTheme(QStringLiteral("open_wmts")));
    return action;
}

void WmtsDataObjectOpenerExtension::openDataObject(dp::DataProvider *provider, dp::DataCatalog *catalog, Gui *gui,
                                                   QWidget *parent)
{
    // A provider of another class gives null here, and no dialog is shown.
    auto *wmts = qobject_cast<WmtsDataProvider *>(provider);
    if (!wmts)
        return;
    // The dialog has a parent but is deleted when this function returns, not with the parent; its
    // destructor then waits for the worker.
    const std::unique_ptr<RegisterWmtsDialog> dialog(RegisterWmtsDialog::create(wmts, catalog, gui, parent));
    runRegisterDialog(*dialog);
}

} // namespace norvia
