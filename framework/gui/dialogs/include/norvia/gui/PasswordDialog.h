#pragma once
// Asks for a user name and a password. Run through exec(): with a dialog
// answerer set, the answerer answers (it may fill the fields first).

#include <norvia/gui/AnsweredDialog.h>


namespace norvia::gui {

class PasswordWidget;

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
    PasswordWidget *m_fields;
};

} // namespace norvia::gui
