#pragma once
// Typed values in archives.
//
// serialize(archive, value) writes or reads one plain value (bool, integers,
// floating point, QString, QByteArray) into the current item; a reader gets
// an InputArchiveException when the stored value is of another kind or does
// not fit the type.
//
// save(archive, value, version) / load(archive, value, version) write or
// read a compound value as items of the current (nested) item: QColor
// ("color", 0xAARRGGBB; no item for an invalid colour), QPointF ("x", "y"),
// QRectF ("x", "y", "width", "height"), QSize and QSizeF ("width",
// "height"), lists (one "element" item per entry), polymorphic objects held
// by shared pointer.

#include <norvia/serialization/Archive.h>

#include <QColor>
#include <QList>
#include <QMetaEnum>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QVector>

#include <limits>
#include <memory>
#include <type_traits>

namespace norvia::serialization {

// Plain values ---------------------------------------------------------------

inline void serialize(OutputArchive &archive, bool value) { archive.saveBool(value); }
inline void serialize(OutputArchive &archive, double value) { archive.saveDouble(value); }
inline void serialize(OutputArchive &archive, float value) { archive.saveDouble(value); }
inline void serialize(OutputArchive &archive, const QString &value) { archive.saveString(value); }
inline void serialize(OutputArchive &archive, const char *value) { archive.saveString(QString::fromUtf8(value)); }
inline void serialize(OutputArchive &archive, const QByteArray &value) { archive.saveBytes(value); }

template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
void serialize(OutputArchive &archive, T value)
{
    if constexpr (std::is_signed_v<T>)
        archive.saveInt(value);
    else
        archive.saveUInt(value);
}

inline void serialize(InputArchive &archive, bool &value) { value = archive.loadBool(); }
inline void serialize(InputArchive &archive, double &value) { value = archive.loadDouble(); }
inline void serialize(InputArchive &archive, float &value) { value = float(archive.loadDouble()); }
inline void serialize(InputArchive &archive, QString &value) { value = archive.loadString(); }
inline void serialize(InputArchive &archive, QByteArray &value) { value = archive.loadBytes(); }

[[noreturn]] void throwOutOfRange(const char *typeName);

template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
void serialize(InputArchive &archive, T &value)
{
    if constexpr (std::is_signed_v<T>) {
        const qint64 v = archive.loadInt();
        if (v < qint64(std::numeric_limits<T>::min()) || v > qint64(std::numeric_limits<T>::max()))
            throwOutOfRange("signed integer");
        value = T(v);
    } else {
        const quint64 v = archive.loadUInt();
        if (v > quint64(std::numeric_limits<T>::max()))
            throwOutOfRange("unsigned integer");
        value = T(v);
    }
}

template <class T>
constexpr bool isPlainValue = std::is_arithmetic_v<T> || std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>;

// Simple items: a named item holding one plain value --------------------------

template <class T>
void saveItem(OutputArchive &archive, const ItemKey &key, const T &value)
{
    archive.openItem(key, ItemKind::Simple);
    try {
        serialize(archive, value);
    } catch (const std::logic_error &) {
        archive.closeItem();
        std::throw_with_nested(OutputArchiveException(key.name));
    }
    archive.closeItem();
}

// Reads the item when it is there; false (value untouched) when it is not.
template <class T>
bool loadItem(InputArchive &archive, const ItemKey &key, T &value)
{
    if (!archive.openItem(key))
        return false;
    serialize(archive, value);
    archive.closeItem();
    return true;
}

// Compound values --------------------------------------------------------------

void save(OutputArchive &archive, const QColor &value, quint16 version);
void load(InputArchive &archive, QColor &value, quint16 version);
void save(OutputArchive &archive, const QPointF &value, quint16 version);
void load(InputArchive &archive, QPointF &value, quint16 version);
void save(OutputArchive &archive, const QRectF &value, quint16 version);
void load(InputArchive &archive, QRectF &value, quint16 version);
void save(OutputArchive &archive, const QSize &value, quint16 version);
void load(InputArchive &archive, QSize &value, quint16 version);
void save(OutputArchive &archive, const QSizeF &value, quint16 version);
void load(InputArchive &archive, QSizeF &value, quint16 version);

// Polymorphic objects: a stored object of another class than T is an
// InputArchiveException.
template <class T>
void save(OutputArchive &archive, const std::shared_ptr<T> &value, quint16 /*version*/)
{
    archive.saveSerializable(value.get());
}

template <class T>
void load(InputArchive &archive, std::shared_ptr<T> &value, quint16 /*version*/)
{
    SerializablePtr object = archive.loadSerializable();
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
    if (object && !typed)
        throw InputArchiveException(QStringLiteral("Stored object of class \"%1\" has an unexpected type").arg(object->class_id()));
    value = std::move(typed);
}

// A nested item with version 0 holding a compound value.
template <class T>
void saveNestedItem(OutputArchive &archive, const ItemKey &key, const T &value)
{
    archive.openItem(key, ItemKind::Nested);
    try {
        archive.saveVersion(0);
        save(archive, value, 0);
    } catch (const std::logic_error &) {
        archive.closeItem();
        std::throw_with_nested(OutputArchiveException(key.name));
    }
    archive.closeItem();
}

template <class T>
bool loadNestedItem(InputArchive &archive, const ItemKey &key, T &value)
{
    if (!archive.openItem(key))
        return false;
    load(archive, value, archive.loadVersion());
    archive.closeItem();
    return true;
}

// Lists: one "element" item per entry, simple for plain values, nested
// otherwise. Loading appends to the list.
template <class T>
void saveElement(OutputArchive &archive, const T &value)
{
    if constexpr (isPlainValue<T>)
        saveItem(archive, ItemKey("element", 0), value);
    else
        saveNestedItem(archive, ItemKey("element", 0), value);
}

template <class T>
bool loadElement(InputArchive &archive, T &value)
{
    if constexpr (isPlainValue<T>)
        return loadItem(archive, ItemKey("element", 0), value);
    else
        return loadNestedItem(archive, ItemKey("element", 0), value);
}

template <class T>
void save(OutputArchive &archive, const QVector<T> &values, quint16 /*version*/)
{
    for (const T &value : values)
        saveElement(archive, value);
}

template <class T>
void load(InputArchive &archive, QVector<T> &values, quint16 /*version*/)
{
    T value{};
    while (loadElement(archive, value)) {
        values.append(value);
        value = T{};
    }
}

template <class T>
void save(OutputArchive &archive, const QList<T> &values, quint16 /*version*/)
{
    for (const T &value : values)
        saveElement(archive, value);
}

template <class T>
void load(InputArchive &archive, QList<T> &values, quint16 /*version*/)
{
    T value{};
    while (loadElement(archive, value)) {
        values.append(value);
        value = T{};
    }
}

inline void save(OutputArchive &archive, const QStringList &values, quint16 version)
{
    save(archive, static_cast<const QList<QString> &>(values), version);
}
inline void load(InputArchive &archive, QStringList &values, quint16 version)
{
    load(archive, static_cast<QList<QString> &>(values), version);
}

// Enumerations: archives that store enums as numbers hold the integer;
// the others the enumerator's key as text. Reading also takes a bare
// number from a text archive (older files); a key the enumeration does not
// know leaves the value unchanged.
void saveEnum(OutputArchive &archive, const QMetaEnum &enumeration, int value);
void loadEnum(InputArchive &archive, const QMetaEnum &enumeration, int &value);

template <class E>
void saveEnum(OutputArchive &archive, E value)
{
    saveEnum(archive, QMetaEnum::fromType<E>(), int(value));
}

template <class E>
void loadEnum(InputArchive &archive, E &value)
{
    int v = int(value);
    loadEnum(archive, QMetaEnum::fromType<E>(), v);
    value = E(v);
}

} // namespace norvia::serialization
