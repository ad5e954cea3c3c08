/*
 * Describes a column of a TAB table and maps its type to and from keywords, Qt meta types and
 * default lengths. Keywords and lengths come from one table indexed by the type's value, while the
 * meta type mappings are two separate switches that have to be kept in step. The mapping to Qt and
 * back is not symmetric for all types: several Qt types share one field type.
 */
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/TabField.h>

#include <norvia/decimal/QDecNumber.h>

namespace norvia::dp {

namespace {

struct TypeInfo
{
    TabFieldType type;
    const char *keyword;
    int defaultLength;
};

// The rows must stand in the order of the enum's values, because info uses the value as an index.
// A new type needs its row at the matching place.
const TypeInfo typeInfos[] = {
    {TabFieldType::None, "None", 0},       {TabFieldType::Char, "Char", 254},
    {TabFieldType::Integer, "Integer", 4}, {TabFieldType::SmallInt, "SmallInt", 2},
    {TabFieldType::Float, "Float", 8},     {TabFieldType::Decimal, "Decimal", 20},
    {TabFieldType::Date, "Date", 4},       {TabFieldType::Logical, "Logical", 1},
    {TabFieldType::Time, "Time", 4},       {TabFieldType::DateTime, "DateTime", 8},
    {TabFieldType::LargeInt, "LargeInt", 8},
};

const TypeInfo &info(TabFieldType type)
{
    const auto index = size_t(type);
    // A value outside the table is treated as None.
    return index < std::size(typeInfos) ? typeInfos[index] : typeInfos[0];
}

} // namespace

QString tabFieldTypeToString(TabFieldType type)
{
    return QString::fromLatin1(info(type).keyword);
}

// Case is ignored and ok may be null. Since "None" is a keyword too, only ok tells it from an
// unknown word.
TabFieldType tabFieldTypeFromString(const QString &keyword, bool *ok)
{
    for (const auto &typeInfo : typeInfos) {
        if (keyword.compare(QLatin1String(typeInfo.keyword), Qt::CaseInsensitive) == 0) {
            if (ok)
                *ok = true;
            return typeInfo.type;
        }
    }
    if (ok)
        *ok = false;
    return TabFieldType::None;
}

QMetaType::Type tabFieldTypeToMetaType(TabFieldType type)
{
    switch (type) {
    case TabFieldType::Char: return QMetaType::QString;
    case TabFieldType::Integer: return QMetaType::Int;
    case TabFieldType::SmallInt: return QMetaType::Short;
    case TabFieldType::Float: return QMetaType::Double;
    // QDecNumber gets its id when it is registered at run time, hence the cast.
    case TabFieldType::Decimal: return QMetaType::Type(QDecNumber::registerMetaType());
    case TabFieldType::Date: return QMetaType::QDate;
    case TabFieldType::Logical: return QMetaType::Bool;
    case TabFieldType::Time: return QMetaType::QTime;
    case TabFieldType::DateTime: return QMetaType::QDateTime;
    case TabFieldType::LargeInt: return QMetaType::LongLong;
    case TabFieldType::None: break;
    }
    // None, and a value outside the enum, become raw bytes; tabFieldTypeFromMetaType turns
    // QByteArray back into None.
    return QMetaType::QByteArray;
}

TabFieldType tabFieldTypeFromMetaType(int metaType)
{
    // Tested before the switch, since an id known only at run time cannot be a case label.
    if (metaType == QDecNumber::registerMetaType())
        return TabFieldType::Decimal;
    switch (metaType) {
    // UShort reaches 65535, more than a 2-byte SmallInt holds, so it goes to the 4-byte Integer.
    case QMetaType::Int: case QMetaType::UShort:
        return TabFieldType::Integer;
    case QMetaType::Short: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return TabFieldType::SmallInt;
    case QMetaType::Double: case QMetaType::Float:
        return TabFieldType::Float;
    case QMetaType::QDate: return TabFieldType::Date;
    case QMetaType::Bool: return TabFieldType::Logical;
    case QMetaType::QTime: return TabFieldType::Time;
    case QMetaType::QDateTime: return TabFieldType::DateTime;
    // UInt reaches 4294967295, beyond a signed 4-byte Integer. Long is 4 or 8 bytes depending on
    // the platform, so the larger type is taken.
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::UInt:
    case QMetaType::Long: case QMetaType::ULong:
        return TabFieldType::LargeInt;
    case QMetaType::QByteArray: return TabFieldType::None;
    // Types without a counterpart, strings among them, become text.
    default: return TabFieldType::Char;
    }
}

int tabFieldTypeDefaultLength(TabFieldType type)
{
    return info(type).defaultLength;
}

TabField::TabField(const QString &name, TabFieldType type, int length, int precision, bool readOnly)
    : m_name(name), m_type(type), m_length(length), m_precision(precision), m_readOnly(readOnly)
{
}

TabField TabField::fromAttribute(const SimpleAttributeDefinition &definition)
{
    const TabFieldType type = tabFieldTypeFromMetaType(definition.type());
    // Only Char and Decimal carry a length of their own. An Integer gets 4 from the table whatever
    // the attribute says, and precision is kept for Decimal alone.
    const bool sized = type == TabFieldType::Char || type == TabFieldType::Decimal;
    return TabField(definition.name(), type, sized ? definition.length() : tabFieldTypeDefaultLength(type),
                    type == TabFieldType::Decimal ? definition.precision() : 0, definition.isReadOnly());
}

// Gives for example "price Decimal (10, 2) ReadOnly". The index is written only when the flag asks
// for it and the number is above 0.
QString TabField::toString(int flags) const
{
    QString text = m_name + QLatin1Char(' ') + tabFieldTypeToString(m_type);
    if (m_type == TabFieldType::Char)
        text += QStringLiteral(" (%1)").arg(m_length);
    else if (m_type == TabFieldType::Decimal)
        text += QStringLiteral(" (%1, %2)").arg(m_length).arg(m_precision);
    if ((flags & WithIndex) && m_index > 0)
        text += QStringLiteral(" Index %1").arg(m_index);
    if (m_readOnly)
        text += QStringLiteral(" ReadOnly");
    return text;
}

bool TabField::operator==(const TabField &other) const
{
    // The index takes part too, so two fields that print alike without WithIndex can still differ.
    return m_name == other.m_name && m_type == other.m_type && m_length == other.m_length
           && m_precision == other.m_precision && m_readOnly == other.m_readOnly && m_index == other.m_index;
}

} // namespace norvia::dp
