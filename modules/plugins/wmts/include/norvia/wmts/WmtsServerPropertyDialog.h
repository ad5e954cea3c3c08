#pragma once
// The WMTS check of a server being added or edited: its capabilities read
// through GDAL by a new client per check, the service's title taken as the
// server's title and its details shown.

#include <norvia/wmts/WmtsDownloader.h>
#include <norvia/yarvik/ServerDialogs.h>

#include <memory>

namespace norvia {

class WmtsServerPropertyDialog : public ServerPropertyDialog
{
    Q_OBJECT
public:
    WmtsServerPropertyDialog(const ServerPropertyDialogPars &pars, QWidget *parent = nullptr);
    ~WmtsServerPropertyDialog() override;

    const std::shared_ptr<WmtsDownloader> &downloader() const { return m_downloader; }

protected:
    // The read is queued and runs on this thread from the event loop.
    void startQuery(QUrl &url) override;

private slots:
    void sl_capabilitiesReady();

private:
    std::shared_ptr<WmtsDownloader> m_downloader;
};

} // namespace norvia
