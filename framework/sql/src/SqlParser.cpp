/*
 * Turns the text of one statement or expression into a syntax tree in two passes. The lexer splits
 * the whole text into tokens closed by an End token; the parser then walks them with a single
 * index, where each grammar level calls the next tighter-binding one and builds its node from the
 * results. A syntax error in either pass is thrown as a Failure, which parse() turns into an entry
 * of the error list. The parser's methods share the token index and a depth counter, and a method
 * that returns normally leaves the index just behind what it read.
 */
#include <norvia/sql/SqlParser.h>

#include <QChar>
#include <QString>

#include <set>

namespace norvia::sql {

ParseContext::~ParseContext() = default;

namespace {

using namespace ast;

enum class TokenType { End, Word, QuotedName, Text, Integer, Decimal, Symbol };

struct Token
{
    // A default token is the End marker; tokens() relies on this when the text runs out.
    TokenType type = TokenType::End;
    std::wstring text; // words as written, names and strings unquoted, symbols
    // Index of the token's first character, counted from 0.
    size_t position = 0;
};

// Words that end an expression or a list and so cannot stand as plain names.
const std::set<std::wstring> &reservedWords()
{
    // Stored in lower case, so a word must be lowered before the lookup. Part, entire, nulls,
    // first and last are absent and still work as plain column names; the parser tests for them
    // just where they can have a meaning.
    static const std::set<std::wstring> words{
        L"all",       L"and",     L"as",      L"asc",       L"between", L"by",       L"contains", L"cross",
        L"default",   L"delete",  L"desc",    L"distinct",  L"entirely", L"except",  L"exists",   L"false",
        L"from",      L"glob",    L"group",   L"having",    L"in",      L"inner",    L"insert",   L"intersect",
        L"intersects", L"into",   L"is",      L"join",      L"left",    L"like",     L"mod",      L"natural",
        L"not",       L"null",    L"on",      L"or",        L"order",   L"outer",    L"partly",   L"regexp",
        L"select",    L"set",     L"true",    L"union",     L"unknown", L"update",   L"using",    L"values",
        L"where",     L"within",  L"xor"};
    return words;
}

// The ASCII range is split off first because std::isalpha is defined only for values that fit an
// unsigned char; other letters go to QChar.
bool isNameStart(char32_t c) { return c == U'_' || (c < 0x80 ? std::isalpha(int(c)) != 0 : QChar::isLetter(c)); }
bool isNamePart(char32_t c)
{
    // Digits and $ may continue a name but not start it: a$1 is one word, while $a ends in
    // symbol() as an unexpected character.
    return isNameStart(c) || c == U'$' || (c < 0x80 ? std::isdigit(int(c)) != 0 : QChar::isLetterOrNumber(c));
}

// Carries an error out of the recursion. parse() catches it for good; queryOrExpression() catches
// it to try another reading.
struct Failure
{
    std::shared_ptr<SqlSyntaxError> error;
};

// Messages count positions from 1, so a fault at index 0 ends in "at 1". Being noreturn, it can
// close a branch of a method that must return a value.
[[noreturn]] void fail(int type, const std::wstring &text, size_t position)
{
    throw Failure{std::make_shared<SqlSyntaxError>(type, text + L" at " + std::to_wstring(position + 1))};
}

// Good for one call of tokens(): m_pos stays at the end of the text, so a second call would yield
// a lone End token.
class Lexer
{
public:
    explicit Lexer(std::wstring text) : m_text(std::move(text)) {}

