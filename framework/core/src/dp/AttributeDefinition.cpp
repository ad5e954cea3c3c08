/*
 * These classes describe table columns: name, value type, JSON form and the rules by which a
 * QVariant is fitted to a column. A caller asks canAssignValue, which tries normalizeValue on a
 * copy; each kind of column decides the outcome in its own normalizeValue_impl. Simple columns
 * convert between Qt types with a range check first, while geometry and rendition columns share
 * one registered pointer type and convert nothing. checkCompatibility grades a pair of columns: 0
 * for the same type, 1 for a convertible one, 4 for no match.
 */
#include <norvia/dp/AttributeDefinition.h>

#include <norvia/geometry/Geometry.h>
#include <norvia/serialization/Serializable.h>

#include <QCoreApplication>
#include <QJsonArray>

#include <atomic>
#include <cmath>
#include <limits>

template <>
norvia::dp::AttributeDefinition *QSharedDataPointer<norvia::dp::AttributeDefinition>::clone()
{
    // The stock clone() of QSharedDataPointer copy-constructs the declared type. Asking the object
    // for its own copy keeps the concrete kind of attribute when a shared definition detaches
    // before a write.
    return d->clone();
}

namespace norvia::dp {

int serializableMetaType()
{
    // The static registers the type on the first call and keeps the id for later ones. Geometry
    // and rendition attributes both return this id, so type() alone cannot tell them apart.
    static const int id = qRegisterMetaType<std::shared_ptr<serialization::Serializable>>(
        "std::shared_ptr<norvia::serialization::Serializable>");
    return id;
}

AttributeDefinition::~AttributeDefinition() = default;

quint64 AttributeDefinition::newId()
{
    // Counting starts with the increment, so the first id is 1 and 0 can stand for no id. The
    // atomic keeps two threads from drawing the same number.
    static std::atomic<quint64> last{0};
    return ++last;
}

QString AttributeDefinition::displayDescription() const
{
    return displayClassName() + QStringLiteral(" ") + name();
}

int AttributeDefinition::checkCompatibility(const AttributeDefinition *other) const
{
    if (!other)
        return 4;
    // No conversion is considered here: a different type is simply incompatible. Simple attributes
    // refine this with a middle grade.
    return other->type() == type() ? 0 : 4;
}

QJsonObject AttributeDefinition::toJson() const
{
    // The keys below are written only when they carry something, so a reader has to take a missing
    // key as false or empty.
    QJsonObject json{{"name", name()}};
    if (isReadOnly())
        json["readOnly"] = true;
    if (!alias().isEmpty())
        json["alias"] = alias();
    if (!comments().isEmpty())
        json["comments"] = comments();
    return json;
}

bool AttributeDefinition::canAssignValue(const QVariant &value) const
{
    // Normalizing may convert the value in place, so it works on a copy and the caller's value
    // keeps its type.
    QVariant copy = value;
    return normalizeValue(copy);
}

bool AttributeDefinition::normalizeValue_impl(QVariant &value) const
{
    // The order matters: an invalid value passes as "no value", a matching type passes untouched,
    // and only then is convert() tried, which changes the value.
    return !value.isValid() || value.userType() == type() || value.convert(type());
}

bool SimpleAttributeDefinition::isNumberType(int type)
{
    // The switch covers the built-in numbers. For an unregistered id typeName() is null, which
    // qstrcmp treats as different from the name below.
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        // Decimal numbers have a type of their own, registered by name.
        return qstrcmp(QMetaType::typeName(type), "QDecNumber") == 0;
    }
}

QString SimpleAttributeDefinition::displayClassName() const
{
    return QCoreApplication::translate("QObject", "Простой атрибут");
}

QJsonObject SimpleAttributeDefinition::toJson() const
{
    QJsonObject json = AttributeDefinition::toJson();
    json["class"] = "simple";
    // The type goes out by name, as "int" or "QString", because ids of registered types are handed
    // out at run time and may differ between runs.
    json["type"] = QString::fromLatin1(QMetaType::typeName(type()));
    json["length"] = length();
    json["precision"] = precision();
    if (isUnique())
        json["unique"] = true;
    return json;
}

int SimpleAttributeDefinition::checkCompatibility(const AttributeDefinition *other) const
{
    // The cast also turns a null argument into null, so that case needs no test of its own.
    const auto *simple = dynamic_cast<const SimpleAttributeDefinition *>(other);
    if (!simple)
        return 4;
    if (simple->type() == type())
        return 0;
    // Only the types are compared, from the other attribute's to this one's. Text against a whole
    // number gives 1, though a value such as "abc" will still fail in normalizeValue_impl.
    return QVariant(QVariant::Type(simple->type())).canConvert(type()) ? 1 : 4;
}

