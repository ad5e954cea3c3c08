/*
 * Defines the attributes of a TAB table and maps each field type to the column that stores it.
 * Type, length and precision depend on each other: the limits of the length follow from the type,
 * those of the precision from both, so they are set in that order. dbfColumn then joins a
 * descriptor with a converter, using the DAT forms in the base class and mostly text forms in the
 * DBF subclass. The geometry and rendition attributes have no such column here.
 */
#include <norvia/tab/provider/TabAttributeDefinition.h>

#include <norvia/tab/provider/DatConverters.h>

#include <norvia/Logger.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dbf/DbfFieldConverter.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>

namespace norvia {

using dp::TabFieldType;

namespace {

QString tr(const char *text) { return QCoreApplication::translate("QObject", text); }

// How a field type is stored. The converter is kept as a pointer to its instance function, so it
// is fetched only when makeColumn builds the column.
struct Column
{
    char letter;
    int length; // 0: the definition's own length
    dbf::DbfFieldConverterPtr (*converter)();
};

// The letter does not tell the form of the bytes: integers, floats and dates are marked 'C' but
// hold binary values of fixed size. Char, Decimal and None have length 0 and take the
// definition's. The switch has no default, so a compiler can warn about a field type added without
// an entry.
Column datColumn(TabFieldType type)
{
    switch (type) {
    case TabFieldType::None: return {0, 0, &dbf::DbfByteArrayConverter::instance};
    case TabFieldType::Char: return {'C', 0, &dbf::DbfStringConverter::instance};
    case TabFieldType::Integer: return {'C', 4, &dbf::DbfIntConverter::instance};
    case TabFieldType::SmallInt: return {'C', 2, &dbf::DbfSmallIntConverter::instance};
    case TabFieldType::Float: return {'C', 8, &dbf::DbfBinaryDoubleConverter::instance};
    case TabFieldType::Decimal: return {'N', 0, &DbfDecimalConverter::instance};
    case TabFieldType::Date: return {'C', 4, &DatDateConverter::instance};
    case TabFieldType::Logical: return {'L', 1, &DatBoolConverter::instance};
    case TabFieldType::Time: return {'C', 4, &DatTimeConverter::instance};
    case TabFieldType::DateTime: return {'C', 8, &DatDateTimeConverter::instance};
    case TabFieldType::LargeInt: return {'C', 8, &dbf::DbfLargeIntConverter::instance};
    }
    // Reached only by a value outside the enumeration; it is treated like None, as raw bytes.
    return {0, 0, &dbf::DbfByteArrayConverter::instance};
}

dbf::DbfColumn makeColumn(const TabSimpleAttributeDefinition &definition, const Column &column)
{
    // A fixed size wins over the definition: an Integer takes 4 bytes whatever its length says, a
    // Char of length 30 takes 30.
    const int length = column.length ? column.length : definition.length();
    dbf::DbfColumn result(dbf::DbfFieldDescriptor(definition.name(), column.letter, length, definition.precision()));
    result.setConverter(column.converter());
    return result;
}

} // namespace

// TabSimpleAttributeDefinition

TabSimpleAttributeDefinition::TabSimpleAttributeDefinition(const QString &name, TabFieldType type, int length,
                                                           int precision)
    : m_name(name), m_tabType(type)
{
    // The type is already set, and the length must come before the precision, whose limit reads
    // it. Decimal (25, 18) becomes (20, 16), and Decimal (5, 4) becomes (5, 3).
    setLength(length);
    setPrecision(precision);
}

TabSimpleAttributeDefinition::TabSimpleAttributeDefinition(const dp::SimpleAttributeDefinition &other)
    : dp::SimpleAttributeDefinition(other), m_name(other.name())
{
    // setType may put in lengths of its own, so the other definition's length and precision are
    // set after it and brought within the limits of the new type.
    setType(QMetaType::Type(other.type()));
    setLength(other.length());
    setPrecision(other.precision());
}

TabSimpleAttributeDefinition::~TabSimpleAttributeDefinition() = default;

// The caller gets a bare new object and must take ownership of it.
TabSimpleAttributeDefinition *TabSimpleAttributeDefinition::clone() const
{
    return new TabSimpleAttributeDefinition(*this);
}

bool TabSimpleAttributeDefinition::setName(const QString &name)
{
    if (name.isEmpty())
        return false;
    m_name = name;
    return true;
}

// Derived from the field type at each call, so there is no second type to keep in step.
int TabSimpleAttributeDefinition::type() const { return dp::tabFieldTypeToMetaType(m_tabType); }

// Also gives length and precision new values where the new type needs them: a change to Char sets
// length 30, a change to Decimal picks a size that fits the old type. Char set again keeps its
// length, and the other types leave both values as they were.
void TabSimpleAttributeDefinition::setType(QMetaType::Type metaType)
{
    const TabFieldType old = m_tabType;
    m_tabType = dp::tabFieldTypeFromMetaType(metaType);
    if (m_tabType == TabFieldType::Char) {
        if (old != TabFieldType::Char)
            m_length = 30;
        return;
    }
    if (m_tabType != TabFieldType::Decimal)
        return;
    switch (old) {
    // The lengths hold the longest number of each type with its sign: "-2147483648" has 11
    // characters, "-32768" has 6 and the lowest 64-bit integer has 20.
    case TabFieldType::Integer: m_length = 11; m_precision = 0; break;
    case TabFieldType::SmallInt: m_length = 6; m_precision = 0; break;
    case TabFieldType::Logical: m_length = 1; m_precision = 0; break;
    case TabFieldType::LargeInt: m_length = 20; m_precision = 0; break;
    case TabFieldType::Decimal:
        // Decimal set again only brings the values within limits: (25, 18) becomes (20, 16), (5,
        // 4) becomes (5, 3), and a length of 0 or 1 becomes (1, 0).
        if (m_length > 20) {
            m_length = 20;
            m_precision = qMin<int>(m_precision, 16);
        } else if (m_length >= 2) {
            m_precision = qMin(qMin<int>(m_precision, 16), m_length - 2);
        } else {
            m_length = 1;
            m_precision = 0;
        }
        break;
    // Float, Char, the date and time types and None give no digit count to go by, so they get the
    // full width with 10 decimals.
    default: m_length = 20; m_precision = 10; break;
    }
}

// A length out of range is moved to the nearest limit with a warning, not refused: 1 to 20 for
// Decimal, 0 to 254 otherwise. The limit comes before the cast, as 256 would wrap to 0 in a
// quint8. The precision is not adjusted here, so set it afterwards.
void TabSimpleAttributeDefinition::setLength(int length)
{
    const bool decimal = m_tabType == TabFieldType::Decimal;
    const int upper = decimal ? 20 : 254;
    const int lower = decimal ? 1 : 0;
    if (length > upper) {
        LOG_WARNING() << tr("Длина %0 не может быть больше %1 (%2)").arg(m_name).arg(upper).arg(length);
        length = upper;
    } else if (length < lower) {
        LOG_WARNING() << tr("Длина %0 не может быть меньше %1 (%2)").arg(m_name).arg(lower).arg(length);
        length = lower;
    }
    m_length = quint8(length);
}

void TabSimpleAttributeDefinition::setPrecision(int precision)
{
    // A Decimal keeps two characters for a digit and the point: length 10 allows 8 decimals,
    // length 20 is held at 16, and length 1 allows none, where qMax stops the limit from going to
    // -1.
    const int upper = m_tabType == TabFieldType::Decimal ? qMax(0, qMin(16, int(m_length) - 2)) : 254;
    if (precision > upper) {
        LOG_WARNING() << tr("Точность %0 не может быть больше %1").arg(m_name).arg(upper);
        precision = upper;
    } else if (precision < 0) {
        LOG_WARNING() << tr("Точность %0 не может быть меньше %1").arg(m_name).arg(0);
        precision = 0;
    }
    m_precision = quint8(precision);
}

void TabSimpleAttributeDefinition::setUnique(bool)
{
    // The exception object only supplies the text of the warning; it is not thrown, and the
    // attribute stays unchanged.
    const err::UnsupportedOperation error(QStringLiteral("%0: %1").arg(displayClassName(), QStringLiteral("setUnique()")));
    LOG_WARNING() << error.what();
}

dbf::DbfColumn TabSimpleAttributeDefinition::dbfColumn() const { return makeColumn(*this, datColumn(m_tabType)); }

// TabDbfSimpleAttributeDefinition

TabDbfSimpleAttributeDefinition *TabDbfSimpleAttributeDefinition::clone() const
{
    // Without this override a copy would be a plain TabSimpleAttributeDefinition, and its
    // dbfColumn would return the binary forms.
    return new TabDbfSimpleAttributeDefinition(*this);
}

dbf::DbfColumn TabDbfSimpleAttributeDefinition::dbfColumn() const
{
    // A DBF file written by other programs keeps numbers as 'N' text and
    // logicals as 'T'/'F'; binary DAT forms would read as other values there.
    const auto number = [this](QMetaType::Type type, int fallback) {
        // The definition's length counts when it is 1 to 20, else the fallback does: an Integer of
        // length 9 keeps 9, one of length 0 gets 11. Only Double passes its precision on, as the
        // integer types have no decimals.
        const int width = length() > 0 && length() <= 20 ? length() : fallback;
        dbf::DbfColumn column(dbf::DbfFieldDescriptor(name(), 'N', width, type == QMetaType::Double ? precision() : 0));
        column.setConverter(DbfTextNumberConverter::instance(type));
        return column;
    };
    switch (tabType()) {
    case TabFieldType::Integer: return number(QMetaType::Int, 11);
    case TabFieldType::SmallInt: return number(QMetaType::Short, 6);
    case TabFieldType::LargeInt: return number(QMetaType::LongLong, 20);
    case TabFieldType::Float: return number(QMetaType::Double, 20);
    case TabFieldType::Logical: return makeColumn(*this, {'L', 1, &dbf::DbfBoolConverter::instance});
    // All three share the eight-character 'D' column, which in a DBF file holds year, month and
    // day, so a time of day has no place in it.
    case TabFieldType::Date:
    case TabFieldType::Time:
    case TabFieldType::DateTime:
        return makeColumn(*this, {'D', 8, &dbf::DbfDateConverter::instance});
    // Char, Decimal and None are not binary numbers in the DAT form either, so the base class's
    // column serves here too.
    default:
        return TabSimpleAttributeDefinition::dbfColumn();
    }
}

// TabGeometryAttributeDefinition

TabGeometryAttributeDefinition::TabGeometryAttributeDefinition(const QString &name)
    : dp::GeometryAttributeDefinitionImpl(name)
{
}

TabGeometryAttributeDefinition::TabGeometryAttributeDefinition(const QString &name, std::shared_ptr<cs::CoordSystem> system)
    : dp::GeometryAttributeDefinitionImpl(name, std::move(system))
{
}

TabGeometryAttributeDefinition::TabGeometryAttributeDefinition(const dp::GeometryAttributeDefinition &other)
    : dp::GeometryAttributeDefinitionImpl(other)
{
    // The base class copies what the interface offers; m_override belongs to this class, so it is
    // taken over only when the other attribute is of this class too.
    if (const auto *tab = dynamic_cast<const TabGeometryAttributeDefinition *>(&other))
        m_override = tab->m_override;
}

TabGeometryAttributeDefinition::~TabGeometryAttributeDefinition() = default;

TabGeometryAttributeDefinition *TabGeometryAttributeDefinition::clone() const
{
    return new TabGeometryAttributeDefinition(*this);
}

QString TabGeometryAttributeDefinition::displayDescription() const { return displayClassName(); }

// Returns 0 when the coordinate systems are equal, 1 when they differ, and 4 when the other
// attribute is null or not a TAB geometry, since the cast gives null for both.
int TabGeometryAttributeDefinition::checkCompatibility(const dp::AttributeDefinition *other) const
{
    const auto *tab = dynamic_cast<const TabGeometryAttributeDefinition *>(other);
    if (!tab)
        return 4;
    return cs::CoordSystem::testEqual(coordSystem(), tab->coordSystem(), cs::CoordSystem::CheckInternalRect) ? 0 : 1;
}

std::shared_ptr<cs::OrvexFactory> TabGeometryAttributeDefinition::orvexFactory() const
{
    return cs::OrvexFactory::defaultOrvexFactory();
}

// TabRenditionAttributeDefinition

const QString TabRenditionAttributeDefinition::Name = QStringLiteral("tr$$_rendition");

TabRenditionAttributeDefinition::~TabRenditionAttributeDefinition() = default;

TabRenditionAttributeDefinition *TabRenditionAttributeDefinition::clone() const
{
    return new TabRenditionAttributeDefinition(*this);
}

QString TabRenditionAttributeDefinition::displayDescription() const { return displayClassName(); }

// The name is fixed: nothing is stored, and the result only tells whether the asked name is the
// one it already has.
bool TabRenditionAttributeDefinition::setName(const QString &name) { return name == Name; }

} // namespace norvia
