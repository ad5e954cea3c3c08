#include <norvia/web/SslSettings.h>

#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace norvia::web {

namespace {

QString acceptedKey(const QString &host, int port)
{
    // A host name holds no '/', so the key stays one level of the group.
    return QStringLiteral("SslAcceptedCertificates/%1:%2").arg(host.toLower()).arg(port);
}

} // namespace

void SslSettings::initialize(Core *)
{
    // Qt's defaults as they are: clients verify the server against the
    // system's certificates. Loading them here keeps the first request quick.
    QSslConfiguration::setDefaultConfiguration(QSslConfiguration::defaultConfiguration());
}

void SslSettings::acceptCertificate(const QString &host, int port, const QSslCertificate &certificate)
{
    QSettings().setValue(acceptedKey(host, port), certificate.toPem());
}

bool SslSettings::isAccepted(const QString &host, int port, const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return false;
    const QByteArray stored = QSettings().value(acceptedKey(host, port)).toByteArray();
    if (stored.isEmpty())
        return false;
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(stored, QSsl::Pem);
    return !certificates.isEmpty() && certificates.first() == certificate;
}

QString SslSettings::digest(const QSslCertificate &certificate)
{
    const QByteArray hex = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    for (int i = 0; i + 1 < hex.size(); i += 2)
        pairs << QString::fromLatin1(hex.mid(i, 2));
    return pairs.join(QLatin1Char(':'));
}

} // namespace norvia::web
