/*
 * Describes which attributes a table schema may have and creates, checks and converts them.
 * Attributes are made by kind, directly or from JSON, where a class word selects the maker and the
 * shared properties are applied afterwards. schemaErrors reports what breaks the limits, while
 * normalizeSchema_impl returns a reduced schema that remembers the source positions. Both take
 * their type list from allowedSimpleTypes, so a change there affects checking and reduction alike.
 */
#include <norvia/dp/TableSchemaDriver.h>

#include <norvia/decimal/QDecNumber.h>

#include <QCoreApplication>
#include <QSet>

namespace norvia::dp {

TableSchemaDriver::~TableSchemaDriver() = default;

const TableSchemaDriver &TableSchemaDriver::instance()
{
    // A function-local static is built on first use, and the language makes that safe when several
    // threads arrive at once.
    static const TableSchemaDriver driver;
    return driver;
}

AttributeList TableSchemaDriver::attributePrototypes() const
{
    return {AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl("SimpleAttributeDefinition", QMetaType::QString)),
            AttributeDefinitionPtr(new GeometryAttributeDefinitionImpl("GeometryAttributeDefinition"))};
}

std::unique_ptr<TableSchemaSpec> TableSchemaDriver::makeSchemaSpec() const
{
    return std::make_unique<TableSchemaSpec>(this, TableSchema());
}

// QDecNumber is not a built-in Qt type, so its id is only known at run time and comes from
// registerMetaType. That is also why the limits below compare ids instead of using a switch.
std::vector<int> TableSchemaDriver::allowedSimpleTypes() const
{
    return {QMetaType::QString, QMetaType::Int,     QMetaType::Short,     QMetaType::Double,
            QDecNumber::registerMetaType(), QMetaType::Bool, QMetaType::QDate, QMetaType::QTime,
            QMetaType::QDateTime, QMetaType::LongLong, QMetaType::QByteArray};
}

int TableSchemaDriver::allowedMaxLength(QMetaType::Type type) const
{
    return type == QDecNumber::registerMetaType() ? 20 : 254;
}

// For QDecNumber two places of the length are kept out of the precision, and the result stays
// within 0 to 16: length 20 gives 16, length 10 gives 8 and length 1 gives 0. Double has a fixed
// limit whatever its length, and other types have no decimals.
int TableSchemaDriver::allowedMaxPrecision(QMetaType::Type type, int length) const
{
    if (type == QDecNumber::registerMetaType())
        return qBound(0, qMin(16, length - 2), 16);
    return type == QMetaType::Double ? 15 : 0;
}

// QDecNumber is handled first, because asking for its id also registers it; a lookup by name finds
// a custom type only after registration. An unknown name gives UnknownType, which
// makeAttributeFromJson turns into an error.
int TableSchemaDriver::loadTypeFromString(const QString &text) const
{
    if (text == QLatin1String("QDecNumber"))
        return QDecNumber::registerMetaType();
    return QMetaType::type(text.toLatin1());
}

QString TableSchemaDriver::saveTypeToString(QMetaType::Type type) const
{
    return QString::fromLatin1(QMetaType::typeName(type));
}

AttributeResult TableSchemaDriver::makeSimpleAttribute(const QString &name, QMetaType::Type type) const
{
    return {AttributeDefinitionPtr(new SimpleAttributeDefinitionImpl(name, type, 254, 0)), {}};
}

AttributeResult TableSchemaDriver::makeGeometryAttribute(const QString &name) const
{
    return {AttributeDefinitionPtr(new GeometryAttributeDefinitionImpl(name)), {}};
}

AttributeResult TableSchemaDriver::makeRenditionAttribute() const
{
    return {AttributeDefinitionPtr(new RenditionAttributeDefinitionImpl("tr$$_rendition")), {}};
}

