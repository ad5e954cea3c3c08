#pragma once
// The syntax tree of the SQL dialect: 27 node kinds held by value in shared,
// immutable nodes. A Node is a cheap handle (copies share the node); a null
// Node stands for an absent part (no Where clause, no alias ...).
//
// Visitors have one visit per kind; NodeVisitor::doVisit dispatches on the
// kind held. A visitor that meets a kind it does not take calls faultAction(),
// which throws BadNodeTypeException unless the visitor says otherwise.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace norvia::sql {

// Operator codes of the dialect. 10 and 31 (quantified comparisons) are
// codes the parser never makes and the engine does not support.
enum OperationCode : int {
    NoOperation = 0,
    Or = 1,
    Xor = 2,
    And = 3,
    Not = 4,
    Equal = 5,
    NotEqual = 6,
    Less = 7,
    Greater = 8,
    IsNull = 9,
    QuantifiedAny = 10,
    Plus = 11,
    Minus = 12,
    Multiply = 13,
    Negate = 14,
    UnaryPlus = 15,
    Exists = 16,
    LessOrEqual = 17,
    GreaterOrEqual = 18,
    Like = 19,
    IsNotNull = 20,
    NotLike = 21,
    In = 22,
    NotIn = 23,
    Between = 24,
    NotBetween = 25,
    Is = 26,
    Concat = 27,        // ||
    Glob = 28,
    NotGlob = 29,
    IsNot = 30,
    QuantifiedAll = 31,
    Ampersand = 32,     // & (text concatenation)
    Regexp = 33,
    NotRegexp = 34,
    Divide = 35,        // /
    IntegerDivide = 36, // '\'
    Mod = 37,
    Power = 38,         // ^
    Contains = 39,
    ContainsPart = 40,
    ContainsEntire = 41,
    Intersects = 42,
    Within = 43,
    PartlyWithin = 44,
    EntirelyWithin = 45,
};
constexpr int OperationCodeCount = 46;

// Unary operations: Not, Negate, UnaryPlus, Exists (prefix), IsNull, IsNotNull (postfix).
bool isUnaryOperation(OperationCode code);

struct TernaryLogic
{
    enum Value { False = 0, Unknown = 1, True = 2 };
};

namespace ast {

#define NORVIA_SQL_NODE_KINDS(X)                                                                                      \
    X(ColumnReference)                                                                                                \
    X(ImplicitValue)                                                                                                  \
    X(DeleteStatement)                                                                                                \
    X(DerivedColumn)                                                                                                  \
    X(DerivedTable)                                                                                                   \
    X(ExplicitTable)                                                                                                  \
    X(FromSource)                                                                                                     \
    X(Function)                                                                                                       \
    X(InsertStatement)                                                                                                \
    X(IntoClause)                                                                                                     \
    X(JoinCondition)                                                                                                  \
    X(JoinNode)                                                                                                       \
    X(NamedColumnsJoin)                                                                                               \
    X(Number)                                                                                                         \
    X(Operation)                                                                                                      \
    X(QualifiedAsterisk)                                                                                              \
    X(QueryOperation)                                                                                                 \
    X(SelectBlock)                                                                                                    \
    X(Range)                                                                                                          \
    X(RowValueExpression)                                                                                             \
    X(RowValueExpressionList)                                                                                         \
    X(SetClause)                                                                                                      \
    X(SortKey)                                                                                                        \
    X(String)                                                                                                         \
    X(TablePrimary)                                                                                                   \
    X(TernaryLogicNode)                                                                                               \
    X(UpdateStatement)

#define NORVIA_SQL_DECLARE(Kind) struct Kind;
NORVIA_SQL_NODE_KINDS(NORVIA_SQL_DECLARE)
#undef NORVIA_SQL_DECLARE

class NodeVisitor;

template <class T>
struct IsNodeKind : std::false_type
{};
#define NORVIA_SQL_KIND_TRAIT(Kind)                                                                                  \
    template <>                                                                                                       \
    struct IsNodeKind<Kind> : std::true_type                                                                         \
    {};
NORVIA_SQL_NODE_KINDS(NORVIA_SQL_KIND_TRAIT)
#undef NORVIA_SQL_KIND_TRAIT

struct NodeBase
{
    virtual ~NodeBase();
    virtual void accept(NodeVisitor &visitor) const = 0;
    virtual bool isExpression() const = 0;
    virtual bool equals(const NodeBase &other) const = 0;
};

template <class T>
struct NodeImpl;

class Node
{
public:
    Node() = default;
    // Any node kind converts to a node holding a copy of it.
    template <class T, class = std::enable_if_t<IsNodeKind<T>::value>>
    Node(T value) : m_node(std::make_shared<const NodeImpl<T>>(std::move(value)))
    {}

