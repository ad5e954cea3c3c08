#pragma once
// Keyed values that travel with a web request and come back with its
// answer; the same map holds the servers of one kind the user stored, each
// a JSON object (address, title, credentials) under its address.

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace norvia {

class WebParameterList
{
public:
    // Keys of a stored server's JSON object.
    static const QString WebUrlTag;
    static const QString WebTitleTag;
    // An object of WebUsrTag and WebPwdTag.
    static const QString WebAuthTag;
    static const QString WebUsrTag;
    static const QString WebPwdTag;

    QVariant value(const QString &key) const { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) { m_values.insert(key, value); }
    bool contains(const QString &key) const { return m_values.contains(key); }
    void remove(const QString &key) { m_values.remove(key); }
    QStringList keys() const { return m_values.keys(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    bool operator==(const WebParameterList &other) const { return m_values == other.m_values; }

    // The stored servers of a kind ("wms", "tms", "rest"), keyed by address.
    // Passwords never reach the settings file: they go to the credential
    // store and come back from it here.
    void restoreSettings(const QString &group);
    void saveSettings(const QString &group) const;

    QJsonObject server(const QString &url) const { return m_values.value(url).toJsonObject(); }
    void setServer(const QString &url, const QJsonObject &server) { setValue(url, server); }

private:
    QVariantMap m_values;
};

} // namespace norvia

Q_DECLARE_METATYPE(norvia::WebParameterList)
