// Opening databases: connect strings from definitions and tnsnames.ora, the
// records written (never the password), connection errors, the client
// environment.

#include <norvia/oracle/OracleDataProvider.h>
#include <norvia/oracle/OracleDataSource.h>

#include <norvia/Logger.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/DatabaseJson.h>
#include <norvia/dp/Definitions.h>
#include <norvia/ora/testing/FakeOraBackend.h>
#include <norvia/testing/TestSupport.h>
#include <norvia/utils/Exceptions.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace norvia;
using log::Level;
using ora::testing::FakeOraBackend;

namespace {

// Runs OracleDataProvider against a fake Oracle backend and checks what reaches that backend, the
// log and the settings. The fixture installs the fake before each of its tests and clears the
// saved connections and the two variables that lead to tnsnames.ora. A typical test builds a
// definition, opens it and looks at the last login the fake recorded. The constant below is the
// descriptor expected for host gis01, SID ORCL and the default port. One test runs outside the
// fixture, with no backend installed.
const QString Descriptor1521 =
    QStringLiteral("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(Host=gis01)(Port=1521))(CONNECT_DATA=(SID=ORCL)))");

// Makes the directories first, because QFile::open() doesn't create them. The fatal assertion
// needs a function that returns void, and it ends just this helper, not the test that called it.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Gives each test a new fake client, a scratch directory and an empty list of saved connections.
// The backend is installed globally, so a provider made in a test body finds it without being
// handed it.
class Provider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake = std::make_shared<FakeOraBackend>();
        fake->answer(QStringLiteral("select user from dual"),
                     {FakeOraBackend::column(QStringLiteral("USER"), ora::TypeText)}, {{QStringLiteral("GIS")}});
        ora::installBackend(fake);
        root = norvia::testing::newScratchDir();
        // Opened connections are written to the settings, which outlive a test; without this the
        // checks on known connections would see those of earlier tests.
        SignalingSettings().remove(QStringLiteral("OracleConnections"));
        // An Oracle setup on the machine itself would otherwise decide which tnsnames.ora is
        // searched.
        qunsetenv("TNS_ADMIN");
        qunsetenv("ORACLE_HOME");
    }
    void TearDown() override
    {
        qunsetenv("TNS_ADMIN");
        qunsetenv("ORACLE_HOME");
        ora::installBackend(nullptr);
    }

    // The user is always gis. The default password is a word the tests can search for in the log
    // and the settings to show that it wasn't written.
    std::shared_ptr<dp::DatabaseDefinition> definition(const QString &host, int port, const QString &database,
                                                       const QString &password = QStringLiteral("secret")) const
    {
        auto made = std::make_shared<dp::DatabaseDefinition>(QStringLiteral("OracleDataProvider"), host, port, database);
        made->setUser(QStringLiteral("gis"));
        made->setPassword(password);
        return made;
    }

    std::shared_ptr<FakeOraBackend> fake;
    QString root;
};

} // namespace

