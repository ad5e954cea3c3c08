// The address and text helpers of web clients, and the stored servers whose
// passwords stay out of the settings file.

#include <norvia/testing/QtPrinters.h>
#include <norvia/yarvik/CredentialStore.h>
#include <norvia/yarvik/WebParameterList.h>
#include <norvia/yarvik/WebUrl.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QSettings>

#include <sys/stat.h>

using namespace norvia;

namespace {

// Compares the query in encoded form twice, once as QUrl reports it and once at the end of the
// whole encoded address.
TEST(WebUrl, ParametersArriveAsWritten)
{
    const struct
    {
        const char *address;
        QList<QPair<QString, QString>> parameters;
        // Items kept from the address come first, then the parameters in the order given. In the
        // last case service=wfs and Version=1.1.1 drop out because names are compared without
        // regard to case, while map=/m.map stays in front.
        const char *query;
    } cases[] = {
        {"http://h/wms", {{"LAYERS", "a&b"}, {"STYLES", "x+y z"}}, "LAYERS=a%26b&STYLES=x%2By%20z"},
        {"http://h/wms", {{"BBOX", "1,2,3,4"}, {"CRS", "EPSG:3857"}, {"MAP", "/data/m.map"}},
         "BBOX=1,2,3,4&CRS=EPSG:3857&MAP=/data/m.map"},
        {"http://h/wms", {{"a=b", "50%#"}, {"name", QString::fromUtf8("дорога")}},
         "a%3Db=50%25%23&name=%D0%B4%D0%BE%D1%80%D0%BE%D0%B3%D0%B0"},
        // A pasted address: items of the same name are replaced, others kept.
        {"http://h/wms?map=/m.map&service=wfs&Version=1.1.1", {{"SERVICE", "WMS"}, {"VERSION", "1.3.0"}},
         "map=/m.map&SERVICE=WMS&VERSION=1.3.0"},
    };
    for (const auto &c : cases) {
        QUrl url(QString::fromUtf8(c.address));
        setParametersToUrl(url, c.parameters);
        EXPECT_EQ(url.query(QUrl::FullyEncoded), QString::fromLatin1(c.query)) << c.address;
        // What goes on the wire.
        EXPECT_TRUE(url.toEncoded().endsWith(QByteArray(c.query))) << url.toEncoded().constData();
    }
}

// The first six texts come out in the "EPSG:number" form; the last three match no pattern and must
// come back unchanged.
TEST(WebUrl, EpsgForms)
{
    const struct
    {
        const char *given;
        const char *expected;
    } cases[] = {
        {"epsg:3857", "EPSG:3857"},
        {"EPSG:4326", "EPSG:4326"},
        {"CRS:84", "EPSG:4326"},
        {"urn:ogc:def:crs:EPSG::3035", "EPSG:3035"},
        {"urn:ogc:def:crs:EPSG:6.18:3035", "EPSG:3035"},
        {"http://www.opengis.net/def/crs/EPSG/0/3035", "EPSG:3035"},
        {"AUTO2:42001", "AUTO2:42001"},
        {"EPSG:abc", "EPSG:abc"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(extractEpsgFromCrsAsString(QString::fromLatin1(c.given)), QString::fromLatin1(c.expected)) << c.given;
    // The two functions applied in turn must give the address back, with its ampersand and angle
    // brackets untouched.
    EXPECT_EQ(fixUrlForRead(fixUrlForWork("http://h/w?a=1&b=<2>")), "http://h/w?a=1&b=<2>");
}

TEST(WebUrl, OnlyWebSchemes)
{
    for (const char *address : {"http://h/x", "HTTPS://h/x"})
        EXPECT_TRUE(isWebUrl(QUrl(address))) << address;
    for (const char *address : {"file:///etc/passwd", "data:text/plain,x", "ftp://h/x", "http:///nohost", ""})
        EXPECT_FALSE(isWebUrl(QUrl(address))) << address;
}

// Takes one server with a login and one without through saving, a look at the raw settings file,
// and restoring into a second list.
TEST(WebServers, PasswordsStayOutOfTheSettings)
{
    WebParameterList servers;
    const QJsonObject auth{{WebParameterList::WebUsrTag, "anna"}, {WebParameterList::WebPwdTag, "s3cret-pw"}};
    servers.setServer("http://h/wms", {{WebParameterList::WebTitleTag, "Roads"}, {WebParameterList::WebAuthTag, auth}});
    servers.setServer("http://other/wms", {{WebParameterList::WebTitleTag, "Open"}});
    servers.saveSettings("wms");
    // QSettings may hold writes back in memory; sync() puts them into the file before it is read
    // directly.
    QSettings().sync();

    QFile ini(QSettings().fileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // Finding the user name shows that the server did reach this file, which gives the missing
    // password below its meaning.
    EXPECT_TRUE(text.contains("anna"));
    EXPECT_FALSE(text.contains("s3cret-pw"));
    struct stat status;
    ASSERT_EQ(stat(QFile::encodeName(CredentialStore::path()).constData(), &status), 0);
    // The mask drops the file type bits of st_mode; 0600 lets only the owner read and write.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A fresh list, so that what is checked comes from storage and not from the memory of the
    // first one.
    WebParameterList restored;
    restored.restoreSettings("wms");
    EXPECT_EQ(restored.keys(), (QStringList{"http://h/wms", "http://other/wms"}));
    const QAuthenticator credentials = authenticatorFromJson(restored.server("http://h/wms"));
    EXPECT_EQ(credentials.user(), "anna");
    EXPECT_EQ(credentials.password(), "s3cret-pw");
    // This server was saved without an auth object, so no user may appear after restoring.
    EXPECT_TRUE(authenticatorFromJson(restored.server("http://other/wms")).user().isEmpty());

    // Removing the credentials removes the password too.
    restored.setServer("http://h/wms", {{WebParameterList::WebTitleTag, "Roads"}});
    // With the auth object gone, saving hands the store an empty password for this address, which
    // must replace the old one.
    restored.saveSettings("wms");
    EXPECT_TRUE(CredentialStore::password("wms", "http://h/wms").isEmpty());
}

} // namespace
