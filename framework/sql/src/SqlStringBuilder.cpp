/*
 * Turns a syntax tree back into text of the SQL dialect. buildString dispatches the root, and each
 * visit overload builds its node's text from its children and leaves exactly one string on
 * m_texts, which write or buildString takes off again. Parentheses are not read from the tree as
 * such: operand, list and several visits add them where the text would otherwise read back
 * differently. Names are quoted only when they could not stand bare. A Select additionally passes
 * its clauses through hooks, which can change the text before it is joined.
 */
#include <norvia/sql/SqlStringBuilder.h>

#include <QString>

#include <set>

namespace norvia::sql {

using namespace ast;

StringBuildContext::~StringBuildContext() = default;

// Wraps the text in the quote character and doubles each quote inside it, so it's with a single
// quote becomes 'it''s'. An empty text gives just the two quotes.
std::wstring escape(const std::wstring &text, wchar_t quote)
{
    std::wstring out(1, quote);
    for (const wchar_t c : text) {
        out += c;
        if (c == quote)
            out += quote;
    }
    out += quote;
    return out;
}

std::wstring toLowercase(const std::wstring &text)
{
    // Going through QString lowers letters beyond ASCII too, without depending on the C locale.
    return QString::fromStdWString(text).toLower().toStdWString();
}

namespace {

// Only ASCII letters, underscores and, after the first place, digits count as plain. So a1 passes,
// while 1a, a.b, an accented name and the empty name are refused and end up quoted.
bool isPlainName(const std::wstring &name)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_';
        const bool digit = c >= L'0' && c <= L'9';
        if (!(letter || (i > 0 && digit)))
            return false;
    }
    return true;
}

// The dialect's words that cannot be plain names (the parser's list and the
// contextual words of sorting and geography).
bool isDialectWord(const std::wstring &lower)
{
    // The words are stored in lower case, so the caller must lower its name first; "Select" passed
    // as it is would not be found.
    static const std::set<std::wstring> words{
        L"all",      L"and",      L"as",        L"asc",       L"between", L"by",     L"contains", L"cross",
        L"default",  L"delete",   L"desc",      L"distinct",  L"entirely", L"except", L"exists",  L"false",
        L"from",     L"glob",     L"group",     L"having",    L"in",      L"inner",  L"insert",   L"intersect",
        L"intersects", L"into",   L"is",        L"join",      L"left",    L"like",   L"mod",      L"natural",
        L"not",      L"null",     L"on",        L"or",        L"order",   L"outer",  L"partly",   L"regexp",
        L"select",   L"set",      L"true",      L"union",     L"unknown", L"update", L"using",    L"values",
        L"where",    L"within",   L"xor",       L"nulls",     L"first",   L"last",   L"part",     L"entire",
        L"right",    L"table"};
    return words.count(lower) != 0;
}

// True for the nodes whose text is a whole query. Callers use it to put a subquery in parentheses
// wherever a value or list item is expected.
bool isQuery(const Node &node)
{
    return node.as<SelectBlock>() || node.as<QueryOperation>() || node.as<ExplicitTable>();
}

// Operators of one binding level that SQLite also binds alike (or that
// become function calls there), so a left operand of the level needs no
// parentheses: a - b + c is (a - b) + c in both.
int leftChainGroup(OperationCode code)
{
    switch (code) {
    case Or:
    case Xor: return 1;
    case And: return 2;
    case Plus:
    case Minus: return 3;
    case Multiply:
    case Divide:
    case IntegerDivide:
    case Mod: return 4;
    case Ampersand:
    case Concat: return 5;
    // Comparisons, pattern tests and Power land here; 0 means that no mixing is allowed and only
    // the same-operator rule for left operands can apply.
    default: return 0;
    }
}

bool isPrefix(OperationCode code) { return code == Not || code == Negate || code == UnaryPlus || code == Exists; }

