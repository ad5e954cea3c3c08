/*
 * Describes where data lives (a file, a web address, a database or a folder) and which object in
 * it is meant, with a saved form and a sameness test for each. Every save() has a load() that must
 * use the same item names and tags, and the sources share one pair of methods for the access mode.
 * A sameness test first casts the other side, so a description of another kind does not match.
 */
#include <norvia/dp/Definitions.h>

#include <norvia/dp/CatalogDefinition.h>

#include <norvia/serialization/Serialization.h>

#include <QDir>

namespace norvia::dp {

namespace {

// The constant exists only so that the lambda runs during static initialisation and the types can
// be created by name.
const bool registered = [] {
    serialization::Serializable::registerType("FileDefinition", [] { return new FileDefinition(); });
    serialization::Serializable::registerType("WebDefinition", [] { return new WebDefinition(); });
    serialization::Serializable::registerType("DatabaseDefinition", [] { return new DatabaseDefinition(); });
    serialization::Serializable::registerType("NamedObjectDefinition", [] { return new NamedObjectDefinition(); });
    serialization::Serializable::registerType("CatalogDefinition", [] { return new CatalogDefinition(); });
    return true;
}();

} // namespace

void DataSourceDefinition::saveAccessMode(serialization::OutputArchive &archive) const
{
    archive.openItem({"accessMode", 0}, serialization::ItemKind::Simple);
    archive.saveInt(m_accessMode);
    archive.closeItem();
}

void DataSourceDefinition::loadAccessMode(serialization::InputArchive &archive)
{
    // If the item is missing, the mode keeps the value it had.
    if (archive.openItem({"accessMode", 0})) {
        const qint64 mode = archive.loadInt();
        // A number that matches no known mode becomes read-write instead of being cast to an
        // invalid enum value.
        m_accessMode = mode == Access_ReadOnly ? Access_ReadOnly : (mode == Access_None ? Access_None : Access_ReadWrite);
        archive.closeItem();
    }
}

FileDefinition::FileDefinition(const QString &path, AccessMode mode) : m_path(path)
{
    setAccessMode(mode);
}

void FileDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveItem(archive, {"path", 1}, m_path);
    saveAccessMode(archive);
}

void FileDefinition::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadItem(archive, {"path", 1}, m_path);
    loadAccessMode(archive);
}

bool FileDefinition::isSameSource(const DataSourceDefinition &other) const
{
    const auto *file = dynamic_cast<const FileDefinition *>(&other);
    if (!file)
        return false;
    // QFileInfo counts any two missing files as equal; compare their paths then.
    const QFileInfo mine(m_path);
    const QFileInfo theirs(file->m_path);
    const QString a = mine.canonicalFilePath();
    const QString b = theirs.canonicalFilePath();
    // A canonical path is empty when the file does not exist. When both exist, links have been
    // resolved, so a link and its target count as one source.
    if (!a.isEmpty() && !b.isEmpty())
        return a == b;
    // Cleaning folds "." and ".." without touching the disk: "/a/b/../c.tab" and "/a/c.tab" agree.
    return QDir::cleanPath(mine.absoluteFilePath()) == QDir::cleanPath(theirs.absoluteFilePath());
}

QIODevice::OpenMode FileDefinition::ioDeviceOpenMode() const
{
    return accessMode() == Access_ReadWrite ? QIODevice::ReadWrite : QIODevice::ReadOnly;
}

QFileInfo FileDefinition::buddyWithSuffix(const QString &suffix) const
{
    const QFileInfo file(m_path);
    // Only the part after the last point is replaced: "roads.v2.tab" with the suffix "dat" gives
    // "roads.v2.dat" in the same folder.
    return QFileInfo(file.dir(), file.completeBaseName() + QLatin1Char('.') + suffix);
}

void WebDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    // The password stays in memory: archives end up in workspaces and settings.
    serialization::saveItem(archive, {"url", 1}, m_url.toString(QUrl::RemovePassword));
    saveAccessMode(archive);
}

void WebDefinition::load(serialization::InputArchive &archive, quint16)
{
    QString url;
    serialization::loadItem(archive, {"url", 1}, url);
    m_url = QUrl(url);
    loadAccessMode(archive);
}

bool WebDefinition::isSameSource(const DataSourceDefinition &other) const
{
    // The password names no other source.
    const auto *web = dynamic_cast<const WebDefinition *>(&other);
    // The user name still counts, so two accounts at one address are two sources.
    return web && web->m_url.adjusted(QUrl::RemovePassword) == m_url.adjusted(QUrl::RemovePassword);
}

QString WebDefinition::description() const
{
    // This text lacks the user name and password, so it serves for display and not for opening the
    // address again.
    return m_url.toDisplayString(QUrl::RemoveUserInfo);
}

DatabaseDefinition::DatabaseDefinition(const QString &driver, const QString &host, int port, const QString &database)
    : m_driver(driver), m_host(host), m_port(port), m_database(database)
{
}

void DatabaseDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveItem(archive, {"driver", 1}, m_driver);
    serialization::saveItem(archive, {"host", 2}, m_host);
    // The port is stored as text and load() reads it as text, so the two have to change together.
    serialization::saveItem(archive, {"port", 3}, QString::number(m_port));
    serialization::saveItem(archive, {"database", 4}, m_database);
    serialization::saveItem(archive, {"user", 5}, m_user);
    // An empty host given and one never set mean different connections.
    serialization::saveItem(archive, {"hostGiven", 6}, !m_host.isNull());
    serialization::saveItem(archive, {"connectionName", 7}, m_connectionName);
    saveAccessMode(archive);
}

void DatabaseDefinition::load(serialization::InputArchive &archive, quint16)
{
    QString port;
    serialization::loadItem(archive, {"driver", 1}, m_driver);
    serialization::loadItem(archive, {"host", 2}, m_host);
    serialization::loadItem(archive, {"port", 3}, port);
    // Empty or non-numeric text gives 0, which url() treats as no port.
    m_port = port.toInt();
    serialization::loadItem(archive, {"database", 4}, m_database);
    serialization::loadItem(archive, {"user", 5}, m_user);
    bool hostGiven = false;
    // A host saved as empty may be read back as null; the flag restores the difference. Without
    // the flag the host stays as it was read.
    if (serialization::loadItem(archive, {"hostGiven", 6}, hostGiven) && hostGiven && m_host.isNull())
        m_host = QLatin1String("");
    // Older archives have no name: the description stands in.
    serialization::loadItem(archive, {"connectionName", 7}, m_connectionName);
    loadAccessMode(archive);
}

bool DatabaseDefinition::isSameSource(const DataSourceDefinition &other) const
{
    const auto *db = dynamic_cast<const DatabaseDefinition *>(&other);
    // Host names ignore letter case, while the other fields must match exactly. Access mode and
    // connection name are left out, so a read-only and a read-write description of one database
    // are the same source.
    return db && db->m_driver == m_driver && db->m_host.compare(m_host, Qt::CaseInsensitive) == 0 && db->m_port == m_port
           && db->m_database == m_database && db->m_user == m_user;
}

QUrl DatabaseDefinition::url() const
{
    QUrl url;
    url.setScheme(m_driver.toLower());
    url.setHost(m_host);
    if (m_port > 0)
        url.setPort(m_port);
    // QUrl needs the path to begin with a slash once a host is set; otherwise the address is
    // invalid.
    url.setPath(QLatin1Char('/') + m_database);
    url.setUserName(m_user);
    return url;
}

QString DatabaseDefinition::description() const
{
    // The user name stays visible here, unlike in WebDefinition, and tells two accounts on one
    // database apart.
    return url().toDisplayString(QUrl::RemovePassword);
}

std::shared_ptr<const NamedObjectDefinition> NamedObjectDefinition::emptyInstance()
{
    // Built on the first call and shared by all callers afterwards, hence const.
    static const auto empty = std::make_shared<const NamedObjectDefinition>();
    return empty;
}

void NamedObjectDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    serialization::saveItem(archive, {"name", 1}, m_name);
}

void NamedObjectDefinition::load(serialization::InputArchive &archive, quint16)
{
    serialization::loadItem(archive, {"name", 1}, m_name);
}

bool NamedObjectDefinition::isSame(const DataObjectDefinition &other) const
{
    const auto *named = dynamic_cast<const NamedObjectDefinition *>(&other);
    // Letter case matters, and the source is not considered: equal names in two databases are the
    // same here, so callers must compare the sources too.
    return named && named->m_name == m_name;
}

void CatalogDefinition::save(serialization::OutputArchive &archive, quint16) const
{
    // The absolute path keeps the archive independent of the working directory at loading time.
    serialization::saveItem(archive, {"path", 1}, m_dir.absolutePath());
    saveAccessMode(archive);
}

void CatalogDefinition::load(serialization::InputArchive &archive, quint16)
{
    QString path;
    serialization::loadItem(archive, {"path", 1}, path);
    m_dir = QDir(path);
    loadAccessMode(archive);
}

bool CatalogDefinition::isSameSource(const DataSourceDefinition &other) const
{
    const auto *catalog = dynamic_cast<const CatalogDefinition *>(&other);
    if (!catalog)
        return false;
    const QString a = m_dir.canonicalPath();
    const QString b = catalog->m_dir.canonicalPath();
    // Resolved paths are compared only when both folders exist; otherwise the cleaned absolute
    // paths decide, as for files.
    if (!a.isEmpty() && !b.isEmpty())
        return a == b;
    return QDir::cleanPath(m_dir.absolutePath()) == QDir::cleanPath(catalog->m_dir.absolutePath());
}

} // namespace norvia::dp
