#pragma once
// The application's settings store: the per-user INI file of organisation
// "KOLVAT", application "Norvia.GIS". SignalingSettings tells subscribers of
// a key about every change made through it; TypedSettings reads the
// numbered keys with their types and defaults.

#include <norvia/DefaultSettingsList.h>

#include <QHash>
#include <QMutex>
#include <QSettings>

namespace norvia {

// One per key: emits changed() when a SignalingSettings::setValue changes the key.
class SettingsEmitter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed(const QVariant &value);
};

class SignalingSettings : public QSettings
{
    Q_OBJECT
public:
    explicit SignalingSettings(QObject *parent = nullptr);
    // A store in the given INI file (tests, tools).
    SignalingSettings(const QString &fileName, QObject *parent);

    // Writes the value; the key's emitter signals when the value differs from the stored one.
    void setValue(const QString &key, const QVariant &value);
    // The emitter of a key, made on first request and owned by the settings.
    SettingsEmitter *getEmitter(const QString &key);

private:
    QMutex m_emittersLock;
    QHash<QString, SettingsEmitter *> m_emitters;
};

class TypedSettings : public SignalingSettings
{
    Q_OBJECT
public:
    using Key = DefaultSettingsList::Key;

    explicit TypedSettings(QObject *parent = nullptr);
    TypedSettings(const QString &fileName, QObject *parent);

    // The stored value read as the key's type; the default when the key is
    // unset or its stored value cannot be read as that type.
    QVariant value(Key key) const;
    QVariant defaultValue(Key key) const;
    void setValue(Key key, const QVariant &value);
    using SignalingSettings::setValue;
    using QSettings::value;

    const DefaultSettingsList &list() const { return m_list; }

private:
    DefaultSettingsList m_list;
};

} // namespace norvia
