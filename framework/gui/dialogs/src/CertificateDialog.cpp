/*
 * Asks the user whether to trust a server certificate that failed its check, and on Yes hands it
 * to SslSettings under the peer's host and port. Without a certificate or a host it answers false
 * and asks nothing.
 */
#include <norvia/gui/CertificateDialog.h>

#include <norvia/gui/MessageBox.h>

#include <norvia/Logger.h>
#include <norvia/web/SslSettings.h>

#include <QCoreApplication>
#include <QSslCertificate>
#include <QUrl>

namespace norvia::gui {

namespace {

// Free functions have no class context of their own, so the context is spelled out; it must match
// the one in the translation files.
QString tr(const char *text)
{
    return QCoreApplication::translate("norvia::gui::CertificateDialog", text);
}

QString names(const QStringList &values)
{
    return values.isEmpty() ? QStringLiteral("-") : values.join(QStringLiteral(", "));
}

} // namespace

bool CertificateDialog::questionSaveCertificate(const QSslCertificate &certificate, const QString &text,
                                                const QUrl &peer, QWidget *parent)
{
    if (certificate.isNull() || peer.host().isEmpty()) {
        LOG_WARNING() << "No certificate to confirm for" << peer.host();
        return false;
    }
    // A URL without a port counts as 443, and the same number is both shown and stored.
    const int port = peer.port(443);
    // The five strings go into one arg() call so that a "%5" inside a certificate's name is not
    // taken for a placeholder.
    const QString details =
        tr("Сервер: %1:%2\nВладелец: %3\nИздатель: %4\nДействителен с %5 по %6\nSHA-256: %7")
            .arg(peer.host())
            .arg(port)
            .arg(names(certificate.subjectInfo(QSslCertificate::CommonName)),
                 names(certificate.issuerInfo(QSslCertificate::CommonName)),
                 certificate.effectiveDate().toString(Qt::ISODate), certificate.expiryDate().toString(Qt::ISODate),
                 web::SslSettings::digest(certificate));
    QuestionMsg question(tr("Сертификат сервера"),
                         tr("Сертификат сервера %1 не прошёл проверку:\n%2\n\n%3\n\nДоверять этому сертификату?")
                             .arg(peer.host(), text, details));
    // The names come from the server's certificate; plain text keeps markup in them from being
    // rendered.
    question.setTextFormat(Qt::PlainText);
    question.setDefaultButton(QMessageBox::No);
    question.setDetailedText(details);
    if (messageDlg(question, parent) != QMessageBox::Yes)
        return false;
    web::SslSettings::acceptCertificate(peer.host(), port, certificate);
    LOG_INFO() << "Certificate accepted for" << peer.host() << port << web::SslSettings::digest(certificate);
    return true;
}

} // namespace norvia::gui