    std::vector<Token> tokens()
    {
        std::vector<Token> out;
        for (;;) {
            skipBlank();
            Token token;
            token.position = m_pos;
            if (m_pos >= m_text.size()) {
                // The End token's position is the text length, so for "a +" a missing operand is
                // reported at 3 + 1 = 4.
                out.push_back(token);
                return out;
            }
            const char32_t c = m_text[m_pos];
            if (isNameStart(c)) {
                token.type = TokenType::Word;
                while (m_pos < m_text.size() && isNamePart(m_text[m_pos]))
                    token.text += m_text[m_pos++];
            } else if (c == U'`') {
                token.type = TokenType::QuotedName;
                token.text = quoted(L'`', UnterminatedNameError, L"Unterminated name");
                // Refusing empty backquotes here keeps names non-empty, which lets optionalAlias()
                // use an empty string for "no alias".
                if (token.text.empty())
                    fail(UnexpectedTokenError, L"Empty name", token.position);
            } else if (c == U'\'' || c == U'"') {
                token.type = TokenType::Text;
                token.text = quoted(wchar_t(c), UnterminatedStringError, L"Unterminated string");
            } else if (std::isdigit(int(c < 0x80 ? c : 0)) || (c == U'.' && digitAt(m_pos + 1))) {
                // Taken for a digit, or for a point directly before one: .5 is a number, while the
                // point in a.b goes to symbol().
                number(token);
            } else {
                symbol(token);
            }
            // Each branch has moved m_pos by at least one character, which is what brings the loop
            // to its end.
            out.push_back(std::move(token));
        }
    }

private:
    bool digitAt(size_t i) const { return i < m_text.size() && m_text[i] < 0x80 && std::isdigit(int(m_text[i])); }

    void skipBlank()
    {
        // Loops because blanks and comments may alternate before the next token.
        while (m_pos < m_text.size()) {
            const wchar_t c = m_text[m_pos];
            if (c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v') {
                ++m_pos;
            } else if (c == L'-' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == L'-') {
                // Stops on the line feed, which the next round skips as a blank. A comment on the
                // last line just runs to the end of the text.
                while (m_pos < m_text.size() && m_text[m_pos] != L'\n')
                    ++m_pos;
            } else if (c == L'/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == L'*') {
                const size_t end = m_text.find(L"*/", m_pos + 2);
                if (end == std::wstring::npos)
                    fail(UnexpectedEndError, L"Unterminated comment", m_pos);
                m_pos = end + 2;
            } else {
                return;
            }
        }
    }

    // Expects m_pos on the opening quote and leaves it behind the closing one. The error is
    // reported at the opening quote, since the end of the text would not show which one was left
    // open.
    std::wstring quoted(wchar_t quote, int errorType, const wchar_t *message)
    {
        const size_t start = m_pos++;
        std::wstring text;
        for (;;) {
            if (m_pos >= m_text.size())
                fail(errorType, message, start);
            const wchar_t c = m_text[m_pos++];
            if (c == quote) {
                // A doubled quote stands for one: in 'it''s' the second quote is followed by a
                // third, so one is added and reading goes on, giving it's.
                if (m_pos < m_text.size() && m_text[m_pos] == quote) {
                    text += quote;
                    ++m_pos;
                    continue;
                }
                return text;
            }
            text += c;
        }
    }

    void number(Token &token)
    {
        token.type = TokenType::Integer;
        while (digitAt(m_pos))
            token.text += m_text[m_pos++];
        // A point makes the number a Decimal even without digits behind it, as in "1.".
        if (m_pos < m_text.size() && m_text[m_pos] == L'.') {
            token.type = TokenType::Decimal;
            token.text += m_text[m_pos++];
            while (digitAt(m_pos))
                token.text += m_text[m_pos++];
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == L'e' || m_text[m_pos] == L'E')) {
            // Looks ahead with i and consumes nothing until a digit is certain. For 1e+5 i skips
            // the sign and lands on 5, then "e+" is appended in one piece and the digits follow.
            // For 1e or 1e+ m_pos stays on the e, which the check at the end rejects.
            size_t i = m_pos + 1;
            if (i < m_text.size() && (m_text[i] == L'+' || m_text[i] == L'-'))
                ++i;
            if (digitAt(i)) {
                token.type = TokenType::Decimal;
                token.text.append(m_text, m_pos, i - m_pos);
                m_pos = i;
                while (digitAt(m_pos))
                    token.text += m_text[m_pos++];
            }
        }
        // Without this, 12ab would split into the number 12 and a word that a select list takes as
        // its alias.
        if (m_pos < m_text.size() && isNamePart(m_text[m_pos]))
            fail(UnexpectedTokenError, L"Malformed number", token.position);
    }

