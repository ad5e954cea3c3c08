/*
 * Lets the user check a WMS server from its property dialog. startQuery() asks the downloader for
 * the capabilities, and its signal brings the reply to sl_readyCapabilities(), which buffers the
 * bytes, has readDetails() pick out the service data and shows it in a modal dialog. Failures
 * while reading the document are thrown as exceptions and reported in that one slot.
 */
#include <norvia/wms/WmsServerPropertyDialog.h>

#include <norvia/gui/CertificateDialog.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/yarvik/WebError.h>

#include <QDomDocument>
#include <QNetworkReply>

namespace norvia {

WmsServerPropertyDialog::WmsServerPropertyDialog(const ServerPropertyDialogPars &pars, QWidget *parent)
    : ServerPropertyDialog(pars, parent), m_downloader(new WmsDownloader)
{
    connect(m_downloader, &WmsDownloader::readyCapabilities, this, &WmsServerPropertyDialog::sl_readyCapabilities);
    connect(m_downloader, &Downloader::errorServer, this, &ServerPropertyDialog::sl_errorServer);
    // A direct connection runs this inside the emit, so the user has answered the certificate
    // question before the downloader goes on.
    connect(
        m_downloader, &Downloader::certificateError, this,
        [this](const QSslCertificate &certificate, const QString &text) {
            unsetCursor();
            gui::CertificateDialog::questionSaveCertificate(certificate, text, m_downloader->certificatePeer(), this);
            setPbCheckServer(true);
        },
        Qt::DirectConnection);
}

WmsServerPropertyDialog::~WmsServerPropertyDialog()
{
    // The downloader was created without a parent, so nothing else in this class would release it.
    delete m_downloader;
}

void WmsServerPropertyDialog::startQuery(QUrl &url)
{
    m_downloader->getCapabilities(url, makeAuthenticator());
}

void WmsServerPropertyDialog::sl_readyCapabilities(QNetworkReply *reply, const WebParameterList &)
{
    unsetCursor();
    capabilitiesBuffer() = reply->readAll();
    // The text ends at the first NUL byte, so trailing bytes after it cannot upset the XML parser.
    // The buffer itself keeps the whole reply.
    const int nul = capabilitiesBuffer().indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? capabilitiesBuffer() : capabilitiesBuffer().left(nul));
    // An ErrorDetail also carries the server's answer, which goes into the detail view; other
    // exceptions have only their message.
    const auto report = [this](const std::exception &error) {
        if (const auto *detail = dynamic_cast<const ErrorDetail *>(&error))
            showErrorMessageDetail(this, QString::fromUtf8(detail->what()), detail->detailMessage());
        else
            gui::messageDlg(gui::ErrorMsg(tr("Подключение к WMS"), QString::fromUtf8(error.what())), this);
    };
    try {
        // This blocks until the detail dialog is closed. The OK button is enabled only if nothing
        // was thrown on the way.
        showDialog(reply, text);
        setOkButtonEnabled(true);
    } catch (const std::exception &error) {
        report(error);
    }
    setPbCheckServer(true);
    preserveUrl();
}

QMap<QString, QString> WmsServerPropertyDialog::readDetails(const QUrl &url, const QString &capabilities)
{
    QDomDocument document;
    QString message;
    if (!document.setContent(capabilities, &message))
        throw ErrorDetail(message.isEmpty() ? tr("Неизвестная ошибка сервера") : message, capabilities);
    const QDomElement root = document.documentElement();
    const QDomElement service = root.firstChildElement(QStringLiteral("Service"));
    if (service.isNull())
        throw ErrorDetail(tr("Отсутствует раздел SERVICE"), capabilities);
    QMap<QString, QString> details;
    details.insert(QStringLiteral("version"), root.attribute(QStringLiteral("version")));
    details.insert(QStringLiteral("url"), url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyDecoded)
                                              + url.path(QUrl::FullyDecoded));
    // Keys are stored in lower case, "Title" as "title", which is how showDialog() looks them up.
    // A missing element adds no key and is shown as an empty string.
    for (const char *key : {"Name", "Title", "Abstract"}) {
        const QDomElement element = service.firstChildElement(QLatin1String(key));
        if (!element.isNull())
            details.insert(QString::fromLatin1(key).toLower(), element.text());
    }
    return details;
}

void WmsServerPropertyDialog::showDialog(QNetworkReply *reply, const QString &capabilities)
{
    const QMap<QString, QString> details = readDetails(reply->url(), capabilities);
    setTitle(details.value(QStringLiteral("title")));
    ServerDetailDialog dialog(details.value(QStringLiteral("url")), details.value(QStringLiteral("name")),
                              details.value(QStringLiteral("title")), details.value(QStringLiteral("version")),
                              details.value(QStringLiteral("abstract")), this);
    dialog.exec();
}

} // namespace norvia
