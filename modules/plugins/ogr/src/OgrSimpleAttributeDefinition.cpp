/*
 * Describes one plain column of an OGR layer and moves its values between OGR features and
 * QVariant. A definition made from an OGR field decodes the name and maps the type, turning
 * numbers with a declared width into decimals; one made from another definition copies its type
 * and size. Reading follows the type the field has in the feature at hand, while writing follows
 * the type held here. Both address the field by the stored index, which must therefore match the
 * feature's layer.
 */
#include <norvia/ogr/OgrSimpleAttributeDefinition.h>

#include "OgrTextDecoding.h"

#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/DataObject.h>
#include <norvia/handles/Handles.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/InitializationError.h>

#include <QDateTime>
#include <QTextCodec>

#include <cmath>
#include <optional>

namespace norvia {

namespace {

QTextCodec *windows1251()
{
    return QTextCodec::codecForMib(2251);
}

// The text encodes back to exactly the bytes and Windows-1251 can show it.
bool acceptsName(const QString &text, const QByteArray &raw, const QTextCodec *codec)
{
    // Bytes that are not valid in the codec do not survive the round trip. The single byte CF, for
    // one, is not valid UTF-8: it decodes to the replacement character, which encodes to the three
    // bytes EF BF BD, so the codec is rejected.
    if (codec->fromUnicode(text) != raw)
        return false;
    // Text that came out of Windows-1251 intact needs no second check against it.
    if (codec->mibEnum() == 2251)
        return true;
    const QTextCodec *cp1251 = windows1251();
    // A letter the code page lacks is replaced when encoded and no longer compares equal: "ж"
    // passes, "é" does not.
    return cp1251->toUnicode(cp1251->fromUnicode(text)) == text;
}

// Field names of other programs come in a code page other than the data's
// now and then; the common Cyrillic ones are tried before giving up.
QString decodeFieldName(const QByteArray &raw, const QTextCodec *codec)
{
    if (!codec)
        return QString::fromUtf8(raw);
    const QString decoded = codec->toUnicode(raw);
    // An empty name has nothing to check and is returned at once.
    if (raw.isEmpty() || acceptsName(decoded, raw, codec))
        return decoded;
    // The first candidate that passes is taken, so the order is the priority. The data's own codec
    // has already failed and is skipped, as is a code page this Qt does not offer.
    for (const int mib : {2251, 2086, 2084, 2250, 106}) {
        if (mib == codec->mibEnum())
            continue;
        const QTextCodec *candidate = QTextCodec::codecForMib(mib);
        if (!candidate)
            continue;
        const QString text = candidate->toUnicode(raw);
        if (acceptsName(text, raw, candidate))
            return text;
    }
    // No candidate fits, so the reading by the data's codec stands, even if some letters were
    // lost.
    return decoded;
}

// The id is given out at run time and cannot be a case label, which is why decimals are tested for
// apart from the switches over types.
int decimalType()
{
    return QDecNumber::registerMetaType();
}

// A decimal made from another type keeps the digits that type holds.
void adjustDecimalPrecision(int previous, int &length, int &precision)
{
    switch (previous) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Bool:
        // Ten digits hold the largest 32-bit number, 2147483647; the 19 below do the same for the
        // 64-bit 9223372036854775807.
        length = 10;
        precision = 0;
        break;
    case QMetaType::LongLong:
        length = 19;
        precision = 0;
        break;
    default:
        // The length must be settled first because the precision is limited by it, leaving two
        // places for the rest of the number. Length 30 with precision 25 becomes 20 with 18;
        // length 1 allows no decimals.
        length = qBound(1, length, 20);
        precision = qBound(0, precision, qMax(0, length - 2));
        break;
    }
}

QByteArray encodeText(const QString &text, const QTextCodec *codec)
{
    return codec ? codec->fromUnicode(text) : text.toUtf8();
}

Qt::TimeSpec timeSpecOf(int tzFlag)
{
    // Flag 0 means the zone is unknown and 1 means local time; both are read as local.
    if (tzFlag == 0 || tzFlag == 1)
        return Qt::LocalTime;
    return tzFlag == 100 ? Qt::UTC : Qt::OffsetFromUTC;
}

// OGR counts offsets in quarters of an hour from flag 100.
int tzFlagOf(const QDateTime &value)
{
    switch (value.timeSpec()) {
    case Qt::LocalTime:
        return 1;
    case Qt::UTC:
        return 100;
    default:
        // An offset of +03:00 is 10800 seconds, 12 quarters, so the flag is 112; readDateTime
        // turns it back with (112 - 100) * 15 * 60. The whole-number division drops any remainder
        // below a quarter of an hour. Values with a named time zone come here too, with the offset
        // they have at that moment.
        return 100 + value.offsetFromUtc() / (15 * 60);
    }
}

QVariant readDateTime(OGRFieldType type, OGRFeatureH feature, int index)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, tzFlag = 0;
    float seconds = 0;
    OGR_F_GetFieldAsDateTimeEx(feature, index, &year, &month, &day, &hour, &minute, &seconds, &tzFlag);
    int milliseconds = 0;
    int wholeSeconds = 0;
    // OGR gives seconds and their fraction in one float: 12.345 becomes 12 seconds and 345
    // milliseconds. The upper bound matters for fractions such as 0.9996, which round to 1000, a
    // count QTime does not accept. Seconds that are not a number count as zero.
    if (!std::isnan(seconds)) {
        wholeSeconds = int(seconds);
        milliseconds = qBound(0, int(std::lround((double(seconds) - std::floor(double(seconds))) * 1000.0)), 999);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, wholeSeconds, milliseconds);
    // Plain dates and times return before the zone is looked at, since QDate and QTime cannot hold
    // one.
    if (type == OFTDate)
        return date;
    if (type == OFTTime)
        return time;
    const Qt::TimeSpec spec = timeSpecOf(tzFlag);
    return spec == Qt::OffsetFromUTC ? QDateTime(date, time, spec, (tzFlag - 100) * 15 * 60)
                                     : QDateTime(date, time, spec);
}

} // namespace

