#pragma once
// Asks for a user name and a password. Run through exec(): with a dialog
// answerer set, the answerer answers (it may fill the fields first).

#include <norvia/gui/AnsweredDialog.h>

class QLineEdit;

namespace norvia::gui {

class PasswordDialog : public AnsweredDialog
{
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget *parent = nullptr);
    ~PasswordDialog() override;

    QString user() const;
    void setUser(const QString &user);
    QString password() const;
    void setPassword(const QString &password);

private:
    QLineEdit *m_user;
    QLineEdit *m_password;
};

} // namespace norvia::gui
