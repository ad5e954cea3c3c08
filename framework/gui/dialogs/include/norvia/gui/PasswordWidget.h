#pragma once
// The user name and password fields of a dialog. The password is shown
// masked and cannot be copied out of its field; the widget never logs it.
// Given a dialog, the widget goes into the dialog's layout (a new one when
// it has none).

#include <QWidget>

class QDialog;
class QLineEdit;

namespace norvia::gui {

class PasswordWidget : public QWidget
{
    Q_OBJECT
public:
    PasswordWidget(const QString &user, QDialog *parentDialog);
    explicit PasswordWidget(QDialog *parentDialog = nullptr);
    ~PasswordWidget() override;

    QString userName() const;
    void setUserName(const QString &user);
    QString password() const;
    void setPassword(const QString &password);

    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }

private:
    QLineEdit *m_user;
    QLineEdit *m_password;
};

} // namespace norvia::gui