OgrSimpleAttributeDefinition::OgrSimpleAttributeDefinition() = default;

// Reads name, type and size from the OGR field; the codec serves only to decode the name. Any
// failure, a null field included, reaches the caller as CouldNotInitializeObject with the cause
// nested inside.
OgrSimpleAttributeDefinition::OgrSimpleAttributeDefinition(OGRFieldDefnH fieldDefn, int index, const QTextCodec *codec)
    : m_index(index)
{
    try {
        if (!fieldDefn)
            throw err::NullArgument("fieldDefn");
        // Two names are kept: the one the layer uses, and one made valid for use as an object
        // name. internalName() returns the first.
        m_internalName = decodeFieldName(QByteArray(OGR_Fld_GetNameRef(fieldDefn)), codec);
        m_name = dp::DataObject::makeValidObjectName(m_internalName);
        m_type = ogrToQVariantType(OGR_Fld_GetType(fieldDefn), OGR_Fld_GetSubType(fieldDefn));
        m_length = OGR_Fld_GetWidth(fieldDefn);
        m_precision = OGR_Fld_GetPrecision(fieldDefn);
        // OGR reports width 0 for a text field with no declared limit, and such a field is given
        // 254 characters.
        if (m_type == QMetaType::QString && m_length == 0)
            m_length = 254;
        // A declared width means a fixed number of digits, which a decimal can keep and the binary
        // types cannot: a real of width 10 and precision 2 becomes a decimal of 10 and 2. Without
        // a width the plain number type stays. This has to follow the reading of the width, and it
        // leaves Bool and Short alone.
        if ((m_type == QMetaType::Int || m_type == QMetaType::LongLong || m_type == QMetaType::Double) && m_length > 0)
            m_type = decimalType();
    } catch (const std::exception &) {
        std::throw_with_nested(err::CouldNotInitializeObject(QStringLiteral("OgrSimpleAttributeDefinition"), QString()));
    }
}

