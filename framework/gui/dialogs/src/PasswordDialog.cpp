/*
 * Wraps the user name and password fields in a dialog with OK and Cancel; the accessors pass
 * straight through to the PasswordWidget, so the dialog keeps no copy.
 */
#include <norvia/gui/PasswordDialog.h>

#include <norvia/gui/PasswordWidget.h>

#include <QDialogButtonBox>
#include <QLayout>

namespace norvia::gui {

PasswordDialog::PasswordDialog(QWidget *parent) : AnsweredDialog(parent), m_fields(new PasswordWidget(this))
{
    setObjectName(QStringLiteral("PasswordDialog"));
    setWindowTitle(tr("Аутентификация"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // layout() is not null here because the PasswordWidget built in the initialiser list has made
    // sure this dialog has a layout and put itself in it. The buttons therefore come after the
    // fields.
    layout()->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

PasswordDialog::~PasswordDialog() = default;

QString PasswordDialog::user() const { return m_fields->userName(); }
void PasswordDialog::setUser(const QString &user) { m_fields->setUserName(user); }
QString PasswordDialog::password() const { return m_fields->password(); }
void PasswordDialog::setPassword(const QString &password) { m_fields->setPassword(password); }

} // namespace norvia::gui
