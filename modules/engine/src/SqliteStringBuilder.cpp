/*
 * Turns a parsed SQL tree into SQLite text, rewriting as it goes: some operators become function
 * calls, some functions are renamed, geometry and style columns get their stored names, and the
 * selection table becomes the real table filtered by row id. Visiting a SelectBlock pushes a
 * QueryContext, which nested visits and the onWhere and constructSelect hooks read from the back
 * of m_contexts. Row numbers are first written with a unique placeholder ordering, which
 * correctRowNumber replaces once the query's text is complete. Errors, dependencies and columns
 * are collected along the way, and setSelection must come before the visit.
 */
#include <norvia/engine/SqliteStringBuilder.h>

#include <norvia/engine/EngineCache.h>
#include <norvia/engine/EngineConversions.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/handles/Handles.h>
#include <norvia/core/sql/SqlRuntime.h>

#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace norvia::engine {

using namespace sql::ast;
using sql::fromSqlString;
using sql::toLowercase;
using sql::toSqlString;

namespace {

// Id128 gives 32 hexadecimal digits without braces or dashes. Such text may begin with a digit, so
// an alias made from it needs a leading letter or underscore.
std::wstring id32(const QUuid &id) { return toSqlString(id.toString(QUuid::Id128)); }

const QString &selectionName()
{
    static const QString name = dp::DataCatalogWithSelection::selectionTableName();
    return name;
}

// The new name keeps the spelling used in the query and adds to it: Area becomes ObjectArea, Round
// becomes RoundTo and Left becomes Left$.
struct RenamedFunction
{
    const wchar_t *lowercase;
    const wchar_t *suffix;
    bool prefixObject;
};

// Names here must be in lower case, because they are compared with the lowercased function name.
const RenamedFunction Renamed[] = {
    {L"area", L"", true},       {L"perimeter", L"", true},  {L"distance", L"", true}, {L"round", L"To", false},
    {L"left", L"$", false},     {L"right", L"$", false},    {L"instr", L"NoCase", false},
    {L"makevalid", L"Geo", false},
};

// Null leaves the operator to the ordinary path in visit(Operation). ContainsPart, Intersects and
// PartlyWithin share one function and so give the same answer.
const wchar_t *operatorFunction(sql::OperationCode code)
{
    switch (code) {
    case sql::Xor: return L"xor";
    case sql::Ampersand: return L"concat";
    case sql::Divide: return L"divide";
    case sql::IntegerDivide: return L"quotient";
    case sql::Mod: return L"modulo";
    case sql::Power: return L"involution";
    case sql::Contains: return L"ContainsCentroid";
    case sql::ContainsPart:
    case sql::Intersects:
    case sql::PartlyWithin: return L"GeometryIntersects";
    case sql::ContainsEntire: return L"GeometryContains";
    case sql::Within: return L"CentroidWithin";
    case sql::EntirelyWithin: return L"GeometryWithin";
    default: return nullptr;
    }
}

// The ranges are raw values of sql::OperationCode, so inserting or reordering enumerators changes
// which operators get a collation, without a compile error.
bool isCollated(sql::OperationCode code)
{
    return (code >= 5 && code <= 8) || (code >= 17 && code <= 19) || (code >= 21 && code <= 26);
}

// The search resumes after the inserted text, so a replacement that contains the sought text is
// not expanded again. The offset moves with each match that starts before it: with a 43-character
// match replaced by 13 characters, an offset of 100 becomes 70. Matches at or after the offset
// leave it alone.
void replaceAll(std::wstring &text, const std::wstring &from, const std::wstring &to, size_t *offset)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        if (offset && at < *offset)
            *offset = *offset + to.size() - from.size();
    }
}

} // namespace

SqliteStringBuilder::SqliteStringBuilder(const QSqlDatabase &database, QString collation,
                                         const sql::StringBuildContext *context)
    : sql::SqlStringBuilder(context), m_database(database), m_collation(std::move(collation))
{}