namespace {

template <typename T> bool within(long double number)
{
    // Both bounds are inclusive: for qint16, 32767 passes and 32768 does not.
    return number >= static_cast<long double>(std::numeric_limits<T>::min()) &&
           number <= static_cast<long double>(std::numeric_limits<T>::max());
}

bool fitsIntegerType(long double number, int type)
{
    switch (type) {
    case QMetaType::Int: return within<qint32>(number);
    case QMetaType::UInt: return within<quint32>(number);
    case QMetaType::Short: return within<qint16>(number);
    case QMetaType::UShort: return within<quint16>(number);
    case QMetaType::LongLong: return within<qint64>(number);
    case QMetaType::ULongLong: return within<quint64>(number);
    // Targets outside this list have no integer range to exceed, so convert() alone decides about
    // them.
    default: return true;
    }
}

// QVariant::convert wraps an integer that its target cannot hold
// (5000000000 becomes 705032704) and still answers true.
bool fitsInteger(const QVariant &value, int type)
{
    switch (value.userType()) {
    // Unsigned 64-bit values are read separately: through toLongLong() the largest one would turn
    // into -1 and seem to fit an Int.
    case QMetaType::ULongLong:
        return fitsIntegerType(static_cast<long double>(value.toULongLong()), type);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return fitsIntegerType(static_cast<long double>(value.toLongLong()), type);
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // NaN and infinity are refused whatever the target. Rounding comes before the range test,
        // as in Qt's own conversion: for a Short, 32767.4 becomes 32767 and fits, 32767.5 becomes
        // 32768 and does not.
        return std::isfinite(number) && fitsIntegerType(std::round(number), type);
    }
    case QMetaType::QString: {
        bool integral = false;
        const qlonglong number = value.toString().trimmed().toLongLong(&integral);
        // Only text that reads as a whole number is checked for range, so "70000" is refused for a
        // Short. Other text, such as "abc", is passed on for convert() to judge.
        return !integral || fitsIntegerType(static_cast<long double>(number), type);
    }
    default:
        return true;
    }
}

} // namespace

bool SimpleAttributeDefinition::normalizeValue_impl(QVariant &value) const
{
    // The type first: isNull() of a registered type looks the type up under Qt's lock.
    if (!value.isValid() || value.userType() == type() || value.isNull())
        return true;
    // The range test must come first, because convert() would already have replaced the value with
    // the wrapped one.
    return fitsInteger(value, type()) && value.convert(type());
}

// A negative length or precision is stored as 0.
SimpleAttributeDefinitionImpl::SimpleAttributeDefinitionImpl(const QString &name, int type, int length, int precision)
    : m_name(name), m_type(type), m_length(qMax(0, length)), m_precision(qMax(0, precision))
{
}

bool SimpleAttributeDefinitionImpl::setName(const QString &name)
{
    // An empty name is refused and the old one stays; the caller learns of it only through the
    // result.
    if (name.isEmpty())
        return false;
    m_name = name;
    return true;
}

QString GeometryAttributeDefinition::displayClassName() const
{
    return QCoreApplication::translate("QObject", "Геометрический атрибут");
}

int GeometryAttributeDefinition::type() const
{
    return serializableMetaType();
}

QJsonObject GeometryAttributeDefinition::toJson() const
{
    QJsonObject json = AttributeDefinition::toJson();
    json["class"] = "geometry";
    // QRectF counts as null when width and height are both zero, so a single point writes no
    // "bounds" either. Otherwise the array holds two corners, not a corner and a size.
    const QRectF rect = boundingRectF();
    if (!rect.isNull())
        json["bounds"] = QJsonArray{rect.left(), rect.top(), rect.right(), rect.bottom()};
    return json;
}

void GeometryAttributeDefinition::setGeoRect(const GeoRect &rect)
{
    // The bounds are always replaced, the coordinate system only when the rectangle brings one.
    setBoundingRectF(rect.rect());
    if (rect.coordSystem())
        setCoordSystem(rect.coordSystem());
}

bool GeometryAttributeDefinition::normalizeValue_impl(QVariant &value) const
{
    if (!value.isValid())
        return true;
    if (value.userType() != type())
        return false;
    const auto object = value.value<std::shared_ptr<serialization::Serializable>>();
    // A null pointer is accepted as "no geometry". Otherwise the object itself has to be looked
    // at, since a rendition arrives under the same meta type.
    return !object || dynamic_cast<const geometry::Geometry *>(object.get());
}

GeometryAttributeDefinitionImpl::GeometryAttributeDefinitionImpl(const QString &name, cs::CoordSystemPtr system)
    : m_name(name), m_coordSystem(std::move(system))
{
}

// Everything is read through the accessors of the interface, so any implementation of it can be
// the source of the copy.
GeometryAttributeDefinitionImpl::GeometryAttributeDefinitionImpl(const GeometryAttributeDefinition &other)
    : GeometryAttributeDefinition(other), m_name(other.name()), m_coordSystem(other.coordSystem()),
      m_bounds(other.boundingRectF()), m_grid(other.storeGrid())
{
}

bool GeometryAttributeDefinitionImpl::setName(const QString &name)
{
    if (name.isEmpty())
        return false;
    m_name = name;
    return true;
}

QString RenditionAttributeDefinition::displayClassName() const
{
    return QCoreApplication::translate("QObject", "Атрибут стиля");
}

int RenditionAttributeDefinition::type() const
{
    return serializableMetaType();
}

QJsonObject RenditionAttributeDefinition::toJson() const
{
    QJsonObject json = AttributeDefinition::toJson();
    json["class"] = "rendition";
    return json;
}

bool RenditionAttributeDefinition::normalizeValue_impl(QVariant &value) const
{
    // Nothing is converted: a valid value of another meta type is refused as it stands.
    return !value.isValid() || value.userType() == type();
}

RenditionAttributeDefinitionImpl::RenditionAttributeDefinitionImpl(const QString &name) : m_name(name) {}

bool RenditionAttributeDefinitionImpl::setName(const QString &name)
{
    if (name.isEmpty())
        return false;
    m_name = name;
    return true;
}

} // namespace norvia::dp