    void symbol(Token &token)
    {
        static const wchar_t *const pairs[] = {L"<>", L"!=", L"<=", L">=", L"||"};
        token.type = TokenType::Symbol;
        // Pairs are tried before single characters; otherwise <= would become < and =. At the last
        // character compare() sees a shorter piece, which matches no pair.
        for (const wchar_t *pair : pairs) {
            if (m_text.compare(m_pos, 2, pair) == 0) {
                token.text = pair;
                m_pos += 2;
                return;
            }
        }
        const wchar_t c = m_text[m_pos];
        // The first halves ! and | are not in this list, so either of them standing alone is an
        // error.
        if (std::wstring(L"=<>+-*/\\^&(),.;").find(c) == std::wstring::npos)
            fail(InvalidCharacterError, L"Unexpected character", m_pos);
        token.text = std::wstring(1, c);
        ++m_pos;
    }

    std::wstring m_text;
    size_t m_pos = 0;
};

// Recursive descent over the token list, with one method per grammar rule. An accept method moves
// on when it matches and otherwise leaves the index alone, so alternatives can be tried in turn;
// an expect method throws instead.
class Parser
{
public:
    Parser(std::vector<Token> tokens, int maxDepth) : m_tokens(std::move(tokens)), m_maxDepth(maxDepth) {}

    Node parseRoot()
    {
        Node root;
        if (isWord(L"select"))
            root = query();
        else if (isSymbol(L"("))
            root = queryOrExpression();
        else if (isWord(L"insert"))
            root = insert();
        else if (isWord(L"update"))
            root = update();
        else if (isWord(L"delete"))
            root = remove();
        else
            root = expression();
        // One semicolon may close the text. Whatever follows it, even a second one, is reported as
        // unexpected.
        acceptSymbol(L";");
        if (current().type != TokenType::End)
            unexpected();
        return root;
    }

private:
    // "(" starts a parenthesised query or an expression; the query is tried first.
    Node queryOrExpression()
    {
        // Both readings must begin at the same token, so the index is kept for the second one.
        const size_t start = m_index;
        try {
            Node root = query();
            // The query counts only if it uses up the text. In (Select 1) + 2 it ends before the
            // +, so the whole is read again as an expression with the query as its left operand.
            if (isSymbol(L";") || current().type == TokenType::End)
                return root;
        } catch (const Failure &) {
        }
        // The first reading's error is dropped: when both readings fail, the one reported comes
        // from the expression.
        m_index = start;
        return expression();
    }

    // Held as a local by the methods through which the grammar recurses, so a level lasts as long
    // as the call. ((1)) read as an expression takes three levels: the outer expression and one
    // for each pair of parentheses.
    struct Depth
    {
        Depth(Parser &p) : parser(p)
        {
            // Counts before it tests, so with a limit of 256 level 256 still passes and level 257
            // fails.
            if (++parser.m_depth > parser.m_maxDepth)
                fail(NestingTooDeepError, L"Nesting too deep", parser.current().position);
        }
        ~Depth() { --parser.m_depth; }
        Parser &parser;
    };

    const Token &current() const { return m_tokens[m_index]; }
    // Clamped to the last token, so looking past the end yields End and callers need no bounds
    // check.
    const Token &peek(size_t ahead = 1) const { return m_tokens[std::min(m_index + ahead, m_tokens.size() - 1)]; }
    void advance()
    {
        // The index stops on End instead of running off the list; current() depends on that.
        if (m_index + 1 < m_tokens.size())
            ++m_index;
    }

    static bool wordIs(const Token &token, const wchar_t *word)
    {
        // The word to compare must be given in lower case. A backquoted name has another token
        // type and does not match, so `from` can be used as a name.
        return token.type == TokenType::Word && toLower(token.text) == word;
    }
    static std::wstring toLower(const std::wstring &text) { return QString::fromStdWString(text).toLower().toStdWString(); }

    bool isWord(const wchar_t *word) const { return wordIs(current(), word); }
    bool isSymbol(const wchar_t *symbol) const
    {
        return current().type == TokenType::Symbol && current().text == symbol;
    }
    bool acceptWord(const wchar_t *word)
    {
        if (!isWord(word))
            return false;
        advance();
        return true;
    }
    bool acceptSymbol(const wchar_t *symbol)
    {
        if (!isSymbol(symbol))
            return false;
        advance();
        return true;
    }
    [[noreturn]] void unexpected() const
    {
        const Token &t = current();
        // End has no text to quote and gets an error type of its own, which lets a caller tell
        // incomplete text from wrong text.
        if (t.type == TokenType::End)
            fail(UnexpectedEndError, L"Unexpected end of text", t.position);
        fail(UnexpectedTokenError, L"Unexpected \"" + t.text + L"\"", t.position);
    }
    void expectWord(const wchar_t *word)
    {
        if (!acceptWord(word))
            unexpected();
    }
    void expectSymbol(const wchar_t *symbol)
    {
        if (!acceptSymbol(symbol))
            unexpected();
    }