TEST_F(Provider, TheConnectStringFollowsTheDefinitionAndTnsnames)
{
    struct Case
    {
        const char *what;
        const char *host;
        int port;
        const char *database;
        const char *tnsAdmin;   // tnsnames.ora in TNS_ADMIN; null: TNS_ADMIN unset
        const char *oracleHome; // tnsnames.ora under ORACLE_HOME/network/admin; null: unset
        QString expected;
    };
    // An alias found in tnsnames.ora is passed on as the definition spells it; a database name
    // that isn't found goes into a full descriptor as the SID. The lookup ignores case and allows
    // a line break after the equals sign: orcl matches the entry ORCL, and the connect string
    // stays orcl. OR.L must not match ORCL, as it would if the name went unescaped into a regular
    // expression.
    const Case cases[] = {
        {"port 0 takes the default", "gis01", 0, "ORCL", nullptr, nullptr, Descriptor1521},
        {"a port of its own", "gis01", 1522, "ORCL", nullptr, nullptr,
         QStringLiteral("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(Host=gis01)(Port=1522))(CONNECT_DATA=(SID=ORCL)))")},
        {"an alias in TNS_ADMIN", "gis01", 0, "orcl", "ORCL=\n  (DESCRIPTION = (ADDRESS=(HOST=a)))\n", nullptr,
         QStringLiteral("orcl")},
        {"blanks before the equals sign", "gis01", 0, "ORCL", "ORCL = (DESCRIPTION=(ADDRESS=(HOST=a)))\n", nullptr,
         QStringLiteral("ORCL")},
        {"a longer alias is another", "gis01", 0, "ORCL", "XORCL=(DESCRIPTION=(ADDRESS=(HOST=a)))\n", nullptr,
         Descriptor1521},
        {"a commented entry is none", "gis01", 0, "ORCL", "#ORCL=(DESCRIPTION=(ADDRESS=(HOST=a)))\n", nullptr,
         Descriptor1521},
        {"an entry without DESCRIPTION", "gis01", 0, "ORCL", "ORCL=(ADDRESS_LIST=(ADDRESS=(HOST=a)))\n", nullptr,
         Descriptor1521},
        {"a name holding pattern characters", "gis01", 0, "OR.L", "ORCL=(DESCRIPTION=(ADDRESS=(HOST=a)))\n", nullptr,
         QStringLiteral("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(Host=gis01)(Port=1521))(CONNECT_DATA=(SID=OR.L)))")},
        {"TNS_ADMIN without the file: ORACLE_HOME's", "gis01", 0, "ORCL", "", "ORCL=(DESCRIPTION=(ADDRESS=(HOST=a)))\n",
         QStringLiteral("ORCL")},
        {"an Easy Connect host", "dbhost:1521/pdb1", 0, "", nullptr, nullptr, QStringLiteral("dbhost:1521/pdb1")},
        {"nothing: the default database", "", 0, "", nullptr, nullptr, QString()},
    };
    OracleDataProvider provider;
    int n = 0;
    for (const Case &c : cases) {
        // Each case has a numbered directory of its own, so a tnsnames.ora written for an earlier
        // case can't be found by a later one.
        const QString dir = QDir(root).filePath(QString::number(n++));
        if (c.tnsAdmin) {
            qputenv("TNS_ADMIN", (dir + QStringLiteral("/admin")).toLocal8Bit());
            QDir().mkpath(dir + QStringLiteral("/admin"));
            // Three states are told apart: a null pointer leaves the variable unset, an empty text
            // gives a directory without the file, and other text becomes the file.
            if (*c.tnsAdmin)
                writeFile(dir + QStringLiteral("/admin/tnsnames.ora"), c.tnsAdmin);
        } else {
            qunsetenv("TNS_ADMIN");
        }
        if (c.oracleHome) {
            qputenv("ORACLE_HOME", (dir + QStringLiteral("/home")).toLocal8Bit());
            writeFile(dir + QStringLiteral("/home/network/admin/tnsnames.ora"), c.oracleHome);
        } else {
            qunsetenv("ORACLE_HOME");
        }
        const dp::DataSourcePtr source =
            provider.openDataSource(definition(QString::fromUtf8(c.host), c.port, QString::fromUtf8(c.database)));
        ASSERT_TRUE(source) << c.what;
        EXPECT_EQ(fake->logins().last().connectString, c.expected) << c.what;
        EXPECT_EQ(fake->logins().last().user, QStringLiteral("gis"));
        EXPECT_EQ(fake->logins().last().password, QStringLiteral("secret"));
    }
}

TEST_F(Provider, AMissingTnsAdminFileIsTracedAndTheRecordsHideThePassword)
{
    qputenv("TNS_ADMIN", root.toLocal8Bit());
    qputenv("NLS_LANG", "RUSSIAN_RUSSIA.AL32UTF8");
    // The capture must exist before the provider, whose constructor logs the three environment
    // values.
    log::LogCapture log;
    OracleDataProvider provider;
    EXPECT_EQ(log.messages(Level::Info),
              (QStringList{QStringLiteral("ORACLE_HOME:"), QStringLiteral("TNS_ADMIN:") + root,
                           QStringLiteral("NLS_LANG:RUSSIAN_RUSSIA.AL32UTF8")}));
    provider.openDataSource(definition(QStringLiteral("gis01"), 0, QStringLiteral("ORCL")));
    // The second opening has no password and shows the other form of the record: asterisks for a
    // password that was given, a dash for none.
    provider.openDataSource(definition(QStringLiteral("gis01"), 0, QStringLiteral("ORCL"), QString()));
    EXPECT_TRUE(log.messages(Level::Trace).contains(QStringLiteral("Файл '%1/tnsnames.ora' не существует").arg(root)));
    EXPECT_EQ(log.messages(Level::Debug),
              (QStringList{QStringLiteral("Соединение:%1. Пользователь:gis. Пароль:***").arg(Descriptor1521),
                           QStringLiteral("Соединение:%1. Пользователь:gis. Пароль:-").arg(Descriptor1521)}));
    for (const log::CapturedRecord &record : log.records())
        EXPECT_FALSE(record.message.contains(QLatin1String("secret"))) << record.message.toStdString();
    // TearDown() clears just TNS_ADMIN and ORACLE_HOME, so this variable is unset here.
    qunsetenv("NLS_LANG");
}

TEST_F(Provider, AConnectionThatFailsNamesItsTargetAndTheOracleText)
{
    OracleDataProvider provider;
    fake->refuseLogins(QStringLiteral("ORA-01017: invalid username/password; logon denied"));
    try {
        provider.openDataSource(definition(QStringLiteral("gis01"), 0, QStringLiteral("ORCL"), QStringLiteral("wrong")));
        FAIL() << "a refused login opened a source";
    } catch (const err::DatabaseConnectionException &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Соединение с %1: ORA-01017: invalid username/password; logon denied").arg(Descriptor1521));
    }
    // The source's first query failing is the same error.
    fake->refuseLogins(QString());
    // The login now gets through and the query after it fails. Callers can catch one exception
    // type for both stages.
    fake->fail(QStringLiteral("select user from dual"), QStringLiteral("ORA-03113: end-of-file on communication channel"));
    EXPECT_THROW(provider.openDataSource(definition(QStringLiteral("gis01"), 0, QStringLiteral("ORCL"))),
                 err::DatabaseConnectionException);
}

