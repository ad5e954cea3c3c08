#pragma once
// Writes a syntax tree of the dialect as one SQLite statement of the engine
// database: operators SQLite lacks become the engine's functions, renamed
// functions get their engine names, "obj"/"object" and "style"/
// "tr$$_rendition" become the geometry and style columns of the table they
// read, the selection pseudo-table becomes its data object restricted to the
// selected rows, rownum becomes row_number() ordered as its query, and
// comparisons get the collation. Names are always double-quoted and strings
// written in apostrophes, so nothing from outside reaches SQLite unquoted.
//
// A builder serves one translation: settings first, then buildString, then
// the results. Problems are collected (errors(), unsupportedList()), not thrown.

#include <norvia/engine/TableManagement.h>

#include <norvia/dp/Selection.h>
#include <norvia/sql/SqlErrors.h>
#include <norvia/sql/SqlStringBuilder.h>

#include <QSqlDatabase>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace norvia::engine {

class EngineCache;

class SqliteStringBuilder : public sql::SqlStringBuilder
{
public:
    struct CaseInsensitiveLess
    {
        bool operator()(const QString &a, const QString &b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
    };
    using NameSet = std::set<QString, CaseInsensitiveLess>;
    using LayoutLookup = std::function<TableLayout(const QString &tableName)>;

    SqliteStringBuilder(const QSqlDatabase &database, QString collation, const sql::StringBuildContext *context);
    ~SqliteStringBuilder() override;

    void setCollate(QString collation) { m_collation = std::move(collation); }
    void setQuery(std::wstring query) { m_query = std::move(query); }
    const std::wstring &query() const { return m_query; }
    void setNeedDependencies(bool need) { m_needDependencies = need; }
    void setNeedColumns(bool need) { m_needColumns = need; }
    void setWhiteList(NameSet names) { m_whiteList = std::move(names); }
    // The selected features' row ids, numbered as the selection object's table numbers them.
    void setSelection(const dp::Selection &selection, EngineCache *cache);
    // How tables number rows and name columns; unset: the engine's defaults.
    void setLayoutLookup(LayoutLookup lookup) { m_layouts = std::move(lookup); }
    bool hasLayoutLookup() const { return bool(m_layouts); }

    const std::vector<sql::ast::ColumnReference> &columns() const { return m_columns; }
    const std::vector<sql::ast::TablePrimary> &dependencies() const { return m_dependencies; }
    const std::vector<sql::ast::TablePrimary> &primaries() const { return m_primaries; }
    const std::vector<std::shared_ptr<sql::SqlError>> &errors() const { return m_errors; }
    const NameSet &unsupportedList() const { return m_unsupported; }
    bool isAggregate() const { return m_aggregate; }
    bool isIdUsed() const { return m_idUsed; }
    size_t insertOffset() const { return m_insertOffset; }
    bool hasErrors() const { return !m_unsupported.empty() || !m_errors.empty(); }

    void setError(std::shared_ptr<sql::SqlError> error);
    void addError(std::shared_ptr<sql::SqlError> error);
    void addErrors(const std::vector<std::shared_ptr<sql::SqlSyntaxError>> &errors);
    void setErrors(const std::vector<std::shared_ptr<sql::SqlSyntaxError>> &errors);
    // One UnknownFunction per unsupported name.
    void addTranslateErrors();
    // Every error as "what: details", one a line.
    QString errorText() const;

    bool hasSelectionAlias(const std::wstring &tableName) const;
    std::wstring orderById() const;
    // The result column names of a query (prepared, never run).
    QStringList expandAsterisk(const QString &queryText) const;
    bool isIndex(const sql::ast::SortKey &item, const sql::ast::NodeList &selectList, const QString &queryText,
                 std::wstring &out);
    bool isAlias(const sql::ast::SortKey &item, const sql::ast::NodeList &selectList, std::wstring &out);
    void correctRowNumber(const sql::ast::SelectBlock &query);
    bool visitGeo(const sql::ast::ColumnReference &column);
    bool visitStyle(const sql::ast::ColumnReference &column);
    void visitCorrectedColumn(const sql::ast::ColumnReference &column);
    void visitImpl(const sql::ast::ColumnReference &column);

    using sql::SqlStringBuilder::visit;
    void visit(const sql::ast::ColumnReference &node) override;
    void visit(const sql::ast::Function &node) override;
    void visit(const sql::ast::Operation &node) override;
    void visit(const sql::ast::SelectBlock &node) override;
    void visit(const sql::ast::String &node) override;
    void visit(const sql::ast::TablePrimary &node) override;

protected:
    std::wstring quoteName(const std::wstring &name) const override;
    std::wstring operationToString(sql::OperationCode code) const override;
    std::wstring ternaryToString(sql::TernaryLogic::Value value) const override;
    std::wstring onFrom(const std::wstring &text) override;
    std::wstring onWhere(const std::wstring &text) override;
    std::wstring constructSelect(const std::wstring &a, const std::wstring &b, const std::wstring &c,
                                 const std::wstring &d) override;

private:
    struct QueryContext
    {
        std::wstring selectionAlias;
        QUuid orderId;
        std::vector<sql::ast::TablePrimary> tables; // the plain tables of its From list
    };
    TableLayout layoutOf(const QString &table) const;
    // The layout of the table a column reads: its qualifier's table, else the first table.
    TableLayout columnLayout(const sql::ast::ColumnReference &column) const;
    std::wstring sortSuffix(const sql::ast::SortKey &item) const;
    // The rowids of the selected features in the selection object's table.
    std::set<long long> selectionRowIds() const;

    QSqlDatabase m_database;
    size_t m_insertOffset = 0;
    size_t m_fromMark = 0;
    std::wstring m_query;
    QString m_collation;
    std::vector<std::shared_ptr<sql::SqlError>> m_errors;
    std::vector<sql::ast::TablePrimary> m_dependencies;
    std::vector<sql::ast::TablePrimary> m_primaries;
    NameSet m_whiteList;
    NameSet m_unsupported;
    std::vector<sql::ast::ColumnReference> m_columns;
    std::vector<QueryContext> m_contexts;
    std::set<long long> m_selectionIds;       // engine integers of the selected ids
    std::set<long long> m_selectionRecordIds; // the selected ids read as record numbers
    dp::DataObjectPtr m_selectionObject;
    LayoutLookup m_layouts;
    bool m_needDependencies = false;
    bool m_needColumns = false;
    bool m_aggregate = false;
    bool m_idUsed = false;
};

} // namespace norvia::engine
