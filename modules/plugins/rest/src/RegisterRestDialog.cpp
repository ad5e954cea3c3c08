/*
 * Lets the user describe an ArcGIS REST service and turns the entries into a RestDefinition, then
 * into a data object. Choosing a server sends a capabilities request whose reply fills in the
 * coordinate system; the layer button requests the layer list, and its reply opens a tick tree
 * that rewrites the layer text. Replies arrive later as client signals, so the page stays usable
 * meanwhile. The definition is built from the widgets' current contents when it is needed. After
 * acceptance the opener extension asks the catalogue for the source before opening a new one.
 */
#include <norvia/rest/RegisterRestDialog.h>

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/gui/CertificateDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/rest/RestDataProvider.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace norvia {

namespace {

// Finds the first "width*height" in a text, with "*", "x" or "X" between the numbers: "512*256"
// gives w = 512 and h = 256. restDefinition reads the groups by these names.
const QRegularExpression &sizePattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?<w>\\d+)[*xX](?<h>\\d+)"));
    return pattern;
}

// Splits a layer text into a leading word and the numbers after it, one match at a time:
// "hide:3,12" gives type "hide", then lay "3", then lay "12". The anchor belongs to the first
// alternative only, so numbers are found anywhere. A match fills one of the two groups, which is
// how onReadyLayerList tells them apart.
const QRegularExpression &layerSelectionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(?<type>show|hide)|(?<lay>\\d+)+"));
    return pattern;
}

// The page offers every format but the two documents.
const QStringList pageFormats = {"png32", "png", "png8", "png24", "jpg", "bmp", "gif", "svg", "svgz", "emf"};

QComboBox *comboBox(QWidget *form, const char *name, bool editable, const QStringList &items)
{
    auto *box = new QComboBox(form);
    box->setObjectName(QLatin1String(name));
    box->setEditable(editable);
    box->addItems(items);
    return box;
}

QLabel *label(QWidget *form, const char *name, const QString &text)
{
    auto *result = new QLabel(text, form);
    result->setObjectName(QLatin1String(name));
    return result;
}

} // namespace

void RegisterRestWidget::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("RegisterRestWidget"));
    form->setWindowTitle(QCoreApplication::translate("RegisterRestWidget", "Открытие источника ArcGIS REST"));
    form->resize(446, 285);
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);

    // The member `label` hides the helper of the same name inside this method, so the helper needs
    // its full qualification.
    label = ::norvia::label(form, "label", QStringLiteral("DPI:"));
    cbDpi = comboBox(form, "cbDpi", true, {"96", "200", "300"});
    label_3 = ::norvia::label(form, "label_3", QStringLiteral("EPSG:"));
    cbImageSR = comboBox(form, "cbImageSR", true, {"102100", "3857"});
    label_4 = ::norvia::label(form, "label_4", QCoreApplication::translate("RegisterRestWidget", "Размер растров:"));
    cbSize = comboBox(form, "cbSize", false, {"256*256", "512*512", "1024*1024", "2048*2048"});
    // Index 2 is 1024*1024, the size RestJsonController::size also falls back to.
    cbSize->setCurrentIndex(2);
    label_6 = ::norvia::label(form, "label_6", QCoreApplication::translate("RegisterRestWidget", "Формат растра:"));
    // Left empty here; init_impl adds the formats of the page.
    cbFormat = comboBox(form, "cbFormat", false, {});
    label_5 = ::norvia::label(form, "label_5", QCoreApplication::translate("RegisterRestWidget", "Перечень слоев:"));
    // Created without a parent: addLayout below hands it to the grid, which then owns it.
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    leLayers = new QLineEdit(form);
    leLayers->setObjectName(QStringLiteral("leLayers"));
    leLayers->setClearButtonEnabled(true);
    tbSelectLayers = new QToolButton(form);
    tbSelectLayers->setObjectName(QStringLiteral("tbSelectLayers"));
    tbSelectLayers->setText(QStringLiteral("..."));
    tbSelectLayers->setToolTip(QCoreApplication::translate("RegisterRestWidget", "Выбрать слои"));
    tbSelectLayers->setToolTipDuration(4);
    tbSelectLayers->setFocusPolicy(Qt::TabFocus);
    horizontalLayout->addWidget(leLayers);
    horizontalLayout->addWidget(tbSelectLayers);
    cbTransparent = new QCheckBox(QCoreApplication::translate("RegisterRestWidget", "Прозрачность"), form);
    cbTransparent->setObjectName(QStringLiteral("cbTransparent"));
    cbTransparent->setChecked(true);

    gridLayout->addWidget(label, 0, 0);
    gridLayout->addWidget(cbDpi, 0, 1);
    gridLayout->addWidget(label_3, 1, 0);
    gridLayout->addWidget(cbImageSR, 1, 1);
    gridLayout->addWidget(label_4, 2, 0);
    gridLayout->addWidget(cbSize, 2, 1);
    gridLayout->addWidget(label_6, 3, 0);
    gridLayout->addWidget(cbFormat, 3, 1);
    gridLayout->addWidget(label_5, 4, 0);
    gridLayout->addLayout(horizontalLayout, 4, 1);
    gridLayout->addWidget(cbTransparent, 5, 0);
    // The last row takes the spare height, so the rows above stay together at the top when the
    // window grows.
    gridLayout->addItem(new QSpacerItem(20, 135, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 1);

    // A call puts its second widget right after its first, so the chain comes out right only when
    // the calls follow the form from top to bottom.
    QWidget::setTabOrder(cbDpi, cbImageSR);
    QWidget::setTabOrder(cbImageSR, cbSize);
    QWidget::setTabOrder(cbSize, cbFormat);
    QWidget::setTabOrder(cbFormat, leLayers);
    QWidget::setTabOrder(leLayers, tbSelectLayers);
    QWidget::setTabOrder(tbSelectLayers, cbTransparent);
}