    bool isName() const
    {
        // A backquoted name passes whatever it says; a plain word passes unless it is reserved.
        const Token &t = current();
        return t.type == TokenType::QuotedName
               || (t.type == TokenType::Word && reservedWords().count(toLower(t.text)) == 0);
    }
    std::wstring name()
    {
        if (!isName())
            unexpected();
        std::wstring text = current().text;
        advance();
        return text;
    }
    std::wstring optionalAlias()
    {
        // After As a name is required. Without As a reserved word means there is no alias: in
        // "Select a From t" the word From is left for the next clause.
        if (acceptWord(L"as"))
            return name();
        return isName() ? name() : std::wstring();
    }

    // Queries.

    Node query()
    {
        Depth depth(*this);
        Node left = queryTerm();
        for (;;) {
            // The three operations bind equally and group to the left: a Union b Intersect c
            // becomes Intersect(Union(a, b), c). A fresh node per round keeps the All flag from
            // leaking into the next operation.
            QueryOperation operation;
            if (acceptWord(L"union")) {
                operation.kind = QueryOperation::Union;
                // All is read after Union alone; after Except or Intersect it makes queryTerm()
                // fail.
                operation.all = acceptWord(L"all");
            } else if (acceptWord(L"except")) {
                operation.kind = QueryOperation::Except;
            } else if (acceptWord(L"intersect")) {
                operation.kind = QueryOperation::Intersect;
            } else {
                return left;
            }
            operation.left = left;
            operation.right = queryTerm();
            left = operation;
        }
    }

    Node queryTerm()
    {
        // The parentheses leave no node of their own. The grouping shows in the tree's shape: in a
        // Except (b Union c) the union is the right operand.
        if (acceptSymbol(L"(")) {
            Node inner = query();
            expectSymbol(L")");
            return inner;
        }
        return selectBlock();
    }

    Node selectBlock()
    {
        // Clauses are tried once each in this fixed order. One that comes out of order stays
        // unread and is reported by whichever caller expects something else there.
        expectWord(L"select");
        SelectBlock query;
        query.distinct = acceptWord(L"distinct");
        // All is the default, so it is read and not recorded.
        if (!query.distinct)
            acceptWord(L"all");
        do
            query.select.push_back(selectItem());
        while (acceptSymbol(L","));
        if (acceptWord(L"from")) {
            do
                query.from.push_back(joined());
            while (acceptSymbol(L","));
        }
        if (acceptWord(L"where"))
            query.where = expression();
        if (acceptWord(L"group")) {
            expectWord(L"by");
            do
                query.grouping.push_back(expression());
            while (acceptSymbol(L","));
        }
        if (acceptWord(L"having"))
            query.having = expression();
        // The sort keys belong to this block: in a Union b Order By x they end up in b's node, not
        // in the union.
        if (acceptWord(L"order")) {
            expectWord(L"by");
            do
                query.sort.push_back(sortItem());
            while (acceptSymbol(L","));
        }
        if (acceptWord(L"into"))
            query.into = IntoClause{name()};
        return query;
    }

    Node selectItem()
    {
        if (acceptSymbol(L"*"))
            return QualifiedAsterisk{};
        if (isName() && peek().type == TokenType::Symbol && peek().text == L"." && peek(2).type == TokenType::Symbol
            && peek(2).text == L"*") {
            // The look-ahead is needed because primary() would read "t." as the start of a column
            // and then fail on the asterisk. name() takes the qualifier, and the two advances skip
            // the point and the asterisk.
            QualifiedAsterisk asterisk{name()};
            advance();
            advance();
            return asterisk;
        }
        DerivedColumn column;
        column.expression = expression();
        column.alias = optionalAlias();
        return column;
    }

