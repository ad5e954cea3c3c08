/*
 * Lets the user choose a stored server of one service and add, edit or remove servers, while the
 * derived dialog supplies the service's own form. The stored list is keyed by address, and the
 * combo box shows names but holds the address as item data, which ties a choice back to its entry.
 * Each change goes to the list, then to the settings, and then the combo box is filled anew. A
 * choice reaches the derived dialog through onServerChanged, so init must run before the dialog is
 * used.
 */
#include <norvia/yarvik/RegisterWebDialog.h>

#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/FileDialogs.h>
#include <norvia/gui/MessageBox.h>

#include <norvia/Logger.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <optional>

namespace norvia {

namespace {

const QString TabDirKey = QStringLiteral("RegisterWeb/tabDir");

QString serverName(const QJsonObject &server, const QString &url)
{
    // A title of spaces alone counts as none, and the address is shown instead.
    const QString title = server.value(WebParameterList::WebTitleTag).toString().trimmed();
    return title.isEmpty() ? url : title;
}

} // namespace

RegisterWebDialog::RegisterWebDialog(Gui *gui, QWidget *parent)
    : QDialog(parent), m_gui(gui), m_servers(new QComboBox(this)), m_url(new QLineEdit(this)),
      m_content(new QWidget(this)), m_add(new QPushButton(tr("Добавить..."), this)),
      m_edit(new QPushButton(tr("Изменить..."), this)), m_remove(new QPushButton(tr("Удалить"), this)),
      m_details(new QPushButton(tr("Подробнее..."), this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    m_servers->setObjectName(QStringLiteral("cbServers"));
    m_servers->setMinimumWidth(250);
    m_servers->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_url->setObjectName(QStringLiteral("leUrl"));
    m_url->setReadOnly(true);
    m_content->setObjectName(QStringLiteral("contentArea"));
    m_add->setObjectName(QStringLiteral("pbAddServer"));
    m_edit->setObjectName(QStringLiteral("pbEditServer"));
    m_remove->setObjectName(QStringLiteral("pbRemoveServer"));
    m_details->setObjectName(QStringLiteral("pbDetails"));
    m_buttons->setObjectName(QStringLiteral("buttonBox"));

    auto *top = new QGridLayout;
    top->addWidget(new QLabel(tr("Сервер:"), this), 0, 0);
    top->addWidget(m_servers, 0, 1);
    auto *serverButtons = new QHBoxLayout;
    for (QPushButton *button : {m_add, m_edit, m_remove, m_details})
        serverButtons->addWidget(button);
    top->addLayout(serverButtons, 0, 2);
    top->addWidget(new QLabel(tr("Адрес:"), this), 1, 0);
    top->addWidget(m_url, 1, 1, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_buttons);

    // Return in the service's lists and fields opens; the address is only shown.
    okButton()->setDefault(true);
    m_url->setFocusPolicy(Qt::ClickFocus);
    // The service's form goes between the details button and OK (setTabOrder there).
    const QList<QWidget *> order{m_servers, m_add, m_edit, m_remove, m_details, m_buttons};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    // Nothing is chosen at the start, so everything that needs a server is off. Edit and remove
    // follow the choice in onServerChanged.
    setOkButtonEnabled(false);
    setCapabilityElementEnabled(false);
    m_edit->setEnabled(false);
    m_remove->setEnabled(false);
    connect(m_add, &QPushButton::clicked, this, &RegisterWebDialog::onAdd);
    connect(m_edit, &QPushButton::clicked, this, &RegisterWebDialog::onEdit);
    connect(m_remove, &QPushButton::clicked, this, &RegisterWebDialog::onRemove);
    connect(m_details, &QPushButton::clicked, this, [this] { onDetailsImpl(); });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &RegisterWebDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &RegisterWebDialog::reject);
}

RegisterWebDialog::~RegisterWebDialog() = default;

void RegisterWebDialog::init(const QString &name)
{
    setObjectName(name);
    // The service kind selects the stored group, so the list can be read only here and not in the
    // base constructor, where a derived override would not be reached yet.
    m_stored.restoreSettings(typeServer());
    fillServers(QString());
    init_impl();
    // Connected last, so that filling the list and the service's own setup do not count as a
    // choice by the user.
    connect(m_servers, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &RegisterWebDialog::onServerChanged);
}

QPushButton *RegisterWebDialog::okButton() const { return m_buttons->button(QDialogButtonBox::Ok); }

void RegisterWebDialog::setOkButtonEnabled(bool enabled) { okButton()->setEnabled(enabled); }

void RegisterWebDialog::setCapabilityElementEnabled(bool enabled) { m_details->setEnabled(enabled); }

void RegisterWebDialog::setCurrentServerIndex(int index) { m_servers->setCurrentIndex(index); }

QJsonObject RegisterWebDialog::serverStoreParams(const QString &name) const
{
    // The name is the text shown in the list, either title or address. When several servers share
    // a title, the first in the list answers.
    const int index = m_servers->findText(name, Qt::MatchExactly);
    if (index < 0)
        return {};
    return m_stored.server(m_servers->itemData(index).toString());
}

bool RegisterWebDialog::selectServer(const QString &url)
{
    // An address that is not in the list gives false and leaves the present choice alone. Choosing
    // the server that is already current emits no change.
    const int index = m_servers->findData(url);
    if (index < 0)
        return false;
    m_servers->setCurrentIndex(index);
    return true;
}

void RegisterWebDialog::fillServers(const QString &current)
{
    // Signals stay blocked for the whole call, so onServerChanged does not run, not even when
    // current is selected below. Callers bring the buttons and the form up to date themselves.
    const QSignalBlocker blocker(m_servers);
    m_servers->clear();
    QStringList urls = m_stored.keys();
    // Sorted by the shown name in the user's locale, since the map's own order is that of the
    // addresses.
    std::sort(urls.begin(), urls.end(), [this](const QString &a, const QString &b) {
        return serverName(m_stored.server(a), a).localeAwareCompare(serverName(m_stored.server(b), b)) < 0;
    });
    for (const QString &url : urls)
        m_servers->addItem(serverName(m_stored.server(url), url), url);
    // A combo box selects its first item by itself when it is filled; this takes that choice back.
    m_servers->setCurrentIndex(-1);
    m_url->clear();
    // An address that is not found gives -1, which again means no choice.
    if (!current.isEmpty())
        m_servers->setCurrentIndex(m_servers->findData(current));
}

void RegisterWebDialog::onServerChanged(int index)
{
    m_edit->setEnabled(index >= 0);
    m_remove->setEnabled(index >= 0);
    // An index of -1 means that no server is chosen. The service then clears its form and gets no
    // server object.
    if (index < 0) {
        m_url->clear();
        clearCurrentIndex_impl();
        return;
    }
    const QString url = m_servers->itemData(index).toString();
    m_url->setText(url);
    cbServersCurrentIndexChanged_impl(m_servers->itemText(index), m_stored.server(url));
}

std::optional<ServerPropertyDialogPars> RegisterWebDialog::runPropertyDialog(const ServerPropertyDialogPars &pars)
{
    // A service without a property dialog gives no factory, and the caller sees the same empty
    // result as after Cancel.
    const PropertyDialogFactory factory = createPropertyDialog();
    if (!factory)
        return std::nullopt;
    std::unique_ptr<ServerPropertyDialog> dialog(factory(pars));
    if (!dialog || dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    // The values are copied out before the dialog is destroyed at the end of this function.
    return dialog->result();
}

// Puts the typed server into the list and the settings and then chooses it. The replaced argument
// is the address the entry had before an edit, and is empty for a new server.
void RegisterWebDialog::store(const ServerPropertyDialogPars &pars, const QString &replaced)
{
    if (pars.url.isEmpty())
        return;
    QJsonObject server{{WebParameterList::WebUrlTag, pars.url}, {WebParameterList::WebTitleTag, pars.title}};
    // Without a user name no credentials object is written, and a password typed alone is dropped.
    if (!pars.user.isEmpty())
        server.insert(WebParameterList::WebAuthTag, QJsonObject{{WebParameterList::WebUsrTag, pars.user},
                                                                {WebParameterList::WebPwdTag, pars.password}});
    // The address is the key, so an edit from address A to B would otherwise leave A in the list
    // beside B. With an unchanged address, setServer overwrites the entry.
    if (!replaced.isEmpty() && replaced != pars.url)
        m_stored.remove(replaced);
    m_stored.setServer(pars.url, server);
    // A failed save is shown, but the changed list stays in use for as long as the dialog lives.
    try {
        m_stored.saveSettings(typeServer());
    } catch (const std::exception &error) {
        gui::messageDlg(gui::ErrorMsg(gui::BaseMsg::DefaultTitle, QString::fromUtf8(error.what())), this);
    }
    LOG_INFO() << "Stored" << typeServer() << "server" << QUrl(pars.url).toDisplayString(QUrl::RemoveUserInfo);
    // This leaves the index at -1, so the selection that follows is a real change and emits the
    // signal.
    fillServers(QString());
    // A new choice, also of the server that was chosen before.
    m_servers->setCurrentIndex(m_servers->findData(pars.url));
}

void RegisterWebDialog::onAdd()
{
    ServerPropertyDialogPars pars;
    pars.typeServer = typeServer();
    // An empty second argument means that no entry is replaced. If the address is stored already,
    // its entry is overwritten.
    if (const auto typed = runPropertyDialog(pars))
        store(*typed, QString());
}

void RegisterWebDialog::onEdit()
{
    const QString url = m_servers->currentData().toString();
    if (url.isEmpty())
        return;
    const QJsonObject server = m_stored.server(url);
    const QJsonObject auth = server.value(WebParameterList::WebAuthTag).toObject();
    ServerPropertyDialogPars pars;
    pars.typeServer = typeServer();
    pars.url = url;
    pars.title = server.value(WebParameterList::WebTitleTag).toString();
    pars.user = auth.value(WebParameterList::WebUsrTag).toString();
    pars.password = auth.value(WebParameterList::WebPwdTag).toString();
    // The old address goes along, so that store can drop its entry when the user changed it.
    if (const auto typed = runPropertyDialog(pars))
        store(*typed, url);
}

void RegisterWebDialog::onRemove()
{
    const QString url = m_servers->currentData().toString();
    if (url.isEmpty())
        return;
    // Any answer other than Yes, closing the box included, keeps the server.
    if (gui::messageDlg(gui::QuestionMsg(gui::BaseMsg::DefaultTitle,
                                         tr("Удалить сервер '%1' из списка?").arg(m_servers->currentText())),
                        this) != QMessageBox::Yes)
        return;
    m_stored.remove(url);
    try {
        m_stored.saveSettings(typeServer());
    } catch (const std::exception &error) {
        gui::messageDlg(gui::ErrorMsg(gui::BaseMsg::DefaultTitle, QString::fromUtf8(error.what())), this);
    }
    fillServers(QString());
    // The refill blocked the signal, so the handler is called by hand to disable the buttons and
    // clear the address and the service's form.
    onServerChanged(-1);
}

// Asks where to save the TAB file and returns its full path, or an empty string when the user
// cancels. A suggested name "a/b" is offered as "a_b.tab".
QString RegisterWebDialog::resultTabFileName(const QString &suggested, QWidget *parent)
{
    QSettings settings;
    QString dir = gui::checkDirExistsProgressWithDefault(settings.value(TabDirKey).toString());
    QString name = suggested.trimmed();
    // A name that could climb out of the folder is no file name.
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("wms");
    QString path = gui::getSaveFileName(parent, tr("Сохранить TAB-файл"), QDir(dir).filePath(name + QStringLiteral(".tab")),
                                        tr("Таблицы (*.tab)"));
    if (path.isEmpty())
        return {};
    // Only the last suffix counts: "map.v2" becomes "map.v2.tab", while "MAP.TAB" stays as it is.
    if (QFileInfo(path).suffix().compare(QLatin1String("tab"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".tab");
    // Reached only after a choice, so a cancelled dialog leaves the remembered folder alone.
    settings.setValue(TabDirKey, QFileInfo(path).absolutePath());
    return path;
}

} // namespace norvia
