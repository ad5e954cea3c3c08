/*
 * Keeps a list of web servers, keyed by address, as an array of compact JSON texts in QSettings,
 * while their passwords go to CredentialStore. Saving splits each server between the two places
 * and restoring joins the halves again. Both find them by group and address, so a list has to be
 * restored under the group name it was saved with.
 */
#include <norvia/yarvik/CredentialStore.h>
#include <norvia/yarvik/WebParameterList.h>

#include <QJsonDocument>
#include <QSettings>

namespace norvia {

const QString WebParameterList::WebUrlTag = QStringLiteral("url");
const QString WebParameterList::WebTitleTag = QStringLiteral("title");
const QString WebParameterList::WebAuthTag = QStringLiteral("auth");
const QString WebParameterList::WebUsrTag = QStringLiteral("user");
const QString WebParameterList::WebPwdTag = QStringLiteral("password");

namespace {

QString settingsGroup(const QString &group)
{
    return QStringLiteral("WebServers/") + group;
}

} // namespace

void WebParameterList::restoreSettings(const QString &group)
{
    // Restoring replaces the list; servers set before the call are not merged in.
    m_values.clear();
    QSettings settings;
    const int count = settings.beginReadArray(settingsGroup(group));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        QJsonObject server = QJsonDocument::fromJson(settings.value(QStringLiteral("server")).toByteArray()).object();
        const QString url = server.value(WebUrlTag).toString();
        if (url.isEmpty())
            continue;
        QJsonObject auth = server.value(WebAuthTag).toObject();
        if (!auth.value(WebUsrTag).toString().isEmpty()) {
            // An older build kept the password here; it moves to the store at the next save.
            const QString stored = CredentialStore::password(group, url);
            // The store wins. With nothing stored and "old" in the settings, "old" stays in the
            // list.
            if (!stored.isEmpty() || auth.value(WebPwdTag).toString().isEmpty())
                auth.insert(WebPwdTag, stored);
            server.insert(WebAuthTag, auth);
        }
        m_values.insert(url, server);
    }
    settings.endArray();
}

void WebParameterList::saveSettings(const QString &group) const
{
    QSettings settings;
    // The old array goes first: saving two servers over three would otherwise leave the third
    // entry behind.
    settings.remove(settingsGroup(group));
    settings.beginWriteArray(settingsGroup(group), m_values.size());
    int index = 0;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        QJsonObject server = it.value().toJsonObject();
        server.insert(WebUrlTag, it.key());
        QJsonObject auth = server.value(WebAuthTag).toObject();
        // Also called with an empty text for a server without credentials, so that a password
        // dropped from the list is dropped from the store.
        CredentialStore::setPassword(group, it.key(), auth.value(WebPwdTag).toString());
        auth.remove(WebPwdTag);
        if (auth.isEmpty())
            server.remove(WebAuthTag);
        else
            server.insert(WebAuthTag, auth);
        settings.setArrayIndex(index++);
        settings.setValue(QStringLiteral("server"), QJsonDocument(server).toJson(QJsonDocument::Compact));
    }
    settings.endArray();
}

} // namespace norvia
