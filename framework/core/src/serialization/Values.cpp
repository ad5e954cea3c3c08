/*
 * Writes Qt value types and enums to an archive and reads them back. The save and the load of a
 * type name the same ItemKey texts and numbers, so a change on one side has to be made on the
 * other as well. Enums go out by name or by number, and loadEnum accepts both.
 */
#include <norvia/serialization/Values.h>

namespace norvia::serialization {

namespace {

// QSize and QSizeF are stored alike.
template <class Size>
void saveSize(OutputArchive &archive, const Size &value)
{
    saveItem(archive, ItemKey("width", 0), value.width());
    saveItem(archive, ItemKey("height", 1), value.height());
}

template <class Size>
void loadSize(InputArchive &archive, Size &value)
{
    loadItem(archive, ItemKey("width", 0), value.rwidth());
    loadItem(archive, ItemKey("height", 1), value.rheight());
}

} // namespace

void throwOutOfRange(const char *typeName)
{
    throw InputArchiveException(QStringLiteral("The stored %1 is out of range").arg(QLatin1String(typeName)));
}

void save(OutputArchive &archive, const QColor &value, quint16)
{
    // An invalid color writes no item, and load takes the missing item as the sign to return an
    // invalid QColor. rgba() holds 8 bits per channel, so finer components are rounded.
    if (value.isValid())
        saveItem(archive, ItemKey("color", 0), quint32(value.rgba()));
}

void load(InputArchive &archive, QColor &value, quint16)
{
    quint32 rgba = 0;
    value = loadItem(archive, ItemKey("color", 0), rgba) ? QColor::fromRgba(rgba) : QColor();
}

void save(OutputArchive &archive, const QPointF &value, quint16)
{
    saveItem(archive, ItemKey("x", 0), value.x());
    saveItem(archive, ItemKey("y", 1), value.y());
}

void load(InputArchive &archive, QPointF &value, quint16)
{
    loadItem(archive, ItemKey("x", 0), value.rx());
    loadItem(archive, ItemKey("y", 1), value.ry());
}

void save(OutputArchive &archive, const QRectF &value, quint16)
{
    saveItem(archive, ItemKey("x", 0), value.x());
    saveItem(archive, ItemKey("y", 1), value.y());
    saveItem(archive, ItemKey("width", 2), value.width());
    saveItem(archive, ItemKey("height", 3), value.height());
}

void load(InputArchive &archive, QRectF &value, quint16)
{
    // QRectF gives no references to its parts, so the numbers pass through locals. They start from
    // the current value, so a local that is not overwritten keeps the old number.
    double x = value.x(), y = value.y(), width = value.width(), height = value.height();
    loadItem(archive, ItemKey("x", 0), x);
    loadItem(archive, ItemKey("y", 1), y);
    loadItem(archive, ItemKey("width", 2), width);
    loadItem(archive, ItemKey("height", 3), height);
    value = QRectF(x, y, width, height);
}

void save(OutputArchive &archive, const QSize &value, quint16) { saveSize(archive, value); }
void load(InputArchive &archive, QSize &value, quint16) { loadSize(archive, value); }
void save(OutputArchive &archive, const QSizeF &value, quint16) { saveSize(archive, value); }
void load(InputArchive &archive, QSizeF &value, quint16) { loadSize(archive, value); }

void saveEnum(OutputArchive &archive, const QMetaEnum &enumeration, int value)
{
    // valueToKey gives null for a value without an enumerator, and then the number is written even
    // if the archive prefers names.
    const char *key = archive.storesEnumsAsNumbers() ? nullptr : enumeration.valueToKey(value);
    if (key)
        archive.saveString(QString::fromLatin1(key));
    else
        archive.saveInt(value);
}

void loadEnum(InputArchive &archive, const QMetaEnum &enumeration, int &value)
{
    // The kind of the stored value decides, not a setting of the archive, so data written in
    // either form can be read.
    if (archive.nextValueKind() != ValueKind::String) {
        qint32 number = 0;
        serialize(archive, number);
        value = number;
        return;
    }
    bool ok = false;
    const int converted = enumeration.keyToValue(archive.loadString().toLatin1().constData(), &ok);
    // An unknown name leaves value as the caller set it and raises no error.
    if (ok)
        value = converted;
}

} // namespace norvia::serialization