// Whether a child operation binds without parentheses where it stands.
bool bindsWithout(const Operation &parent, const Operation &child, bool isLeft)
{
    const auto postfix = [](OperationCode code) { return code == IsNull || code == IsNotNull; };
    // A postfix test takes only another postfix test bare. Everything else is wrapped, even a
    // sign: Is Null over -a gives (-a) Is Null.
    if (postfix(parent.code))
        return postfix(child.code); // a Is Null Is Not Null
    // Binary and postfix children of a prefix operator fail isPrefix and are wrapped, as in Not (a
    // = b) or -(a + b).
    if (parent.unary()) {
        // Prefix on prefix: "Not Not a", "- -a"; a sign does not take Not bare.
        return isPrefix(child.code) && !(parent.code != Not && child.code == Not);
    }
    // Signs and Exists bind tighter than any binary operator.
    if (child.code == Negate || child.code == UnaryPlus || child.code == Exists)
        return true;
    // Takes a left operand bare only within the parent's group. For a - b + c the parent Plus and
    // the child Minus are both in group 3, so nothing is added. For a * b + c the groups are 4 and
    // 3, which gives (a * b) + c. On the right side this branch is skipped, so a - (b + c) keeps
    // the parentheses it depends on.
    if (isLeft) {
        const int group = leftChainGroup(parent.code);
        if (group != 0)
            return leftChainGroup(child.code) == group;
        // a = b = c, a Is Null Is Null: the same operator chained on the left.
        return child.code == parent.code && parent.code != Power;
    }
    // a ^ b ^ c is a ^ (b ^ c).
    return parent.code == Power && child.code == Power;
}

} // namespace

std::wstring dialectName(const std::wstring &name)
{
    // Lower case is used only for the lookup; the name itself is returned in its own spelling. A
    // name such as Select comes out in backticks, and a backtick inside a name is doubled by
    // escape.
    if (isPlainName(name) && !isDialectWord(toLowercase(name)))
        return name;
    return escape(name, L'`');
}

SqlStringBuilder::SqlStringBuilder(const StringBuildContext *context) : m_context(context) {}
SqlStringBuilder::~SqlStringBuilder() = default;

std::wstring SqlStringBuilder::buildString(const Node &root)
{
    // The stack starts empty for each tree, so one builder can write several trees in turn.
    m_texts.clear();
    doVisit(root);
    return pop();
}

std::wstring SqlStringBuilder::pop()
{
    // Relies on the visit just run having pushed a text; calling back on an empty stack is
    // undefined. A new visit overload must therefore push once on every path that does not throw.
    std::wstring text = std::move(m_texts.back());
    m_texts.pop_back();
    return text;
}

// Takes the child's text off the stack at once, so siblings never pile up there and a parent can
// join the pieces in any order it needs.
std::wstring SqlStringBuilder::write(const Node &node)
{
    doVisit(node);
    return pop();
}

// The visits send column, table and alias names through here, but not function names, which are
// written bare.
std::wstring SqlStringBuilder::quoteName(const std::wstring &name) const { return dialectName(name); }

std::wstring SqlStringBuilder::operationToString(OperationCode code) const
{
    // Minus and Negate share one sign, as do Plus and UnaryPlus; processOperation tells them apart
    // by where it puts the sign. There is no default branch, so compilers can warn when a new code
    // lacks its text.
    switch (code) {
    case Or: return L"Or";
    case Xor: return L"Xor";
    case And: return L"And";
    case Not: return L"Not";
    case Equal: return L"=";
    case NotEqual: return L"<>";
    case Less: return L"<";
    case Greater: return L">";
    case IsNull: return L"Is Null";
    case IsNotNull: return L"Is Not Null";
    case Plus: return L"+";
    case Minus: return L"-";
    case Multiply: return L"*";
    case Negate: return L"-";
    case UnaryPlus: return L"+";
    case Exists: return L"Exists";
    case LessOrEqual: return L"<=";
    case GreaterOrEqual: return L">=";
    case Like: return L"Like";
    case NotLike: return L"Not Like";
    case In: return L"In";
    case NotIn: return L"Not In";
    case Between: return L"Between";
    case NotBetween: return L"Not Between";
    case Is: return L"Is";
    case IsNot: return L"Is Not";
    case Concat: return L"||";
    case Glob: return L"Glob";
    case NotGlob: return L"Not Glob";
    case Ampersand: return L"&";
    case Regexp: return L"Regexp";
    case NotRegexp: return L"Not Regexp";
    case Divide: return L"/";
    case IntegerDivide: return L"\\";
    case Mod: return L"Mod";
    case Power: return L"^";
    case Contains: return L"Contains";
    case ContainsPart: return L"Contains Part";
    case ContainsEntire: return L"Contains Entire";
    case Intersects: return L"Intersects";
    case Within: return L"Within";
    case PartlyWithin: return L"Partly Within";
    case EntirelyWithin: return L"Entirely Within";
    case QuantifiedAny: return L"Any";
    case QuantifiedAll: return L"All";
    // Leaves the switch for the throw below, so an operation that was never given a code cannot be
    // written as text.
    case NoOperation: break;
    }
    throw BadNodeTypeException();
}

