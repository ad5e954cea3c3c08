#pragma once
// Recursive-descent parser of the dialect (UTF-8 text):
//
//   Select [Distinct] items [From sources] [Where e] [Group By e, ..] [Having e]
//          [Order By e [Asc|Desc] [Nulls First|Last], ..] [Into name]
//          [Union [All] | Except | Intersect  query]
//   Insert Into t [(a, b)] Values (..), (..) | query
//   Update t Set a = e, .. [Where e]
//   Delete From t [Where e]
//   or a single expression.
//
// Keywords in any letter case. Strings in '..' or ".." (the quote doubled
// inside); names plain or in backquotes (a backquote doubled), so any field
// name can be written. A trailing ";" is allowed.
//
// parse() never throws for bad text: it answers false and keeps the errors.
// Nesting deeper than the context allows is an error, not a stack overflow.

#include <norvia/sql/Ast.h>
#include <norvia/sql/SqlErrors.h>

#include <memory>
#include <string>
#include <vector>

namespace norvia::sql {

class ParseContext
{
public:
    virtual ~ParseContext();
    // How deep expressions and queries may nest.
    virtual int maxDepth() const { return 256; }
};

class SqlParser
{
public:
    explicit SqlParser(const ParseContext *context = nullptr);

    bool parse(const std::string &utf8);
    const ast::Node &root() const { return m_root; }
    const std::vector<std::shared_ptr<SqlSyntaxError>> &errors() const { return m_errors; }

private:
    const ParseContext *m_context;
    ast::Node m_root;
    std::vector<std::shared_ptr<SqlSyntaxError>> m_errors;
};

} // namespace norvia::sql
