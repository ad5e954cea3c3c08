#pragma once
// The keys of a JSON definition that names a database destination: the
// connection (without its password, which never leaves memory) and the
// export parameters (keys of DatabaseProviderExportSupport).

#include <norvia/dp/Json.h>

#include <QJsonObject>

#include <memory>

namespace norvia::dp {

class DatabaseJsonController
{
public:
    static void setDbDef(JsonDefinition &definition, const DatabaseDefinition &database);
    // Null when the definition names no database.
    static std::shared_ptr<DatabaseDefinition> dbDef(const JsonDefinition &definition);
};

class DatabaseExportJsonController
{
public:
    static void setExportParams(JsonDefinition &definition, const QJsonObject &parameters);
    static QJsonObject exportParams(const JsonDefinition &definition);
};

} // namespace norvia::dp