// The internal name stays empty here, so internalName() answers with the visible name.
OgrSimpleAttributeDefinition::OgrSimpleAttributeDefinition(const dp::SimpleAttributeDefinition &other, int index)
    : m_name(other.name()), m_index(index), m_type(other.type()), m_length(other.length()),
      m_precision(other.precision())
{
}

OgrSimpleAttributeDefinition *OgrSimpleAttributeDefinition::clone() const
{
    return new OgrSimpleAttributeDefinition(*this);
}

// Changes the visible name only; a column read from a layer still finds its field name in
// internalName(). An empty name is refused and the old one kept.
bool OgrSimpleAttributeDefinition::setName(const QString &name)
{
    if (name.isEmpty())
        return false;
    m_name = name;
    return true;
}

QString OgrSimpleAttributeDefinition::internalName() const
{
    return m_internalName.isEmpty() ? m_name : m_internalName;
}

void OgrSimpleAttributeDefinition::setType(QMetaType::Type type)
{
    // Setting the same type again must not reset a length chosen earlier.
    if (type == m_type)
        return;
    // Kept before it is overwritten, since the digits a new decimal gets depend on the type it
    // comes from.
    const int previous = m_type;
    m_type = type;
    if (type == QMetaType::QString)
        setLength(30);
    else if (type == decimalType())
        adjustDecimalPrecision(previous, m_length, m_precision);
}

void OgrSimpleAttributeDefinition::setUnique(bool)
{
    throw err::UnsupportedOperation("setUnique()");
}

// Takes over type and size only; the names and the field index remain this column's own.
void OgrSimpleAttributeDefinition::mimicAnother(const dp::SimpleAttributeDefinition &other)
{
    m_type = other.type();
    m_length = other.length();
    m_precision = other.precision();
}

// The subtype matters for integers only. Widths play no part here, so decimals never come out of
// this mapping; the constructor makes them afterwards. Types without a case are read as text.
QMetaType::Type OgrSimpleAttributeDefinition::ogrToQVariantType(OGRFieldType type, OGRFieldSubType subType)
{
    switch (type) {
    case OFTInteger:
        if (subType == OFSTBoolean)
            return QMetaType::Bool;
        return subType == OFSTInt16 ? QMetaType::Short : QMetaType::Int;
    case OFTInteger64:
        return QMetaType::LongLong;
    case OFTReal:
        return QMetaType::Double;
    case OFTIntegerList:
    case OFTRealList:
    case OFTInteger64List:
        return QMetaType::QVariantList;
    case OFTStringList:
        return QMetaType::QStringList;
    case OFTBinary:
        return QMetaType::QByteArray;
    case OFTDate:
        return QMetaType::QDate;
    case OFTTime:
        return QMetaType::QTime;
    case OFTDateTime:
        return QMetaType::QDateTime;
    default:
        return QMetaType::QString;
    }
}

OGRFieldType OgrSimpleAttributeDefinition::ogrFieldType() const
{
    if (m_type == decimalType())
        return OFTReal;
    switch (m_type) {
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Char:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return OFTInteger;
    // Unsigned 32-bit numbers reach 4294967295, past the 2147483647 an OFTInteger can hold, so
    // they need the 64-bit field.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return OFTInteger64;
    case QMetaType::Double:
    case QMetaType::Float:
        return OFTReal;
    case QMetaType::QStringList:
        return OFTStringList;
    case QMetaType::QByteArray:
        return OFTBinary;
    case QMetaType::QDate:
        return OFTDate;
    case QMetaType::QTime:
        return OFTTime;
    case QMetaType::QDateTime:
        return OFTDateTime;
    default:
        return OFTString;
    }
}

// Narrows the type ogrFieldType() gives, and the two must fit together: Bool and Int16 go with
// OFTInteger, Float32 with OFTReal, and the JSON types with the OFTString that function falls back
// to.
OGRFieldSubType OgrSimpleAttributeDefinition::ogrFieldSubType() const
{
    switch (m_type) {
    case QMetaType::Bool:
        return OFSTBoolean;
    case QMetaType::Short:
        return OFSTInt16;
    case QMetaType::Float:
        return OFSTFloat32;
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonDocument:
        return OFSTJSON;
    default:
        return OFSTNone;
    }
}

