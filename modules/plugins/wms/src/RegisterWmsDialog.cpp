/*
 * Lets the user choose layers, styles, image format and coordinate system of a WMS server and
 * opens them as one data object, with a TAB file if wanted. Choosing a server takes its source
 * from the catalog or opens a new one and fetches the capabilities, whose item model then fills
 * the tree. Layers added from the tree become rows that carry their inherited systems and styles,
 * and adding or removing rows recomputes the systems common to them. Accepting turns the rows into
 * a WmsObjectDefinition. The source owns the tree's model, so the view must let go of it before
 * the source is destroyed.
 */
#include <norvia/wms/RegisterWmsDialog.h>

#include <norvia/wms/WmsServerPropertyDialog.h>
#include <norvia/wms/WmsTabFile.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Gui.h>
#include <norvia/Logger.h>
#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataObject.h>
#include <norvia/gui/CertificateDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/ListSelection.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>
#include <norvia/gui/WidgetStatePreserve.h>
#include <norvia/utils/ErrorTracer.h>
#include <norvia/utils/Paths.h>
#include <norvia/yarvik/WebError.h>
#include <norvia/yarvik/WebUrl.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkReply>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvia {

// The chosen list.

int WmsLayerModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the root has rows, and an entry reports none of its own.
    return parent.isValid() ? 0 : m_entries.size();
}

QVariant WmsLayerModel::data(const QModelIndex &index, int role) const
{
    // A row number alone would also fit an index of another model, such as the tree's, so the
    // index must belong to this model before its row is used.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_entries.at(index.row()).first;
    if (role == Qt::UserRole)
        return m_entries.at(index.row()).second;
    return {};
}

bool WmsLayerModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the property map can be replaced; the display text stays as it was when the entry was
    // appended.
    if (role != Qt::UserRole || !index.isValid() || index.model() != this || index.row() < 0
        || index.row() >= m_entries.size())
        return false;
    m_entries[index.row()].second = value.toMap();
    return true;
}

// Moves exactly one row, and destinationChild is the row the entry has afterwards, not the gap
// before which it is inserted as in Qt's own convention. With rows A, B, C, moving 0 to 2 passes 3
// to beginMoveRows() and leaves B, C, A; moving 2 to 0 passes 0 and leaves C, A, B. A move onto
// the same row is refused, since Qt allows no such move to begin.
bool WmsLayerModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                             const QModelIndex &destinationParent, int destinationChild)
{
    if (count != 1 || sourceRow < 0 || sourceRow >= m_entries.size() || destinationChild < 0
        || destinationChild >= m_entries.size() || sourceRow == destinationChild)
        return false;
    // Qt counts the place before which the row lands: one more when moving down.
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow, destinationParent,
                       sourceRow < destinationChild ? destinationChild + 1 : destinationChild))
        return false;
    m_entries.move(sourceRow, destinationChild);
    endMoveRows();
    return true;
}

void WmsLayerModel::appendEntries(const QList<WmsLayerEntry> &entries)
{
    // An empty insertion would announce a last row that lies before the first, which
    // beginInsertRows() does not allow.
    if (entries.isEmpty())
        return;
    beginInsertRows(QModelIndex(), m_entries.size(), m_entries.size() + entries.size() - 1);
    m_entries.append(entries);
    endInsertRows();
}

void WmsLayerModel::removeEntry(const QModelIndex &index)
{
    if (index.row() < 0 || index.row() >= m_entries.size())
        return;
    beginRemoveRows(index.parent(), index.row(), index.row());
    m_entries.removeAt(index.row());
    endRemoveRows();
}

// The indexes are plain numbers that do not follow a removal, so the rows go from the bottom up.
// For rows 1 and 3, row 3 is removed first and row 1 still means the same entry; the other way
// round, 3 would have become 2.
void WmsLayerModel::removeEntries(QModelIndexList indexes)
{
    std::sort(indexes.begin(), indexes.end());
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it)
        removeEntry(*it);
}

void WmsLayerModel::clearEntries()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void WmsTreeView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // The base class runs first so that the view has repainted and updated itself before listeners
    // react.
    QTreeView::selectionChanged(selected, deselected);
    auto *items = qobject_cast<QStandardItemModel *>(model());
    if (!items)
        return;
    // The two arguments hold only the difference to the previous selection. Listeners get the
    // whole current selection instead, as items of the model, and an empty list when nothing is
    // left selected.
    QList<QStandardItem *> chosen;
    for (const QModelIndex &index : selectedIndexes())
        if (QStandardItem *item = items->itemFromIndex(index))
            chosen << item;
    emit selectionChanged(chosen);
}

// The form.

namespace {

// Looks the text up when the form is built. The callers wrap their literals in QT_TRANSLATE_NOOP
// with the same context, because the translation tools cannot see a literal that is only passed on
// as a pointer.
QString formText(const char *text)
{
    return QCoreApplication::translate("RegisterWmsWidget", text);
}

QPushButton *arrowButton(QWidget *parent, const char *name, const char *toolTip)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(formText(toolTip));
    // The buttons start disabled and are enabled by what is selected in the tree or in the chosen
    // list.
    button->setEnabled(false);
    button->setMaximumSize(24, 24);
    return button;
}

QLabel *label(QWidget *parent, const char *name, const char *text)
{
    auto *result = new QLabel(formText(text), parent);
    result->setObjectName(QLatin1String(name));
    return result;
}

QVariantMap layerMap(const QModelIndex &index)
{
    return index.data(Qt::UserRole).toMap();
}

} // namespace