SqliteStringBuilder::~SqliteStringBuilder() = default;

// Fills two id sets, because the choice between them depends on the table's layout, which is asked
// for later in selectionRowIds. Without a data object or a cache both sets stay empty, and a query
// on the selection table then ends in an error.
void SqliteStringBuilder::setSelection(const dp::Selection &selection, EngineCache *cache)
{
    m_selectionIds.clear();
    m_selectionRecordIds.clear();
    m_selectionObject = selection.dataObject();
    if (!m_selectionObject || !cache)
        return;
    for (const dp::FeatureId &id : selection.ids()) {
        m_selectionIds.insert(cache->assignIdToInt(id));
        bool ok = false;
        const qlonglong record = id.toLongLong(&ok);
        // Record 0 is stored as row id 1. The upper bound keeps record + 1 from overflowing; ids
        // that are not numbers, or are negative, go into the first set only.
        if (ok && record >= 0 && record < std::numeric_limits<qlonglong>::max())
            m_selectionRecordIds.insert(record + 1);
    }
}

std::set<long long> SqliteStringBuilder::selectionRowIds() const
{
    if (!m_selectionObject)
        return {};
    return layoutOf(m_selectionObject->name()).rowIds == TableLayout::IdPlusOne ? m_selectionRecordIds
                                                                                 : m_selectionIds;
}

TableLayout SqliteStringBuilder::layoutOf(const QString &table) const
{
    return m_layouts ? m_layouts(table) : TableLayout();
}

// Looks only at the innermost query, so a qualifier that belongs to an outer query gets a default
// layout.
TableLayout SqliteStringBuilder::columnLayout(const ColumnReference &column) const
{
    if (m_contexts.empty() || m_contexts.back().tables.empty())
        return {};
    const auto &tables = m_contexts.back().tables;
    // An unqualified column is taken to belong to the first table of From, even when several are
    // listed.
    if (column.qualifier.empty())
        return layoutOf(fromSqlString(tables.front().name));
    for (const TablePrimary &table : tables) {
        // An alias hides the table's name: in "roads r", r.obj finds the layout of roads, while
        // roads.obj does not.
        const std::wstring &visible = table.alias.empty() ? table.name : table.alias;
        if (toLowercase(visible) == toLowercase(column.qualifier))
            return layoutOf(fromSqlString(table.name));
    }
    return {};
}

void SqliteStringBuilder::setError(std::shared_ptr<sql::SqlError> error)
{
    m_errors.clear();
    addError(std::move(error));
}

void SqliteStringBuilder::addError(std::shared_ptr<sql::SqlError> error) { m_errors.push_back(std::move(error)); }

void SqliteStringBuilder::addErrors(const std::vector<std::shared_ptr<sql::SqlSyntaxError>> &errors)
{
    for (const auto &error : errors)
        m_errors.push_back(error);
}

void SqliteStringBuilder::setErrors(const std::vector<std::shared_ptr<sql::SqlSyntaxError>> &errors)
{
    m_errors.clear();
    addErrors(errors);
}

// Functions outside the white list are only noted during the visit and become errors here, so this
// belongs after the tree has been visited. A second call adds them again.
void SqliteStringBuilder::addTranslateErrors()
{
    for (const QString &name : m_unsupported)
        m_errors.push_back(std::make_shared<sql::UnknownFunction>(toSqlString(name)));
}

QString SqliteStringBuilder::errorText() const
{
    QStringList lines;
    for (const auto &error : m_errors)
        lines << QString::fromStdString(error->message());
    return lines.join(QLatin1Char('\n'));
}

bool SqliteStringBuilder::hasSelectionAlias(const std::wstring &tableName) const
{
    return fromSqlString(tableName) == selectionName() && !m_contexts.empty()
           && !m_contexts.back().selectionAlias.empty();
}