    bool isNull() const { return !m_node; }
    explicit operator bool() const { return bool(m_node); }
    // A single expression (not a statement, query or clause).
    bool isExpression() const { return m_node && m_node->isExpression(); }
    void accept(NodeVisitor &visitor) const;
    // The value held when it is of kind T, else null.
    template <class T>
    const T *as() const
    {
        auto *impl = dynamic_cast<const NodeImpl<T> *>(m_node.get());
        return impl ? &impl->value : nullptr;
    }
    // The same tree (deep, by value).
    bool operator==(const Node &other) const;
    bool operator!=(const Node &other) const { return !(*this == other); }

private:
    std::shared_ptr<const NodeBase> m_node;
};

using NodeList = std::vector<Node>;

struct ColumnReference
{
    std::wstring qualifier; // empty: none
    std::wstring name;
    bool operator==(const ColumnReference &o) const { return qualifier == o.qualifier && name == o.name; }
};

// Null or Default where a value stands.
struct ImplicitValue
{
    enum Kind { Null = 0, Default = 1 };
    Kind kind = Null;
    bool operator==(const ImplicitValue &o) const { return kind == o.kind; }
};

struct String
{
    std::wstring text; // unquoted
    bool operator==(const String &o) const { return text == o.text; }
};

struct Number
{
    int kind = 0; // 0 integer, 1 decimal (point or exponent)
    std::wstring text;
    bool operator==(const Number &o) const { return kind == o.kind && text == o.text; }
};

struct TernaryLogicNode
{
    TernaryLogic::Value value = TernaryLogic::Unknown;
    bool operator==(const TernaryLogicNode &o) const { return value == o.value; }
};

struct Function
{
    std::wstring name;
    NodeList arguments;
    bool distinct = false; // Count(Distinct x)
    bool asterisk = false; // Count(*)
    bool operator==(const Function &o) const
    {
        return name == o.name && arguments == o.arguments && distinct == o.distinct && asterisk == o.asterisk;
    }
};

struct Operation
{
    OperationCode code = NoOperation;
    Node first;  // the operand of a unary operation
    Node second; // null for a unary operation
    const Node &left() const { return first; }
    const Node &right() const { return second; }
    bool unary() const { return isUnaryOperation(code); }
    bool operator==(const Operation &o) const { return code == o.code && first == o.first && second == o.second; }
};

// The bounds of Between: low And high.
struct Range
{
    Node low, high;
    bool operator==(const Range &o) const { return low == o.low && high == o.high; }
};

// (a, b, ...): an In list or one row of Values.
struct RowValueExpression
{
    NodeList values;
    bool operator==(const RowValueExpression &o) const { return values == o.values; }
};

// Values (..), (..)
struct RowValueExpressionList
{
    NodeList rows;
    bool operator==(const RowValueExpressionList &o) const { return rows == o.rows; }
};

struct QualifiedAsterisk
{
    std::wstring qualifier; // empty: every table
    bool operator==(const QualifiedAsterisk &o) const { return qualifier == o.qualifier; }
};

struct DerivedColumn
{
    Node expression;
    std::wstring alias;
    bool operator==(const DerivedColumn &o) const { return expression == o.expression && alias == o.alias; }
};

struct TablePrimary
{
    std::wstring name;
    std::wstring alias;
    bool operator==(const TablePrimary &o) const { return name == o.name && alias == o.alias; }
};

// A subquery in From: (query) alias.
struct DerivedTable
{
    Node query;
    std::wstring alias;
    bool operator==(const DerivedTable &o) const { return query == o.query && alias == o.alias; }
};

// Table name: every row of a table, as a query.
struct ExplicitTable
{
    std::wstring name;
    bool operator==(const ExplicitTable &o) const { return name == o.name; }
};

// A parenthesised join in From.
struct FromSource
{
    Node source;
    bool operator==(const FromSource &o) const { return source == o.source; }
};

struct JoinCondition
{
    Node condition;
    bool operator==(const JoinCondition &o) const { return condition == o.condition; }
};

struct NamedColumnsJoin
{
    std::vector<std::wstring> columns;
    bool operator==(const NamedColumnsJoin &o) const { return columns == o.columns; }
};

struct JoinNode
{
    enum Type { Inner = 0, Left = 1, Cross = 2 };
    Type type = Inner;
    bool natural = false;
    Node left, right;
    Node constraint; // JoinCondition, NamedColumnsJoin or null
    bool operator==(const JoinNode &o) const
    {
        return type == o.type && natural == o.natural && left == o.left && right == o.right
               && constraint == o.constraint;
    }
};

struct SortKey
{
    Node key;
    bool ascending = true;
    int nullsOrdering = 0; // 0 none, 1 first, 2 last
    bool operator==(const SortKey &o) const
    {
        return key == o.key && ascending == o.ascending && nullsOrdering == o.nullsOrdering;
    }
};

struct IntoClause
{
    std::wstring table;
    bool operator==(const IntoClause &o) const { return table == o.table; }
};

struct SelectBlock
{
    bool distinct = false;
    NodeList select; // DerivedColumn or QualifiedAsterisk
    NodeList from;   // TablePrimary, DerivedTable, JoinNode, FromSource
    Node where;
    NodeList grouping;
    Node having;
    NodeList sort; // SortKey
    Node into;     // IntoClause
    bool operator==(const SelectBlock &o) const
    {
        return distinct == o.distinct && select == o.select && from == o.from && where == o.where
               && grouping == o.grouping && having == o.having && sort == o.sort && into == o.into;
    }
};

// Union [All], Except, Intersect of two queries.
struct QueryOperation
{
    enum Kind { Union = 0, Except = 1, Intersect = 2 };
    Kind kind = Union;
    bool all = false;
    Node left, right;
    bool operator==(const QueryOperation &o) const
    {
        return kind == o.kind && all == o.all && left == o.left && right == o.right;
    }
};

struct InsertStatement
{
    Node table; // TablePrimary
    std::vector<std::wstring> columns;
    Node source; // RowValueExpressionList or a query
    bool operator==(const InsertStatement &o) const
    {
        return table == o.table && columns == o.columns && source == o.source;
    }
};

struct SetClause
{
    std::wstring column;
    Node value;
    bool operator==(const SetClause &o) const { return column == o.column && value == o.value; }
};

struct UpdateStatement
{
    Node table; // TablePrimary
    NodeList sets;
    Node where;
    bool operator==(const UpdateStatement &o) const { return table == o.table && sets == o.sets && where == o.where; }
};

struct DeleteStatement
{
    Node table; // TablePrimary
    Node where;
    bool operator==(const DeleteStatement &o) const { return table == o.table && where == o.where; }
};

class BadNodeTypeException : public std::logic_error
{
public:
    BadNodeTypeException() : std::logic_error("Unexpected syntax node") {}
};

class NodeVisitor
{
public:
    virtual ~NodeVisitor();
    void doVisit(const Node &node) { node.accept(*this); }
#define NORVIA_SQL_VISIT(Kind) virtual void visit(const Kind &node) = 0;
    NORVIA_SQL_NODE_KINDS(NORVIA_SQL_VISIT)
#undef NORVIA_SQL_VISIT
    // A kind the visitor does not take; throws BadNodeTypeException.
    virtual void faultAction();
};

// Every kind goes to faultAction.
class DefaultNodeVisitor : public NodeVisitor
{
public:
#define NORVIA_SQL_VISIT(Kind) void visit(const Kind &) override { faultAction(); }
    NORVIA_SQL_NODE_KINDS(NORVIA_SQL_VISIT)
#undef NORVIA_SQL_VISIT
};

// Runs a callable on a node of kind T; any other kind runs the fallback, or
// throws BadNodeTypeException without one.
template <class T>
class SingleTypeVisitor : public DefaultNodeVisitor
{
public:
    explicit SingleTypeVisitor(std::function<void(const T &)> action, std::function<void()> fallback = {})
        : m_action(std::move(action)), m_fallback(std::move(fallback))
    {}
    void visit(const T &node) override { m_action(node); }
    using DefaultNodeVisitor::visit;
    void faultAction() override
    {
        if (!m_fallback)
            throw BadNodeTypeException();
        m_fallback();
    }

private:
    std::function<void(const T &)> m_action;
    std::function<void()> m_fallback;
};

// The result of a callable on a node of kind T; other kinds as SingleTypeVisitor.
template <class T, class R>
class VisitorWithResult
{
public:
    explicit VisitorWithResult(std::function<R(const T &)> action, std::function<R()> fallback = {})
        : m_action(std::move(action)), m_fallback(std::move(fallback))
    {}
    R operator()(const Node &node) const
    {
        std::optional<R> result;
        SingleTypeVisitor<T> visitor([&](const T &value) { result = m_action(value); },
                                     m_fallback ? std::function<void()>([&] { result = m_fallback(); })
                                                : std::function<void()>());
        visitor.doVisit(node);
        return std::move(*result);
    }

private:
    std::function<R(const T &)> m_action;
    std::function<R()> m_fallback;
};

template <class T>
struct NodeImpl : NodeBase
{
    explicit NodeImpl(T v) : value(std::move(v)) {}
    void accept(NodeVisitor &visitor) const override { visitor.visit(value); }
    bool isExpression() const override;
    bool equals(const NodeBase &other) const override
    {
        auto *same = dynamic_cast<const NodeImpl<T> *>(&other);
        return same && same->value == value;
    }
    T value;
};

template <class T>
bool NodeImpl<T>::isExpression() const
{
    return std::is_same_v<T, ColumnReference> || std::is_same_v<T, ImplicitValue>
           || std::is_same_v<T, String> || std::is_same_v<T, Number> || std::is_same_v<T, TernaryLogicNode>
           || std::is_same_v<T, Function> || std::is_same_v<T, Operation> || std::is_same_v<T, RowValueExpression>;
}

inline void Node::accept(NodeVisitor &visitor) const
{
    if (!m_node)
        visitor.faultAction();
    else
        m_node->accept(visitor);
}

inline bool Node::operator==(const Node &other) const
{
    if (!m_node || !other.m_node)
        return !m_node && !other.m_node;
    return m_node == other.m_node || m_node->equals(*other.m_node);
}

} // namespace ast
} // namespace norvia::sql