std::wstring SqlStringBuilder::ternaryToString(TernaryLogic::Value value) const
{
    switch (value) {
    case TernaryLogic::False: return L"False";
    case TernaryLogic::True: return L"True";
    // Unlike an operation code, a value outside the known ones does not throw but is written as
    // Unknown.
    case TernaryLogic::Unknown: break;
    }
    return L"Unknown";
}

// Joins the items with the separator between them only; an empty list gives an empty text. Queries
// are wrapped one by one, so a scalar subquery among select items reads (Select Max(v) From t).
std::wstring SqlStringBuilder::list(const NodeList &nodes, const wchar_t *separator)
{
    std::wstring text;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i)
            text += separator;
        const Node &node = nodes[i];
        text += isQuery(node) ? L"(" + write(node) + L")" : write(node);
    }
    return text;
}

std::wstring SqlStringBuilder::operand(const Operation &parent, const Node &child)
{
    const std::wstring text = write(child);
    if (isQuery(child))
        return L"(" + text + L")";
    if (const Operation *op = child.as<Operation>()) {
        // The side is found by comparing addresses, so the child passed in must be the operation's
        // own member. A copy of the first operand would count as a right one, and a - b - c would
        // be written (a - b) - c.
        if (!bindsWithout(parent, *op, &child == &parent.first))
            return L"(" + text + L")";
    }
    return text;
}

// Writes prefix, postfix and binary operations. The decorate function sees only the first operand,
// after any parentheses were added to it, and its result takes that operand's place.
void SqlStringBuilder::processOperation(const Operation &operation,
                                        const std::function<std::wstring(const std::wstring &)> &decorate)
{
    const std::wstring op = operationToString(operation.code);
    const std::wstring first = decorate(operand(operation, operation.first));
    switch (operation.code) {
    case Not:
    case Exists:
        push(op + L" " + first);
        return;
    // Other operands follow the sign directly, as in -a or -(a + b).
    case Negate:
    case UnaryPlus:
        // A space keeps "- -a" from reading as a comment.
        push(op + (first.empty() || first[0] == L'-' || first[0] == L'+' ? L" " : L"") + first);
        return;
    case IsNull:
    case IsNotNull:
        push(first + L" " + op);
        return;
    default:
        break;
    }
    std::wstring second;
    // A range writes itself as "low And high" and a row brings its own parentheses, so both follow
    // the operator as they are.
    if (operation.second.as<Range>() || operation.second.as<RowValueExpression>())
        second = write(operation.second);
    else
        second = operand(operation, operation.second);
    push(first + L" " + op + L" " + second);
}

void SqlStringBuilder::visit(const Operation &node)
{
    processOperation(node, [](const std::wstring &text) { return text; });
}

void SqlStringBuilder::visit(const ColumnReference &node)
{
    // Qualifier and name are quoted separately. A dot inside a single name thus stays distinct
    // from the separator: `a.b` is one name, a.b is two.
    push(node.qualifier.empty() ? quoteName(node.name) : quoteName(node.qualifier) + L"." + quoteName(node.name));
}

void SqlStringBuilder::visit(const ImplicitValue &node)
{
    push(node.kind == ImplicitValue::Default ? L"Default" : L"Null");
}

void SqlStringBuilder::visit(const String &node) { push(escape(node.text, L'\'')); }
// The number's text is passed on unchanged, so 1.5e3 is neither rounded nor reformatted.
void SqlStringBuilder::visit(const Number &node) { push(node.text); }
void SqlStringBuilder::visit(const TernaryLogicNode &node) { push(ternaryToString(node.value)); }

