/*
 * Builds the attribute list of a table from a JSON object that holds [name, type text] pairs under
 * "properties" and a coordinate system string under "coordsystem". A pair is split into name,
 * type, length and precision, and the given driver makes the definition from these, so the driver
 * decides which types are accepted. A geometry attribute, when asked for, comes after the simple
 * ones. A bad entry throws, so the caller gets a whole list or none.
 */
#include <norvia/python/core/CompatibleSchema.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/TableSchemaDriver.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <stdexcept>

namespace norvia::python::core {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

norvia::dp::AttributeList attributesOf(const QJsonObject &schema, const norvia::dp::TableSchemaDriver &driver)
{
    // "QString:50" gives type QString and length 50, "double:10.2" gives length 10 and precision
    // 2, and "int" leaves both numbers empty.
    static const QRegularExpression typeText(QStringLiteral(R"(^(?<type>\w+):?(?:(?<length>\d+)\.?(?<precision>\d+)?)?$)"));
    norvia::dp::AttributeList attributes;
    for (const QJsonValue &entry : schema.value(QStringLiteral("properties")).toArray()) {
        // An entry that is no array is skipped without a word, while an array with fewer than two
        // items is an error.
        if (!entry.isArray())
            continue;
        const QJsonArray pair = entry.toArray();
        if (pair.size() < 2)
            fail(QStringLiteral("Not enough parameters in attribute: %1").arg(QString::fromUtf8(QJsonDocument(pair).toJson())));
        const QRegularExpressionMatch match = typeText.match(pair.at(1).toString());
        if (!match.hasMatch())
            fail(QStringLiteral("Invalid attribute properties: %1").arg(pair.at(1).toString()));
        QJsonObject json{{QStringLiteral("class"), QStringLiteral("simple")},
                         {QStringLiteral("name"), pair.at(0).toString()},
                         {QStringLiteral("type"), match.captured(QStringLiteral("type"))}};
        // A number missing from the text is left out of the JSON rather than sent as 0, so the
        // driver can tell the two apart.
        if (!match.captured(QStringLiteral("length")).isEmpty())
            json.insert(QStringLiteral("length"), match.captured(QStringLiteral("length")).toInt());
        if (!match.captured(QStringLiteral("precision")).isEmpty())
            json.insert(QStringLiteral("precision"), match.captured(QStringLiteral("precision")).toInt());
        const norvia::dp::AttributeResult made = driver.makeAttributeFromJson(json);
        if (!made.attribute)
            fail(made.messages.join(QLatin1Char('\n')));
        attributes.append(made.attribute);
    }
    const QString system = schema.value(QStringLiteral("coordsystem")).toString();
    if (!system.isEmpty()) {
        const cs::CoordSystemPtr coordSystem = cs::OrvexFactory::defaultOrvexFactory()->createFromTaggedString(system);
        if (!coordSystem)
            fail(QStringLiteral("Unknown coordinate system '%1'").arg(system));
        // The geometry attribute gets the fixed name "object"; without a "coordsystem" text the
        // list has no geometry at all.
        attributes.append(norvia::dp::AttributeDefinitionPtr(
            new norvia::dp::GeometryAttributeDefinitionImpl(QStringLiteral("object"), coordSystem)));
    }
    return attributes;
}

} // namespace norvia::python::core
