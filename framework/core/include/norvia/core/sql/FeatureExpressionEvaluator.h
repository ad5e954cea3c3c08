#pragma once
// One expression of a dialect evaluated for one feature at a time, over the
// features of one table schema: attributes by name, "obj" the first geometry.
// The query service makes it; it is used where the service's statements run.

#include <norvia/dp/Feature.h>

#include <QString>
#include <QVariant>

namespace norvia::sql {

class FeatureExpressionEvaluator
{
public:
    virtual ~FeatureExpressionEvaluator();

    // False, with the reason in error(), when the dialect or the engine refuses the text.
    virtual bool setExpression(const QString &expression) = 0;
    virtual QString error() const = 0;
    // The text last given to setExpression().
    virtual QString expression() const = 0;
    // The expression's value for the feature; invalid when it gives none
    // (error() then says why).
    virtual QVariant evaluate(const dp::Feature &feature) = 0;
};

} // namespace norvia::sql
