#include <norvia/TypedSettings.h>

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QMutexLocker>
#include <QSizeF>

namespace norvia {

namespace {

const QString Organization = QStringLiteral("KOLVAT");
const QString Application = QStringLiteral("Norvia.GIS");

// The INI store hands plain values back as text, so each type is read from
// its text as well; anything else that does not fit the type is refused.
bool readAs(const QVariant &stored, int type, QVariant &result)
{
    const int storedType = stored.userType();
    if (storedType == type) {
        result = stored;
        return true;
    }
    const bool isText = storedType == QMetaType::QString || storedType == QMetaType::QByteArray;
    const QString text = stored.toString();
    bool ok = false;
    switch (type) {
    case QMetaType::Bool: {
        if (isText) {
            const QString t = text.trimmed().toLower();
            if (t == QLatin1String("true") || t == QLatin1String("1"))
                result = true;
            else if (t == QLatin1String("false") || t == QLatin1String("0"))
                result = false;
            else
                return false;
            return true;
        }
        const qlonglong n = stored.toLongLong(&ok);
        if (!ok || (n != 0 && n != 1) || storedType == QMetaType::Double)
            return false;
        result = n == 1;
        return true;
    }
    case QMetaType::Int: {
        if (!isText && storedType != QMetaType::LongLong && storedType != QMetaType::UInt
            && storedType != QMetaType::ULongLong && storedType != QMetaType::Long)
            return false;
        const int n = isText ? text.trimmed().toInt(&ok) : stored.toInt(&ok);
        if (!ok)
            return false;
        result = n;
        return true;
    }
    case QMetaType::Double: {
        const double d = isText ? text.trimmed().toDouble(&ok) : stored.toDouble(&ok);
        if (!ok || storedType == QMetaType::Bool)
            return false;
        result = d;
        return true;
    }
    case QMetaType::QString:
        if (!isText && storedType != QMetaType::Int && storedType != QMetaType::LongLong
            && storedType != QMetaType::Double)
            return false;
        result = text;
        return true;
    case QMetaType::QColor: {
        const QColor color = isText ? QColor(text.trimmed()) : QColor();
        if (!color.isValid())
            return false;
        result = color;
        return true;
    }
    case QMetaType::QFont: {
        QFont font;
        if (!isText || !font.fromString(text))
            return false;
        result = font;
        return true;
    }
    case QMetaType::QVariantMap:
        if (storedType != QMetaType::QVariantHash)
            return false;
        result = stored.toMap();
        return true;
    case QMetaType::QVariantHash:
        if (storedType != QMetaType::QVariantMap)
            return false;
        result = stored.toHash();
        return true;
    case QMetaType::QSizeF:
        if (storedType != QMetaType::QSize)
            return false;
        result = QSizeF(stored.toSize());
        return true;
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
    const bool changed = !contains(key) || QSettings::value(key) != value;
    QSettings::setValue(key, value);
    if (!changed)
        return;
    SettingsEmitter *emitter = nullptr;
    {
        QMutexLocker locker(&m_emittersLock);
        emitter = m_emitters.value(key);
    }
    if (emitter)
        emit emitter->changed(value);
}

SettingsEmitter *SignalingSettings::getEmitter(const QString &key)
{
    QMutexLocker locker(&m_emittersLock);
    SettingsEmitter *&emitter = m_emitters[key];
    if (!emitter) {
        emitter = new SettingsEmitter;
        emitter->moveToThread(thread());
        emitter->setParent(this);
    }
    return emitter;
}

// TypedSettings ---------------------------------------------------------------

TypedSettings::TypedSettings(QObject *parent) : SignalingSettings(parent) {}

TypedSettings::TypedSettings(const QString &fileName, QObject *parent) : SignalingSettings(fileName, parent) {}

QVariant TypedSettings::value(Key key) const
{
    const QVariant stored = QSettings::value(m_list.name(key));
    if (!stored.isValid())
        return m_list.at(key);
    const int type = m_list.type(key);
    if (type == QMetaType::UnknownType)
        return stored;
    QVariant result;
    return readAs(stored, type, result) ? result : m_list.at(key);
}

QVariant TypedSettings::defaultValue(Key key) const
{
    return m_list.at(key);
}

void TypedSettings::setValue(Key key, const QVariant &value)
{
    SignalingSettings::setValue(m_list.name(key), value);
}

} // namespace norvia