    Node sortItem()
    {
        SortKey sort;
        sort.key = expression();
        // Asc and a key without a direction give the same node: both keep SortKey's default.
        if (acceptWord(L"desc"))
            sort.ascending = false;
        else
            acceptWord(L"asc");
        if (current().type == TokenType::Word && toLower(current().text) == L"nulls") {
            advance();
            if (acceptWord(L"first"))
                sort.nullsOrdering = 1;
            else if (acceptWord(L"last"))
                sort.nullsOrdering = 2;
            else
                unexpected();
        }
        return sort;
    }

    Node joined()
    {
        Depth depth(*this);
        // Joins group to the left: a Join b Join c becomes (a Join b) Join c. The words that open
        // a join are reserved, so the table before them cannot take one as its alias.
        Node left = tableReference();
        for (;;) {
            JoinNode join;
            join.natural = acceptWord(L"natural");
            if (acceptWord(L"left")) {
                join.type = JoinNode::Left;
                acceptWord(L"outer");
            } else if (acceptWord(L"cross")) {
                join.type = JoinNode::Cross;
            }
            // Inner is tried only if neither Left nor Cross was read, so "Left Inner Join" fails
            // at Inner.
            const bool inner = join.type == JoinNode::Inner && acceptWord(L"inner");
            if (!acceptWord(L"join")) {
                // Once one of the leading words has been read, Join must follow. If there was
                // none, the source simply ends here.
                if (join.natural || inner || join.type != JoinNode::Inner)
                    unexpected();
                return left;
            }
            join.left = left;
            join.right = tableReference();
            // The condition is optional; without On or Using the constraint stays as a new
            // JoinNode has it.
            if (acceptWord(L"on")) {
                join.constraint = JoinCondition{expression()};
            } else if (acceptWord(L"using")) {
                NamedColumnsJoin columns;
                expectSymbol(L"(");
                do
                    columns.columns.push_back(name());
                while (acceptSymbol(L","));
                expectSymbol(L")");
                join.constraint = columns;
            }
            left = join;
        }
    }

    Node tableReference()
    {
        if (acceptSymbol(L"(")) {
            if (isWord(L"select") || isSymbol(L"(")) {
                // A subquery, or a parenthesised join when "(" is followed by a table.
                if (isWord(L"select")) {
                    DerivedTable derived;
                    derived.query = query();
                    expectSymbol(L")");
                    derived.alias = optionalAlias();
                    return derived;
                }
            }
            // Keeps a parenthesised join together as one operand. For ((Select 1) a) the inner
            // parentheses become the derived table with its alias, and the outer pair becomes this
            // node.
            FromSource source{joined()};
            expectSymbol(L")");
            return source;
        }
        TablePrimary table;
        table.name = name();
        table.alias = optionalAlias();
        return table;
    }

    // Takes a bare name: an alias is not read, so "Update t x Set .." fails at x.
    Node target()
    {
        TablePrimary table;
        table.name = name();
        return table;
    }

    Node insert()
    {
        expectWord(L"insert");
        expectWord(L"into");
        InsertStatement statement;
        statement.table = target();
        // A parenthesis here is read as the column list, so a source query in parentheses needs a
        // column list before it.
        if (acceptSymbol(L"(")) {
            do
                statement.columns.push_back(name());
            while (acceptSymbol(L","));
            expectSymbol(L")");
        }
        if (acceptWord(L"values")) {
            RowValueExpressionList rows;
            do
                rows.rows.push_back(row());
            while (acceptSymbol(L","));
            statement.source = rows;
        } else {
            statement.source = query();
        }
        return statement;
    }

    // At least one value is required. Default is possible as a value because primary() reads it as
    // an implicit value.
    Node row()
    {
        expectSymbol(L"(");
        RowValueExpression values;
        do
            values.values.push_back(expression());
        while (acceptSymbol(L","));
        expectSymbol(L")");
        return values;
    }

    Node update()
    {
        expectWord(L"update");
        UpdateStatement statement;
        statement.table = target();
        expectWord(L"set");
        do {
            SetClause set;
            set.column = name();
            // This sign is consumed before expression() starts and is no comparison. In Set a = b
            // = 1 the column a gets the result of b = 1.
            expectSymbol(L"=");
            set.value = expression();
            statement.sets.push_back(set);
        } while (acceptSymbol(L","));
        if (acceptWord(L"where"))
            statement.where = expression();
        return statement;
    }

