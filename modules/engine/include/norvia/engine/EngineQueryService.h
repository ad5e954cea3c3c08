#pragma once
// The engine in a running program: start() makes the process's engine for
// the core, publishes the catalogue under the name the engine's extensions
// wait for (so that every open table and each one opened later becomes a
// virtual table under its catalogue name) and registers the query service
// the program and the framework run statements through.
//
// Statements run one at a time, each as exactly one statement under an
// authorizer that admits only reads and function calls (no Attach, no
// Vacuum, no writes, no function that touches files), so text from a
// workspace file cannot create or change files. Translation, preparation
// and stepping go through the engine's connection on the calling thread;
// the caller keeps other uses of the connection away meanwhile (the program
// waits behind a progress dialog). Only cancel() may come from another thread.

#include <norvia/core/sql/DialectFactory.h>
#include <norvia/core/sql/QueryService.h>

#include <QPointer>

#include <atomic>

namespace norvia {

class Core;
class Engine;

namespace dp {
class DataCatalog;
}

namespace engine {

class EngineQueryService : public sql::QueryService
{
    Q_OBJECT
public:
    EngineQueryService(Engine *engine, dp::DataCatalog *catalog, QObject *parent = nullptr);
    ~EngineQueryService() override;

    // The service of the core, starting the engine the first time; throws
    // when the engine cannot start.
    static EngineQueryService *start(Core *core, dp::DataCatalog *catalog);

    QString check(const sql::DialectQuery &query) const override;
    std::shared_ptr<sql::QueryTable> run(const sql::DialectQuery &query, const QString &name) override;
    void cancel() override;
    QStringList functionNames() const override;
    // Over the engine's connection: use it on the thread that made the engine.
    std::unique_ptr<sql::FeatureExpressionEvaluator> evaluator(const dp::TableSchema &schema, int dialectId) override;
    // The dialect's expressions over the engine's connection; std::runtime_error for an unknown type.
    static std::shared_ptr<const sql::ExpressionDialect> dialect(Engine *engine, int type);

private:
    // The SQLite text of the statement; std::runtime_error when the dialect refuses it.
    QString sqliteText(const sql::DialectQuery &query) const;

    QPointer<Engine> m_engine;
    QPointer<dp::DataCatalog> m_catalog;
    std::atomic<bool> m_cancelled{false};
};

} // namespace engine
} // namespace norvia