// Builds in two steps: init runs once the constructor has finished, when virtual calls reach the
// overrides of this class. The caller owns the result; openDataObject holds it in a unique_ptr.
RegisterRestDialog *RegisterRestDialog::create(Gui *gui, QWidget *parent)
{
    auto *dialog = new RegisterRestDialog(gui, parent);
    dialog->init(QStringLiteral("RegisterRestDialog"));
    return dialog;
}

RegisterRestDialog::RegisterRestDialog(Gui *gui, QWidget *parent)
    : RegisterWebDialog(gui, parent), m_form(new RegisterRestWidget), m_client(new RestDownloader)
{
    m_form->setupUi(contentArea());
    // setupUi puts the title on the content area, which is an inner widget, so it is copied to the
    // window that shows it.
    setWindowTitle(contentArea()->windowTitle());
    m_form->tbSelectLayers->setIcon(QIcon::fromTheme(QStringLiteral("layer_settings")));
    connect(m_client, &RestDownloader::readyLayerList, this, &RegisterRestDialog::onReadyLayerList);
    connect(m_client, &RestDownloader::readyCapabilities, this, &RegisterRestDialog::onReadyCapabilities);
    connect(
        m_client, &Downloader::errorServer, this,
        [](const QString &message, const QString &) { NotificationManager::staticPush(QString(), message, 1, 5000); },
        Qt::DirectConnection);
    // The question is put to the user, but the refused request is not sent again here. A new one
    // starts with the next choice of a server or press of the layer button.
    connect(
        m_client, &Downloader::certificateError, this,
        [this](const QSslCertificate &certificate, const QString &message) {
            gui::CertificateDialog::questionSaveCertificate(certificate, message, m_client->certificatePeer(), this);
        },
        Qt::DirectConnection);
    connect(m_form->tbSelectLayers, &QToolButton::clicked, this, &RegisterRestDialog::onSelectLayersClicked);
    // The service's form sits between the server buttons and OK.
    setTabOrder(detailsButton(), m_form->cbDpi);
}

RegisterRestDialog::~RegisterRestDialog()
{
    // The client is made without a parent, so it is deleted by hand. The widgets m_form points to
    // are children of the content area and go with it, not with m_form.
    delete m_client;
    delete m_form;
}

void RegisterRestDialog::init_impl()
{
    // The validators limit what is typed into the two editable boxes and are owned by them. Text
    // set by code, as in onReadyCapabilities, is not held back by them.
    m_form->cbDpi->setValidator(new QIntValidator(10, 2000, m_form->cbDpi));
    m_form->cbImageSR->setValidator(new QIntValidator(1000, 1000000, m_form->cbImageSR));
    m_form->cbFormat->addItems(pageFormats);
    m_form->cbFormat->setCurrentIndex(0);
}

RegisterWebDialog::PropertyDialogFactory RegisterRestDialog::createPropertyDialog()
{
    // The factory captures this dialog and makes it the parent of the property dialog, so it must
    // not be called once this dialog is gone.
    return [this](const ServerPropertyDialogPars &pars) { return new RestServerPropertyDialog(pars, this); };
}

void RegisterRestDialog::cbServersCurrentIndexChanged_impl(const QString &, const QJsonObject &)
{
    // An empty address is skipped because urlForCapabilities throws for it. The reply comes later,
    // through onReadyCapabilities or as an error notification.
    const QString text = urlLineEdit()->text();
    if (!text.isEmpty())
        m_client->requestCapabilities(RestDefinition(QUrl(text, QUrl::TolerantMode)).urlForCapabilities());
    // An unreachable service does not keep the user from accepting.
    setOkButtonEnabled(true);
    // Layer numbers belong to one service; a selection kept from the previous server would name
    // other layers in the new one.
    m_form->leLayers->clear();
}