// Expects a field that is set and not null, which both callers check first. An empty result means
// the field is not numeric, and the caller then takes the general way of reading.
std::optional<QDecNumber> OgrSimpleAttributeDefinition::decimalOf(OGRFeatureH feature, OGRFieldType type) const
{
    // Numbers of a decimal column are made decimals here, as the value's
    // conversion would make them, without looking the converter up per value.
    switch (type) {
    case OFTReal:
        return QDecNumber::fromDouble(OGR_F_GetFieldAsDouble(feature, m_index));
    case OFTInteger:
        return QDecNumber(OGR_F_GetFieldAsInteger(feature, m_index));
    case OFTInteger64:
        return QDecNumber(qint64(OGR_F_GetFieldAsInteger64(feature, m_index)));
    default:
        return std::nullopt;
    }
}

QVariant OgrSimpleAttributeDefinition::readValue(OGRFeatureH feature, const OgrReadContext &context) const
{
    if (!OGR_F_IsFieldSetAndNotNull(feature, m_index)) {
        // Qt has null values of its own types only; a decimal's null is the invalid value.
        const QVariant null{QVariant::Type(m_type)};
        return null.isNull() ? null : QVariant();
    }
    // The field's own type decides how to read, because it can differ from the column's: an
    // integer field with a width is a decimal here but still OFTInteger in the layer.
    const OGRFieldType type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(OGR_F_GetDefnRef(feature), m_index));
    if (m_type == decimalType()) {
        if (std::optional<QDecNumber> number = decimalOf(feature, type))
            return QVariant::fromValue(std::move(*number));
    }
    return readSimpleValue(type, feature, context.codec);
}

// Does the work of readValue for a caller that already has a QVariant to fill. Only a decimal that
// is present takes the short way through storeInPlace; nulls, other types and decimal columns over
// fields that are not numeric go through readValue.
void OgrSimpleAttributeDefinition::readValueInto(OGRFeatureH feature, const OgrReadContext &context, QVariant &value) const
{
    if (m_type == decimalType() && OGR_F_IsFieldSetAndNotNull(feature, m_index)) {
        const OGRFieldType type = OGR_Fld_GetType(OGR_FD_GetFieldDefn(OGR_F_GetDefnRef(feature), m_index));
        if (std::optional<QDecNumber> number = decimalOf(feature, type)) {
            storeInPlace(value, std::move(*number));
            return;
        }
    }
    value = readValue(feature, context);
}

// Reads by the field type alone and does not look at the column's type. The codec applies to plain
// text; the items of string lists are taken as UTF-8.
QVariant OgrSimpleAttributeDefinition::readSimpleValue(OGRFieldType type, OGRFeatureH feature,
                                                       const QTextCodec *codec) const
{
    switch (type) {
    case OFTInteger:
        return OGR_F_GetFieldAsInteger(feature, m_index);
    case OFTInteger64:
        return qlonglong(OGR_F_GetFieldAsInteger64(feature, m_index));
    case OFTReal:
        return OGR_F_GetFieldAsDouble(feature, m_index);
    case OFTIntegerList: {
        int count = 0;
        // The array belongs to the feature, so its items are copied into a list of our own, as in
        // the other list cases; nothing is to be freed.
        const int *items = OGR_F_GetFieldAsIntegerList(feature, m_index, &count);
        QVariantList list;
        for (int i = 0; i < count; ++i)
            list.append(items[i]);
        return list;
    }
    case OFTRealList: {
        int count = 0;
        const double *items = OGR_F_GetFieldAsDoubleList(feature, m_index, &count);
        QVariantList list;
        for (int i = 0; i < count; ++i)
            list.append(items[i]);
        return list;
    }
    case OFTInteger64List: {
        int count = 0;
        const GIntBig *items = OGR_F_GetFieldAsInteger64List(feature, m_index, &count);
        QVariantList list;
        for (int i = 0; i < count; ++i)
            list.append(qlonglong(items[i]));
        return list;
    }
    case OFTStringList: {
        char **items = OGR_F_GetFieldAsStringList(feature, m_index);
        QStringList list;
        // CSLCount gives 0 for a null list, so an empty field ends as an empty list.
        for (int i = 0, count = CSLCount(items); i < count; ++i)
            list.append(QString::fromUtf8(items[i]));
        return list;
    }
    case OFTBinary: {
        int size = 0;
        const GByte *bytes = OGR_F_GetFieldAsBinary(feature, m_index, &size);
        // The size is passed because the data may contain zero bytes; the constructor copies them
        // out of the feature's memory.
        return QByteArray(reinterpret_cast<const char *>(bytes), size);
    }
    case OFTDate:
    case OFTTime:
    case OFTDateTime:
        return readDateTime(type, feature, m_index);
    default:
        return ogr_text::decode(OGR_F_GetFieldAsString(feature, m_index), codec);
    }
}