// Ordering by a string constant is valid SQL, so text that still holds the placeholder can be
// prepared by expandAsterisk. The id is new for each SelectBlock, so replacing one query's
// placeholder leaves those of nested queries alone. A context must be on the stack.
std::wstring SqliteStringBuilder::orderById() const
{
    return L"Order By '" + id32(m_contexts.back().orderId) + L"'";
}

std::wstring SqliteStringBuilder::quoteName(const std::wstring &name) const
{
    return toSqlString(quoteIdentifier(fromSqlString(name)));
}

std::wstring SqliteStringBuilder::operationToString(sql::OperationCode code) const
{
    return code == sql::Concat ? L"||" : sql::SqlStringBuilder::operationToString(code);
}

// SQLite has no literal for an unknown truth value; NULL plays that part in its logic.
std::wstring SqliteStringBuilder::ternaryToString(sql::TernaryLogic::Value value) const
{
    return value == sql::TernaryLogic::Unknown ? L"NULL" : sql::SqlStringBuilder::ternaryToString(value);
}

void SqliteStringBuilder::visit(const SelectBlock &node)
{
    // The tables are gathered before the base class visits the block, so columns can be resolved
    // whatever order the clauses are visited in.
    QueryContext context;
    context.orderId = QUuid::createUuid();
    for (const Node &item : node.from) {
        const TablePrimary *table = item.as<TablePrimary>();
        // Other kinds of From items are passed over and take no part in finding a column's layout.
        if (!table)
            continue;
        TablePrimary visible = *table;
        if (fromSqlString(table->name) == selectionName()) {
            // The row filter added in onWhere needs a name to qualify the id column with, so a
            // selection table without an alias gets a generated one.
            context.selectionAlias =
                table->alias.empty() ? L"_" + id32(QUuid::createUuid()) : table->alias;
            m_idUsed = true;
            visible.alias = context.selectionAlias;
            // Storing the real table's name lets columnLayout find the geometry and style columns
            // of the selected data.
            if (m_selectionObject)
                visible.name = toSqlString(m_selectionObject->name());
        }
        context.tables.push_back(visible);
    }
    m_contexts.push_back(std::move(context));
    // The context has just been pushed, so a size of 1 means the outermost query; grouping inside
    // a subquery does not set the flag.
    if (m_contexts.size() == 1 && !node.grouping.empty())
        m_aggregate = true;
    sql::SqlStringBuilder::visit(node);
    // This has to sit between the visit and the pop: it edits the text that the visit left on top
    // of the stack, and it needs this context's order id and tables.
    correctRowNumber(node);
    m_contexts.pop_back();
}

// Dependencies take in the tables of every nesting level, while m_primaries takes only those of
// the outermost query. For the selection table both record the replaced name, not the one in the
// query.
void SqliteStringBuilder::visit(const TablePrimary &node)
{
    if (!hasSelectionAlias(node.name)) {
        if (m_needDependencies) {
            m_dependencies.push_back(node);
            if (m_contexts.size() <= 1)
                m_primaries.push_back(node);
        }
        sql::SqlStringBuilder::visit(node);
        return;
    }
    TablePrimary replaced;
    replaced.alias = m_contexts.back().selectionAlias;
    replaced.name = node.name;
    // With nothing selected the selection's own name stays in the text and an error is added, so
    // errors have to be checked before the text is run.
    if (m_selectionObject && !m_selectionIds.empty())
        replaced.name = toSqlString(m_selectionObject->name());
    else
        addError(std::make_shared<sql::SelectionTableIsAbsent>());
    if (m_needDependencies) {
        m_dependencies.push_back(replaced);
        if (m_contexts.size() <= 1)
            m_primaries.push_back(replaced);
    }
    sql::SqlStringBuilder::visit(replaced);
}

std::wstring SqliteStringBuilder::onFrom(const std::wstring &text)
{
    // onWhere compares its text with this length to see whether a condition follows the From part.
    m_fromMark = text.size();
    return text;
}