std::shared_ptr<RestDefinition> RegisterRestDialog::restDefinition() const
{
    auto definition = std::make_shared<RestDefinition>();
    // Set through setBaseUrl, not the constructor, so that a pasted address ending in "/export" is
    // cut back to the service.
    definition->setBaseUrl(QUrl(urlLineEdit()->text(), QUrl::TolerantMode));
    // Empty text gives 0 here, which setDpi ignores, so the definition keeps the value it had.
    definition->setDpi(m_form->cbDpi->currentText().toInt());
    definition->setFormat(m_form->cbFormat->currentText());
    // One code serves both parameters, so the rectangle sent and the picture returned are in the
    // same system.
    const int system = m_form->cbImageSR->currentText().toInt();
    definition->setBboxSR(system);
    definition->setImageSR(system);
    const QRegularExpressionMatch size = sizePattern().match(m_form->cbSize->currentText());
    if (size.hasMatch())
        definition->setSize(QSize(size.captured(QStringLiteral("w")).toInt(), size.captured(QStringLiteral("h")).toInt()));
    definition->setTransparent(m_form->cbTransparent->checkState() == Qt::Checked);
    definition->setLayers(m_form->leLayers->text());
    return definition;
}

void RegisterRestDialog::onSelectLayersClicked()
{
    // urlForLayers throws when no address is entered. The exception is shown as a message here,
    // since it must not leave a slot and travel through Qt's event loop. The list itself arrives
    // in onReadyLayerList.
    try {
        m_client->requestData(restDefinition()->urlForLayers());
    } catch (const std::exception &error) {
        gui::messageDlg(gui::WarningMsg(windowTitle(), QString::fromUtf8(error.what())), this);
    }
}

// Opens the tick tree with the layers the text already selects and writes the choice back. With
// layers 0 to 3 in the reply, "hide:1" ticks 0, 2 and 3, and accepting that unchanged writes
// "show:0,2,3". The result has the "show" form whatever the text was before. Cancelling, or
// accepting with nothing ticked, leaves the text as it is.
void RegisterRestDialog::onReadyLayerList(const RestJsonLayerInfoList &list)
{
    if (list.isEmpty())
        return;
    // Numbers without a leading word count as shown; an empty text ticks nothing.
    bool show = true;
    std::vector<int> ids;
    QRegularExpressionMatchIterator matches = layerSelectionPattern().globalMatch(m_form->leLayers->text());
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart(QStringLiteral("type")) >= 0)
            show = match.captured(QStringLiteral("type")) == QLatin1String("show");
        else if (match.capturedStart(QStringLiteral("lay")) >= 0)
            ids.push_back(match.captured(QStringLiteral("lay")).toInt());
    }
    // A tick means a visible layer, so a hide list is replaced by the layers of the reply it does
    // not name. Hidden ids the service does not have drop out on the way.
    if (!show) {
        std::vector<int> shown;
        for (const RestJsonLayerInfo &layer : list) {
            if (std::find(ids.begin(), ids.end(), layer.id) == ids.end())
                shown.push_back(layer.id);
        }
        ids = shown;
    }
    RestSelectLayerDialog dialog(list, ids, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::vector<int> selected = dialog.selectedLayers();
    if (selected.empty())
        return;
    QStringList texts;
    for (int id : selected)
        texts << QString::number(id);
    m_form->leLayers->setText(QStringLiteral("show:%1").arg(texts.join(QLatin1Char(','))));
}

void RegisterRestDialog::onReadyCapabilities(const RestJsonCapabilities &capabilities)
{
    // With 0 the reply names no system and the code on the page stays. The box is editable, so a
    // code outside its list, such as 4326, can be set too.
    if (capabilities.wkid != 0)
        m_form->cbImageSR->setCurrentText(QString::number(capabilities.wkid));
}

RestServerPropertyDialog::RestServerPropertyDialog(const ServerPropertyDialogPars &pars, QWidget *parent)
    : ServerPropertyDialog(pars, parent), m_client(new RestDownloader)
{
    connect(m_client, &RestDownloader::readyCapabilities, this, &RestServerPropertyDialog::sl_readyCapabilities);
    connect(m_client, &Downloader::errorServer, this, &ServerPropertyDialog::sl_errorServer);
    connect(
        m_client, &Downloader::certificateError, this,
        [this](const QSslCertificate &certificate, const QString &message) {
            // The query has ended, so the cursor is restored before the modal question opens.
            unsetCursor();
            gui::CertificateDialog::questionSaveCertificate(certificate, message, m_client->certificatePeer(), this);
            setPbCheckServer(true);
        },
        Qt::DirectConnection);
    disableAuthentication();
}

