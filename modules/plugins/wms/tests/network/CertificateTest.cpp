// A server with a self-signed certificate: refused with the certificate to
// confirm until exactly that one is accepted for that host and port.

#include <norvia/testing/HttpFake.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/web/SslSettings.h>
#include <norvia/wms/WmsDownloader.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace norvia;
using norvia::testing::HttpFake;

namespace {

// Makes real key pairs with the openssl program, serves them from an HTTPS server inside the
// process and counts which signal the downloader answers with. An accepted certificate is kept in
// static settings under its host and port, so a later request with a fresh downloader still finds
// it. The test therefore depends on its order: first refused, then accepted, then a different
// certificate on another port.
struct SelfSigned
{
    QSslCertificate certificate;
    QSslKey key;
    QString fingerprint; // as openssl prints it
};

// Returns what the program printed. A failure or a run of over 60 seconds is recorded but does not
// stop the caller, which then goes on with whatever output there is.
QByteArray run(const QStringList &arguments)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        ADD_FAILURE() << "openssl failed: " << openssl.readAllStandardError().constData();
    return openssl.readAllStandardOutput();
}

SelfSigned makeSelfSigned()
{
    // Each call needs a directory of its own, since the file names are the same for every pair.
    const QDir dir(norvia::testing::newScratchDir());
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    // The option -nodes leaves the key without a passphrase, so QSslKey can read it as it stands.
    run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj",
         "/CN=127.0.0.1"});
    QFile certFile(cert), keyFile(key);
    certFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    const QByteArray printed = run({"x509", "-in", cert, "-noout", "-fingerprint", "-sha256"});
    // The program prints a label, an equals sign and the digest, so a line like name=AA:BB gives
    // AA:BB.
    return {QSslCertificate(certFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Rsa),
            QString::fromLatin1(printed.mid(printed.indexOf('=') + 1).trimmed())};
}

struct Result
{
    int certificates = 0;
    int errors = 0;
    int successes = 0;
    QSslCertificate certificate;
};

Result request(const HttpFake &server)
{
    WmsDownloader downloader;
    QSignalSpy certificates(&downloader, &Downloader::certificateError);
    QSignalSpy errors(&downloader, &Downloader::errorServer);
    QSignalSpy successes(&downloader, &WmsDownloader::readyCapabilities);
    QUrl url = server.url("/wms");
    downloader.getCapabilities(url, QAuthenticator());
    for (int waited = 0; certificates.size() + errors.size() + successes.size() == 0 && waited < 20000; waited += 50)
        QTest::qWait(50);
    // Leaves time for a second signal, so that the counts can show more than one answer to a
    // request.
    QTest::qWait(100);
    Result result;
    result.certificates = certificates.size();
    result.errors = errors.size();
    result.successes = successes.size();
    // Without a certificate error the member stays a null certificate.
    if (!certificates.isEmpty())
        result.certificate = certificates[0][0].value<QSslCertificate>();
    return result;
}

TEST(WmsCertificates, OnlyTheAcceptedCertificateOfThatServer)
{
    const SelfSigned first = makeSelfSigned();
    const SelfSigned second = makeSelfSigned();
    ASSERT_FALSE(first.certificate.isNull());
    HttpFake server(first.certificate, first.key);
    server.answer({200, "text/xml", "<x/>", {}, false, 0});

    const Result refused = request(server);
    EXPECT_EQ(refused.certificates, 1);
    EXPECT_EQ(refused.errors, 0);
    EXPECT_EQ(refused.certificate, first.certificate);
    // Compares the digest text with that of an independent program, including its separators and
    // letter case.
    EXPECT_EQ(web::SslSettings::digest(refused.certificate), first.fingerprint);

    web::SslSettings::acceptCertificate("127.0.0.1", server.port(), first.certificate);
    const Result accepted = request(server);
    EXPECT_EQ(accepted.successes, 1);
    EXPECT_EQ(accepted.certificates, 0);

    // Another self-signed certificate where the first was accepted.
    HttpFake impostor(second.certificate, second.key);
    impostor.answer({200, "text/xml", "<x/>", {}, false, 0});
    // The first certificate is accepted for this port as well, so the refusal below can come only
    // from the certificate being a different one.
    web::SslSettings::acceptCertificate("127.0.0.1", impostor.port(), first.certificate);
    const Result again = request(impostor);
    EXPECT_EQ(again.certificates, 1);
    EXPECT_EQ(again.successes, 0);
    EXPECT_EQ(again.certificate, second.certificate);
}

} // namespace
