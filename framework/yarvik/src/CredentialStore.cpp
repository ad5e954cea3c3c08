/*
 * Keeps web server passwords in a JSON file beside the settings file, as one object per kind that
 * maps an address to its password. Reading and writing both load the whole file anew, so nothing
 * is cached between calls. A write changes one entry and replaces the file as a whole.
 */
#include <norvia/yarvik/CredentialStore.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>

#include <stdexcept>

namespace norvia {

namespace {

QJsonObject readStore()
{
    QFile file(CredentialStore::path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that does not parse gives an empty object, just as a missing file does, so a lookup
    // yields an empty string.
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

QString CredentialStore::path()
{
    return QFileInfo(QSettings().fileName()).absolutePath() + QStringLiteral("/web-credentials.json");
}

QString CredentialStore::password(const QString &kind, const QString &url)
{
    return readStore().value(kind).toObject().value(url).toString();
}

void CredentialStore::setPassword(const QString &kind, const QString &url, const QString &password)
{
    QJsonObject store = readStore();
    QJsonObject passwords = store.value(kind).toObject();
    // Clearing a password that is not stored leaves the file untouched.
    if (password.isEmpty() && !passwords.contains(url))
        return;
    if (password.isEmpty())
        passwords.remove(url);
    else
        passwords.insert(url, password);
    store.insert(kind, passwords);

    QDir().mkpath(QFileInfo(path()).absolutePath());
    // QSaveFile replaces the old file only at commit, so a failed step keeps the earlier
    // passwords.
    QSaveFile file(path());
    // The permissions are set before the first byte is written.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(QJsonDocument(store).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        throw std::runtime_error(QCoreApplication::translate("QObject", "Не удалось записать файл %1: %2")
                                     .arg(path(), file.errorString())
                                     .toStdString());
}

} // namespace norvia
