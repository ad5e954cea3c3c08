#pragma once
// The dialects per-feature expressions are written in, as the SQL engine
// understands them. The engine lies above the framework: it is the core's
// service "norvia::Engine", and it makes the dialects; without it running
// there are none.

#include <norvia/core/sql/FeatureExpressionEvaluator.h>
#include <norvia/core/sql/QueryTable.h>
#include <norvia/dp/TableSchema.h>

#include <memory>

namespace norvia {
class Core;
}

namespace norvia::sql {

class ExpressionDialect
{
public:
    virtual ~ExpressionDialect();
    // NorviaDialect or SqliteDialect.
    virtual int type() const = 0;
    // A new evaluator of the dialect over features of the schema, with no
    // expression yet; std::runtime_error when none can be made.
    virtual std::unique_ptr<FeatureExpressionEvaluator> evaluator(const dp::TableSchema &schema) const = 0;
};

class DialectFactory
{
public:
    enum Type { Norvia = NorviaDialect, Sqlite = SqliteDialect };

    virtual ~DialectFactory();
    // std::runtime_error for a type the engine does not know.
    virtual std::shared_ptr<const ExpressionDialect> create(int type) const = 0;

    // The engine of the core; null while it has not started.
    static DialectFactory *of(const Core *core);
};

} // namespace norvia::sql
