#include <norvia/gui/PasswordDialog.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

namespace norvia::gui {

PasswordDialog::PasswordDialog(QWidget *parent)
    : AnsweredDialog(parent), m_user(new QLineEdit(this)), m_password(new QLineEdit(this))
{
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(tr("Аутентификация"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_user->setObjectName(QStringLiteral("leUser"));
    m_password->setObjectName(QStringLiteral("lePassword"));
    m_password->setEchoMode(QLineEdit::Password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QFormLayout(this);
    layout->addRow(tr("Пользователь"), m_user);
    layout->addRow(tr("Пароль"), m_password);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

PasswordDialog::~PasswordDialog() = default;

QString PasswordDialog::user() const { return m_user->text(); }
void PasswordDialog::setUser(const QString &user) { m_user->setText(user); }
QString PasswordDialog::password() const { return m_password->text(); }
void PasswordDialog::setPassword(const QString &password) { m_password->setText(password); }

} // namespace norvia::gui
