#pragma once
// Writes a syntax tree as text of the dialect; subclasses write other
// dialects by overriding visits and hooks.
//
// Each visit pushes exactly one text on the builder's stack; a subclass may
// read and pop what a visit pushed (write() does both). A query is put
// together as constructSelect(select list, from part, where part, rest),
// where the hooks onFrom and onWhere see (and may change) the running text
// after its From and after its Where part. Names are written by quoteName,
// strings in apostrophes.

#include <norvia/sql/Ast.h>

#include <functional>
#include <string>
#include <vector>

namespace norvia::sql {

class StringBuildContext
{
public:
    virtual ~StringBuildContext();
};

// The text between two quote characters, the quote doubled inside.
std::wstring escape(const std::wstring &text, wchar_t quote);
// Lower case of ASCII and other letters.
std::wstring toLowercase(const std::wstring &text);
// A name as the dialect reads it back: plain, or in backquotes when it is
// not a plain identifier or is a keyword.
std::wstring dialectName(const std::wstring &name);

class SqlStringBuilder : public ast::NodeVisitor
{
public:
    explicit SqlStringBuilder(const StringBuildContext *context = nullptr);
    ~SqlStringBuilder() override;

    std::wstring buildString(const ast::Node &root);

#define NORVIA_SQL_VISIT(Kind) void visit(const ast::Kind &node) override;
    NORVIA_SQL_NODE_KINDS(NORVIA_SQL_VISIT)
#undef NORVIA_SQL_VISIT

protected:
    const StringBuildContext *context() const { return m_context; }

    void push(std::wstring text) { m_texts.push_back(std::move(text)); }
    std::wstring pop();
    std::wstring &top() { return m_texts.back(); }
    bool hasText() const { return !m_texts.empty(); }
    // Visits the node and takes its text off the stack.
    std::wstring write(const ast::Node &node);

    virtual std::wstring quoteName(const std::wstring &name) const;
    virtual std::wstring operationToString(OperationCode code) const;
    virtual std::wstring ternaryToString(TernaryLogic::Value value) const;

    // The running query text after From (select list and From part).
    virtual std::wstring onFrom(const std::wstring &text) { return text; }
    // The running query text after Where (empty part when there is none).
    virtual std::wstring onWhere(const std::wstring &text) { return text; }
    // The clause texts (with their leading space; empty when absent).
    virtual std::wstring onInto(const std::wstring &text) { return text; }
    virtual std::wstring onGroupBy(const std::wstring &text) { return text; }
    virtual std::wstring onOrderBy(const std::wstring &text) { return text; }
    virtual std::wstring onHaving(const std::wstring &text) { return text; }
    virtual std::wstring constructSelect(const std::wstring &a, const std::wstring &b, const std::wstring &c,
                                         const std::wstring &d);

    // Writes the operation and pushes it; the left operand's text (the one
    // whose collation a comparison uses) goes through decorate.
    void processOperation(const ast::Operation &operation,
                          const std::function<std::wstring(const std::wstring &)> &decorate);
    // The operand's text, parenthesised when it would not bind as the tree says.
    std::wstring operand(const ast::Operation &parent, const ast::Node &child);
    std::wstring list(const ast::NodeList &nodes, const wchar_t *separator = L", ");

private:
    const StringBuildContext *m_context;
    std::vector<std::wstring> m_texts;
};

} // namespace norvia::sql
