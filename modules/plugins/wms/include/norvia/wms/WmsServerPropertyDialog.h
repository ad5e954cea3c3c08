#pragma once
// The WMS check of a server being added or edited: a GetCapabilities of the
// typed address, its Service section shown as the server's details, its
// title taken as the server's title; only a passed check enables OK.

#include <norvia/wms/WmsDownloader.h>
#include <norvia/yarvik/ServerDialogs.h>

namespace norvia {

class WmsServerPropertyDialog : public ServerPropertyDialog
{
    Q_OBJECT
public:
    WmsServerPropertyDialog(const ServerPropertyDialogPars &pars, QWidget *parent = nullptr);
    ~WmsServerPropertyDialog() override;

    WmsDownloader *downloader() const { return m_downloader; }

    // Reads the details and shows them; throws ErrorDetail on a bad document.
    void showDialog(QNetworkReply *reply, const QString &capabilities);
    // "version", "url", "name", "title", "abstract" of a capabilities
    // document (the absent ones left out); throws ErrorDetail.
    static QMap<QString, QString> readDetails(const QUrl &url, const QString &capabilities);

protected:
    void startQuery(QUrl &url) override;

private slots:
    void sl_readyCapabilities(QNetworkReply *reply, const norvia::WebParameterList &params);

private:
    WmsDownloader *m_downloader;
};

} // namespace norvia
