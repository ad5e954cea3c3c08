#pragma once
// The user's way into a WMTS service: "Открыть WMTS..." runs
// RegisterWmtsDialog, where a stored server is chosen, its capabilities are
// read on the dialog's worker thread, its layers listed, and OK (or a double
// click) opens the chosen layer, writing its TAB file when the settings ask
// for one.
//
// Clients live on the worker thread and are released there (deleteLater),
// so one whose read still runs is freed only after it returns; a replaced
// client is disconnected first and its late answers are ignored.

#include <norvia/wmts/WmtsDataProvider.h>
#include <norvia/wmts/WmtsDownloader.h>
#include <norvia/yarvik/RegisterWebDialog.h>
#include <norvia/yarvik/WebDataObjectOpenerExtension.h>

#include <QMap>
#include <QThread>

#include <memory>

class QGridLayout;
class QStandardItem;
class QStandardItemModel;

namespace norvia {

class WebListView;

struct RegisterWmtsWidget
{
    void setupUi(QWidget *form);

    QGridLayout *gridLayout;
    WebListView *listView;
};

class RegisterWmtsDialog : public RegisterWebDialog
{
    Q_OBJECT
public:
    static RegisterWmtsDialog *create(WmtsDataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent);
    RegisterWmtsDialog(WmtsDataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent);
    ~RegisterWmtsDialog() override;

    const RegisterWmtsWidget &form() const { return *m_form; }
    std::shared_ptr<dp::DataObject> resultDataObject() const { return m_result; }
    const std::shared_ptr<WmtsDownloader> &currentDownloader() const { return m_downloader; }
    // The selected layer through the provider; null when none opens.
    std::shared_ptr<dp::DataObject> openDataObject() const;

    std::shared_ptr<WmtsDownloader> getDownloaderByUrl(const QString &url, const QAuthenticator &auth);
    void resetDownloader(const QString &url, const QAuthenticator &auth);

    // The suggested TAB name of a layer title: characters that name no file
    // or lead into another folder become "_".
    static QString fileNameOfTitle(const QString &title);

public slots:
    void accept() override;
    void capabilitiesReady();
    void onSelectionChanged(const QList<QStandardItem *> &selected);

protected:
    void init_impl() override;
    QString typeServer() const override { return QStringLiteral("wmts"); }
    void clearCurrentIndex_impl() override {}
    PropertyDialogFactory createPropertyDialog() override;
    void onDetailsImpl() override;
    void cbServersCurrentIndexChanged_impl(const QString &name, const QJsonObject &server) override;

private:
    // False when the layer's parameters or its system cannot be read (shown).
    bool acceptImpl();
    void writeTabFile(const QString &path, const QMap<QString, QString> &params);

    std::unique_ptr<RegisterWmtsWidget> m_form;
    QMap<QString, std::shared_ptr<WmtsDownloader>> m_downloaders;
    QThread m_thread;
    std::shared_ptr<WmtsDownloader> m_downloader;
    std::shared_ptr<dp::DataObject> m_result;
    WmtsDataProvider *m_provider;
    dp::DataCatalog *m_catalog;
    QStandardItemModel *m_model = nullptr;
};

class WmtsDataObjectOpenerExtension : public WebDataObjectOpenerExtension
{
    Q_OBJECT
public:
    WmtsDataObjectOpenerExtension();

    void openDataObject(dp::DataProvider *provider, dp::DataCatalog *catalog, Gui *gui, QWidget *parent) override;

protected:
    QAction *createOpenerAction(QObject *parent) const override;
};

} // namespace norvia
