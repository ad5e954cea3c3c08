#pragma once
// The key of a JSON definition that asks for a new source instead of an
// existing one.

#include <norvia/dp/Json.h>

namespace norvia::dp {

class JsonDataCreationController
{
public:
    static bool create(const JsonDefinition &definition, bool byDefault)
    {
        return definition.value(QStringLiteral("create")).toBool(byDefault);
    }
    static void setCreate(JsonDefinition &definition, bool create)
    {
        definition.setValue(QStringLiteral("create"), create);
    }
};

} // namespace norvia::dp