TEST_F(Provider, AnswersWhatTheFrameworkAsks)
{
    OracleDataProvider provider;
    EXPECT_EQ(provider.id(), QStringLiteral("OracleDataProvider"));
    EXPECT_EQ(provider.displayDescription(), QStringLiteral("РСУБД Oracle"));
    EXPECT_EQ(provider.defaultPort(), 1521);
    ASSERT_TRUE(provider.linkedProvider());
    EXPECT_EQ(provider.linkedProvider()->id(), QStringLiteral("TabDataProvider"));
    EXPECT_TRUE(provider.knownConnections().isEmpty());
    // A definition that isn't a database one gives a null source and not an exception.
    EXPECT_FALSE(provider.openDataSource(std::make_shared<dp::FileDefinition>(QStringLiteral("/tmp/a.tab"))));
}

TEST_F(Provider, OpenedConnectionsAreKnownNewestFirstOnceEachWithoutTheirPasswords)
{
    OracleDataProvider provider;
    ASSERT_TRUE(provider.openDataSource(definition(QStringLiteral("gis01"), 0, QStringLiteral("ORCL"))));
    ASSERT_TRUE(provider.openDataSource(definition(QStringLiteral("gis02"), 1522, QStringLiteral("TEST"))));
    // Opening gis01 again moves it to the front and adds no third entry: the openings gis01,
    // gis02, gis01 give the list gis01, gis02.
    ASSERT_TRUE(provider.openDataSource(definition(QStringLiteral("gis01"), 0, QStringLiteral("ORCL"))));
    // A refused login is not kept.
    fake->refuseLogins(QStringLiteral("ORA-01017: invalid username/password; logon denied"));
    EXPECT_THROW(provider.openDataSource(definition(QStringLiteral("gis03"), 0, QStringLiteral("X"))),
                 err::DatabaseConnectionException);

    // A new provider is asked, so the list has to come from the settings and not from the memory
    // of the first one.
    const auto known = OracleDataProvider().knownConnections();
    ASSERT_EQ(known.size(), 2);
    EXPECT_EQ(known[0]->host(), QStringLiteral("gis01"));
    EXPECT_EQ(known[0]->database(), QStringLiteral("ORCL"));
    EXPECT_EQ(known[1]->host(), QStringLiteral("gis02"));
    EXPECT_EQ(known[1]->port(), 1522);
    EXPECT_EQ(known[1]->driver(), QStringLiteral("OracleDataProvider"));
    EXPECT_EQ(known[1]->user(), definition(QString(), 0, QString())->user());
    for (const auto &connection : known)
        EXPECT_TRUE(connection->password().isEmpty());
    QFile settings(SignalingSettings().fileName());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // The raw file is searched, so a password kept as plain text would be found under whatever key
    // it was stored.
    EXPECT_FALSE(settings.readAll().contains("secret"));
}

TEST_F(Provider, TwoProvidersShareTheEnvironmentUntilTheLastGoes)
{
    {
        // The inner provider goes first while the outer one still needs the environment, so no
        // cleanup may have happened by then. It comes once, with the last provider.
        OracleDataProvider first;
        {
            OracleDataProvider second;
        }
        EXPECT_EQ(fake->environmentCleanups(), 0);
    }
    EXPECT_EQ(fake->environmentStarts(), 1);
    EXPECT_EQ(fake->environmentCleanups(), 1);
}

// A plain TEST, because the fixture would install a fake client. The error comes from the
// constructor itself, before there is a provider to use.
TEST(ProviderWithoutClient, CannotBeMade)
{
    ora::installBackend(nullptr);
    try {
        OracleDataProvider provider;
        FAIL() << "a provider came without a client";
    } catch (const ora::Exception &e) {
        EXPECT_STREQ(e.what(), "Oracle client not available");
    }
}

TEST_F(Provider, AJsonDefinitionNamingAConnectionOpensIt)
{
    OracleDataProvider provider;
    dp::JsonDefinition json;
    // setDbDef() writes the definition into the JSON object and openJson() reads it back, so port
    // 1522 has to survive the round trip to appear in the descriptor.
    dp::DatabaseJsonController::setDbDef(json, *definition(QStringLiteral("gis01"), 1522, QStringLiteral("ORCL")));
    ASSERT_TRUE(provider.openJson(json));
    EXPECT_EQ(fake->logins().last().connectString,
              QStringLiteral("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(Host=gis01)(Port=1522))(CONNECT_DATA=(SID=ORCL)))"));
    EXPECT_FALSE(provider.openJson(dp::JsonDefinition()));
}