AttributeResult TableSchemaDriver::makeAttributeFromJson(const QJsonObject &json) const
{
    const QString kind = json.value("class").toString();
    const QString name = json.value("name").toString();
    AttributeResult result;
    if (kind == QLatin1String("simple")) {
        const int type = loadTypeFromString(json.value("type").toString());
        if (type == QMetaType::UnknownType)
            return {{}, {QStringLiteral("Unknown type '%1' of attribute '%2'").arg(json.value("type").toString(), name)}};
        result = makeSimpleAttribute(name, QMetaType::Type(type));
        // The cast is unchecked and relies on makeSimpleAttribute having returned a
        // SimpleAttributeDefinition. The current length and precision serve as defaults, so a JSON
        // object without them keeps 254 and 0.
        auto *simple = static_cast<SimpleAttributeDefinition *>(result.attribute.data());
        simple->setLength(json.value("length").toInt(simple->length()));
        simple->setPrecision(json.value("precision").toInt(simple->precision()));
        if (json.value("unique").toBool())
            simple->setUnique(true);
    } else if (kind == QLatin1String("geometry")) {
        result = makeGeometryAttribute(name);
        const QJsonArray bounds = json.value("bounds").toArray();
        // The four numbers are two opposite corners, x before y. With another count the geometry
        // keeps the bounds it was created with.
        if (bounds.size() == 4) {
            static_cast<GeometryAttributeDefinition *>(result.attribute.data())
                ->setBoundingRectF(QRectF(QPointF(bounds[0].toDouble(), bounds[1].toDouble()),
                                          QPointF(bounds[2].toDouble(), bounds[3].toDouble())));
        }
    } else if (kind == QLatin1String("rendition")) {
        result = makeRenditionAttribute();
    } else {
        return {{}, {QStringLiteral("Unknown attribute class '%1' of attribute '%2'").arg(kind, name)}};
    }
    // A rendition attribute comes with a fixed name, which an absent or empty name in the JSON
    // must not erase.
    if (!name.isEmpty())
        result.attribute->setName(name);
    result.attribute->setReadOnly(json.value("readOnly").toBool());
    result.attribute->setAlias(json.value("alias").toString());
    result.attribute->setComments(json.value("comments").toString());
    return result;
}

// Items that yield no attribute are left out, so positions can shift: if the second of three
// fails, the third gets index 1. A value that isn't an array gives an empty list.
AttributeList TableSchemaDriver::makeAttributesFromJson(const QJsonValue &json) const
{
    AttributeList attributes;
    for (const QJsonValue &item : json.toArray()) {
        AttributeResult result = makeAttributeFromJson(item.toObject());
        if (result.attribute)
            attributes.append(result.attribute);
    }
    return attributes;
}

// Collects all problems instead of stopping at the first; an empty list means none was found.
// Names are compared in lower case, so Id and ID count as repeated. A second empty name is
// reported as empty, not as a repeat.
QStringList TableSchemaDriver::schemaErrors(const TableSchema &schema) const
{
    QStringList errors;
    QSet<QString> seen;
    const std::vector<int> allowed = allowedSimpleTypes();
    for (const auto &attribute : schema.attributes()) {
        const QString name = attribute->name();
        if (name.isEmpty())
            errors.append(QCoreApplication::translate("QObject", "Пустое имя атрибута"));
        else if (seen.contains(name.toLower()))
            errors.append(QCoreApplication::translate("QObject", "Повторяется имя атрибута '%1'").arg(name));
        seen.insert(name.toLower());
        const auto *simple = dynamic_cast<const SimpleAttributeDefinition *>(attribute.constData());
        // Type and length limits apply to simple attributes only; geometry and rendition
        // attributes are done after the name check.
        if (!simple)
            continue;
        const auto type = QMetaType::Type(simple->type());
        // The length is checked only for an allowed type, since the limit depends on the type.
        if (std::find(allowed.begin(), allowed.end(), int(type)) == allowed.end())
            errors.append(QCoreApplication::translate("QObject", "Недопустимый тип атрибута '%1'").arg(name));
        else if (simple->length() > allowedMaxLength(type))
            errors.append(QCoreApplication::translate("QObject", "Длина атрибута '%1' больше %2").arg(name).arg(allowedMaxLength(type)));
    }
    return errors;
}

QJsonArray TableSchemaDriver::saveSchemaToJson(const TableSchema &schema) const
{
    QJsonArray array;
    for (const auto &attribute : schema.attributes())
        array.append(attribute->toJson());
    return array;
}

// Drops simple attributes of a type that isn't allowed and keeps the others, including non-simple
// ones, with their definitions unchanged. If the second of three attributes is dropped, the
// indexes are 0, 2, which lets the caller find the source column of each one left.
ModifiedTableSchema TableSchemaDriver::normalizeSchema_impl(const TableSchema &schema) const
{
    const std::vector<int> allowed = allowedSimpleTypes();
    AttributeList attributes;
    QVector<int> indexes;
    for (int i = 0; i < schema.count(); ++i) {
        const auto *simple = dynamic_cast<const SimpleAttributeDefinition *>(&schema.attribute(i));
        if (simple && std::find(allowed.begin(), allowed.end(), simple->type()) == allowed.end())
            continue;
        attributes.append(schema.attributePtr(i));
        indexes.append(i);
    }
    return ModifiedTableSchema(attributes, indexes);
}

} // namespace norvia::dp