std::wstring SqliteStringBuilder::onWhere(const std::wstring &text)
{
    std::wstring out = text;
    const std::set<long long> ids = selectionRowIds();
    // An empty id set adds no filter at all, since the closing step below relies on at least one
    // id having been written.
    if (!m_contexts.empty() && !m_contexts.back().selectionAlias.empty() && !ids.empty() && m_selectionObject
        && !m_selectionIds.empty()) {
        static const std::wstring where = L" Where ";
        // For ids 3 and 7 and alias s, a query without a condition gains " Where s.rowid In
        // (3,7)", while " Where a Or b" becomes " Where (a Or b) And s.rowid In (3,7)".
        if (out.size() == m_fromMark) {
            out += where;
        } else if (out.compare(m_fromMark, where.size(), where) == 0) {
            // The existing condition in parentheses: "a Or b And filter" would filter b only.
            out.insert(m_fromMark + where.size(), 1, L'(');
            out += L") And ";
        } else {
            out += L" And ";
        }
        const QString idColumn = layoutOf(m_selectionObject->name()).idColumn;
        out += quoteName(m_contexts.back().selectionAlias) + L"."
               + (idColumn.isEmpty() ? std::wstring(L"rowid") : quoteName(toSqlString(idColumn))) + L" In (";
        for (const long long id : ids)
            out += std::to_wstring(id) + L",";
        // Turns the comma after the last id into the closing parenthesis.
        out.back() = L')';
    }
    m_fromMark = 0;
    return out;
}

std::wstring SqliteStringBuilder::constructSelect(const std::wstring &a, const std::wstring &b, const std::wstring &c,
                                                  const std::wstring &d)
{
    // Remembers where the first three parts of the outermost query end. correctRowNumber shifts
    // the value when a placeholder before it changes length.
    if (m_contexts.size() == 1)
        m_insertOffset = a.size() + b.size() + c.size();
    return sql::SqlStringBuilder::constructSelect(a, b, c, d);
}

void SqliteStringBuilder::visit(const ColumnReference &node)
{
    // A column qualified with the selection table's name must use the alias instead, since that
    // name no longer appears in the written From.
    if (fromSqlString(node.qualifier) == selectionName() && !m_contexts.empty()
        && !m_contexts.back().selectionAlias.empty()) {
        visitCorrectedColumn(ColumnReference{m_contexts.back().selectionAlias, node.name});
        return;
    }
    visitCorrectedColumn(node);
}

// Returns true when the column was written here, so the caller must not write it again. The
// qualifier is kept: with a geometry column named shape, r.obj becomes r.shape, and that resolved
// name is also what m_columns receives.
bool SqliteStringBuilder::visitGeo(const ColumnReference &column)
{
    const std::wstring name = toLowercase(column.name);
    if (name != L"obj" && name != L"object")
        return false;
    const TableLayout layout = columnLayout(column);
    const QString geometry = layout.geometryColumn.isEmpty() ? GeometryColumnName : layout.geometryColumn;
    visitImpl(ColumnReference{column.qualifier, toSqlString(geometry)});
    return true;
}

bool SqliteStringBuilder::visitStyle(const ColumnReference &column)
{
    const std::wstring name = toLowercase(column.name);
    if (name != L"style" && name != L"tr$$_rendition")
        return false;
    const TableLayout layout = columnLayout(column);
    const QString style = layout.styleColumn.isEmpty() ? StyleColumnName : layout.styleColumn;
    visitImpl(ColumnReference{column.qualifier, toSqlString(style)});
    return true;
}

void SqliteStringBuilder::visitCorrectedColumn(const ColumnReference &column)
{
    if (visitGeo(column) || visitStyle(column))
        return;
    // Noted after the geometry and style names have been ruled out; the selection filter sets the
    // same flag for itself in visit(SelectBlock).
    if (!m_idUsed && toLowercase(column.name) == L"rowid")
        m_idUsed = true;
    visitImpl(column);
}