// Chooses the OGR setter by the column's type and leaves it to QVariant to convert the value.
// Invalid and null values both become an OGR null, so the cases below deal with real values only.
void OgrSimpleAttributeDefinition::writeValue(const OgrWriteContext &, OGRFeatureH feature, const QTextCodec *codec,
                                              const QVariant &value) const
{
    if (!value.isValid() || value.isNull()) {
        OGR_F_SetFieldNull(feature, m_index);
        return;
    }
    switch (m_type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        OGR_F_SetFieldInteger(feature, m_index, value.toInt());
        return;
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::ULong: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        // A value that does not convert is written as 0, not as null.
        OGR_F_SetFieldInteger64(feature, m_index, ok ? number : 0);
        return;
    }
    case QMetaType::Double:
        OGR_F_SetFieldDouble(feature, m_index, value.toDouble());
        return;
    case QMetaType::QVariantList: {
        QVector<double> numbers;
        for (const QVariant &item : value.toList()) {
            bool ok = false;
            numbers.append(item.toDouble(&ok));
            // One item that is not a number ends the call before anything is set, so the field is
            // never given part of a list. An empty list sets nothing either.
            if (!ok)
                return;
        }
        if (!numbers.isEmpty())
            OGR_F_SetFieldDoubleList(feature, m_index, numbers.size(), numbers.constData());
        return;
    }
    case QMetaType::QStringList: {
        // The handle owns the C strings and must outlive the call below, which copies them into
        // the feature.
        const handles::CplStringList list = handles::stringList(value.toStringList());
        OGR_F_SetFieldStringList(feature, m_index, list.get());
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        OGR_F_SetFieldBinary(feature, m_index, bytes.size(), bytes.constData());
        return;
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        OGR_F_SetFieldDateTime(feature, m_index, date.year(), date.month(), date.day(), 0, 0, 0, 0);
        return;
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        // Milliseconds travel as the fraction of the seconds, 7 s and 250 ms as 7.25, and
        // readDateTime splits them again. The date parts stay zero for a pure time.
        OGR_F_SetFieldDateTimeEx(feature, m_index, 0, 0, 0, time.hour(), time.minute(),
                                 float(time.second() + time.msec() * 0.001), 0);
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        const QDate date = dateTime.date();
        const QTime time = dateTime.time();
        // The clock time is written as it stands together with its zone flag, without converting
        // it to UTC first.
        OGR_F_SetFieldDateTimeEx(feature, m_index, date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                 float(time.second() + time.msec() * 0.001), tzFlagOf(dateTime));
        return;
    }
    default:
        // Decimals come here too, as do the other types without a case. Their text goes to a field
        // that ogrFieldType() makes OFTReal, and OGR parses the number from it.
        OGR_F_SetFieldString(feature, m_index, encodeText(value.toString(), codec).constData());
        return;
    }
}

} // namespace norvia