// Builds the form in four rows of one grid: the image format, the group with the tree, the arrow
// buttons and the chosen list, the coordinate system, and the axis check box. The widgets are
// children of the form or the group box, so Qt deletes them with the form; the pointers kept here
// only refer to them.
void RegisterWmsWidget::setupUi(QWidget *form)
{
    form->setObjectName(QStringLiteral("RegisterWmsWidget"));
    form->setWindowTitle(formText(QT_TRANSLATE_NOOP("RegisterWmsWidget", "Открытие WMS")));
    form->resize(681, 388);
    auto *outer = new QGridLayout(form);
    outer->setObjectName(QStringLiteral("gridLayout_3"));
    outer->setContentsMargins(0, 0, 0, 0);

    label_2 = label(form, "label_2", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Формат растра:"));
    cbFormats = new QComboBox(form);
    cbFormats->setObjectName(QStringLiteral("cbFormats"));
    cbFormats->setMinimumWidth(150);
    outer->addWidget(label_2, 0, 0);
    outer->addWidget(cbFormats, 0, 1, 1, 2);
    outer->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);

    auto *groupBox = new QGroupBox(form);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(groupBox, 1, 0, 1, 4);
    auto *group = new QGridLayout(groupBox);
    group->setObjectName(QStringLiteral("gridLayout_2"));
    group->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QGridLayout;
    inner->setObjectName(QStringLiteral("gridLayout"));
    group->addLayout(inner, 0, 0, 1, 2);

    auto *treeColumn = new QVBoxLayout;
    treeColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    label_3 = label(groupBox, "label_3", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Доступные слои:"));
    treeView = new WmsTreeView(groupBox);
    treeView->setObjectName(QStringLiteral("treeView"));
    treeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeColumn->addWidget(label_3);
    treeColumn->addWidget(treeView);
    inner->addLayout(treeColumn, 0, 0, 2, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setObjectName(QStringLiteral("verticalLayout"));
    buttons->setContentsMargins(0, 17, 0, 0);
    pbAdd = arrowButton(groupBox, "pbAdd", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Добавить"));
    pbRemove = arrowButton(groupBox, "pbRemove", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Удалить"));
    pbUp = arrowButton(groupBox, "pbUp", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Вверх"));
    pbDown = arrowButton(groupBox, "pbDown", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Вниз"));
    const auto spacer = [] { return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding); };
    buttons->addItem(spacer());
    buttons->addWidget(pbAdd);
    buttons->addWidget(pbRemove);
    buttons->addItem(spacer());
    buttons->addWidget(pbUp);
    buttons->addWidget(pbDown);
    buttons->addItem(spacer());
    // The tree and the list span both rows of the inner grid while the button column occupies the
    // second one alone.
    inner->addLayout(buttons, 1, 1);

    auto *listColumn = new QVBoxLayout;
    listColumn->setObjectName(QStringLiteral("verticalLayout_3"));
    label_4 = label(groupBox, "label_4", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Выбранные слои:"));
    listView = new QListView(groupBox);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    listColumn->addWidget(label_4);
    listColumn->addWidget(listView);
    inner->addLayout(listColumn, 0, 2, 2, 1);

    label_8 = label(groupBox, "label_8", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Наименование:"));
    leName = new QLineEdit(groupBox);
    leName->setObjectName(QStringLiteral("leName"));
    leName->setReadOnly(true);
    label_9 = label(groupBox, "label_9", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Описание:"));
    leAbstract = new QLineEdit(groupBox);
    leAbstract->setObjectName(QStringLiteral("leAbstract"));
    leAbstract->setReadOnly(true);
    label_6 = label(groupBox, "label_6", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Стиль:"));
    cbStyle = new QComboBox(groupBox);
    cbStyle->setObjectName(QStringLiteral("cbStyle"));
    group->addWidget(label_8, 1, 0);
    group->addWidget(leName, 1, 1);
    group->addWidget(label_9, 2, 0);
    group->addWidget(leAbstract, 2, 1);
    group->addWidget(label_6, 3, 0);
    group->addWidget(cbStyle, 3, 1);

    label_5 = label(form, "label_5", QT_TRANSLATE_NOOP("RegisterWmsWidget", "Координатная система:"));
    cbProjection = new QComboBox(form);
    cbProjection->setObjectName(QStringLiteral("cbProjection"));
    cbProjection->setMinimumWidth(100);
    leProjection = new QLineEdit(form);
    leProjection->setObjectName(QStringLiteral("leProjection"));
    leProjection->setReadOnly(true);
    leProjection->setMinimumWidth(350);
    outer->addWidget(label_5, 2, 0, 1, 2);
    outer->addWidget(cbProjection, 2, 2);
    outer->addWidget(leProjection, 2, 3);
    cbExplicitSwapAxis = new QCheckBox(formText(QT_TRANSLATE_NOOP("RegisterWmsWidget", "Менять местами координаты X и Y")), form);
    cbExplicitSwapAxis->setObjectName(QStringLiteral("cbExplicitSwapAxis"));
    outer->addWidget(cbExplicitSwapAxis, 3, 0, 1, 2);

    // Tab order is set pair by pair along this list, so a new input widget has to be inserted here
    // at its place to be reached in sequence.
    const QList<QWidget *> order{cbFormats, treeView,   pbAdd,   pbRemove,     pbUp,         pbDown,           listView,
                                 leName,    leAbstract, cbStyle, cbProjection, leProjection, cbExplicitSwapAxis};
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// The dialog.

RegisterWmsDialog *RegisterWmsDialog::create(WmsDataProvider *provider, dp::DataCatalog *catalog, Gui *gui,
                                             QWidget *parent)
{
    // init() is called on the finished object: a virtual call made from a base constructor would
    // not reach the overrides of this class yet.
    auto *dialog = new RegisterWmsDialog(provider, catalog, gui, parent);
    dialog->init(QStringLiteral("RegisterWmsDialog"));
    return dialog;
}

RegisterWmsDialog::RegisterWmsDialog(WmsDataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent)
    : RegisterWebDialog(gui, parent), m_form(std::make_unique<RegisterWmsWidget>()), m_provider(provider),
      m_catalog(catalog), m_layers(new WmsLayerModel(this))
{
    auto *layout = new QVBoxLayout(contentArea());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new QWidget(contentArea());
    m_form->setupUi(form);
    layout->addWidget(form);
    setWindowTitle(form->windowTitle());
    // The form's own size from setupUi() plus extra height, as the form fills only the content
    // area of the base dialog.
    resize(681, 388 + 120);
    m_form->pbAdd->setIcon(QIcon::fromTheme(QStringLiteral("arrow_right")));
    m_form->pbRemove->setIcon(QIcon::fromTheme(QStringLiteral("arrow_left")));
    m_form->pbUp->setIcon(QIcon::fromTheme(QStringLiteral("arrow_up")));
    m_form->pbDown->setIcon(QIcon::fromTheme(QStringLiteral("arrow_down")));
    // These two calls join the form's internal tab chain to the base dialog's widgets: the details
    // button leads into the first field and the last field leads to OK.
    setTabOrder(detailsButton(), m_form->cbFormats);
    setTabOrder(m_form->cbExplicitSwapAxis, okButton());
    new gui::WidgetStatePreserve(this, QStringLiteral("RegisterWms"));
}

// QObject drops its connections only in its own destructor, when m_form and m_source are already
// gone. The two stored handlers use both, so they are cut here first.
RegisterWmsDialog::~RegisterWmsDialog()
{
    disconnect(m_certificateConnection);
    disconnect(m_failureConnection);
}

void RegisterWmsDialog::init_impl()
{
    // The list gets its model before connectGui(), because a view has no selection model to
    // connect to until a model is set.
    m_form->listView->setModel(m_layers);
    m_form->treeView->setHeaderHidden(true);
    connectGui();
}

void RegisterWmsDialog::connectGui()
{
    RegisterWmsWidget &f = *m_form;
    // The tree's model changes with the server, and with it the selection model, so the dialog
    // listens to the view's own signal. The list keeps one model for the dialog's whole life, so
    // its selection model can be connected directly.
    connect(f.treeView, qOverload<const QList<QStandardItem *> &>(&WmsTreeView::selectionChanged), this,
            &RegisterWmsDialog::onSelectionChanged);
    connect(f.treeView, &QTreeView::doubleClicked, this, &RegisterWmsDialog::onTreeViewDoubleClicked);
    connect(f.listView, &QListView::doubleClicked, this, &RegisterWmsDialog::onListWidgetDoubleClicked);
    connect(f.listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RegisterWmsDialog::onListWidgetSelectionChanged);
    connect(f.pbAdd, &QPushButton::clicked, this, &RegisterWmsDialog::onAddClicked);
    connect(f.pbRemove, &QPushButton::clicked, this, &RegisterWmsDialog::onRemoveClicked);
    connect(f.pbUp, &QPushButton::clicked, this, &RegisterWmsDialog::onUpClicked);
    connect(f.pbDown, &QPushButton::clicked, this, &RegisterWmsDialog::onDownClicked);
    // activated() is raised by the user's choice only. Filling the boxes or setting their index
    // from code therefore does not run these handlers; listWidgetContentChanged() calls the
    // projection handler itself.
    connect(f.cbProjection, qOverload<int>(&QComboBox::activated), this, &RegisterWmsDialog::onProjectionActivated);
    connect(f.cbStyle, qOverload<int>(&QComboBox::activated), this, &RegisterWmsDialog::onStyleActivated);
}

// Empties the form, then looks in the catalog for a WMS source whose address text equals that of
// the chosen server. Such a source is shown as it stands, without a new request; otherwise one is
// opened from the stored parameters. The comparison is by text, so the same server written
// differently counts as another one. Failures on either way end in a message box.
void RegisterWmsDialog::cbServersCurrentIndexChanged_impl(const QString &name, const QJsonObject &server)
{
    if (server.isEmpty())
        return;
    clearElements();
    const QString url = server.value(WebParameterList::WebUrlTag).toString();
    std::shared_ptr<WmsDataSource> found;
    if (m_catalog)
        for (const dp::DataSourcePtr &source : m_catalog->dataSources())
            if (auto wms = std::dynamic_pointer_cast<WmsDataSource>(source))
                if (wms->webDefinition().url().toString() == url) {
                    found = wms;
                    break;
                }
    try {
        if (found) {
            m_source = found;
            setCapabilitiesReady(true);
        } else {
            updateCurrentDataSource(webDefinition(name));
        }
    } catch (const std::exception &error) {
        gui::messageDlg(gui::ErrorMsg(gui::BaseMsg::DefaultTitle, QString::fromUtf8(error.what())), this);
    }
}

// Builds the definition from the stored server entry: its address, and user name and password only
// if the entry has an authentication part. An unknown server name or a dialog without a provider
// throws std::logic_error, which the caller shows.
std::shared_ptr<dp::WebDefinition> RegisterWmsDialog::webDefinition(const QString &name) const
{
    const QJsonObject server = serverStoreParams(name);
    if (server.isEmpty() || !m_provider)
        throw std::logic_error(tr("Не могу создать описание").toStdString());
    auto definition = m_provider->createWebDefinition(QUrl(server.value(WebParameterList::WebUrlTag).toString()));
    if (server.contains(WebParameterList::WebAuthTag)) {
        const QAuthenticator credentials = authenticatorFromJson(server);
        definition->setCredentials(credentials.user(), credentials.password());
    }
    return definition;
}

void RegisterWmsDialog::closeProgress()
{
    if (m_progress)
        m_progress->finish();
}

// Replaces the current source, connects to it, requests its capabilities and stays in the modal
// progress dialog until the reply has finished or the user has cancelled. The answer itself comes
// through onReadyCapabilities() or the failure handler, which run from the event loop of that
// progress dialog. The definition may yield no WMS source; the form is then left disabled and
// nothing is sent.
void RegisterWmsDialog::updateCurrentDataSource(const std::shared_ptr<dp::WebDefinition> &definition)
{
    m_source = m_provider ? std::dynamic_pointer_cast<WmsDataSource>(m_provider->openDataSource(definition)) : nullptr;
    setCapabilitiesReady(false);
    if (!m_source)
        return;
    WmsDataSource *source = m_source.get();
    connect(source, &WmsDataSource::readyCapabilities, this, &RegisterWmsDialog::onReadyCapabilities);
    // The previous source may live on in the catalog, so its failure handler is cut here: a late
    // error from it would otherwise clear the server chosen now.
    disconnect(m_failureConnection);
    m_failureConnection = connect(source, &WmsDataSource::errorCapabilities, this, [this] {
        setCurrentServerIndex(-1);
        setCapabilitiesReady(false);
        clearElements();
        closeProgress();
    });
    disconnect(m_certificateConnection);
    WmsDownloader *downloader = source->downloader();
    // The handler opens a question with its own event loop, during which this dialog can be
    // destroyed; the guarded pointer tells afterwards whether it still exists.
    const QPointer<RegisterWmsDialog> self(this);
    m_certificateConnection = connect(
        downloader, &Downloader::certificateError, this,
        [self, downloader](const QSslCertificate &certificate, const QString &text) {
            // Read before the question is asked, as the downloader may no longer exist once it
            // returns.
            const QUrl peer = downloader->certificatePeer();
            gui::CertificateDialog::questionSaveCertificate(certificate, text, peer, self);
            // The question ran its own event loop: the dialog and its source may be gone.
            if (!self)
                return;
            self->setCurrentServerIndex(-1);
            self->setCapabilitiesReady(false);
            self->closeProgress();
        },
        Qt::DirectConnection);
    connect(downloader, &Downloader::errorServer, this, [this](const QString &message, const QString &detail) {
        showErrorMessageDetail(this, tr("Ошибка сервера"), QString::fromUtf8(WebError(message, detail).what()) +
                                                              (detail.isEmpty() ? QString() : QLatin1Char('\n') + detail));
    });
    // A null reply means the address was refused and the error has already come as
    // errorCapabilities, so there is nothing to wait for. The guarded pointer turns null if the
    // reply is deleted while later code still holds it.
    const QPointer<QNetworkReply> reply = source->retrieveCapabilites(WebParameterList());
    closeProgress();
    if (!reply)
        return;
    auto *progress = new NetworkProgressWidget(this);
    m_progress = progress;
    connect(reply, &QNetworkReply::downloadProgress, progress, &NetworkProgressWidget::updateProgress);
    connect(reply, &QNetworkReply::finished, progress, &NetworkProgressWidget::finish);
    // Cancelling the progress dialog aborts a transfer that is still running. With the reply as
    // context object the connection ends together with it.
    connect(progress, &QDialog::rejected, reply, [reply] {
        if (reply && reply->isRunning())
            reply->abort();
    });
    const gui::SaveWidgetCursor cursor(this);
    // Runs a nested event loop, so the source and the form may have changed by the time it
    // returns; nothing after this line may rely on the state from before.
    progress->exec();
}

// Puts the source into the catalog once its capabilities are there, so that choosing the same
// server again finds it without another request, and then fills the form. The source can have been
// cleared while the answer was on its way, in which case nothing is done.
void RegisterWmsDialog::onReadyCapabilities()
{
    if (!m_source)
        return;
    if (m_catalog)
        m_catalog->addDataSource(m_source);
    // Nothing may leave the source's signal.
    try {
        setCapabilitiesReady(true);
    } catch (const std::exception &error) {
        gui::messageDlg(gui::ErrorMsg(gui::BaseMsg::DefaultTitle, QString::fromUtf8(error.what())), this);
    }
}

// Switches the form between waiting and usable. Not ready clears the formats and the address and
// stops there; the tree and the chosen list are emptied by clearElements(). Ready needs m_source:
// it shows the source's model, the address and the image formats, and throws std::logic_error when
// the selected server has no stored entry, so callers have to catch.
void RegisterWmsDialog::setCapabilitiesReady(bool ready)
{
    setCapabilityElementEnabled(ready);
    m_form->cbFormats->clear();
    if (!ready) {
        urlLineEdit()->clear();
        return;
    }
    if (!m_source)
        return;
    // The view only borrows this model; it belongs to the source's capabilities and dies with
    // them.
    m_form->treeView->setModel(m_source->capabilitiesParams().model());
    // The layers are what the user goes on with.
    m_form->treeView->setFocus();
    const QJsonObject server = serverStoreParams(serversComboBox()->currentText());
    if (server.isEmpty())
        throw std::logic_error(tr("Ошибка при получении URL").toStdString());
    urlLineEdit()->setText(server.value(WebParameterList::WebUrlTag).toString());
    // Formats that do not begin with "image" are left out. From image/jpeg, image/png and
    // application/pdf the box gets the first two, and PNG is preselected below. Without an exact
    // image/png the box stays on its first entry.
    for (const QString &format : m_source->capabilitiesParams().param(QStringLiteral("Formats")).toStringList())
        if (format.startsWith(QLatin1String("image")))
            m_form->cbFormats->addItem(format);
    const int png = m_form->cbFormats->findText(QStringLiteral("image/png"), Qt::MatchExactly);
    if (png >= 0)
        m_form->cbFormats->setCurrentIndex(png);
}

void RegisterWmsDialog::clearCurrentIndex_impl()
{
    // Cleared from inside the source's own signals: it goes once they have returned.
    if (m_source)
        QTimer::singleShot(0, [gone = std::move(m_source)] {});
    m_source.reset();
    setCapabilitiesReady(false);
    clearElements();
}

// Returns the form to the state without a server: no tree, no chosen layers, no details, OK and
// the arrow buttons disabled. It runs before a new server is shown and after a failure, and it
// detaches the tree from a model that the source may soon take with it.
void RegisterWmsDialog::clearElements()
{
    RegisterWmsWidget &f = *m_form;
    f.cbProjection->clear();
    f.leProjection->clear();
    m_layers->clearEntries();
    f.leName->clear();
    f.leAbstract->clear();
    f.cbStyle->clear();
    m_stylesFromList = false;
    f.cbFormats->clear();
    f.treeView->setModel(nullptr);
    f.pbAdd->setEnabled(false);
    updateListBtnEnabled({});
    setOkButtonEnabled(false);
}

// Shows name, abstract and styles of the first selected tree item; further selected items count
// only when they are added. The flag is cleared because the style box now describes a tree item,
// and a choice in it must not be written to a row of the chosen list.
void RegisterWmsDialog::onSelectionChanged(const QList<QStandardItem *> &selected)
{
    m_form->pbAdd->setEnabled(!selected.isEmpty());
    if (selected.isEmpty())
        return;
    const QVariantMap map = selected.first()->data(Qt::UserRole).toMap();
    m_form->leName->setText(map.value(QStringLiteral("Name")).toString());
    m_form->leAbstract->setText(map.value(QStringLiteral("Abstract")).toString());
    m_form->cbStyle->clear();
    m_stylesFromList = false;
    updateStyleCb(map.value(QStringLiteral("style")).toMap());
}

// Adds the styles to the box, with the title as text and the value of the map as item data; that
// data is what a chosen layer stores later. Callers clear the box first, as existing entries are
// kept and equal titles skipped. Without a style the box is disabled.
void RegisterWmsDialog::updateStyleCb(const QVariantMap &styles)
{
    QComboBox *box = m_form->cbStyle;
    // QVariantMap is ordered by its keys: the titles ascending.
    for (auto it = styles.cbegin(); it != styles.cend(); ++it)
        if (box->findText(it.key(), Qt::MatchExactly) < 0)
            box->addItem(it.key(), it.value());
    if (box->count() == 1)
        box->setCurrentIndex(0);
    box->setEnabled(box->count() > 0);
}

// Expands each selected tree item into the layers that can be requested and appends them below the
// existing rows. The systems are recomputed afterwards, since a new layer can narrow the common
// set.
void RegisterWmsDialog::onAddClicked()
{
    auto *model = qobject_cast<QStandardItemModel *>(m_form->treeView->model());
    if (!model || !m_form->treeView->selectionModel())
        return;
    const QModelIndexList selected = m_form->treeView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    QList<WmsLayerEntry> entries;
    for (const QModelIndex &index : selected)
        entries << addChildsListItem(model->itemFromIndex(index), model);
    m_layers->appendEntries(entries);
    listWidgetContentChanged();
}

void RegisterWmsDialog::onTreeViewDoubleClicked(const QModelIndex &index)
{
    // A double click on an item with children is left to the tree, which expands or collapses it;
    // only a leaf is added.
    if (!index.model() || index.model()->hasChildren(index))
        return;
    onAddClicked();
}

// In WMS only a layer with a name can be requested, so a named item stands for itself and its
// children are not visited. An unnamed one is a mere heading and is replaced by what lies below
// it. For a heading with layer A and a subheading holding B and C, the result is A, B, C in tree
// order.
QList<WmsLayerEntry> RegisterWmsDialog::addChildsListItem(QStandardItem *item, QStandardItemModel *model) const
{
    QList<WmsLayerEntry> entries;
    if (!item)
        return entries;
    const auto named = [](const QStandardItem *node) {
        return !node->data(Qt::UserRole).toMap().value(QStringLiteral("Name")).toString().isEmpty();
    };
    if (named(item))
        return {addListItem(item->index(), item, model)};
    for (int row = 0; row < item->rowCount(); ++row)
        for (int column = 0; column < item->columnCount(); ++column) {
            QStandardItem *child = item->child(row, column);
            if (!child)
                continue;
            if (!child->hasChildren() || named(child))
                entries << addListItem(child->index(), child, model);
            else
                entries << addChildsListItem(child, model);
        }
    return entries;
}

// Makes the row independent of the tree: WMS layers inherit systems and styles from their
// ancestors, so the walk up to the root gathers both into the row's own map. The layer's own
// systems come first. A layer with EPSG:3857 under a parent with EPSG:4326 and EPSG:3857 gets
// 3857, 4326, 3857; the repetition is removed in listWidgetContentChanged(). Other values, such as
// the bounds, are the layer's own.
WmsLayerEntry RegisterWmsDialog::addListItem(const QModelIndex &index, QStandardItem *item, QStandardItemModel *) const
{
    QStringList codes;
    QVariantMap styles;
    for (QStandardItem *node = item; node; node = node->parent()) {
        const QVariantMap map = node->data(Qt::UserRole).toMap();
        codes << map.value(QStringLiteral("CRS")).toStringList();
        const QVariantMap own = map.value(QStringLiteral("style")).toMap();
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            styles.insert(it.key(), it.value());
    }
    QVariantMap map = layerMap(index);
    // Empty results are not stored, so a layer without systems or styles keeps its map as it was.
    if (!codes.isEmpty())
        map.insert(QStringLiteral("CRS"), codes);
    if (!styles.isEmpty())
        map.insert(QStringLiteral("style"), styles);
    return {item ? item->data(Qt::DisplayRole).toString() : QString(), map};
}

// Follows adding and removing rows: enables OK while there are rows and offers only systems that
// the chosen layers have in common, in the order of the first layer. With EPSG:3857 and EPSG:4326
// in the first row and EPSG:4326 in the second, only EPSG:4326 is offered.
void RegisterWmsDialog::listWidgetContentChanged()
{
    RegisterWmsWidget &f = *m_form;
    const int rows = m_layers->rowCount();
    setOkButtonEnabled(rows > 0);
    // Remembered before the box is cleared, so that the user's choice survives when the new set
    // still contains it.
    const QString previous = f.cbProjection->currentText();
    f.cbProjection->clear();
    f.leProjection->clear();
    QStringList running;
    for (int row = 0; row < rows; ++row) {
        const QStringList codes = layerMap(m_layers->index(row)).value(QStringLiteral("CRS")).toStringList();
        if (running == codes)
            continue;
        if (running.isEmpty()) {
            running = codes;
            continue;
        }
        // The loop walks a copy, because the list itself shrinks inside it.
        const QStringList tested = running;
        for (const QString &code : tested)
            if (!codes.contains(code.toUpper()))
                running.removeAll(code);
    }
    running.removeDuplicates();
    f.cbProjection->addItems(running);
    // The choice falls in this order: the previous system, the only one offered, EPSG:4326,
    // CRS:84. If none applies, the index stays -1 and the user has to choose before accepting.
    int choice = -1;
    if (!previous.isEmpty())
        choice = f.cbProjection->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (choice < 0 && f.cbProjection->count() == 1)
        choice = 0;
    if (choice < 0)
        choice = f.cbProjection->findText(QStringLiteral("EPSG:4326"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (choice < 0)
        choice = f.cbProjection->findText(QStringLiteral("CRS:84"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Also set when it is -1: a box filled from empty selects its first entry by itself, which
    // would look like a choice of the user.
    f.cbProjection->setCurrentIndex(choice);
    // Setting the index does not raise activated(), so the handler is called directly to check the
    // system and show its text.
    if (choice >= 0)
        onProjectionActivated(choice);
}

// Accepts a code only if a coordinate system can be created from it. A missing factory, a null
// result and an exception all end in the same way: the box loses its selection, and acceptImpl()
// refuses to go on without one.
void RegisterWmsDialog::onProjectionActivated(int index)
{
    RegisterWmsWidget &f = *m_form;
    const QString code = f.cbProjection->itemText(index);
    try {
        const auto factory = cs::OrvexFactory::defaultOrvexFactory();
        const cs::CoordSystemPtr system =
            factory ? factory->createFromTaggedString(extractEpsgFromCrsAsString(code)) : nullptr;
        if (system) {
            f.leProjection->setText(system->prjStr());
            // The description can be longer than the field, so the cursor goes to the start to
            // show its beginning.
            f.leProjection->setCursorPosition(0);
            return;
        }
    } catch (const std::exception &error) {
        LOG_WARNING() << "No coordinate system for" << code << error.what();
    }
    f.cbProjection->setCurrentIndex(-1);
}

// Shows the first selected row and its styles, and marks the style box as belonging to the list so
// that onStyleActivated() may write to that row. With nothing selected only the buttons change,
// and the fields keep their last contents.
void RegisterWmsDialog::onListWidgetSelectionChanged()
{
    RegisterWmsWidget &f = *m_form;
    const QModelIndexList selected = f.listView->selectionModel()->selectedRows();
    updateListBtnEnabled(selected);
    if (selected.isEmpty())
        return;
    const QVariantMap map = layerMap(selected.first());
    f.leName->setText(map.value(QStringLiteral("Name")).toString());
    f.leAbstract->setText(map.value(QStringLiteral("Abstract")).toString());
    f.cbStyle->clear();
    updateStyleCb(map.value(QStringLiteral("style")).toMap());
    m_stylesFromList = true;
    // The stored style is matched by its value, not its title. Without a stored one the index
    // stays -1, meaning the server's default; the check for the key keeps a missing choice from
    // matching a style whose value is empty.
    int current = -1;
    for (int i = 0; i < f.cbStyle->count(); ++i)
        if (f.cbStyle->itemData(i).toString() == map.value(QStringLiteral("style_sel")).toString()
            && map.contains(QStringLiteral("style_sel")))
            current = i;
    f.cbStyle->setCurrentIndex(current);
}

void RegisterWmsDialog::onStyleActivated(int index)
{
    RegisterWmsWidget &f = *m_form;
    // A box filled from the tree shows another layer's styles.
    if (!m_stylesFromList)
        return;
    const QModelIndexList selected = f.listView->selectionModel()->selectedRows();
    if (selected.isEmpty() || f.cbStyle->itemText(index).isEmpty())
        return;
    // setData() replaces the whole map, so the style is added to a copy of the current one. Only
    // the first selected row receives it, the one whose styles the box shows.
    QVariantMap map = layerMap(selected.first());
    map.insert(QStringLiteral("style_sel"), f.cbStyle->itemData(index));
    m_layers->setData(selected.first(), map, Qt::UserRole);
}

// A selected row can move when the neighbour in that direction exists and is not selected itself.
// With rows 0 and 1 of five selected, up stays disabled, as row 0 is at the edge and row 1 is
// blocked by row 0, while down is enabled through row 1. Taking the row numbers as a set makes
// this lookup direct.
void RegisterWmsDialog::updateListBtnEnabled(const QModelIndexList &indexes)
{
    RegisterWmsWidget &f = *m_form;
    f.pbRemove->setEnabled(!indexes.isEmpty());
    QSet<int> rows;
    for (const QModelIndex &index : indexes)
        rows.insert(index.row());
    const int count = m_layers->rowCount();
    bool up = false, down = false;
    for (const int row : rows) {
        up = up || (row - 1 >= 0 && !rows.contains(row - 1));
        down = down || (row + 1 < count && !rows.contains(row + 1));
    }
    f.pbUp->setEnabled(up);
    f.pbDown->setEnabled(down);
}

void RegisterWmsDialog::onUpClicked()
{
    gui::upListSelectionForModel(m_form->listView->selectionModel());
    // Rows that move together with their selection need not raise selectionChanged(), so the
    // buttons are recomputed here for the new positions.
    updateListBtnEnabled(m_form->listView->selectionModel()->selectedRows());
}

void RegisterWmsDialog::onDownClicked()
{
    gui::downListSelectionForModel(m_form->listView->selectionModel());
    updateListBtnEnabled(m_form->listView->selectionModel()->selectedRows());
}

// The selection signal comes while the rows are still in the model, so the details and buttons are
// refreshed once more when they are gone. Then the common systems are recomputed, which can grow
// again without the removed layers.
void RegisterWmsDialog::onRemoveClicked()
{
    m_layers->removeEntries(m_form->listView->selectionModel()->selectedRows(0));
    onListWidgetSelectionChanged();
    listWidgetContentChanged();
}

// Removes the whole selection, which after a double click normally is just the clicked row.
void RegisterWmsDialog::onListWidgetDoubleClicked(const QModelIndex &)
{
    onRemoveClicked();
}

void RegisterWmsDialog::keyPressEvent(QKeyEvent *event)
{
    // Arrives here only when the focused widget has not used the key itself. The event still goes
    // on to the base class, and with nothing selected in the list no row is removed.
    if (event->key() == Qt::Key_Delete)
        onRemoveClicked();
    RegisterWebDialog::keyPressEvent(event);
}

// Turns the rows into layers from the bottom up, because a WMS server draws the first layer of a
// request lowest. With roads above land in the list, the result is land, roads, and roads end up
// on top as the list shows them.
QList<WmsLayerProperties> RegisterWmsDialog::getChosenWmsLayers(const QString &crs) const
{
    QList<WmsLayerProperties> layers;
    for (int row = m_layers->rowCount() - 1; row >= 0; --row) {
        const QVariantMap map = layerMap(m_layers->index(row));
        WmsLayerProperties layer;
        layer.name = map.value(QStringLiteral("Name")).toString();
        const QVariantMap boxes = map.value(QStringLiteral("bbox")).toMap();
        // The bounds are looked up under the exact text of the chosen system. A layer that
        // declares none for it gets an empty rectangle, which the definition reads as unknown.
        layer.rect = boxes.contains(crs) ? boxes.value(crs).toRectF() : QRectF(0, 0, 0, 0);
        // Empty when the user picked no style, which asks for the server's default.
        layer.style = map.value(QStringLiteral("style_sel")).toString();
        layers << layer;
    }
    return layers;
}

// Catches every standard exception from opening or saving, so none escapes into Qt's event
// handling. The base accept() comes last in acceptImpl(), so after an error the dialog stays open
// and the choice can be corrected.
void RegisterWmsDialog::accept()
{
    try {
        acceptImpl();
    } catch (const std::exception &) {
        gui::messageDlg(gui::initErrorMessageBox(ErrorTracer::traceFatalError(), gui::BaseMsg::DefaultTitle), this);
    }
}

// Builds the definition from the form, opens it and, where the settings ask for it, writes a TAB
// file before the dialog closes. The steps throw on failure, so a later one runs only after the
// earlier ones have succeeded.
void RegisterWmsDialog::acceptImpl()
{
    RegisterWmsWidget &f = *m_form;
    if (f.cbProjection->currentIndex() < 0)
        throw std::logic_error(tr("Не указана координатная система").toStdString());
    if (!m_source)
        throw std::logic_error(tr("Сервер не выбран").toStdString());
    auto definition = std::make_shared<WmsObjectDefinition>();
    definition->setImageFormat(f.cbFormats->currentText());
    definition->setCrs(f.cbProjection->currentText());
    definition->setLayers(getChosenWmsLayers(definition->crs()));
    // Set only when checked: unchecked leaves the override absent rather than storing an explicit
    // false.
    if (f.cbExplicitSwapAxis->isChecked())
        definition->setOverrideSwapAxis(true);
    m_result = m_source->openDataObject(definition);
    if (!m_result)
        throw std::logic_error(tr("Не удалось открыть выбранные слои").toStdString());
    const TypedSettings *settings = gui() ? gui()->settings() : nullptr;
    // Without settings to ask, the TAB file is offered as well.
    if (!settings || settings->value(DefaultSettingsList::CreateTabAfterOpen).toBool()) {
        // Only the part before the first semicolon is suggested as file name: "roads;land" becomes
        // "roads".
        QString suggestion = m_result->name();
        if (suggestion.contains(QLatin1Char(';')))
            suggestion = suggestion.section(QLatin1Char(';'), 0, 0);
        const QString name = resultTabFileName(suggestion, this);
        // An empty name skips the file and the recent list, and the layer set is opened all the
        // same.
        if (!name.isEmpty()) {
            saveToFile(name);
            emit needAddToRecently(name);
        }
    }
    RegisterWebDialog::accept();
}

// Writes the TAB file and its XML definition through the parser, then records the file in the
// object's properties. Throws std::runtime_error when the file cannot be opened or written; the
// object's properties and name change only after everything has been written.
void RegisterWmsDialog::saveToFile(const QString &path)
{
    WmsTabFileParser parser(path);
    const QString file = parser.tabFile().absoluteFilePath();
    QFile tab(file);
    if (!tab.open(QIODevice::WriteOnly))
        throw std::runtime_error(
            utils::pathOpenError(tr("Не могу сохранить файл '%1'%2"), file, QStringLiteral(". ")).toStdString());
    try {
        QTextStream stream(&tab);
        parser.save(stream, dynamic_cast<WmsDataObject *>(m_result.get()));
        // Both the stream and the file buffer their output, so a full disk may show only here: the
        // stream is flushed into the file first, then the file to the system, and both results are
        // checked.
        stream.flush();
        if (stream.status() != QTextStream::Ok || !tab.flush())
            throw std::runtime_error(
                utils::pathOpenError(tr("Не могу сохранить файл '%1'%2"), file, QStringLiteral(". ")).toStdString());
    } catch (...) {
        // A TAB file without its XML would name nothing.
        tab.close();
        // The stream was local to the try block and is already destroyed, so nothing writes to the
        // file any more when it is closed and removed.
        tab.remove();
        throw;
    }
    tab.close();
    // Existing properties are kept and extended; new ones are made only for an object that has
    // none.
    auto properties = m_result->properties() ? m_result->properties() : std::make_shared<dp::DataObjectProperties>();
    properties->setTabFile(file);
    m_result->setProperties(properties);
    const TypedSettings *settings = gui() ? gui()->settings() : nullptr;
    if (settings && settings->value(DefaultSettingsList::RenameDataObjectFromTab).toBool())
        m_result->setName(parser.tabFile().completeBaseName());
}

// Shows the server's details from the capabilities already parsed, without a request, so it does
// nothing until a source is present.
void RegisterWmsDialog::onDetailsImpl()
{
    if (!m_source)
        return;
    ServerDetailDialog dialog(paramCapabilites(QStringLiteral("url")), paramCapabilites(QStringLiteral("name")),
                              paramCapabilites(QStringLiteral("title")), paramCapabilites(QStringLiteral("version")),
                              paramCapabilites(QStringLiteral("abstract")), this);
    dialog.exec();
}

// Gives an empty string without a source, and also for a value that has no text form.
QString RegisterWmsDialog::paramCapabilites(const QString &key) const
{
    return m_source ? m_source->capabilitiesParams().param(key).toString() : QString();
}

// The returned function holds a plain pointer to this dialog, so it must not be called after the
// dialog is gone. Each property dialog it makes is a child of this one.
RegisterWebDialog::PropertyDialogFactory RegisterWmsDialog::createPropertyDialog()
{
    return [this](const ServerPropertyDialogPars &pars) { return new WmsServerPropertyDialog(pars, this); };
}

// The open action.

WmsDataObjectOpenerExtension::WmsDataObjectOpenerExtension()
    : WebDataObjectOpenerExtension(QStringLiteral("WmsDataProvider"), QStringLiteral("OpenWms"), gui::RibbonActionInfo{})
{
}

QAction *WmsDataObjectOpenerExtension::createOpenerAction(QObject *parent) const
{
    // The action belongs to the given parent, which deletes it; the caller only receives the
    // pointer.
    auto *action = new QAction(tr("Открыть WMS..."), parent);
    action->setToolTip(tr("WEB-служба. Доступ к данным Web Map Service"));
    action->setIcon(QIcon::fromTheme(QStringLiteral("open_wms")));
    return action;
}

void WmsDataObjectOpenerExtension::openDataObject(dp::DataProvider *provider, dp::DataCatalog *catalog, Gui *gui,
                                                  QWidget *parent)
{
    // Any provider other than the WMS one is ignored without a message.
    auto *wms = qobject_cast<WmsDataProvider *>(provider);
    if (!wms)
        return;
    // The dialog has a parent but is still owned here, so it is deleted as soon as the run has
    // ended instead of staying until the parent window goes.
    const std::unique_ptr<RegisterWmsDialog> dialog(RegisterWmsDialog::create(wms, catalog, gui, parent));
    runRegisterDialog(*dialog);
}

} // namespace norvia