void SqliteStringBuilder::visitImpl(const ColumnReference &column)
{
    sql::SqlStringBuilder::visit(column);
    if (m_needColumns)
        m_columns.push_back(column);
}

void SqliteStringBuilder::visit(const sql::ast::String &node) { push(sql::escape(node.text, L'\'')); }

void SqliteStringBuilder::visit(const Function &node)
{
    const std::wstring lower = toLowercase(node.name);
    if (lower == L"rownum") {
        // Inside a query the ordering is the placeholder, because the sort keys are translated
        // only after the select list. Outside one the window stays empty.
        push(L"row_number() Over (" + (m_contexts.empty() ? std::wstring() : orderById()) + L")");
        return;
    }
    // An empty white list turns the check off. Names are checked as written in the query, before
    // renaming, and rownum has already returned.
    if (!m_whiteList.empty() && m_whiteList.count(fromSqlString(node.name)) == 0)
        m_unsupported.insert(fromSqlString(node.name));
    for (const RenamedFunction &renamed : Renamed) {
        if (lower == renamed.lowercase) {
            // Renaming a copy leaves the tree unchanged, while the base class still translates the
            // arguments as usual.
            Function copy = node;
            copy.name = (renamed.prefixObject ? L"Object" : L"") + node.name + renamed.suffix;
            sql::SqlStringBuilder::visit(copy);
            return;
        }
    }
    sql::SqlStringBuilder::visit(node);
}

void SqliteStringBuilder::visit(const Operation &node)
{
    if (!node.unary()) {
        if (const wchar_t *function = operatorFunction(node.code)) {
            // The right operand is written first, so its columns, dependencies and errors are
            // collected before those of the left.
            const std::wstring right = write(node.right());
            const std::wstring left = write(node.left());
            // The inner parentheses keep each operand a single argument, even when it is a bare
            // subquery.
            push(std::wstring(function) + L"((" + left + L"),(" + right + L"))");
            return;
        }
    }
    // Binary operators that became function calls have already returned and get no collation.
    if (!m_collation.isEmpty() && isCollated(node.code)) {
        const std::wstring suffix = L" Collate " + toSqlString(m_collation);
        processOperation(node, [&suffix](const std::wstring &text) { return text + suffix; });
        return;
    }
    sql::SqlStringBuilder::visit(node);
}

std::wstring SqliteStringBuilder::sortSuffix(const SortKey &item) const
{
    std::wstring suffix;
    if (!item.ascending)
        suffix += L" Desc";
    // SQLite expects the direction before the null placement, as in " Desc Nulls Last". Zero
    // writes nothing, 1 means First and other values mean Last.
    if (item.nullsOrdering != 0)
        suffix += std::wstring(L" Nulls ") + (item.nullsOrdering == 1 ? L"First" : L"Last");
    return suffix;
}

// Gives the column names of a query in order, or an empty list when the database is closed, the
// handle is not SQLite's or the text cannot be prepared.
QStringList SqliteStringBuilder::expandAsterisk(const QString &queryText) const
{
    QStringList names;
    if (!m_database.isOpen())
        return names;
    const QVariant handle = m_database.driver()->handle();
    // The type name is checked first because the cast below would misread a handle of another
    // kind.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return names;
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    sqlite3_stmt *raw = nullptr;
    const QByteArray text = queryText.toUtf8();
    // Prepared only: the names are known without running the query.
    const bool prepared = db && sqlite3_prepare_v2(db, text.constData(), text.size(), &raw, nullptr) == SQLITE_OK;
    // Wrapped before the outcome is checked, so the early return leaves the statement to its owner
    // too.
    const handles::SqliteStatement statement(raw);
    if (!prepared)
        return names;
    for (int i = 0; i < sqlite3_column_count(raw); ++i) {
        // The origin is the table's own column name, so "a As b" gives a, which a window's
        // ordering can use. Computed columns have no origin and fall back to the result name.
        const char *origin = sqlite3_column_origin_name(raw, i);
        const char *name = origin && *origin ? origin : sqlite3_column_name(raw, i);
        names << QString::fromUtf8(name ? name : "");
    }
    return names;
}

