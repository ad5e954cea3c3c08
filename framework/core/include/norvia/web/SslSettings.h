#pragma once
// The SSL configuration every connection of the program starts from: Qt's
// default one (system certificates, peers verified), with nothing relaxed,
// and the certificates the user accepted, each for one host and port only.

#include <QString>

class QSslCertificate;

namespace norvia {
class Core;
}

namespace norvia::web {

class SslSettings
{
public:
    // Safe to call more than once; a core without SSL support in Qt leaves it as it is.
    static void initialize(Core *core);

    // Remembers the certificate as trusted for that host and port (replacing
    // an earlier one there); kept in the settings.
    static void acceptCertificate(const QString &host, int port, const QSslCertificate &certificate);
    // Whether exactly this certificate was accepted for that host and port.
    static bool isAccepted(const QString &host, int port, const QSslCertificate &certificate);
    // "AB:CD:..." as `openssl x509 -fingerprint -sha256` prints it.
    static QString digest(const QSslCertificate &certificate);
};

} // namespace norvia::web