void SqlStringBuilder::visit(const Function &node)
{
    // rownum is read without parentheses, in any letter case, and must be written so too. With
    // arguments or an asterisk it is treated as an ordinary call.
    if (node.arguments.empty() && !node.asterisk && toLowercase(node.name) == L"rownum") {
        push(node.name);
        return;
    }
    // The name is not quoted, since functions such as Left and Right share their names with
    // dialect words and quoteName would put them in backticks.
    std::wstring text = node.name + L"(";
    if (node.asterisk)
        text += L"*";
    else if (node.distinct)
        text += L"Distinct ";
    text += list(node.arguments) + L")";
    push(text);
}

void SqlStringBuilder::visit(const Range &node)
{
    // And separates the two bounds, so a bound that is itself an operation is wrapped; otherwise
    // an And inside it could be taken for the separator. This covers signs too: a negated x is
    // written (-x).
    auto bound = [this](const Node &value) {
        const std::wstring text = write(value);
        return value.as<Operation>() || isQuery(value) ? L"(" + text + L")" : text;
    };
    const std::wstring low = bound(node.low);
    push(low + L" And " + bound(node.high));
}

void SqlStringBuilder::visit(const RowValueExpression &node) { push(L"(" + list(node.values) + L")"); }
// The rows bring their own parentheses, which gives Values (1, 'x'), (2, Null).
void SqlStringBuilder::visit(const RowValueExpressionList &node) { push(L"Values " + list(node.rows)); }

void SqlStringBuilder::visit(const QualifiedAsterisk &node)
{
    push(node.qualifier.empty() ? L"*" : quoteName(node.qualifier) + L".*");
}

void SqlStringBuilder::visit(const DerivedColumn &node)
{
    std::wstring text = isQuery(node.expression) ? L"(" + write(node.expression) + L")" : write(node.expression);
    if (!node.alias.empty())
        text += L" As " + quoteName(node.alias);
    push(text);
}

void SqlStringBuilder::visit(const TablePrimary &node)
{
    // As is always written before an alias, also when the parsed text left it out: "t p" comes
    // back as t As p.
    push(node.alias.empty() ? quoteName(node.name) : quoteName(node.name) + L" As " + quoteName(node.alias));
}

void SqlStringBuilder::visit(const DerivedTable &node)
{
    std::wstring text = L"(" + write(node.query) + L")";
    if (!node.alias.empty())
        text += L" As " + quoteName(node.alias);
    push(text);
}

// isQuery counts this node as a query, so this text is wrapped when it stands as an operand or
// list item.
void SqlStringBuilder::visit(const ExplicitTable &node) { push(L"Select * From " + quoteName(node.name)); }
// Keeps a grouped join together. JoinNode adds no parentheses of its own, so this node is what
// preserves t Join (u Join w).
void SqlStringBuilder::visit(const FromSource &node) { push(L"(" + write(node.source) + L")"); }
void SqlStringBuilder::visit(const JoinCondition &node) { push(L"On " + write(node.condition)); }

void SqlStringBuilder::visit(const NamedColumnsJoin &node)
{
    std::wstring text = L"Using (";
    for (size_t i = 0; i < node.columns.size(); ++i)
        text += (i ? L", " : L"") + quoteName(node.columns[i]);
    push(text + L")");
}

void SqlStringBuilder::visit(const JoinNode &node)
{
    std::wstring text = write(node.left);
    if (node.natural)
        text += L" Natural";
    // Types other than Left and Cross are written as a plain Join, and Left Outer Join is
    // shortened to Left Join. Natural has to come before the type, as in Natural Left Join.
    text += node.type == JoinNode::Left ? L" Left Join " : node.type == JoinNode::Cross ? L" Cross Join " : L" Join ";
    text += write(node.right);
    if (node.constraint)
        text += L" " + write(node.constraint);
    push(text);
}

void SqlStringBuilder::visit(const SortKey &node)
{
    std::wstring text = isQuery(node.key) ? L"(" + write(node.key) + L")" : write(node.key);
    // Ascending order is the default and is left unwritten. For nulls, 0 writes nothing, 1 writes
    // First and other values write Last.
    if (!node.ascending)
        text += L" Desc";
    if (node.nullsOrdering != 0)
        text += node.nullsOrdering == 1 ? L" Nulls First" : L" Nulls Last";
    push(text);
}

