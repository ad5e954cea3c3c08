#pragma once
// The SQL engine service: one in-memory SQLite database prepared with
// SpatiaLite, the "Locale" collation and the engine's function library;
// the open tables of the data catalog are mapped into it as virtual tables
// (EngineExtension); the dialect is translated into its SQL here.
//
// One process-wide instance, created by the first load(core) and registered
// with every core that asks (service name "norvia::Engine"). The connection
// belongs to the thread that made the engine; only cancelQuery may be called
// from another thread.
//
// Failures throw std::runtime_error, std::logic_error or
// err::SqliteException with Russian texts; translation problems are
// collected in the builder, not thrown (translate throws them together).

#include <norvia/engine/EngineCache.h>
#include <norvia/engine/TableManagement.h>

#include <norvia/core/sql/DialectFactory.h>
#include <norvia/dp/Selection.h>
#include <norvia/dp/Table.h>
#include <norvia/sql/FunctionInfo.h>
#include <norvia/sql/SqlParser.h>

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <string>

struct sqlite3;

namespace norvia {

class Core;

namespace engine {
class EngineIndices;
class SqliteStringBuilder;
}

class Engine : public QObject, public sql::DialectFactory
{
    Q_OBJECT
public:
    enum CheckParseResults { NoCheck = 0, ExpectExpression = 1 };

    struct CaseInsensitiveLess
    {
        bool operator()(const QString &a, const QString &b) const
        {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        }
    };
    using FunctionNames = std::set<QString, CaseInsensitiveLess>;

    explicit Engine(QObject *parent);
    ~Engine() override;

    // The engine service of the core; the process-wide engine is made and
    // registered with the core when it has none.
    static Engine *load(Core *core);
    // Releases SpatiaLite and closes the database; the engine stays registered.
    static void unload(Core *core);

    QSqlDatabase engineDatabase() const;
    // The SQLite handle of the connection; null once closed.
    sqlite3 *handle() const;
    engine::EngineCache *cache() const;
    sql::SqlParser sqlParser() const;
    void clearCache();
    void registerExtension(geometry::ResemblanceExtension *extension);
    // Ends the statement running on the connection (callable from any thread).
    void cancelQuery();
    // Per-feature expressions of the dialect over this connection.
    std::shared_ptr<const sql::ExpressionDialect> create(int type) const override;

    // Loads an SQLite extension library (its default entry point); 0 or throws.
    // A bare name is looked for beside the framework's libraries first.
    int loadDatabaseModule(const char *path);
    int loadTableAdapterModule(Core *core, int (*init)(sqlite3 *, char **, Core *, engine::EngineCache *));

    engine::TableManagement *findManagement(const QString &name) const;
    void registerManagement(std::unique_ptr<engine::TableManagement> management);
    void unRegisterManagement(const QString &name);
    bool detachTable(const QString &name);

    // How the module of a table numbers its rows and names its columns
    // (exact name; the default layout when none is set).
    engine::TableLayout tableLayout(const QString &name) const;
    void setTableLayout(const QString &name, const engine::TableLayout &layout);
    void removeTableLayout(const QString &name);

    engine::EngineIndices *indices(const std::shared_ptr<dp::Table> &table);
    void clearIndices(const std::shared_ptr<dp::Table> &table);

    FunctionNames functionSet(QFlags<sql::FunctionInfo::TypeMask> mask) const;
    QStringList functionList(QFlags<sql::FunctionInfo::TypeMask> mask) const;
    sql::FunctionSet sqlFunctionSet(QFlags<sql::FunctionInfo::TypeMask> mask) const;
    sql::OperatorSet operatorList() const;

    bool tryToTranslate(const std::string &sql, engine::SqliteStringBuilder &builder, CheckParseResults check) const;
    // The SQLite text of a dialect text; std::runtime_error listing the
    // builder's errors when it cannot be translated (nothing runs then).
    // "Selection" stands for the selected features when a selection is given.
    QString translate(const std::string &sql, const dp::Selection &selection = {}) const;
    QString translate(const QString &sql, const dp::Selection &selection = {}) const;

    // The function table: 16 bits an entry, the function's number in bits
    // 0-9 and its type mask in bits 10-13.
    static const std::vector<unsigned short> &functionTable();

    struct Internal;

private:
    std::shared_ptr<Internal> d;
};

} // namespace norvia
