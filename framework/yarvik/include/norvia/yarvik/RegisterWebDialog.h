#pragma once
// The base of the dialogs that open a web service: the stored servers of
// one kind in a combo box (its text the server's name: its title, else its
// address), the chosen server's address, the service's own form in the
// content area, buttons that add, edit and remove servers through the
// service's property dialog, a details button the service enables while its
// capabilities are ready, and OK/Cancel.
//
// Servers live in WebParameterList's store under typeServer(); passwords go
// to the credential store, never into the settings.

#include <norvia/yarvik/ServerDialogs.h>
#include <norvia/yarvik/WebParameterList.h>

#include <QDialog>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace norvia {

class Gui;

class RegisterWebDialog : public QDialog
{
    Q_OBJECT
public:
    using PropertyDialogFactory = std::function<ServerPropertyDialog *(const ServerPropertyDialogPars &)>;

    RegisterWebDialog(Gui *gui, QWidget *parent = nullptr);
    ~RegisterWebDialog() override;

    // Names the dialog, reads the stored servers, then init_impl; no server is chosen.
    void init(const QString &name);
    // The stored server's object by its name; empty when there is none.
    QJsonObject serverStoreParams(const QString &name) const;
    // The TAB file to write, asked through the file dialog; empty when declined.
    static QString resultTabFileName(const QString &suggested, QWidget *parent);

    Gui *gui() const { return m_gui; }
    QComboBox *serversComboBox() const { return m_servers; }
    QLineEdit *urlLineEdit() const { return m_url; }
    QWidget *contentArea() const { return m_content; }
    QPushButton *detailsButton() const { return m_details; }
    QPushButton *okButton() const;
    // Selects the server of that address; false when none is stored.
    bool selectServer(const QString &url);

signals:
    void needAddToRecently(const QString &path);

protected:
    virtual void init_impl() = 0;
    // The kind of the stored servers ("wms", "rest").
    virtual QString typeServer() const = 0;
    // The server choice was cleared.
    virtual void clearCurrentIndex_impl() = 0;
    virtual PropertyDialogFactory createPropertyDialog() = 0;
    virtual void onDetailsImpl() = 0;
    // A server was chosen; its address is in the address line already.
    virtual void cbServersCurrentIndexChanged_impl(const QString &name, const QJsonObject &server) = 0;

    void setCurrentServerIndex(int index);
    void setOkButtonEnabled(bool enabled);
    void setCapabilityElementEnabled(bool enabled);

private:
    void fillServers(const QString &current);
    void onServerChanged(int index);
    void onAdd();
    void onEdit();
    void onRemove();
    // Runs the property dialog; the entry typed, none when cancelled.
    std::optional<ServerPropertyDialogPars> runPropertyDialog(const ServerPropertyDialogPars &pars);
    void store(const ServerPropertyDialogPars &pars, const QString &replaced);

    Gui *m_gui;
    QComboBox *m_servers;
    QLineEdit *m_url;
    QWidget *m_content;
    QPushButton *m_add;
    QPushButton *m_edit;
    QPushButton *m_remove;
    QPushButton *m_details;
    QDialogButtonBox *m_buttons;
    WebParameterList m_stored;
};

} // namespace norvia
