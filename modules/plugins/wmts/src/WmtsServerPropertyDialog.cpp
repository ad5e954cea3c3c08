/*
 * Checks a WMTS server for the property dialog: a check builds a fresh downloader for the given
 * address and asks it for the capabilities, and the answer fills the title and the capabilities
 * buffer and shows the details dialog before the check and OK buttons are enabled.
 */
#include <norvia/wmts/WmtsServerPropertyDialog.h>

namespace norvia {

WmtsServerPropertyDialog::WmtsServerPropertyDialog(const ServerPropertyDialogPars &pars, QWidget *parent)
    : ServerPropertyDialog(pars, parent)
{
}

WmtsServerPropertyDialog::~WmtsServerPropertyDialog() = default;

void WmtsServerPropertyDialog::startQuery(QUrl &url)
{
    // Other holders of the shared pointer can keep the old client alive, so its connections are
    // cut before it is replaced; signals it emits later do not reach this dialog.
    if (m_downloader)
        m_downloader->disconnect();
    m_downloader = std::make_shared<WmtsDownloader>(url.toString(), makeAuthenticator());
    connect(m_downloader.get(), &WmtsDownloader::capabilitiesReady, this, &WmtsServerPropertyDialog::sl_capabilitiesReady);
    connect(
        m_downloader.get(), &WmtsDownloader::errorServer, m_downloader.get(),
        [this](const QString &error) { sl_errorServer(error, QString()); }, Qt::DirectConnection);
    m_downloader->retrievingCapabilities();
}

void WmtsServerPropertyDialog::sl_capabilitiesReady()
{
    unsetCursor();
    const QMap<QString, QString> params = m_downloader->serverParams();
    if (!params.isEmpty()) {
        if (params.contains(QStringLiteral("capabilities")))
            capabilitiesBuffer() = params.value(QStringLiteral("capabilities")).toUtf8();
        if (params.contains(QStringLiteral("title")))
            setTitle(params.value(QStringLiteral("title")));
        ServerDetailDialog::showDialog(params, this);
    }
    setPbCheckServer(true);
    setOkButtonEnabled(true);
    preserveUrl();
}

} // namespace norvia
