/*
 * Turns a JSON definition into a data object to open, choosing between an SQL statement and a
 * plain name.
 */
#include <norvia/dp/SqlDataSource.h>

#include <norvia/dp/Json.h>
#include <norvia/dp/LinkedObject.h>

namespace norvia::dp {

SqlDataSource::~SqlDataSource() = default;

DataObjectDefinitionPtr SqlDataSource::customObjectDefinition(const QString &name, const QString &sql) const
{
    // A statement that is not blank wins over the name, which is then passed along with it.
    if (!sql.trimmed().isEmpty())
        return std::make_shared<SqlObjectDefinition>(sql, name);
    return std::make_shared<NamedObjectDefinition>(name);
}

DataObjectPtr SqlDataSource::openJson_impl(const JsonDefinition &definition)
{
    const QString name = JsonController::object(definition);
    const QString sql = definition.value(QStringLiteral("sql")).toString();
    // One of the two is enough; with neither there is nothing to open.
    if (name.isEmpty() && sql.trimmed().isEmpty())
        return nullptr;
    return openDataObject(customObjectDefinition(name, sql));
}

} // namespace norvia::dp