// Resolves a sort key given as a position. Inside a window a bare number is a constant, so "Order
// By 2" over "a, b + 1 As c" has to become the expression b + 1. False means the key is not a
// usable position and the caller tries other readings.
bool SqliteStringBuilder::isIndex(const SortKey &item, const NodeList &selectList, const QString &queryText,
                                  std::wstring &out)
{
    const Number *number = item.key.as<Number>();
    if (!number || number->kind != 0)
        return false;
    bool ok = false;
    const int n = fromSqlString(number->text).toInt(&ok);
    if (!ok || n <= 0)
        return false;
    const bool asterisk = std::any_of(selectList.begin(), selectList.end(),
                                      [](const Node &entry) { return entry.as<QualifiedAsterisk>() != nullptr; });
    // Without an asterisk, positions match the select list one to one. An asterisk stands for an
    // unknown number of columns, so the query text has to be prepared to count them.
    if (!selectList.empty() && !asterisk) {
        if (int(selectList.size()) < n)
            return false;
        const Node &entry = selectList[size_t(n - 1)];
        // The entry's expression: an alias has no place in a window's ordering.
        const DerivedColumn *column = entry.as<DerivedColumn>();
        out = write(column ? column->expression : entry) + sortSuffix(item);
        return true;
    }
    const QStringList names = expandAsterisk(queryText);
    if (names.size() < n)
        return false;
    out = quoteName(toSqlString(names[n - 1])) + sortSuffix(item);
    return true;
}

// A window's ordering cannot see select aliases, so "Len(name) As n ... Order By n" needs
// Len(name) written out. A qualified name refers to a table column and is left alone; aliases are
// compared with case.
bool SqliteStringBuilder::isAlias(const SortKey &item, const NodeList &selectList, std::wstring &out)
{
    const ColumnReference *column = item.key.as<ColumnReference>();
    if (!column || !column->qualifier.empty() || column->name.empty())
        return false;
    for (const Node &entry : selectList) {
        const DerivedColumn *derived = entry.as<DerivedColumn>();
        if (derived && derived->alias == column->name) {
            out = write(derived->expression) + sortSuffix(item);
            return true;
        }
    }
    return false;
}

// Gives rownum the order of the query itself by copying its sort keys into the window. Without
// sort keys the clause is empty and the window becomes "Over ()".
void SqliteStringBuilder::correctRowNumber(const SelectBlock &query)
{
    const std::wstring placeholder = orderById();
    if (top().find(placeholder) == std::wstring::npos)
        return;
    // Taken while the placeholder is still in place, so the text is complete enough for
    // expandAsterisk to prepare.
    const QString queryText = fromSqlString(top());
    std::wstring clause;
    std::wstring prefix = L"Order By ";
    for (const Node &node : query.sort) {
        const SortKey *item = node.as<SortKey>();
        if (!item)
            continue;
        std::wstring text;
        // The order matters: a position first, then an alias, and only then the key written as it
        // stands.
        if (!isIndex(*item, query.select, queryText, text) && !isAlias(*item, query.select, text))
            text = write(Node(SortKey(*item)));
        // A key that expands to rownum, as in "rownum As n ... Order By n", brings the placeholder
        // with it. It is dropped and reported, since inserting it would leave the placeholder in
        // the final text.
        if (text.find(placeholder) != std::wstring::npos) {
            addError(std::make_shared<sql::CustomSqlError<sql::SqlSemanticError>>(
                sql::RowNumberOrderedByItselfError, L"rownum cannot order its own query"));
            continue;
        }
        clause += prefix + text;
        prefix = L",";
    }
    // Only the outermost query owns m_insertOffset, so replacements in nested queries must not
    // shift it.
    replaceAll(top(), placeholder, clause, m_contexts.size() == 1 ? &m_insertOffset : nullptr);
}

} // namespace norvia::engine
