#pragma once
// The dialogs a stored web server is edited and checked in: the property
// dialog (address, credentials, title; its check is the service's own),
// the details of a checked server, the progress of a capabilities download
// and the error box with the server's own text beside the message.

#include <norvia/gui/AnsweredDialog.h>

#include <QAuthenticator>
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QNetworkReply;
class QProgressBar;
class QPushButton;

namespace norvia {

// What a property dialog starts from and, after OK, what the user typed.
struct ServerPropertyDialogPars
{
    QString typeServer;
    QString url;
    QString title;
    QString user;
    QString password;
};

// exec() asks the dialog answerer when one is set.
class ServerPropertyDialog : public gui::AnsweredDialog
{
    Q_OBJECT
public:
    ServerPropertyDialog(const ServerPropertyDialogPars &pars, QWidget *parent = nullptr);
    ~ServerPropertyDialog() override;

    // The entry as typed (the title as the check set it, or typed).
    ServerPropertyDialogPars result() const;
    QByteArray &capabilitiesBuffer() { return m_capabilities; }
    const QByteArray &capabilitiesBuffer() const { return m_capabilities; }

    // The credentials typed in the dialog; empty without a user.
    QAuthenticator makeAuthenticator() const;
    void setTitle(const QString &title);
    void setOkButtonEnabled(bool enabled);
    void setPbCheckServer(bool enabled);
    // Records the address that was just checked: typing another one disables OK again.
    void preserveUrl();
    // For services that take no credentials.
    void disableAuthentication();

public slots:
    void sl_errorServer(const QString &message, const QString &detail);

protected:
    // Sends the service's check of the address; the answer arrives later.
    virtual void startQuery(QUrl &url) = 0;

private:
    void onCheck();
    void onUrlEdited(const QString &text);

    QLineEdit *m_url;
    QLineEdit *m_title;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_userLabel;
    QLabel *m_passwordLabel;
    QPushButton *m_check;
    QDialogButtonBox *m_buttons;
    QString m_typeServer;
    QString m_checkedUrl;
    QByteArray m_capabilities;
};

class ServerDetailDialog : public gui::AnsweredDialog
{
    Q_OBJECT
public:
    ServerDetailDialog(const QString &url, const QString &name, const QString &title, const QString &version,
                       const QString &abstract, QWidget *parent = nullptr);
    ~ServerDetailDialog() override;

    // Keys "url", "name", "title", "version", "abstract".
    static int showDialog(const QMap<QString, QString> &details, QWidget *parent = nullptr);

    QString value(const QString &key) const;

private:
    QMap<QString, QLineEdit *> m_fields;
};

// The modal progress of one download; it closes when the reply finishes and
// deletes itself once closed. Cancel (its rejected signal) is the caller's
// to connect to the reply's abort.
class NetworkProgressWidget : public QDialog
{
    Q_OBJECT
public:
    explicit NetworkProgressWidget(QWidget *parent = nullptr);
    ~NetworkProgressWidget() override;

    // With a dialog answerer set it asks the answerer (kind Progress): a
    // cancel answer cancels, else it waits, showing nothing, until it closes.
    int exec() override;

public slots:
    void updateProgress(qint64 received, qint64 total);
    // The download ended (or failed): closes without the cancel of rejected().
    void finish() { done(Accepted); }

private:
    QProgressBar *m_bar;
    bool m_closed = false;
};

// An error box with the message and, as its detail, the server's text.
void showErrorMessageDetail(QWidget *parent, const QString &message, const QString &detail);

} // namespace norvia
