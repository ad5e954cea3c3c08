/*
 * A form with a user name and a masked password field that installs itself in the dialog it is
 * given.
 */
#include <norvia/gui/PasswordWidget.h>

#include <QDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace norvia::gui {

PasswordWidget::PasswordWidget(const QString &user, QDialog *parentDialog)
    : QWidget(parentDialog), m_user(new QLineEdit(this)), m_password(new QLineEdit(this))
{
    m_user->setObjectName(QStringLiteral("leUser"));
    m_password->setObjectName(QStringLiteral("lePassword"));
    // Password mode also keeps the text from being copied or dragged out.
    m_password->setEchoMode(QLineEdit::Password);
    // Masking hides the text on screen; these hints also ask input methods not to store or predict
    // it.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    auto *layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addRow(tr("Пользователь"), m_user);
    layout->addRow(tr("Пароль"), m_password);
    m_user->setText(user);
    // Without a dialog the widget has no parent, and the caller must place and own it.
    if (!parentDialog)
        return;
    // An existing layout is reused, since a widget can hold just one; a dialog without one gets a
    // vertical layout, which callers can then extend through layout().
    QLayout *dialogLayout = parentDialog->layout();
    if (!dialogLayout)
        dialogLayout = new QVBoxLayout(parentDialog);
    dialogLayout->addWidget(this);
}

PasswordWidget::PasswordWidget(QDialog *parentDialog) : PasswordWidget(QString(), parentDialog) {}

PasswordWidget::~PasswordWidget() = default;

QString PasswordWidget::userName() const { return m_user->text(); }
void PasswordWidget::setUserName(const QString &user) { m_user->setText(user); }
QString PasswordWidget::password() const { return m_password->text(); }
void PasswordWidget::setPassword(const QString &password) { m_password->setText(password); }

} // namespace norvia::gui
