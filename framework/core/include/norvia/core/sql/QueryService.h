#pragma once
// What the program and the framework ask of the SQL engine, which lies above
// them: the code that starts the engine registers an implementation with the
// core (service name "norvia::sql::QueryService"); without one there is no SQL.
//
// Only one Select runs at a time; run() may be called from a task's thread
// while the caller waits, cancel() from any thread.

#include <norvia/core/sql/FeatureExpressionEvaluator.h>
#include <norvia/core/sql/QueryTable.h>
#include <norvia/dp/Selection.h>

#include <QObject>
#include <QStringList>

#include <memory>

namespace norvia {
class Core;
}

namespace norvia::sql {

class QueryService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~QueryService() override;

    // The registered service of the core; null while the engine has not started.
    static QueryService *of(const Core *core);

    // The dialect's complaint about the statement; empty when it parses as one Select.
    virtual QString check(const DialectQuery &query) const = 0;
    // The rows of one Select as a table of that name. Any other statement, a
    // failure or a cancel throws std::runtime_error naming the problem.
    virtual std::shared_ptr<QueryTable> run(const DialectQuery &query, const QString &name) = 0;
    // Ends the running statement.
    virtual void cancel() = 0;
    // The functions a statement can call, by name.
    virtual QStringList functionNames() const = 0;
    // An evaluator of expressions of the dialect over features of the schema;
    // std::runtime_error when none can be made for it.
    virtual std::unique_ptr<FeatureExpressionEvaluator> evaluator(const dp::TableSchema &schema, int dialectId) = 0;

    // The name as a statement of the dialect writes it: bare when it is a
    // word of letters, digits and underscores, else in the dialect's name
    // quotes (norvia `...`, sqlite "...") with inner ones doubled.
    static QString quotedName(const QString &name, int dialectId);

    // The selected features the table name "Selection" stands for in the
    // dialect's statements (the program sets the last selection made); with
    // none, a statement naming it fails.
    void setSelection(dp::Selection selection) { m_selection = std::move(selection); }
    const dp::Selection &selection() const { return m_selection; }

private:
    dp::Selection m_selection;
};

} // namespace norvia::sql
