/*
 * Converts between QVariant values and the bytes of table fields: dates, times and logicals in
 * binary, decimals and the numbers of DBF files as text. The binary converters share the put and
 * take helpers, so writing and reading agree on one layout. The instance() functions hand out
 * shared const converters, and the field's length and decimals come from the descriptor at each
 * call. defaultBytes fills exactly the given length, while toByteArray may return more bytes than
 * a short field has.
 */
#include <norvia/tab/provider/DatConverters.h>

#include <norvia/decimal/DecimalSpec.h>

#include <QDateTime>
#include <QtEndian>

#include <memory>

namespace norvia {

namespace {

// Each Converter type gets its own static object, made at the first call and shared afterwards;
// C++ makes that first call thread-safe. As fields share the object, it must not keep anything
// about one field.
template <class Converter>
dbf::DbfFieldConverterPtr single()
{
    static const dbf::DbfFieldConverterPtr converter = std::make_shared<const Converter>();
    return converter;
}

// Milliseconds of a day run from 0 to 86399999, so -1 cannot be mistaken for a time.
constexpr qint32 NullTime = -1;

// At least the layout's size, so a short field descriptor cannot make the writes overrun.
QByteArray zeros(int length, int layout) { return QByteArray(qMax(length, layout), '\0'); }

// Takes four bytes from `at`: the year as a little-endian 16-bit number, then month and day. 15
// March 2024 becomes E8 07 03 0F, since 2024 is 0x07E8. The caller must have sized the array to at
// least at + 4.
void putDate(QByteArray &bytes, int at, const QDate &date)
{
    // A null date writes year, month and day 0, which reads back as no date.
    int year = 0;
    int month = 0;
    int day = 0;
    if (date.isValid())
        date.getDate(&year, &month, &day);
    qToLittleEndian<qint16>(qint16(year), bytes.data() + at);
    bytes[at + 2] = char(month);
    bytes[at + 3] = char(day);
}

// The reverse of putDate. A field too short for the four bytes gives a null date instead of a read
// past its end, and four zero bytes give year, month and day 0, which QDate holds invalid.
QDate takeDate(const QByteArray &bytes, int at)
{
    if (bytes.size() < at + 4)
        return QDate();
    const int year = qFromLittleEndian<qint16>(bytes.constData() + at);
    return QDate(year, qint8(bytes[at + 2]), qint8(bytes[at + 3]));
}

// Writes four bytes without a size check, so the caller sizes the array to at least at + 4.
void putTime(QByteArray &bytes, int at, qint32 milliseconds)
{
    qToLittleEndian<qint32>(milliseconds, bytes.data() + at);
}

QTime takeTime(const QByteArray &bytes, int at)
{
    if (bytes.size() < at + 4)
        return QTime();
    const qint32 milliseconds = qFromLittleEndian<qint32>(bytes.constData() + at);
    // The null mark is tested before the conversion, so that it stays a null time and is not
    // treated as a count of milliseconds.
    return milliseconds == NullTime ? QTime() : QTime::fromMSecsSinceStartOfDay(milliseconds);
}

// Builds the full layout first and cuts it afterwards, so a length below four cannot make putDate
// write past the array. The date bytes are 6C 07 01 01 and the rest stay zero, which a date-time
// field reads as midnight. A negative length gives an empty array.
QByteArray withDefaultDate(int length, int layout)
{
    QByteArray bytes = zeros(length, layout);
    putDate(bytes, 0, QDate(1900, 1, 1));
    return bytes.left(qMax(length, 0));
}

// Returns the type id that convertVariant compares with; the instance() functions call it for the
// registration alone.
int decimalType() { return QDecNumber::registerMetaType(); }

} // namespace

// Date

dbf::DbfFieldConverterPtr DatDateConverter::instance() { return single<DatDateConverter>(); }

QByteArray DatDateConverter::toByteArray(const QVariant &value, const dbf::DbfSchema &,
                                         const dbf::DbfFieldDescriptor &field) const
{
    QByteArray bytes = zeros(field.length(), 4);
    // A value that does not convert to a date arrives as a null date and is stored as zeros.
    putDate(bytes, 0, value.toDate());
    return bytes;
}

QVariant DatDateConverter::toVariant(const QByteArray &bytes, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &) const
{
    return takeDate(bytes, 0);
}

// The default is 1 January 1900, not the zeros that toByteArray writes for a null date.
QByteArray DatDateConverter::defaultBytes(int length) const { return withDefaultDate(length, 4); }

// Time

dbf::DbfFieldConverterPtr DatTimeConverter::instance() { return single<DatTimeConverter>(); }

QByteArray DatTimeConverter::toByteArray(const QVariant &value, const dbf::DbfSchema &,
                                         const dbf::DbfFieldDescriptor &field) const
{
    // A null time keeps its own mark: written as midnight it would come back as a time.
    const QTime time = value.toTime();
    QByteArray bytes = zeros(field.length(), 4);
    // Half past twelve is stored as 45000000, a null time as four FF bytes.
    putTime(bytes, 0, time.isValid() ? time.msecsSinceStartOfDay() : NullTime);
    return bytes;
}

QVariant DatTimeConverter::toVariant(const QByteArray &bytes, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &) const
{
    return takeTime(bytes, 0);
}

void DatTimeConverter::convertVariant(QVariant &value) const { value = value.toTime(); }

// Unlike the date types, a time defaults to null, so the mark is written and then cut to the
// field's length.
QByteArray DatTimeConverter::defaultBytes(int length) const
{
    QByteArray bytes = zeros(length, 4);
    putTime(bytes, 0, NullTime);
    return bytes.left(qMax(length, 0));
}

// Date-time

dbf::DbfFieldConverterPtr DatDateTimeConverter::instance() { return single<DatDateTimeConverter>(); }

QByteArray DatDateTimeConverter::toByteArray(const QVariant &value, const dbf::DbfSchema &,
                                             const dbf::DbfFieldDescriptor &field) const
{
    const QDateTime dateTime = value.toDateTime();
    QByteArray bytes = zeros(field.length(), 8);
    putDate(bytes, 0, dateTime.date());
    const QTime time = dateTime.time();
    // Here a missing time is written as 0 and not as NullTime: the date part alone tells whether
    // the whole value is null.
    putTime(bytes, 4, time.isValid() ? time.msecsSinceStartOfDay() : 0);
    return bytes;
}

QVariant DatDateTimeConverter::toVariant(const QByteArray &bytes, const dbf::DbfSchema &,
                                         const dbf::DbfFieldDescriptor &) const
{
    // The date decides: without a valid one the time bytes are not looked at. With a valid date
    // and a null or absent time, QDateTime takes midnight. The stored value has no time zone and
    // is read as local time.
    const QDate date = takeDate(bytes, 0);
    if (!date.isValid())
        return QDateTime();
    return QDateTime(date, takeTime(bytes, 4), Qt::LocalTime);
}

void DatDateTimeConverter::convertVariant(QVariant &value) const { value = value.toDateTime(); }

QByteArray DatDateTimeConverter::defaultBytes(int length) const { return withDefaultDate(length, 8); }

// Logical

dbf::DbfFieldConverterPtr DatBoolConverter::instance() { return single<DatBoolConverter>(); }

QByteArray DatBoolConverter::toByteArray(const QVariant &value, const dbf::DbfSchema &,
                                         const dbf::DbfFieldDescriptor &field) const
{
    QByteArray bytes = zeros(field.length(), 1);
    bytes[0] = value.toBool() ? 1 : 0;
    return bytes;
}

QVariant DatBoolConverter::toVariant(const QByteArray &bytes, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &) const
{
    // Any byte but zero is true, even the letter 'F', so logicals kept as text need another
    // converter. An empty field is false.
    return !bytes.isEmpty() && bytes[0] != 0;
}

QByteArray DatBoolConverter::defaultBytes(int length) const { return QByteArray(qMax(length, 0), '\0'); }

// Decimal

dbf::DbfFieldConverterPtr DbfDecimalConverter::instance()
{
    decimalType();
    return single<DbfDecimalConverter>();
}

QByteArray DbfDecimalConverter::toByteArray(const QVariant &value, const dbf::DbfSchema &,
                                            const dbf::DbfFieldDescriptor &field) const
{
    const int length = field.length();
    if (length == 0)
        return QByteArray();
    // Limits the number to 20 characters and 16 decimals, and leaves two characters for a digit
    // and the point. Length 30 with 18 decimals gives (20, 16), length 4 with 5 decimals gives (4,
    // 2). A field of one character has no room for a fraction.
    const int width = qMin(length, 20);
    const DecimalSpec spec = length > 1 ? DecimalSpec(width, qMin<int>(field.decimals(), qMin(width - 2, 16)))
                                        : DecimalSpec(1, 0);
    QVariant converted = value;
    convertVariant(converted);
    QDecNumber number = converted.value<QDecNumber>();
    // convertVariant turns a value that is no number into NaN; the default number is stored in its
    // place, so no NaN text reaches the file.
    if (number.isNaN())
        number = QDecNumber();
    const QDecNumber adjusted = spec.adjust(number);
    // Too many digits: the whole rounded text goes back, longer than the
    // field, so the save refuses the record instead of storing another number.
    const QByteArray text = (adjusted.isNaN() ? number.rescaled(spec.scale()) : adjusted).toString().toLatin1();
    // Covers the exact fit too, so the padding below is at least one space.
    if (text.size() >= length)
        return text;
    // Padded to the whole field: a shorter result would take the tail of the default text.
    return QByteArray(length - text.size(), ' ') + text;
}

QVariant DbfDecimalConverter::toVariant(const QByteArray &bytes, const dbf::DbfSchema &, const dbf::DbfFieldDescriptor &) const
{
    return QVariant::fromValue(byteArrayToDecimal(bytes));
}

void DbfDecimalConverter::convertVariant(QVariant &value) const
{
    // The type must be registered before convert() can aim at it. A failed convert() leaves the
    // variant without its old value, so NaN is put there as a mark that callers can test.
    const int type = decimalType();
    if (value.userType() != type && !value.convert(type))
        value = QVariant::fromValue(QDecNumber::nan());
}

// Right-aligned like the stored numbers: length 5 gives two spaces and "0.0", length 2 gives "0."
// and length 1 gives "0".
QByteArray DbfDecimalConverter::defaultBytes(int length) const
{
    if (length <= 0)
        return QByteArray();
    if (length < 3)
        return QByteArray("0.0").left(length);
    return QByteArray(length - 3, ' ') + "0.0";
}

// Numbers as text

dbf::DbfFieldConverterPtr DbfTextNumberConverter::instance(QMetaType::Type type)
{
    // The first call makes all four converters, whichever type is asked for; a type other than the
    // three named in the switch gets the int one.
    static const dbf::DbfFieldConverterPtr integer = std::make_shared<const DbfTextNumberConverter>(QMetaType::Int);
    static const dbf::DbfFieldConverterPtr small = std::make_shared<const DbfTextNumberConverter>(QMetaType::Short);
    static const dbf::DbfFieldConverterPtr large = std::make_shared<const DbfTextNumberConverter>(QMetaType::LongLong);
    static const dbf::DbfFieldConverterPtr real = std::make_shared<const DbfTextNumberConverter>(QMetaType::Double);
    decimalType();
    switch (type) {
    case QMetaType::Short: return small;
    case QMetaType::LongLong: return large;
    case QMetaType::Double: return real;
    default: return integer;
    }
}

QVariant DbfTextNumberConverter::toVariant(const QByteArray &bytes, const dbf::DbfSchema &schema,
                                           const dbf::DbfFieldDescriptor &field) const
{
    const QVariant number = dbf::DbfNumericConverter::toVariant(bytes, schema, field);
    // An invalid result is passed on as it is; converting it would turn a missing number into 0.
    if (!number.isValid())
        return number;
    // Going through the decimal keeps large 64-bit integers exact, which a double would round
    // above 2^53.
    const QDecNumber decimal = number.value<QDecNumber>();
    switch (m_type) {
    case QMetaType::Double: return decimal.toDouble();
    case QMetaType::LongLong: return decimal.toInt64();
    // A plain short would be promoted to int in the QVariant; fromValue keeps the Short type.
    case QMetaType::Short: return QVariant::fromValue(short(decimal.toInt64()));
    default: return int(decimal.toInt64());
    }
}

} // namespace norvia
