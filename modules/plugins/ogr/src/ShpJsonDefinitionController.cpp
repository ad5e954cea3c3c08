/*
 * Keeps a list of attribute names as a JSON array under one key of a definition's object, and
 * reads it back.
 */
#include <norvia/ogr/ShpJsonDefinitionController.h>

#include <QJsonArray>

namespace norvia {

namespace {
const QString AttributeNamesKey = QStringLiteral("attributeNames");
}

void ShpJsonDefinitionController::setAttributeNames(dp::JsonDefinition &definition, const QStringList &names)
{
    definition.object().insert(AttributeNamesKey, QJsonArray::fromStringList(names));
}

QStringList ShpJsonDefinitionController::attributeNames(const dp::JsonDefinition &definition)
{
    QStringList names;
    // A missing key or a value that is no array gives an empty list; elements that are not strings
    // become empty and are dropped.
    for (const QJsonValue &value : definition.object().value(AttributeNamesKey).toArray()) {
        const QString name = value.toString();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

} // namespace norvia
