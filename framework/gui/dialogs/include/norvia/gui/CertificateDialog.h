#pragma once
// The question a refused server certificate raises: the user sees who the
// certificate names, who signed it, how long it is valid, its SHA-256
// digest and why it was refused, and may trust exactly that certificate
// for that host and port. Nothing is trusted without a Yes.

#include <QString>

class QSslCertificate;
class QUrl;
class QWidget;

namespace norvia::gui {

class CertificateDialog
{
public:
    // Asks through messageDlg (so a dialog answerer answers in tests); on Yes
    // the certificate is kept by web::SslSettings for the peer's host and
    // port (443 when the address names none). True when it was accepted.
    static bool questionSaveCertificate(const QSslCertificate &certificate, const QString &text, const QUrl &peer,
                                        QWidget *parent = nullptr);
};

} // namespace norvia::gui
