/*
 * Converts Oracle column values to QVariant and back, and turns the description of a result column
 * into an attribute definition. ociToInternalDefinition chooses the definition class from the
 * column type; afterwards the readValue and bindValue of the simple and rendition definitions go
 * straight to readSimpleValue and bindSimpleValue, while the text definition puts a text-object
 * conversion in between. An invalid QVariant stands for NULL when reading. Binding returns a
 * QVariant that shares ownership of the bound value, so the caller can keep that value alive for
 * as long as the statement needs it.
 */
#include <norvia/oracle/OracleField.h>

#include <norvia/oracle/OracleDataSource.h>
#include <norvia/oracle/OracleDatabaseObject.h>
#include <norvia/oracle/OracleMetadata.h>

#include <norvia/dp/DatabaseValues.h>
#include <norvia/dp/DbObjectDefinition.h>
#include <norvia/tab/mif/TextConverter.h>

#include <norvia/Logger.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>
#include <QDateTime>

#include <cmath>
#include <limits>

namespace norvia {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Moves the value into shared storage, binds that storage and returns a second owner of it.
// Dropping the returned variant gives up the caller's share of the bound value.
QVariant holder(const QString &name, ora::Statement &statement, ora::Value value, ora::BindType type)
{
    auto stored = std::make_shared<const ora::Value>(std::move(value));
    statement.bind(name, stored, type);
    return QVariant::fromValue(stored);
}

// An integer NUMBER: qlonglong when it fits, else its decimal text.
QVariant wideInteger(const ora::Value &value)
{
    if (const auto *i = std::get_if<qint64>(&value))
        return qlonglong(*i);
    if (const auto *text = std::get_if<QString>(&value)) {
        bool ok = false;
        const qlonglong n = text->toLongLong(&ok);
        // Text beyond the 64-bit range makes toLongLong fail, and the digits are then returned
        // unchanged: "9223372036854775807" becomes a number, "9223372036854775808" stays text.
        return ok ? QVariant(n) : QVariant(*text);
    }
    // The upper bound is strict because 2^63 itself does not fit qlonglong and casting it would be
    // undefined. A double of 1e19 therefore ends as the text "10000000000000000000", and a
    // fractional value also leaves as text, without its decimals.
    const double d = ora::toDouble(value);
    // 2^63 is exact as a double; below it every integral double converts exactly.
    if (std::nearbyint(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return qlonglong(d);
    return QString::number(d, 'f', 0);
}

// Gives the declared type of an attribute. For a wide integer column this is LongLong, although
// wideInteger may still deliver a single oversized value as text.
QMetaType::Type plainType(const ora::Column &column)
{
    switch (column.type) {
    case ora::TypeNumeric:
        return OracleField::isWideInteger(column.precision, column.scale) ? QMetaType::LongLong : QMetaType::Double;
    case ora::TypeDate:
        return QMetaType::QDateTime;
    case ora::TypeText:
        return QMetaType::QString;
    default:
        return QMetaType::QByteArray;
    }
}

// An SDO_GEOMETRY column of the object's query: the catalogue entry's
// system first, then the SRID's, then the object's override.
std::unique_ptr<dp::AttributeDefinition> geometryDefinition(const QString &name, unsigned index,
                                                            const OracleDatabaseObject &object)
{
    auto definition = std::make_unique<OracleGeometryAttributeDefinition>(name, index);
    const dp::DbTableName &table = object.baseTableName();
    const std::shared_ptr<OracleMetadata> metadata = object.dataSource()->oracleMetadata();
    const dp::TorvelMapcatalogPointer *entry = object.torvelMapcatalogPointer();
    // May stay null here; the SRID and then the object's override get their turn below, and the
    // function throws if none of them yields a system.
    cs::CoordSystemPtr system = entry ? entry->coordSystem() : nullptr;
    QMap<QString, QString> params;
    try {
        params = metadata->geometryParams(table.schema, table.table);
        const QString srid = params.value(QStringLiteral("srid"));
        if (!srid.isEmpty()) {
            // The SRID is stored even when the catalogue entry already supplied the system,
            // because writing a geometry takes SDO_SRID from the definition and not from the
            // coordinate system.
            definition->setSrid(srid.toInt());
            if (!system)
                system = metadata->coordSystemBySrid(definition->srid());
        }
    } catch (const std::exception &e) {
        // A metadata failure is not fatal. If geometryParams threw, params is still empty, so no
        // dimension is set below and the override may still provide the system.
        LOG_ERROR() << "Error: quering CS from metadata:" << e.what();
    }
    if (!system)
        system = object.overrideCoordSystem();
    if (system) {
        definition->setCoordSystem(system);
        // The catalogue rectangle wins only if it has a positive width and height; otherwise the
        // bounds declared in the metadata are tried under the same condition. If both fail, no
        // bounds are set.
        const QRectF rect = entry ? entry->rect() : QRectF();
        if (rect.width() > 0 && rect.height() > 0) {
            definition->setBoundingRectF(rect);
        } else {
            try {
                const QRectF declared = metadata->boundingRect(table.schema, table.table, definition->name());
                if (declared.width() > 0 && declared.height() > 0)
                    definition->setBoundingRectF(declared);
            } catch (const std::exception &e) {
                LOG_ERROR() << "Error: quering bounds from metadata:" << e.what();
            }
        }
    }
    const QString dimension = params.value(QStringLiteral("dimension"));
    if (!dimension.isEmpty())
        definition->setDimension(dimension.toUInt());
    // Our geometries are 2D: saving one would write its heights and measures as 0.
    if (definition->dimension() > 2)
        definition->setReadOnly(true);
    // variantToObject needs this type info to create the Oracle objects and throws without it.
    definition->setTypeInfo(std::make_shared<OracleTypeInfo>(object.dataSource()->ociConnection()));
    if (!definition->coordSystem())
        throw err::CoordSystemNotDefined(
            QCoreApplication::translate("QObject", "Не определена система координат столбца %1").arg(name));
    return definition;
}

} // namespace

OracleField::~OracleField() = default;

// True for integers that a double might not hold exactly. Up to 15 digits always survive a double,
// but 9007199254740993, with 16 digits, would come back as 9007199254740992. Precision 0 sets no
// limit on the digits, so it counts as wide too. plainType and readSimpleValue both rely on this
// test, which keeps the declared type and the read path in step.
bool OracleField::isWideInteger(int precision, int scale)
{
    return scale == 0 && (precision == 0 || precision > 15);
}

QVariant OracleField::readSimpleValue(const ora::Resultset &resultset, int index)
{
    // No current row and a NULL column give the same invalid variant, so callers cannot tell them
    // apart here. The std::get calls below rely on NULL having been ruled out.
    if (resultset.currentRow() == 0 || resultset.isNull(unsigned(index)))
        return {};
    const ora::Column &column = resultset.column(unsigned(index));
    const ora::Value &value = resultset.value(unsigned(index));
    switch (column.type) {
    case ora::TypeNumeric:
        if (isWideInteger(column.precision, column.scale))
            return wideInteger(value);
        // Numbers may also arrive as decimal text; in a column that is not a wide integer they are
        // reduced to a double.
        if (const auto *text = std::get_if<QString>(&value))
            return text->toDouble();
        return ora::toDouble(value);
    // The date carries no zone, so its clock fields are taken as local time, to the whole second.
    case ora::TypeDate: {
        const ora::Date date = std::get<ora::Date>(value);
        return QDateTime(QDate(date.year, date.month, date.day), QTime(date.hour, date.minute, date.second),
                         Qt::LocalTime);
    }
    case ora::TypeText:
        if (const auto *text = std::get_if<QString>(&value))
            return *text;
        return QString();
    case ora::TypeRaw:
        return std::get<QByteArray>(value);
    case ora::TypeBoolean:
        return int(ora::toDouble(value));
    default:
        LOG_ERROR().noquote() << trText("Неподдерживаемый тип %1").arg(column.type);
        return {};
    }
}

QVariant OracleField::readSimpleValue(const ora::Resultset &resultset, const QString &name)
{
    return readSimpleValue(resultset, int(resultset.columnIndex(name)));
}

// Picks the Oracle bind type from the QVariant's own type, not from the column. A null variant of
// a supported type still binds with that type's bind type, only with an empty value.
QVariant OracleField::bindSimpleValue(ora::Statement &statement, const QString &name, const QVariant &value)
{
    const int type = value.userType();
    // An invalid variant has no type to go by, so its NULL is bound as text.
    if (!value.isValid())
        return holder(name, statement, std::monostate(), ora::BindType::Text);
    switch (type) {
    case QMetaType::QString:
        return holder(name, statement, value.isNull() ? ora::Value() : ora::Value(value.toString()), ora::BindType::Text);
    case QMetaType::Double:
    case QMetaType::Float:
        return holder(name, statement, value.isNull() ? ora::Value() : ora::Value(value.toDouble()),
                      ora::BindType::Double);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return holder(name, statement, value.isNull() ? ora::Value() : ora::Value(qint64(value.toLongLong())),
                      ora::BindType::BigInt);
    case QMetaType::ULongLong:
        // Values above 9223372036854775807 do not fit qint64, so they travel as decimal text;
        // 18446744073709551615 is bound as that string. Smaller ones take the BigInt path.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return holder(name, statement, QString::number(value.toULongLong()), ora::BindType::Text);
        return holder(name, statement, value.isNull() ? ora::Value() : ora::Value(qint64(value.toLongLong())),
                      ora::BindType::BigInt);
    case QMetaType::QDateTime: {
        const QDateTime time = value.toDateTime();
        if (!time.isValid())
            return holder(name, statement, std::monostate(), ora::BindType::Date);
        const QDate d = time.date();
        const QTime t = time.time();
        // The clock fields are passed on in the time's own zone, without conversion to local time,
        // and milliseconds are dropped.
        return holder(name, statement, ora::Date{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()},
                      ora::BindType::Date);
    }
    case QMetaType::QByteArray:
        return holder(name, statement, value.isNull() ? ora::Value() : ora::Value(value.toByteArray()),
                      ora::BindType::Raw);
    // Nothing is bound in this case; the invalid return value is the only sign the caller gets
    // besides the log entry.
    default:
        LOG_ERROR().noquote() << trText("Неподдерживаемый тип данных %1 для %2").arg(type).arg(name);
        return {};
    }
}

// Returns null for a column that cannot be represented, so callers must check the result. With an
// object given, a geometry column without any coordinate system throws instead.
std::unique_ptr<dp::AttributeDefinition> OracleField::ociToInternalDefinition(const ora::Resultset &resultset,
                                                                              unsigned index,
                                                                              const OracleDatabaseObject *object)
{
    const ora::Column &column = resultset.column(index);
    switch (column.type) {
    case ora::TypeObject:
        if (column.sqlType != QLatin1String("SDO_GEOMETRY"))
            return nullptr;
        if (object)
            return geometryDefinition(column.name, index, *object);
        // Without an object there is neither a coordinate system nor type info: such a definition
        // can read geometries, but variantToObject throws on it.
        return std::make_unique<OracleGeometryAttributeDefinition>(column.name, index);
    case ora::TypeNumeric:
    case ora::TypeDate:
    case ora::TypeText:
    case ora::TypeRaw: {
        // Asked before the simple case, because a text object is stored in an ordinary column and
        // only the object knows that its content needs converting.
        if (object && object->fieldIsTextObject(column.name)) {
            auto text = std::make_unique<OracleGeometryTextAttributeDefinition>(column.name, index);
            if (const dp::TorvelMapcatalogPointer *entry = object->torvelMapcatalogPointer()) {
                text->setCoordSystem(entry->coordSystem());
                text->setBoundingRectF(entry->rect());
            }
            return text;
        }
        auto definition = std::make_unique<OracleSimpleAttributeDefinition>(column.name, plainType(column), index);
        // For numbers the length is the count of digits, for other types the column size. A
        // NUMBER(10,2) gets length 10 and precision 2.
        definition->setLength(column.type == ora::TypeNumeric ? column.precision : column.size);
        definition->setPrecision(column.scale);
        // Generated always, or by default on null: the database writes the value.
        definition->setReadOnly((column.properties & (ora::PropGeneratedAlways | ora::PropGeneratedByDefaultOnNull)) != 0);
        return definition;
    }
    default:
        LOG_WARNING().noquote() << trText("Необрабатываемый тип данных %1/%2").arg(column.name, column.sqlType);
        return nullptr;
    }
}

OracleSimpleAttributeDefinition::OracleSimpleAttributeDefinition(const QString &name, QMetaType::Type type,
                                                                 unsigned index)
    : dp::SimpleAttributeDefinitionImpl(name, type, 254, 0), OracleField(index)
{
}

bool OracleSimpleAttributeDefinition::canAssignValue(const QVariant &value) const
{
    // Invalid variants are refused up front; a null variant that has a type still goes to the base
    // class check.
    return value.isValid() && dp::SimpleAttributeDefinitionImpl::canAssignValue(value);
}

QVariant OracleSimpleAttributeDefinition::readValue(const ora::Resultset &resultset) const
{
    return readSimpleValue(resultset, int(ind()));
}

QVariant OracleSimpleAttributeDefinition::bindValue(ora::Statement &statement, const QString &name,
                                                    const QVariant &value) const
{
    return bindSimpleValue(statement, name, value);
}

OracleRenditionAttributeDefinition::OracleRenditionAttributeDefinition(const QString &name, unsigned index)
    : render::MapBasicRenditionAttributeDefinition(name), OracleField(index)
{
}

QVariant OracleRenditionAttributeDefinition::readValue(const ora::Resultset &resultset) const
{
    return readSimpleValue(resultset, int(ind()));
}

QVariant OracleRenditionAttributeDefinition::bindValue(ora::Statement &statement, const QString &name,
                                                       const QVariant &value) const
{
    return bindSimpleValue(statement, name, value);
}

OracleGeometryTextAttributeDefinition::OracleGeometryTextAttributeDefinition(const QString &name, unsigned index)
    : dp::DatabaseGeometryTextAttributeDefinition(name), OracleField(index)
{
}

QString OracleGeometryTextAttributeDefinition::variantToDBText(const QVariant &value) const
{
    const auto [geometry, style] = dp::convertVariantToPair(value);
    return geometry::DbTextConverter::variantToDBText(geometry, style);
}

QVariant OracleGeometryTextAttributeDefinition::textObjectFromDbValue(const QVariant &value) const
{
    // The stored value carries no coordinate system of its own, so the definition's system is
    // passed along; it has to be set before values are read.
    return geometry::DbTextConverter::textObjectFromDbValue(value, coordSystem());
}

QVariant OracleGeometryTextAttributeDefinition::variantFromInternalObject(const QVariant &value) const
{
    const auto [geometry, style] = dp::convertVariantToPair(value);
    return geometry::DbTextConverter::variantFromInternalObject(geometry, style);
}

QVariant OracleGeometryTextAttributeDefinition::readValue(const ora::Resultset &resultset) const
{
    // Two steps: the column is read like any simple value, then the result is turned into a text
    // object.
    return textObjectFromDbValue(readSimpleValue(resultset, int(ind())));
}

QVariant OracleGeometryTextAttributeDefinition::bindValue(ora::Statement &statement, const QString &name,
                                                          const QVariant &value) const
{
    // A value without a text object binds a NULL text.
    const QVariant stored = variantFromInternalObject(value);
    // The type of the converted value decides the bind type. The typed null string stands in for
    // an invalid result.
    return bindSimpleValue(statement, name, stored.isValid() ? stored : QVariant(QMetaType::QString, nullptr));
}

} // namespace norvia
