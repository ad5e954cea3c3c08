#pragma once
// Definitions say where data lives (data-source definitions) and which
// object of a source is meant (data-object definitions). They are
// persistent: workspaces and settings store them by type name.

#include <norvia/serialization/Serializable.h>

#include <QFileInfo>
#include <QIODevice>
#include <QString>
#include <QUrl>

#include <memory>

namespace norvia::dp {

enum AccessMode { Access_None = 0, Access_ReadOnly = 1, Access_ReadWrite = 3 };

class DataSourceDefinition : public serialization::Serializable
{
public:
    // The registered type name.
    QString typeName() const { return class_id(); }
    virtual std::shared_ptr<DataSourceDefinition> clone() const = 0;
    // Whether both name the same data.
    virtual bool isSameSource(const DataSourceDefinition &other) const = 0;
    virtual QUrl url() const = 0;
    // A text for people and logs; never carries a secret.
    virtual QString description() const { return url().toDisplayString(); }

    AccessMode accessMode() const { return m_accessMode; }
    void setAccessMode(AccessMode mode) { m_accessMode = mode; }

protected:
    void saveAccessMode(serialization::OutputArchive &archive) const;
    void loadAccessMode(serialization::InputArchive &archive);

private:
    AccessMode m_accessMode = Access_ReadWrite;
};

using DataSourceDefinitionPtr = std::shared_ptr<DataSourceDefinition>;

class FileDefinition : public DataSourceDefinition
{
public:
    FileDefinition() = default;
    explicit FileDefinition(const QString &path, AccessMode mode = Access_ReadWrite);

    QString class_id() const override { return QStringLiteral("FileDefinition"); }
    std::shared_ptr<DataSourceDefinition> clone() const override { return std::make_shared<FileDefinition>(*this); }
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    bool isSameSource(const DataSourceDefinition &other) const override;
    QUrl url() const override { return QUrl::fromLocalFile(m_path); }

    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    QFileInfo fileInfo() const { return QFileInfo(m_path); }
    QIODevice::OpenMode ioDeviceOpenMode() const;
    // The file of the same folder and base name with another suffix.
    QFileInfo buddyWithSuffix(const QString &suffix) const;

private:
    QString m_path;
};

class WebDefinition : public DataSourceDefinition
{
public:
    WebDefinition() = default;
    explicit WebDefinition(const QUrl &url) : m_url(url) {}

    QString class_id() const override { return QStringLiteral("WebDefinition"); }
    std::shared_ptr<DataSourceDefinition> clone() const override { return std::make_shared<WebDefinition>(*this); }
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    bool isSameSource(const DataSourceDefinition &other) const override;
    QUrl url() const override { return m_url; }
    // Without user name and password.
    QString description() const override;
    void setUrl(const QUrl &url) { m_url = url; }
    // The credentials of a stored server: in memory only, never saved or described.
    void setCredentials(const QString &user, const QString &password)
    {
        m_user = user;
        m_password = password;
    }
    const QString &user() const { return m_user; }
    const QString &password() const { return m_password; }

private:
    QUrl m_url;
    QString m_user;
    QString m_password;
};

// A database connection. The password stays in memory only: it is neither
// saved nor shown in descriptions, so it never reaches a log or a workspace.
class DatabaseDefinition : public DataSourceDefinition
{
public:
    DatabaseDefinition() = default;
    DatabaseDefinition(const QString &driver, const QString &host, int port, const QString &database);

    QString class_id() const override { return QStringLiteral("DatabaseDefinition"); }
    std::shared_ptr<DataSourceDefinition> clone() const override { return std::make_shared<DatabaseDefinition>(*this); }
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    bool isSameSource(const DataSourceDefinition &other) const override;
    QUrl url() const override;
    QString description() const override;

    const QString &driver() const { return m_driver; }
    const QString &host() const { return m_host; }
    int port() const { return m_port; }
    const QString &database() const { return m_database; }
    const QString &user() const { return m_user; }
    void setUser(const QString &user) { m_user = user; }
    const QString &password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    // The name the user knows the connection by; its description (no
    // password) until one is given.
    QString connectionName() const { return m_connectionName.isEmpty() ? description() : m_connectionName; }
    void setConnectionName(const QString &name) { m_connectionName = name; }

private:
    QString m_connectionName;
    QString m_driver;
    QString m_host;
    int m_port = 0;
    QString m_database;
    QString m_user;
    QString m_password;
};

class DataObjectDefinition : public serialization::Serializable
{
public:
    virtual std::shared_ptr<DataObjectDefinition> clone() const = 0;
    virtual QString displayName() const = 0;
    // Whether both mean the same object of one source.
    virtual bool isSame(const DataObjectDefinition &other) const = 0;
};

using DataObjectDefinitionPtr = std::shared_ptr<const DataObjectDefinition>;

// An object known by its name (a table of a database, the one table of a file).
class NamedObjectDefinition : public DataObjectDefinition
{
public:
    NamedObjectDefinition() = default;
    explicit NamedObjectDefinition(const QString &name) : m_name(name) {}
    static std::shared_ptr<const NamedObjectDefinition> emptyInstance();

    QString class_id() const override { return QStringLiteral("NamedObjectDefinition"); }
    std::shared_ptr<DataObjectDefinition> clone() const override { return std::make_shared<NamedObjectDefinition>(*this); }
    void save(serialization::OutputArchive &archive, quint16 version) const override;
    void load(serialization::InputArchive &archive, quint16 version) override;
    QString displayName() const override { return m_name; }
    bool isSame(const DataObjectDefinition &other) const override;

    const QString &name() const { return m_name; }

private:
    QString m_name;
};

} // namespace norvia::dp
