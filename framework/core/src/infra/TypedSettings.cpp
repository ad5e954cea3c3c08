/*
 * Stores settings in an INI file, announces changes per key and gives values back in the type each
 * key expects. A write passes from TypedSettings, which turns the key into its name, to
 * SignalingSettings, which saves it and then signals through that key's emitter if there is one. A
 * read goes through readAs(), and a missing or unreadable value is replaced by the default from
 * m_list.
 */
#include <norvia/TypedSettings.h>

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QMutexLocker>
#include <QSizeF>

namespace norvia {

namespace {

// Both names make up the path of the user's INI file; changing either would leave existing
// settings behind.
const QString Organization = QStringLiteral("KOLVAT");
const QString Application = QStringLiteral("Norvia.GIS");

// The INI store hands plain values back as text, so a plain value is read
// from its text whatever its type in memory: a value reads the same before
// and after the store went through its file. Anything else that is not of
// the key's type counts as unreadable.
bool isPlain(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

// The result counts only when this returns true: some cases write to it and still return false.
bool readAs(const QVariant &stored, int type, QVariant &result)
{
    const int storedType = stored.userType();
    if (storedType == type) {
        result = stored;
        return true;
    }
    const bool plain = isPlain(storedType);
    // Strings keep their outer blanks; the other types are read from the trimmed text.
    const QString raw = plain ? stored.toString() : QString();
    const QString text = raw.trimmed();
    bool ok = plain;
    switch (type) {
    // Any other text, "yes" or an empty one included, is unreadable and not false, so the key's
    // default applies.
    case QMetaType::Bool:
        if (text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            result = true;
        else if (text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            result = false;
        else
            return false;
        return true;
    case QMetaType::Int:
        result = text.toInt(&ok);
        return ok;
    case QMetaType::Double:
        result = text.toDouble(&ok);
        return ok;
    case QMetaType::QString:
        result = raw;
        return plain;
    case QMetaType::QColor: {
        const QColor color(text);
        result = color;
        return plain && color.isValid();
    }
    case QMetaType::QFont: {
        QFont font;
        if (!plain || !font.fromString(text))
            return false;
        result = font;
        return true;
    }
    case QMetaType::QVariantMap:
        // Map and hash convert into each other; from any other type the result is refused.
        result = stored.toMap();
        return storedType == QMetaType::QVariantHash;
    case QMetaType::QVariantHash:
        result = stored.toHash();
        return storedType == QMetaType::QVariantMap;
    case QMetaType::QSizeF:
        result = QSizeF(stored.toSize());
        return storedType == QMetaType::QSize;
    default:
        return false;
    }
}

} // namespace

// SignalingSettings -----------------------------------------------------------

SignalingSettings::SignalingSettings(QObject *parent)
    : QSettings(QSettings::IniFormat, QSettings::UserScope, Organization, Application, parent)
{
}

SignalingSettings::SignalingSettings(const QString &fileName, QObject *parent)
    : QSettings(fileName, QSettings::IniFormat, parent)
{
}

void SignalingSettings::setValue(const QString &key, const QVariant &value)
{
    // Must be worked out before the write. A missing key is tested apart, because its invalid
    // value would equal an invalid new one.
    const bool changed = !contains(key) || QSettings::value(key) != value;
    QSettings::setValue(key, value);
    if (!changed)
        return;
    SettingsEmitter *emitter = nullptr;
    {
        // Held for the lookup alone: a slot of changed() may call getEmitter() or setValue(),
        // which lock again.
        QMutexLocker locker(&m_emittersLock);
        emitter = m_emitters.value(key);
    }
    if (emitter)
        emit emitter->changed(value);
}

// Makes the emitter at the first request and returns the same one afterwards. It belongs to the
// settings, so callers must not delete it.
SettingsEmitter *SignalingSettings::getEmitter(const QString &key)
{
    QMutexLocker locker(&m_emittersLock);
    SettingsEmitter *&emitter = m_emitters[key];
    if (!emitter) {
        emitter = new SettingsEmitter;
        // The caller may be in another thread. The move has to come before setParent(), since
        // parent and child must share a thread and an object with a parent cannot be moved.
        emitter->moveToThread(thread());
        emitter->setParent(this);
    }
    return emitter;
}

// TypedSettings ---------------------------------------------------------------

TypedSettings::TypedSettings(QObject *parent) : SignalingSettings(parent) {}

TypedSettings::TypedSettings(const QString &fileName, QObject *parent) : SignalingSettings(fileName, parent) {}

// For a key of type int, a stored " 12 " gives 12 and "abc" gives the default. The default is
// returned without being written to the file.
QVariant TypedSettings::value(Key key) const
{
    const QVariant stored = QSettings::value(m_list.name(key));
    if (!stored.isValid())
        return m_list.at(key);
    const int type = m_list.type(key);
    // There is no type to convert to, so the value goes out as stored, possibly as text.
    if (type == QMetaType::UnknownType)
        return stored;
    QVariant result;
    return readAs(stored, type, result) ? result : m_list.at(key);
}

QVariant TypedSettings::defaultValue(Key key) const
{
    return m_list.at(key);
}

// The value is written unchecked; whether it suits the key's type is found out when it is read.
void TypedSettings::setValue(Key key, const QVariant &value)
{
    SignalingSettings::setValue(m_list.name(key), value);
}

} // namespace norvia
