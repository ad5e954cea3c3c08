#pragma once
// The user's way into an ArcGIS REST service: "Открыть ArcGIS REST..." runs
// RegisterRestDialog, the REST page of the common web open dialog, where a
// stored server is chosen (its description sets the EPSG field), the image
// resolution, system, size and format are set and the service's layers are
// ticked in RestSelectLayerDialog; OK opens the service on a map. Servers
// are added and checked in RestServerPropertyDialog.

#include <norvia/gui/AnsweredDialog.h>
#include <norvia/rest/RestDefinition.h>
#include <norvia/rest/RestDownloader.h>
#include <norvia/yarvik/RegisterWebDialog.h>
#include <norvia/yarvik/WebDataObjectOpenerExtension.h>

#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QTreeWidget;

namespace norvia {

// The widgets of the REST page.
struct RegisterRestWidget
{
    void setupUi(QWidget *form);

    QGridLayout *gridLayout;
    QLabel *label, *label_3, *label_4, *label_5, *label_6;
    QComboBox *cbDpi, *cbImageSR, *cbSize, *cbFormat;
    QHBoxLayout *horizontalLayout;
    QLineEdit *leLayers;
    QToolButton *tbSelectLayers;
    QCheckBox *cbTransparent;
};

class RegisterRestDialog : public RegisterWebDialog
{
    Q_OBJECT
public:
    static RegisterRestDialog *create(Gui *gui, QWidget *parent);
    RegisterRestDialog(Gui *gui, QWidget *parent);
    ~RegisterRestDialog() override;

    // A new definition of the page (never null).
    std::shared_ptr<RestDefinition> restDefinition() const;
    const RegisterRestWidget &form() const { return *m_form; }
    RestDownloader *client() const { return m_client; }

protected:
    void init_impl() override;
    QString typeServer() const override { return QStringLiteral("rest"); }
    void clearCurrentIndex_impl() override {}
    PropertyDialogFactory createPropertyDialog() override;
    void onDetailsImpl() override {}
    void cbServersCurrentIndexChanged_impl(const QString &name, const QJsonObject &server) override;

private:
    void onReadyCapabilities(const RestJsonCapabilities &capabilities);
    void onReadyLayerList(const RestJsonLayerInfoList &list);
    void onSelectLayersClicked();

    RegisterRestWidget *m_form;
    RestDownloader *m_client;
};

// Checks a server's address by its description and shows what it says.
class RestServerPropertyDialog : public ServerPropertyDialog
{
    Q_OBJECT
public:
    RestServerPropertyDialog(const ServerPropertyDialogPars &pars, QWidget *parent);
    ~RestServerPropertyDialog() override;

protected:
    void startQuery(QUrl &url) override;

private slots:
    void sl_readyCapabilities(const norvia::RestJsonCapabilities &params);

private:
    RestDownloader *m_client;
};

// The service's layers as a tree of check boxes (a group and its layers are
// ticked independently).
class RestSelectLayerDialog : public gui::AnsweredDialog
{
    Q_OBJECT
public:
    RestSelectLayerDialog(const RestJsonLayerInfoList &layers, const std::vector<int> &checked, QWidget *parent);

    // The ids of the ticked items in tree order.
    std::vector<int> selectedLayers() const;
    QTreeWidget *treeWidget() const { return m_tree; }

private:
    QTreeWidget *m_tree;
    QDialogButtonBox *m_buttons;
};

// The action "OpenRest": runs the dialog and opens the service, reusing the
// catalog's source of the same definition.
class RestDataObjectOpenerExtension : public WebDataObjectOpenerExtension
{
    Q_OBJECT
public:
    RestDataObjectOpenerExtension();

    void openDataObject(dp::DataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent) override;

protected:
    QAction *createOpenerAction(QObject *parent) const override;
};

} // namespace norvia
