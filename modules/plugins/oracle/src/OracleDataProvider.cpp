/*
 * Opens Oracle databases: a definition becomes a connect string, then a live connection wrapped in
 * an OracleDataSource. After a successful opening the host, port, database and user go to the head
 * of a list in the settings, from which knownConnections() rebuilds definitions that carry no
 * password. Opening from JSON joins the same path once the password has been put into the
 * definition. The client environment is started in the constructor and cleaned up in the
 * destructor.
 */
#include <norvia/oracle/OracleDataProvider.h>

#include <norvia/oracle/OracleDataSource.h>

#include <norvia/Logger.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/DatabaseJson.h>
#include <norvia/ora/Client.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/utils/Exceptions.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace norvia {

namespace {

QString environment(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// TNS_ADMIN is tried first, and ORACLE_HOME only when that gives no existing file. A miss in the
// first place is logged; a miss in both gives an empty string.
QString tnsnamesFile()
{
    const QString admin = environment("TNS_ADMIN");
    if (!admin.isEmpty()) {
        const QString candidate = admin + QStringLiteral("/tnsnames.ora");
        if (QFileInfo::exists(candidate))
            return candidate;
        LOG_TRACE().noquote() << OracleDataProvider::tr("Файл '%1' не существует").arg(candidate);
    }
    const QString candidate = environment("ORACLE_HOME") + QStringLiteral("/network/admin/tnsnames.ora");
    return QFileInfo::exists(candidate) ? candidate : QString();
}

} // namespace

// Searches the text of tnsnames.ora instead of asking the client. A missing or unreadable file and
// an empty name all count as no alias, so connectString() goes on to build a descriptor or to use
// the host. For the name ORCL the line "orcl = (DESCRIPTION =" matches, since case is ignored; the
// escaping keeps the dot of "db.world" from matching some other character.
bool isTnsAlias(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QString path = tnsnamesFile();
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    LOG_TRACE().noquote() << OracleDataProvider::tr("Просматриваем файл с настройками TNS: %1").arg(path);
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // The name alone at a line start (not the end of a longer alias, not a comment), blanks allowed before "=".
    const QRegularExpression entry(QStringLiteral("^[ \\t]*%1[ \\t]*=\\s*\\(\\s*DESCRIPTION\\s*=")
                                       .arg(QRegularExpression::escape(name)),
                                   QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    if (!entry.match(QString::fromUtf8(bytes)).hasMatch())
        return false;
    LOG_DEBUG().noquote() << OracleDataProvider::tr("Используем псевдоним %1 из файла %2").arg(name, path);
    return true;
}

// If initialize() throws, the object never comes to exist, so the destructor with its cleanup()
// does not run.
OracleDataProvider::OracleDataProvider(QObject *parent) : dp::DatabaseProvider(parent)
{
    ora::Environment::initialize();
    m_tabProvider = new TabDataProvider(this);
    LOG_INFO().noquote() << QStringLiteral("ORACLE_HOME:%1").arg(environment("ORACLE_HOME"));
    LOG_INFO().noquote() << QStringLiteral("TNS_ADMIN:%1").arg(environment("TNS_ADMIN"));
    LOG_INFO().noquote() << QStringLiteral("NLS_LANG:%1").arg(environment("NLS_LANG"));
}

OracleDataProvider::~OracleDataProvider()
{
    ora::Environment::cleanup();
}

QString OracleDataProvider::displayDescription() const
{
    return tr("РСУБД Oracle");
}

dp::DataProvider *OracleDataProvider::linkedProvider() const
{
    return m_tabProvider;
}

int OracleDataProvider::canAcceptDestination(const dp::JsonDefinition &) const
{
    return 1;
}

// Three forms, tried in order: a database that is a TNS alias goes out as it stands, another
// non-empty one becomes a full descriptor, and without a database the host alone is the connect
// string. Host db1, port 0 and database ORCL give a descriptor with Host=db1, the default port and
// SID=ORCL; the empty last argument fills %4 with nothing.
QString OracleDataProvider::connectString(const dp::DatabaseDefinition &definition) const
{
    const QString &database = definition.database();
    if (isTnsAlias(database))
        return database;
    if (!database.isEmpty())
        return QStringLiteral("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(Host=%1)(Port=%2))(CONNECT_DATA=(SID=%3))%4)")
            .arg(definition.host())
            .arg(definition.port() != 0 ? definition.port() : defaultPort())
            .arg(database, QString());
    return definition.host();
}

dp::DataSourcePtr OracleDataProvider::openDatabase_impl(const std::shared_ptr<dp::DatabaseDefinition> &definition)
{
    const QString target = connectString(*definition);
    LOG_DEBUG().noquote() << tr("Соединение:%1. Пользователь:%2. Пароль:%3")
                       .arg(target, definition->user(),
                            definition->password().isEmpty() ? QStringLiteral("-") : QStringLiteral("***"));
    // The connection is remembered only after the source has been built, so a failed logon leaves
    // the stored list unchanged. Standard exceptions leave here as one exception type that names
    // the target.
    try {
        ora::Connection connection(target, definition->user(), definition->password());
        auto source = std::make_shared<OracleDataSource>(connection, definition, this);
        rememberConnection(*definition);
        return source;
    } catch (const std::exception &e) {
        throw err::DatabaseConnectionException(tr("Соединение с %1: %2").arg(target, QString::fromUtf8(e.what())));
    }
}

namespace {

const QString ConnectionsKey = QStringLiteral("OracleConnections");

// Equality over the four fields decides what counts as the same connection: another user on the
// same database is an entry of its own.
struct StoredConnection
{
    QString host;
    int port = 0;
    QString database;
    QString user;
    bool operator==(const StoredConnection &o) const
    {
        return host == o.host && port == o.port && database == o.database && user == o.user;
    }
};

QList<StoredConnection> storedConnections()
{
    SignalingSettings settings;
    QList<StoredConnection> stored;
    const int count = settings.beginReadArray(ConnectionsKey);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        stored.append({settings.value(QStringLiteral("host")).toString(), settings.value(QStringLiteral("port")).toInt(),
                       settings.value(QStringLiteral("database")).toString(),
                       settings.value(QStringLiteral("user")).toString()});
    }
    settings.endArray();
    return stored;
}

} // namespace

QList<std::shared_ptr<dp::DatabaseDefinition>> OracleDataProvider::knownConnections() const
{
    QList<std::shared_ptr<dp::DatabaseDefinition>> known;
    for (const StoredConnection &c : storedConnections()) {
        auto definition = std::make_shared<dp::DatabaseDefinition>(id(), c.host, c.port, c.database);
        definition->setUser(c.user);
        known.append(definition);
    }
    return known;
}

void OracleDataProvider::rememberConnection(const dp::DatabaseDefinition &definition) const
{
    QList<StoredConnection> stored = storedConnections();
    const StoredConnection opened{definition.host(), definition.port(), definition.database(), definition.user()};
    // Removing before prepending moves a known connection to the front instead of doubling it:
    // with A, B stored, opening B leaves B, A.
    stored.removeAll(opened);
    stored.prepend(opened);
    SignalingSettings settings;
    settings.beginWriteArray(ConnectionsKey, stored.size());
    for (int i = 0; i < stored.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("host"), stored[i].host);
        settings.setValue(QStringLiteral("port"), stored[i].port);
        settings.setValue(QStringLiteral("database"), stored[i].database);
        settings.setValue(QStringLiteral("user"), stored[i].user);
    }
    settings.endArray();
}

dp::DataSourcePtr OracleDataProvider::openJson_impl(const dp::JsonDefinition &definition)
{
    const std::shared_ptr<dp::DatabaseDefinition> database = dp::DatabaseJsonController::dbDef(definition);
    if (!database)
        return nullptr;
    // Without a password in the JSON the chain of lookups ends in an empty string, and the opening
    // is tried with that.
    database->setPassword(definition.value(JsonDatabaseKey).toObject().value(JsonPasswordKey).toString());
    return openDatabase_impl(database);
}

} // namespace norvia
