/*
 * Gets the dialect factory from the core's norvia::Engine service, giving null without a core or
 * when the service does not implement DialectFactory.
 */
#include <norvia/core/sql/DialectFactory.h>

#include <norvia/Core.h>

namespace norvia::sql {

ExpressionDialect::~ExpressionDialect() = default;

DialectFactory::~DialectFactory() = default;

DialectFactory *DialectFactory::of(const Core *core)
{
    return core ? dynamic_cast<DialectFactory *>(core->findService(nullptr, QStringLiteral("norvia::Engine"))) : nullptr;
}

} // namespace norvia::sql