    Node remove()
    {
        expectWord(L"delete");
        expectWord(L"from");
        DeleteStatement statement;
        statement.table = target();
        if (acceptWord(L"where"))
            statement.where = expression();
        return statement;
    }

    // Expressions, lowest binding first.

    static Node binary(OperationCode code, Node left, Node right)
    {
        Operation op;
        op.code = code;
        op.first = std::move(left);
        op.second = std::move(right);
        return op;
    }
    // Leaves second unset; with a one-operand code just first carries a node.
    static Node unaryNode(OperationCode code, Node operand)
    {
        Operation op;
        op.code = code;
        op.first = std::move(operand);
        return op;
    }

    // The loosest level. Or and Xor bind equally and group to the left, so a Or b Xor c is
    // Xor(Or(a, b), c), while And binds tighter: a Or b And c is Or(a, And(b, c)).
    Node expression()
    {
        Depth depth(*this);
        Node left = conjunction();
        for (;;) {
            if (acceptWord(L"or"))
                left = binary(Or, left, conjunction());
            else if (acceptWord(L"xor"))
                left = binary(Xor, left, conjunction());
            else
                return left;
        }
    }

    Node conjunction()
    {
        Node left = negation();
        while (acceptWord(L"and"))
            left = binary(And, left, negation());
        return left;
    }

    // Not binds looser than the comparisons, so Not a = 1 negates the whole comparison. A chain of
    // Nots recurses here without passing expression(), hence its own depth count.
    Node negation()
    {
        if (acceptWord(L"not")) {
            Depth depth(*this);
            return unaryNode(Not, negation());
        }
        return comparison();
    }