void SqlStringBuilder::visit(const IntoClause &node) { push(L"Into " + quoteName(node.table)); }

// Each clause carries its own leading space, so the parts join without separators and an absent
// clause leaves no gap.
std::wstring SqlStringBuilder::constructSelect(const std::wstring &a, const std::wstring &b, const std::wstring &c,
                                               const std::wstring &d)
{
    return a + b + c + d;
}

void SqlStringBuilder::visit(const SelectBlock &node)
{
    // Every part is written before the hooks run, so the hooks of subqueries
    // are done by then.
    const std::wstring select = std::wstring(L"Select ") + (node.distinct ? L"Distinct " : L"") + list(node.select);
    const std::wstring from = node.from.empty() ? std::wstring() : L" From " + list(node.from);
    const std::wstring where = node.where ? L" Where " + write(node.where) : std::wstring();
    const std::wstring group = node.grouping.empty() ? std::wstring() : L" Group By " + list(node.grouping);
    const std::wstring having = node.having ? L" Having " + write(node.having) : std::wstring();
    const std::wstring order = node.sort.empty() ? std::wstring() : L" Order By " + list(node.sort);
    const std::wstring into = node.into ? L" " + write(node.into) : std::wstring();

    // onFrom gets the text from Select up to the sources, not the From clause alone. What it
    // returns is cut at the length of the select part, so a hook that changes the length of that
    // part shifts the cut.
    std::wstring running = onFrom(select + from);
    // With "Select a" (8 characters) and " From t", the cut at 8 gives back " From t". The minimum
    // keeps substr from throwing when a hook returns a text shorter than that.
    const std::wstring fromPart = running.substr(std::min(select.size(), running.size()));
    // The hook also runs when the query has no condition, and then sees a text that ends with the
    // sources. In the example above the next cut is at 8 + 7 = 15.
    running = onWhere(running + where);
    const std::wstring wherePart = running.substr(std::min(select.size() + fromPart.size(), running.size()));
    push(constructSelect(select, fromPart, wherePart,
                         onGroupBy(group) + onHaving(having) + onOrderBy(order) + onInto(into)));
}

void SqlStringBuilder::visit(const QueryOperation &node)
{
    // A compound on the left needs no parentheses, because set operations are read from left to
    // right. The all flag matters only for Union; Except and Intersect are written the same with
    // or without it.
    const std::wstring left = write(node.left);
    const wchar_t *op = node.kind == QueryOperation::Except      ? L" Except "
                        : node.kind == QueryOperation::Intersect ? L" Intersect "
                        : node.all                               ? L" Union All "
                                                                 : L" Union ";
    // A compound on the right keeps its own grouping.
    const std::wstring right = node.right.as<QueryOperation>() ? L"(" + write(node.right) + L")" : write(node.right);
    push(left + op + right);
}

void SqlStringBuilder::visit(const InsertStatement &node)
{
    std::wstring text = L"Insert Into " + write(node.table);
    // Without named columns the list is left out altogether, since empty parentheses would not be
    // valid.
    if (!node.columns.empty()) {
        text += L" (";
        for (size_t i = 0; i < node.columns.size(); ++i)
            text += (i ? L", " : L"") + quoteName(node.columns[i]);
        text += L")";
    }
    push(text + L" " + write(node.source));
}

void SqlStringBuilder::visit(const SetClause &node)
{
    // Only a query is wrapped here; an operation stands bare, as in a = a + 1.
    const std::wstring value = isQuery(node.value) ? L"(" + write(node.value) + L")" : write(node.value);
    push(quoteName(node.column) + L" = " + value);
}

void SqlStringBuilder::visit(const UpdateStatement &node)
{
    std::wstring text = L"Update " + write(node.table) + L" Set " + list(node.sets);
    // Without a condition no Where is written, and the statement then applies to every row of the
    // table.
    if (node.where)
        text += L" Where " + write(node.where);
    push(text);
}

void SqlStringBuilder::visit(const DeleteStatement &node)
{
    std::wstring text = L"Delete From " + write(node.table);
    // As with Update, a missing condition makes the statement cover the whole table.
    if (node.where)
        text += L" Where " + write(node.where);
    push(text);
}

} // namespace norvia::sql