RestServerPropertyDialog::~RestServerPropertyDialog()
{
    delete m_client;
}

void RestServerPropertyDialog::startQuery(QUrl &url)
{
    // Only sends; sl_readyCapabilities or an error signal brings the outcome. The address must not
    // be empty, since urlForCapabilities throws std::logic_error for it.
    m_client->requestCapabilities(RestDefinition(url).urlForCapabilities());
}

void RestServerPropertyDialog::sl_readyCapabilities(const RestJsonCapabilities &params)
{
    unsetCursor();
    // The reply is taken over before the details are shown, because exec below blocks until the
    // user closes them.
    capabilitiesBuffer() = params.data;
    setTitle(params.mapName);
    setPbCheckServer(true);
    preserveUrl();
    setOkButtonEnabled(true);
    ServerDetailDialog dialog(params.url.toString(), params.mapName, QString(), QString(), params.description, this);
    dialog.exec();
}

RestSelectLayerDialog::RestSelectLayerDialog(const RestJsonLayerInfoList &layers, const std::vector<int> &checked,
                                             QWidget *parent)
    : gui::AnsweredDialog(parent), m_tree(new QTreeWidget(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("RestSelectLayerDialog"));
    resize(445, 335);
    setWindowTitle(tr("Слои"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_tree->setObjectName(QStringLiteral("treeWidget"));
    m_tree->headerItem()->setText(0, QStringLiteral("1"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(m_tree, 0, 0);
    grid->addWidget(m_buttons, 1, 0);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Maps a layer id to its item so that children can be hung under it. A parent has to come
    // earlier in the list: a parentId of -1, or one not met yet, finds null and the layer becomes
    // a top item. Layer 0 with parent -1 followed by layer 1 with parent 0 puts 1 under 0.
    QMap<int, QTreeWidgetItem *> items;
    for (const RestJsonLayerInfo &layer : layers) {
        QTreeWidgetItem *parentItem = items.value(layer.parentId);
        auto *item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
        item->setText(0, layer.name);
        item->setData(0, Qt::UserRole, layer.id);
        // No auto-tristate flag is set, so a tick stands for its own layer alone and ticking a
        // group leaves its children as they are.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool on = std::find(checked.begin(), checked.end(), layer.id) != checked.end();
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        items.insert(layer.id, item);
    }
    m_tree->expandAll();
}

std::vector<int> RestSelectLayerDialog::selectedLayers() const
{
    std::vector<int> ids;
    // The wildcard matches whatever the name is and the search is recursive, so nested layers are
    // found as well as top ones.
    const QList<QTreeWidgetItem *> all = m_tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive, 0);
    for (const QTreeWidgetItem *item : all) {
        if (item->checkState(0) == Qt::Checked)
            ids.push_back(item->data(0, Qt::UserRole).toInt());
    }
    return ids;
}

RestDataObjectOpenerExtension::RestDataObjectOpenerExtension()
    : WebDataObjectOpenerExtension(QStringLiteral("RestDataProvider"), QStringLiteral("OpenRest"), gui::RibbonActionInfo{})
{
}

QAction *RestDataObjectOpenerExtension::createOpenerAction(QObject *parent) const
{
    auto *action = new QAction(tr("Открыть ArcGIS REST..."), parent);
    action->setToolTip(tr("WEB-служба. К доступ к данным  ArcGIS по REST протоколу"));
    action->setIcon(QIcon::fromTheme(QStringLiteral("open_rest")));
    return action;
}

void RestDataObjectOpenerExtension::openDataObject(dp::DataProvider *provider, dp::DataCatalog *catalog, Gui *gui,
                                                   QWidget *parent)
{
    auto *rest = qobject_cast<RestDataProvider *>(provider);
    if (!rest)
        return;
    // Owned by this call, so the dialog goes when the call returns and does not stay with `parent`
    // until that is destroyed.
    const std::unique_ptr<RegisterRestDialog> dialog(RegisterRestDialog::create(gui, parent));
    if (gui::execDialog(*dialog) != QDialog::Accepted)
        return;
    const std::shared_ptr<RestDefinition> definition = dialog->restDefinition();
    // A source the catalogue finds for this definition is used again. Without a catalogue a new
    // source is opened and registered nowhere.
    dp::DataSourcePtr source = catalog ? catalog->findDataSource(*definition) : nullptr;
    if (!source) {
        source = rest->openDataSource(definition);
        if (!source)
            return;
        if (catalog)
            catalog->addDataSource(source);
    }
    // The signal is the sole result: after a cancel, a provider of another type or a failed
    // opening, nothing is emitted.
    if (const dp::DataObjectPtr object = source->openDataObject(source->preferredObjectDefinition()))
        emit dataObjectReady(object);
}

} // namespace norvia