    Node comparison()
    {
        Node left = concatenation();
        // Each operator found wraps what was read so far, so a = b = c becomes (a = b) = c.
        for (;;) {
            static const std::pair<const wchar_t *, OperationCode> symbols[] = {
                {L"=", Equal},       {L"<>", NotEqual}, {L"!=", NotEqual}, {L"<", Less},
                {L">", Greater},     {L"<=", LessOrEqual}, {L">=", GreaterOrEqual}};
            // A continue inside the inner loop would restart just that loop, so the flag carries
            // the match out to the outer one.
            bool matched = false;
            for (const auto &[symbol, code] : symbols) {
                if (acceptSymbol(symbol)) {
                    left = binary(code, left, concatenation());
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
            if (acceptWord(L"is")) {
                // Is Null and Is Not Null become one-operand codes; another right side, as in a Is
                // True, is kept as the second operand.
                const bool negated = acceptWord(L"not");
                if (acceptWord(L"null"))
                    left = unaryNode(negated ? IsNotNull : IsNull, left);
                else
                    left = binary(negated ? IsNot : Is, left, concatenation());
                continue;
            }
            // Not is consumed only if the word behind it forms a negated operator. Otherwise it
            // stays unread and the comparison ends before it.
            const bool negated = isWord(L"not")
                                 && (wordIs(peek(), L"like") || wordIs(peek(), L"glob") || wordIs(peek(), L"regexp")
                                     || wordIs(peek(), L"in") || wordIs(peek(), L"between"));
            if (negated)
                advance();
            if (acceptWord(L"like")) {
                left = binary(negated ? NotLike : Like, left, concatenation());
            } else if (acceptWord(L"glob")) {
                left = binary(negated ? NotGlob : Glob, left, concatenation());
            } else if (acceptWord(L"regexp")) {
                left = binary(negated ? NotRegexp : Regexp, left, concatenation());
            } else if (acceptWord(L"in")) {
                left = binary(negated ? NotIn : In, left, inList());
            } else if (acceptWord(L"between")) {
                Range range;
                // Both bounds are read below the level of And, so that word stays free as the
                // separator: a Between 1 And 5 And b becomes And(Between(a, 1 to 5), b).
                range.low = concatenation();
                expectWord(L"and");
                range.high = concatenation();
                left = binary(negated ? NotBetween : Between, left, range);
            } else if (!negated && geographic(left)) {
                continue;
            } else {
                return left;
            }
        }
    }

    // Reads one spatial operator and its right operand. On success left is replaced by the new
    // operation; on false nothing has been consumed.
    bool geographic(Node &left)
    {
        OperationCode code;
        if (acceptWord(L"contains")) {
            code = Contains;
            // Part and Entire count as modifiers when they directly follow Contains, so a column
            // of that name must be in backquotes there: a Contains `part`.
            if (current().type == TokenType::Word && toLower(current().text) == L"part") {
                advance();
                code = ContainsPart;
            } else if (current().type == TokenType::Word && toLower(current().text) == L"entire") {
                advance();
                code = ContainsEntire;
            }
        } else if (acceptWord(L"intersects")) {
            code = Intersects;
        } else if (acceptWord(L"within")) {
            code = Within;
        } else if (acceptWord(L"partly")) {
            expectWord(L"within");
            code = PartlyWithin;
        } else if (acceptWord(L"entirely")) {
            expectWord(L"within");
            code = EntirelyWithin;
        } else {
            return false;
        }
        left = binary(code, left, concatenation());
        return true;
    }

    // Unlike parenthesised(), a single value still gives a row: In (1) has a row of one as its
    // right operand, so a consumer finds either a query or a row.
    Node inList()
    {
        expectSymbol(L"(");
        if (isWord(L"select")) {
            Node inner = query();
            expectSymbol(L")");
            return inner;
        }
        RowValueExpression values;
        do
            values.values.push_back(expression());
        while (acceptSymbol(L","));
        expectSymbol(L")");
        return values;
    }

    // Binds looser than + and -, so a & 1 + 2 joins a with the sum.
    Node concatenation()
    {
        Node left = additive();
        for (;;) {
            if (acceptSymbol(L"&"))
                left = binary(Ampersand, left, additive());
            else if (acceptSymbol(L"||"))
                left = binary(Concat, left, additive());
            else
                return left;
        }
    }

    // Groups to the left, which matters for minus: 5 - 2 - 1 is (5 - 2) - 1 = 2.
    Node additive()
    {
        Node left = multiplicative();
        for (;;) {
            if (acceptSymbol(L"+"))
                left = binary(Plus, left, multiplicative());
            else if (acceptSymbol(L"-"))
                left = binary(Minus, left, multiplicative());
            else
                return left;
        }
    }

    // The four operators share one level and group to the left: 8 / 4 * 2 is (8 / 4) * 2 = 4. Mod
    // is a reserved word and so is not mistaken for an alias.
    Node multiplicative()
    {
        Node left = power();
        for (;;) {
            if (acceptSymbol(L"*"))
                left = binary(Multiply, left, power());
            else if (acceptSymbol(L"/"))
                left = binary(Divide, left, power());
            else if (acceptSymbol(L"\\"))
                left = binary(IntegerDivide, left, power());
            else if (acceptWord(L"mod"))
                left = binary(Mod, left, power());
            else
                return left;
        }
    }

    Node power()
    {
        // The sign belongs to the base: -2 ^ 2 is read as (-2) ^ 2.
        Node base = signedValue();
        if (acceptSymbol(L"^")) {
            Depth depth(*this);
            // Recursing for the right side makes the operator group to the right: 2 ^ 3 ^ 2 is 2 ^
            // (3 ^ 2), that is 2 ^ 9.
            return binary(Power, base, power());
        }
        return base;
    }

    Node signedValue()
    {
        if (isSymbol(L"-") || isSymbol(L"+")) {
            Depth depth(*this);
            // The code must be chosen before advance(), while the sign is still the current token.
            // A sign becomes a node of its own, so -5 is Negate over the number 5. Two minus signs
            // need a blank between them, as -- opens a comment.
            const OperationCode code = isSymbol(L"-") ? Negate : UnaryPlus;
            advance();
            return unaryNode(code, signedValue());
        }
        return primary();
    }

    Node primary()
    {
        const Token token = current();
        switch (token.type) {
        case TokenType::Text:
            advance();
            return String{token.text};
        case TokenType::Integer:
            advance();
            // The digits stay text, so a number of any length passes without overflow. The first
            // value is 0 for an integer and 1 for a decimal.
            return Number{0, token.text};
        case TokenType::Decimal:
            advance();
            return Number{1, token.text};
        case TokenType::Symbol:
            if (acceptSymbol(L"(")) {
                Node inner = isWord(L"select") ? query() : parenthesised();
                expectSymbol(L")");
                return inner;
            }
            // Does not return, so control cannot fall into the next case.
            unexpected();
        case TokenType::End:
            unexpected();
        case TokenType::QuotedName:
        case TokenType::Word:
            break;
        }
        if (token.type == TokenType::Word) {
            const std::wstring word = toLower(token.text);
            if (word == L"null" || word == L"default") {
                advance();
                return ImplicitValue{word == L"null" ? ImplicitValue::Null
                                                                           : ImplicitValue::Default};
            }
            if (word == L"true" || word == L"false" || word == L"unknown") {
                advance();
                return TernaryLogicNode{word == L"true"    ? TernaryLogic::True
                                        : word == L"false" ? TernaryLogic::False
                                                           : TernaryLogic::Unknown};
            }
            if (word == L"exists") {
                advance();
                expectSymbol(L"(");
                Node inner = query();
                expectSymbol(L")");
                return unaryNode(Exists, inner);
            }
            // The row number is a function written without parentheses.
            if (word == L"rownum" && !(peek().type == TokenType::Symbol && peek().text == L"(")) {
                advance();
                // With a parenthesis behind it the word takes the ordinary way through call(). The
                // name is kept as written.
                return Function{token.text, {}, false, false};
            }
            // Left is reserved because of joins, yet Left(a, 2) must be a call, so the parenthesis
            // behind the word decides. Other reserved words are not callable, and a backquoted
            // name does not get here.
            const bool callable = word == L"left" || word == L"right" || reservedWords().count(word) == 0;
            if (callable && peek().type == TokenType::Symbol && peek().text == L"(") {
                advance();
                return call(token.text);
            }
        }
        ColumnReference column;
        // A reserved word that matched nothing above fails here, as From does in "Select From t".
        column.name = name();
        if (acceptSymbol(L".")) {
            // What was read first turns out to be the qualifier: a.b gives qualifier a and name b.
            // One qualifier is accepted; in a.b.c the second point stays unread.
            column.qualifier = column.name;
            column.name = name();
        }
        return column;
    }

    // After "(": an expression, or a row of several.
    Node parenthesised()
    {
        Node first = expression();
        // A single expression in parentheses comes back as itself, (a) as a; (a, b) makes a row of
        // two.
        if (!isSymbol(L","))
            return first;
        RowValueExpression row;
        row.values.push_back(first);
        while (acceptSymbol(L","))
            row.values.push_back(expression());
        return row;
    }

    // The name is not looked up, so a call of an unknown function still parses.
    Node call(const std::wstring &name)
    {
        expectSymbol(L"(");
        Function function;
        function.name = name;
        if (acceptSymbol(L"*")) {
            function.asterisk = true;
        } else if (!isSymbol(L")")) {
            // Distinct is read once, before the first argument, and applies to the call as a
            // whole. Empty parentheses skip this branch and give a call without arguments.
            function.distinct = acceptWord(L"distinct");
            do
                function.arguments.push_back(expression());
            while (acceptSymbol(L","));
        }
        expectSymbol(L")");
        return function;
    }

    // Must not be empty and must end with End: current(), peek() and advance() rely on it.
    std::vector<Token> m_tokens;
    size_t m_index = 0;
    int m_depth = 0;
    int m_maxDepth;
};

} // namespace

// The pointer is kept and not owned, so the context must outlive the last parse(). Null means the
// default limits.
SqlParser::SqlParser(const ParseContext *context) : m_context(context) {}

bool SqlParser::parse(const std::string &utf8)
{
    // Drops the previous call's results first. The tree is assigned after parseRoot() has
    // succeeded, so after a failure root() is an empty node. Parsing stops at the first fault,
    // which leaves at most one error.
    m_root = Node();
    m_errors.clear();
    try {
        // Error positions count characters of this wide text, not bytes of the UTF-8 input.
        Lexer lexer(QString::fromUtf8(utf8.data(), int(utf8.size())).toStdWString());
        // The whole text is split before parsing starts, so an unterminated string at the end is
        // reported even if the grammar is broken earlier.
        Parser parser(lexer.tokens(), m_context ? m_context->maxDepth() : ParseContext().maxDepth());
        m_root = parser.parseRoot();
        return true;
    } catch (const Failure &failure) {
        m_errors.push_back(failure.error);
        return false;
    }
}

} // namespace norvia::sql
