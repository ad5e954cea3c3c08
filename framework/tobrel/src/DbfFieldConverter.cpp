#include <norvia/dbf/DbfFieldConverter.h>

#include <norvia/decimal/QDecNumber.h>

#include <QDate>
#include <QTextCodec>
#include <QtEndian>

#include <cstring>

namespace dbf {

namespace {

template <class Converter>
DbfFieldConverterPtr single()
{
    static const DbfFieldConverterPtr converter = std::make_shared<const Converter>();
    return converter;
}

// Binary fields: the little-endian value at the start, zeros behind it; a
// field narrower than the value gets the whole value (and so overflows).
template <class T>
QByteArray binaryBytes(T value, int length)
{
    QByteArray bytes(qMax(length, int(sizeof(T))), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

template <class T>
T binaryValue(const QByteArray &bytes)
{
    char buffer[sizeof(T)] = {};
    std::memcpy(buffer, bytes.constData(), qMin(size_t(bytes.size()), sizeof(T)));
    return qFromLittleEndian<T>(buffer);
}

QByteArray rightAligned(const QByteArray &text, int length)
{
    return text.size() >= length ? text : QByteArray(length - text.size(), ' ') + text;
}

} // namespace

QByteArray DbfFieldConverter::defaultBytes(int length) const
{
    return QByteArray(length, ' ');
}

DbfFieldConverterPtr DbfByteArrayConverter::instance() { return single<DbfByteArrayConverter>(); }

QByteArray DbfByteArrayConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return value.toByteArray();
}

QVariant DbfByteArrayConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return bytes;
}

void DbfByteArrayConverter::convertVariant(QVariant &value) const { value = value.toByteArray(); }

QByteArray DbfByteArrayConverter::defaultBytes(int length) const { return QByteArray(length, '\0'); }

DbfFieldConverterPtr DbfStringConverter::instance() { return single<DbfStringConverter>(); }

QByteArray DbfStringConverter::toByteArray(const QVariant &value, const DbfSchema &schema, const DbfFieldDescriptor &) const
{
    return schema.textCodec()->fromUnicode(value.toString());
}

QVariant DbfStringConverter::toVariant(const QByteArray &bytes, const DbfSchema &schema, const DbfFieldDescriptor &) const
{
    // Some writers pad with NULs, others with blanks.
    int end = bytes.indexOf('\0');
    if (end < 0)
        end = bytes.size();
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    return schema.textCodec()->toUnicode(bytes.constData(), end);
}

void DbfStringConverter::convertVariant(QVariant &value) const { value = value.toString(); }

// NULs, as MapInfo pads its DAT texts: its readers keep trailing blanks as
// part of the text, while DBF readers stop at the NUL.
QByteArray DbfStringConverter::defaultBytes(int length) const { return QByteArray(length, '\0'); }

QByteArray DbfBinaryConverter::defaultBytes(int length) const { return QByteArray(length, '\0'); }

DbfFieldConverterPtr DbfIntConverter::instance() { return single<DbfIntConverter>(); }

QByteArray DbfIntConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const
{
    return binaryBytes<qint32>(value.toInt(), field.length());
}

QVariant DbfIntConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return int(binaryValue<qint32>(bytes));
}

void DbfIntConverter::convertVariant(QVariant &value) const { value = value.toInt(); }

DbfFieldConverterPtr DbfSmallIntConverter::instance() { return single<DbfSmallIntConverter>(); }

QByteArray DbfSmallIntConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const
{
    return binaryBytes<qint16>(qint16(value.toInt()), field.length());
}

QVariant DbfSmallIntConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return QVariant::fromValue(short(binaryValue<qint16>(bytes)));
}

void DbfSmallIntConverter::convertVariant(QVariant &value) const { value = QVariant::fromValue(short(value.toInt())); }

DbfFieldConverterPtr DbfLargeIntConverter::instance() { return single<DbfLargeIntConverter>(); }

QByteArray DbfLargeIntConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const
{
    return binaryBytes<qint64>(value.toLongLong(), field.length());
}

QVariant DbfLargeIntConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return qlonglong(binaryValue<qint64>(bytes));
}

void DbfLargeIntConverter::convertVariant(QVariant &value) const { value = value.toLongLong(); }

DbfFieldConverterPtr DbfBinaryDoubleConverter::instance() { return single<DbfBinaryDoubleConverter>(); }

QByteArray DbfBinaryDoubleConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const
{
    quint64 bits = 0;
    const double number = value.toDouble();
    std::memcpy(&bits, &number, sizeof bits);
    return binaryBytes<quint64>(bits, field.length());
}

QVariant DbfBinaryDoubleConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    const quint64 bits = binaryValue<quint64>(bytes);
    double number = 0;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

void DbfBinaryDoubleConverter::convertVariant(QVariant &value) const { value = value.toDouble(); }

DbfFieldConverterPtr DbfNumericConverter::instance()
{
    QDecNumber::registerMetaType();
    return single<DbfNumericConverter>();
}

QByteArray DbfNumericConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &field) const
{
    QVariant number = value;
    convertVariant(number);
    const QDecNumber decimal = number.value<QDecNumber>();
    if (decimal.isNaN())
        return defaultBytes(field.length());
    return rightAligned(decimal.rescaled(field.decimals()).toString().toLatin1(), field.length());
}

QVariant DbfNumericConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    // Blanks and the '*' fill of an overflowed value are no number.
    const QDecNumber decimal = QDecNumber::fromString(QString::fromLatin1(bytes));
    return decimal.isNaN() ? QVariant() : QVariant::fromValue(decimal);
}

void DbfNumericConverter::convertVariant(QVariant &value) const
{
    const int id = QDecNumber::registerMetaType();
    if (value.userType() != id && !value.convert(id))
        value = QVariant::fromValue(QDecNumber::nan());
}

DbfFieldConverterPtr DbfDateConverter::instance() { return single<DbfDateConverter>(); }

QByteArray DbfDateConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &) const
{
    const QDate date = value.toDate();
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray(8, ' ');
}

QVariant DbfDateConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    const QByteArray text = bytes.trimmed();
    if (text.isEmpty())
        return QDate();
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
}

void DbfDateConverter::convertVariant(QVariant &value) const { value = value.toDate(); }

DbfFieldConverterPtr DbfBoolConverter::instance() { return single<DbfBoolConverter>(); }

QByteArray DbfBoolConverter::toByteArray(const QVariant &value, const DbfSchema &, const DbfFieldDescriptor &) const
{
    return value.toBool() ? "T" : "F";
}

QVariant DbfBoolConverter::toVariant(const QByteArray &bytes, const DbfSchema &, const DbfFieldDescriptor &) const
{
    switch (bytes.isEmpty() ? ' ' : bytes[0]) {
    case 'T': case 't': case 'Y': case 'y':
        return true;
    case 'F': case 'f': case 'N': case 'n':
        return false;
    default:
        return QVariant();
    }
}

void DbfBoolConverter::convertVariant(QVariant &value) const { value = value.toBool(); }

DbfFieldConverterPtr defaultConverter(char type)
{
    switch (type) {
    case 'C':
        return DbfStringConverter::instance();
    case 'N':
    case 'F':
        return DbfNumericConverter::instance();
    case 'D':
        return DbfDateConverter::instance();
    case 'L':
        return DbfBoolConverter::instance();
    default:
        return DbfByteArrayConverter::instance();
    }
}

} // namespace dbf
