/*
 * Holds the dialogs for a server's properties and details, the progress window of a request and
 * the error box they share. In the property dialog a check runs first: it starts the derived
 * class's query, and that query's answer decides whether OK opens. The address that was checked is
 * remembered, and editing it to something else closes OK again. The progress window can be closed
 * by its reply before anyone waits for it, so it records that it has finished.
 */
#include <norvia/yarvik/ServerDialogs.h>

#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/Progress.h>

#include <norvia/Logger.h>

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvia {

ServerPropertyDialog::ServerPropertyDialog(const ServerPropertyDialogPars &pars, QWidget *parent)
    : gui::AnsweredDialog(parent), m_url(new QLineEdit(pars.url, this)), m_title(new QLineEdit(pars.title, this)),
      m_user(new QLineEdit(pars.user, this)), m_password(new QLineEdit(pars.password, this)),
      m_userLabel(new QLabel(tr("Пользователь:"), this)), m_passwordLabel(new QLabel(tr("Пароль:"), this)),
      m_check(new QPushButton(tr("Проверить"), this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      m_typeServer(pars.typeServer)
{
    setWindowTitle(tr("Свойства сервера"));
    setObjectName(QStringLiteral("ServerPropertyDialog"));
    m_url->setObjectName(QStringLiteral("leUrl"));
    m_title->setObjectName(QStringLiteral("leTitle"));
    m_user->setObjectName(QStringLiteral("leUser"));
    m_password->setObjectName(QStringLiteral("lePassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_check->setObjectName(QStringLiteral("pbCheckServer"));
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    m_url->setMinimumWidth(360);

    auto *form = new QFormLayout;
    form->addRow(tr("Адрес:"), m_url);
    form->addRow(m_userLabel, m_user);
    form->addRow(m_passwordLabel, m_password);
    form->addRow(tr("Заголовок:"), m_title);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_check, 0, Qt::AlignLeft);
    layout->addWidget(m_buttons);

    // Return in a field presses OK once the check has passed.
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // Buttons in a dialog take Return when they have the focus or precede the default one; this
    // one must not, or Return would start a check.
    m_check->setAutoDefault(false);
    const QList<QWidget *> order{m_url, m_user, m_password, m_title, m_check, m_buttons};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    // OK stays closed until the derived class enables it, also when the dialog opens with a stored
    // server.
    setOkButtonEnabled(false);
    connect(m_check, &QPushButton::clicked, this, &ServerPropertyDialog::onCheck);
    // The signal textEdited comes only from the user's typing, so an address set by the program
    // does not close OK.
    connect(m_url, &QLineEdit::textEdited, this, &ServerPropertyDialog::onUrlEdited);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &ServerPropertyDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &ServerPropertyDialog::reject);
}

ServerPropertyDialog::~ServerPropertyDialog() = default;

ServerPropertyDialogPars ServerPropertyDialog::result() const
{
    ServerPropertyDialogPars pars;
    pars.typeServer = m_typeServer;
    pars.url = m_url->text().trimmed();
    pars.title = m_title->text().trimmed();
    // Disabled fields mean that the service takes no login, so the result carries none even if old
    // values were passed in.
    if (m_user->isEnabled()) {
        pars.user = m_user->text();
        pars.password = m_password->text();
    }
    return pars;
}

QAuthenticator ServerPropertyDialog::makeAuthenticator() const
{
    QAuthenticator authenticator;
    // Without a user name the authenticator stays null, which marks a request without a login.
    if (m_user->isEnabled() && !m_user->text().isEmpty()) {
        authenticator.setUser(m_user->text());
        authenticator.setPassword(m_password->text());
    }
    return authenticator;
}

void ServerPropertyDialog::setTitle(const QString &title) { m_title->setText(title); }

void ServerPropertyDialog::setOkButtonEnabled(bool enabled) { m_buttons->button(QDialogButtonBox::Ok)->setEnabled(enabled); }

void ServerPropertyDialog::setPbCheckServer(bool enabled) { m_check->setEnabled(enabled); }

// Call this once an answer has arrived: it ties the state of OK to the address as it reads now,
// without outer spaces.
void ServerPropertyDialog::preserveUrl() { m_checkedUrl = m_url->text().trimmed(); }

void ServerPropertyDialog::disableAuthentication()
{
    for (QWidget *widget : {static_cast<QWidget *>(m_user), static_cast<QWidget *>(m_password),
                            static_cast<QWidget *>(m_userLabel), static_cast<QWidget *>(m_passwordLabel)}) {
        // Disabling is more than looks: result and makeAuthenticator read this state to decide
        // whether credentials count.
        widget->setEnabled(false);
        widget->hide();
    }
}

void ServerPropertyDialog::sl_errorServer(const QString &message, const QString &detail)
{
    // Cursor and button are restored before the message box, which blocks until the user closes
    // it.
    unsetCursor();
    setPbCheckServer(true);
    preserveUrl();
    showErrorMessageDetail(this, message, detail);
}

void ServerPropertyDialog::onCheck()
{
    // An address typed without a scheme is completed, usually with http. The text in the field
    // stays as typed, and it is that text which result returns.
    QUrl url = QUrl::fromUserInput(m_url->text().trimmed());
    if (!url.isValid() || m_url->text().trimmed().isEmpty()) {
        gui::messageDlg(gui::ErrorMsg(gui::BaseMsg::DefaultTitle, tr("Адрес сервера не указан или неверен")), this);
        return;
    }
    // An earlier answer must not pass for that of the address now being checked.
    m_capabilities.clear();
    // The focus stays in the address, not on a button that is about to be disabled.
    m_url->setFocus();
    setPbCheckServer(false);
    // The check's answer unsets it.
    setCursor(Qt::WaitCursor);
    LOG_DEBUG() << "Checking server" << url.toDisplayString(QUrl::RemoveUserInfo);
    // The query may answer long after this returns. Each way it can end has to restore the cursor
    // and the check button, as sl_errorServer does for failures.
    startQuery(url);
}

void ServerPropertyDialog::onUrlEdited(const QString &text)
{
    // With "abc" checked, a trailing space keeps OK open, while "abcd" closes it. Typing the old
    // address back does not open it again.
    if (text.trimmed() != m_checkedUrl)
        setOkButtonEnabled(false);
}

ServerDetailDialog::ServerDetailDialog(const QString &url, const QString &name, const QString &title,
                                       const QString &version, const QString &abstract, QWidget *parent)
    : gui::AnsweredDialog(parent)
{
    setWindowTitle(tr("Сведения о сервере"));
    setObjectName(QStringLiteral("ServerDetailDialog"));
    auto *form = new QFormLayout;
    // Adds one read-only row and files its field under a key, through which value finds it later.
    const auto add = [&](const QString &key, const QString &label, const QString &value) {
        auto *field = new QLineEdit(value, this);
        field->setReadOnly(true);
        // A long text would otherwise show its end; this puts its beginning in view.
        field->setCursorPosition(0);
        field->setMinimumWidth(320);
        m_fields.insert(key, field);
        form->addRow(label, field);
    };
    add(QStringLiteral("url"), tr("Адрес:"), url);
    add(QStringLiteral("name"), tr("Имя:"), name);
    add(QStringLiteral("title"), tr("Заголовок:"), title);
    add(QStringLiteral("version"), tr("Версия:"), version);
    add(QStringLiteral("abstract"), tr("Описание:"), abstract);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

ServerDetailDialog::~ServerDetailDialog() = default;

int ServerDetailDialog::showDialog(const QMap<QString, QString> &details, QWidget *parent)
{
    // Keys that are not in the map give empty fields.
    ServerDetailDialog dialog(details.value(QStringLiteral("url")), details.value(QStringLiteral("name")),
                              details.value(QStringLiteral("title")), details.value(QStringLiteral("version")),
                              details.value(QStringLiteral("abstract")), parent);
    return dialog.exec();
}

QString ServerDetailDialog::value(const QString &key) const
{
    // An unknown key gives a null field and so an empty string.
    const QLineEdit *field = m_fields.value(key);
    return field ? field->text() : QString();
}

NetworkProgressWidget::NetworkProgressWidget(QWidget *parent) : QDialog(parent), m_bar(new QProgressBar(this))
{
    setWindowTitle(tr("Получение данных с сервера"));
    setObjectName(QStringLiteral("NetworkProgressWidget"));
    // The window deletes itself when it closes, so it must be created with new, and callers must
    // not rely on the pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // A range from 0 to 0 makes the bar show activity without a percentage until a total is known.
    m_bar->setRange(0, 0);
    // The flag keeps a finish that comes before exec, whose wait would otherwise miss the signal
    // and not end.
    connect(this, &QDialog::finished, this, [this] { m_closed = true; });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Загрузка..."), this));
    layout->addWidget(m_bar);
    layout->addWidget(buttons);
    resize(320, sizeHint().height());
}

NetworkProgressWidget::~NetworkProgressWidget() = default;

// Runs as an ordinary modal dialog unless an answerer replies to the request. With an answer it
// either cancels at once or waits for the window to finish, without entering the dialog's own
// exec.
int NetworkProgressWidget::exec()
{
    gui::DialogRequest request;
    request.kind = gui::DialogRequest::Progress;
    request.title = windowTitle();
    const auto answer = gui::askDialogAnswerer(request);
    if (!answer)
        return QDialog::exec();
    if (answer->cancel) {
        reject();
        return Rejected;
    }
    // Closed already (the reply finished first): nothing to wait for.
    if (m_closed)
        return result();
    // The window can be deleted while the loop runs. The guarded pointer then turns null, and
    // Rejected is returned without touching the object.
    QPointer<NetworkProgressWidget> self(this);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return self ? self->result() : Rejected;
}

void NetworkProgressWidget::updateProgress(qint64 received, qint64 total)
{
    // A total of zero or below, such as Qt's -1 for an unknown size, returns the bar to plain
    // activity and avoids dividing by zero.
    if (total <= 0) {
        m_bar->setRange(0, 0);
        return;
    }
    m_bar->setRange(0, 1000);
    // Scaled to thousandths because the bar takes int while sizes are 64-bit: 512 of 2048 bytes
    // gives 250. The bounds hold the value at 1000 if more arrives than was announced.
    m_bar->setValue(int(qBound<qint64>(0, received * 1000 / total, 1000)));
}

void showErrorMessageDetail(QWidget *parent, const QString &message, const QString &detail)
{
    gui::ErrorMsg box(gui::BaseMsg::DefaultTitle, message);
    // The message can carry the server's own text, so markup in it is shown as written and not
    // rendered.
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(detail);
    gui::messageDlg(box, parent);
}

} // namespace norvia
