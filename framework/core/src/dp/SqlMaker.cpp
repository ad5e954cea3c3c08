/*
 * Builds and takes apart SQL text for a dialect without a full parser. A scanner cuts a statement
 * into tokens at its own level, and the methods that add a column or find the table work on those
 * tokens, using their offsets to edit or inspect the original text. Paging, counting and
 * conditions instead wrap the whole statement as a sub-select, so nothing inside it has to be
 * understood. Quote characters, key words and the spelling of bare names are asked of the dialect
 * through methods such as quoteSymbol and keyWords.
 */
#include <norvia/dp/SqlMaker.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace norvia::dp {

namespace sqlscan {

// One word or quoted name of a statement outside parentheses, with its place.
struct Token
{
    int begin = 0;
    // One past the last character, so end - begin is the length. For a quoted name the quotes lie
    // inside the range and are part of text.
    int end = 0;
    QString text;
    // True for an unquoted word or number. A quoted column called "from" has false here, so
    // isKeyword does not take it for the keyword.
    bool word = false;
};

} // namespace sqlscan

namespace {

using sqlscan::Token;

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// The tokens at the statement's own level: words, quoted names and single
// punctuation; string literals, comments and everything inside parentheses
// are skipped.
std::vector<Token> topLevelTokens(const QString &sql)
{
    std::vector<Token> tokens;
    int depth = 0;
    const int n = sql.size();
    for (int i = 0; i < n;) {
        const QChar c = sql[i];
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // The newline itself is left for the main loop, which skips it as white space.
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int close = sql.indexOf(QLatin1String("*/"), i + 2);
            // A block comment that is not closed swallows the rest of the text.
            i = close < 0 ? n : close + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar closing = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < n) {
                if (sql[j] == closing) {
                    // A doubled closing quote is an escaped one and does not end the name or
                    // literal. In "a""b" the scan meets the quote at 2, sees another at 3, goes on
                    // at 4 and stops at 5, which gives one token of six characters. Square
                    // brackets are left out of this rule.
                    if (closing != QLatin1Char(']') && j + 1 < n && sql[j + 1] == closing) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j has reached n, and qMin keeps the end inside the text.
            const int end = qMin(j + 1, n);
            if (depth == 0 && c != QLatin1Char('\''))
                tokens.push_back({i, end, sql.mid(i, end - i), false});
            i = end;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            // A stray closing parenthesis must not push the depth below 0, or the tokens after it
            // would no longer count as top level.
            depth = qMax(0, depth - 1);
            ++i;
        } else if (isWordChar(c)) {
            int j = i;
            while (j < n && isWordChar(sql[j]))
                ++j;
            if (depth == 0)
                tokens.push_back({i, j, sql.mid(i, j - i), true});
            i = j;
        } else {
            if (depth == 0 && !c.isSpace())
                tokens.push_back({i, i + 1, QString(c), false});
            ++i;
        }
    }
    return tokens;
}

bool isKeyword(const Token &token, const char *word)
{
    return token.word && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The indexes of the statement's own "select" and the "from" after it; -1 when missing.
std::pair<int, int> selectAndFrom(const std::vector<Token> &tokens)
{
    int select = -1;
    for (int i = 0; i < int(tokens.size()); ++i) {
        if (select < 0 && isKeyword(tokens[size_t(i)], "select"))
            select = i;
        else if (select >= 0 && isKeyword(tokens[size_t(i)], "from"))
            return {select, i};
    }
    return {select, -1};
}

// Adding a column to one side of a set operation would leave the sides with different column
// counts, and its result belongs to no single table, so the callers turn these statements down.
bool isCompound(const std::vector<Token> &tokens)
{
    for (const Token &token : tokens)
        if (isKeyword(token, "union") || isKeyword(token, "intersect") || isKeyword(token, "except"))
            return true;
    return false;
}

} // namespace

SqlMaker::~SqlMaker() = default;

QString SqlMaker::insertCondition(const QString &sql, const QString &condition) const
{
    if (condition.trimmed().isEmpty())
        return sql;
    // Wrapping keeps the statement's own conditions together: "a = 1 or b = 2" is decided first
    // and the new condition then applies to its result. The two-argument arg fills both places in
    // one pass, so a %2 inside the statement's text is not replaced.
    return QStringLiteral("select * from (%1) where (%2)").arg(sql, condition);
}

QString SqlMaker::insertSelectField(const QString &sql, const QString &field, Qt::CaseSensitivity cs) const
{
    const std::vector<Token> tokens = topLevelTokens(sql);
    const auto [select, from] = selectAndFrom(tokens);
    // A column more would change what DISTINCT or GROUP BY make of the rows.
    const bool grouped = std::any_of(tokens.begin(), tokens.end(), [](const Token &token) {
        return isKeyword(token, "distinct") || isKeyword(token, "group");
    });
    // Just the statement's own level counts here: count(distinct a) or a grouped sub-select stands
    // in parentheses and does not stop the column from being added. The check comes before any
    // editing, as the code below uses both indexes without testing them.
    if (select < 0 || from < 0 || isCompound(tokens) || grouped)
        throw std::invalid_argument("a column can only be added to a plain select statement");
    // Already selected by that name (a bare column between commas): nothing to add.
    for (int i = select + 1; i < from; ++i) {
        const Token &token = tokens[size_t(i)];
        const bool alone = (i == select + 1 || tokens[size_t(i - 1)].text == QLatin1String(",")) &&
                           (i + 1 == from || tokens[size_t(i + 1)].text == QLatin1String(","));
        if (alone && !token.text.isEmpty() && token.text != QLatin1String("*") &&
            unquotedName(token.text).compare(field, cs) == 0)
            return sql;
    }
    // The new column goes right behind the last one, before the white space that precedes "from".
    // If selectFieldText gives b, "select a  from t" becomes "select a, b from t".
    int end = tokens[size_t(from)].begin;
    while (end > 0 && sql[end - 1].isSpace())
        --end;
    QString head = sql.left(end);
    // Some dialects refuse a bare star next to another column, so it gets the table's name or
    // alias: "select * from roads r" starts with "select r.*" afterwards. A star in "r.*" or "a *
    // b" has neighbours other than commas and stays as it is.
    if (qualifiesStar()) {
        // From the last star back, so the places of the earlier ones hold.
        for (int i = from - 1; i > select; --i) {
            const Token &token = tokens[size_t(i)];
            const bool alone = (i == select + 1 || tokens[size_t(i - 1)].text == QLatin1String(",")) &&
                               (i + 1 == from || tokens[size_t(i + 1)].text == QLatin1String(","));
            if (token.text != QLatin1String("*") || !alone)
                continue;
            const QString qualifier = starQualifier(sql, tokens, from);
            if (qualifier.isEmpty())
                throw std::invalid_argument("the star of a sub-select without a name cannot be qualified");
            // The offset was measured in sql, but it fits head too, since head is a prefix of sql
            // and has changed only to the right of this star.
            head.replace(token.begin, 1, qualifier + QStringLiteral(".*"));
        }
    }
    return head + QStringLiteral(", ") + selectFieldText(field) + QLatin1Char(' ') + sql.mid(tokens[size_t(from)].begin);
}

// Finds what may stand before ".*" for the first source after "from". The alias goes first, since
// a table with an alias is no longer known by its own name: "from s.roads r" gives r, "from
// s.roads where" gives s.roads, and "from (select 1) q" gives q. The result is empty when nothing
// follows "from" or a sub-select has no alias.
QString SqlMaker::starQualifier(const QString &sql, const std::vector<Token> &tokens, int from)
{
    const int count = int(tokens.size());
    if (from + 1 >= count)
        return QString();
    // Words that can follow a table directly. Without this list "from roads where" would take
    // "where" for the alias.
    static const char *const clauses[] = {"where", "group", "order", "having", "connect", "start", "union", "join",
                                          "inner", "left", "right", "full", "cross", "natural", "fetch", "for",
                                          "intersect", "minus", "except", "limit", "window"};
    const auto isAlias = [&](int i) {
        if (i >= count)
            return false;
        const Token &t = tokens[size_t(i)];
        if (!t.word)
            return t.text.size() >= 2 && t.text.front() == QLatin1Char('"');
        return std::none_of(std::begin(clauses), std::end(clauses), [&](const char *w) { return isKeyword(t, w); });
    };
    const int gap = tokens[size_t(from)].end;
    // A sub-select: only its alias names it.
    if (sql.mid(gap, tokens[size_t(from + 1)].begin - gap).contains(QLatin1Char('(')))
        return isAlias(from + 1) ? tokens[size_t(from + 1)].text : QString();
    QString name = tokens[size_t(from + 1)].text;
    int next = from + 2;
    // A dot and a further token make a qualified name; next then moves on to the place where the
    // alias would stand.
    if (next + 1 < count && tokens[size_t(next)].text == QLatin1String(".")) {
        name += QLatin1Char('.') + tokens[size_t(next + 1)].text;
        next += 2;
    }
    return isAlias(next) ? tokens[size_t(next)].text : name;
}

// Gives a name only for a statement that starts with select and reads from one source; a comma or
// join after the first name ends in an empty string.
QString SqlMaker::extractTableName(const QString &sql) const
{
    const std::vector<Token> tokens = topLevelTokens(sql);
    const auto [select, from] = selectAndFrom(tokens);
    if (select != 0 || from < 0 || from + 1 >= int(tokens.size()) || isCompound(tokens))
        return QString();
    const Token &name = tokens[size_t(from + 1)];
    if (name.text == QLatin1String(",") || name.text == QLatin1String(";"))
        return QString();
    for (size_t i = size_t(from + 2); i < tokens.size(); ++i) {
        const Token &token = tokens[i];
        if (token.text == QLatin1String(",") || isKeyword(token, "join"))
            return QString();
        // The list of sources ends here. Going on would take the comma of "order by a, b" for a
        // second table.
        if (isKeyword(token, "where") || isKeyword(token, "group") || isKeyword(token, "order") ||
            isKeyword(token, "limit") || isKeyword(token, "window"))
            break;
    }
    return name.text == QLatin1String("(") ? QString() : unquotedName(name.text);
}

// Keeps the schema apart from the table and falls back to currentSchema when the statement names
// none. With currentSchema main, "select * from roads" gives main and roads, while "select * from
// geo.roads r" gives geo and roads. An empty name comes back for sub-selects, joins, lists of
// tables and compound statements.
DbTableName SqlMaker::extractTableName(const QString &sql, const QString &currentSchema) const
{
    const std::vector<Token> tokens = topLevelTokens(sql);
    const auto [select, from] = selectAndFrom(tokens);
    const int count = int(tokens.size());
    if (select != 0 || from < 0 || from + 1 >= count || isCompound(tokens))
        return {};
    const auto isName = [&](int i) {
        const Token &t = tokens[size_t(i)];
        // A quoted token has to begin with this dialect's own quote. The size test keeps out
        // single punctuation characters and a lone quote.
        return t.word || (t.text.size() >= 2 && t.text.front() == quoteSymbol(Quote_Identifier));
    };
    const auto part = [&](int i) {
        const Token &t = tokens[size_t(i)];
        // A bare word goes through dictionaryName, while a quoted name keeps its spelling and
        // merely loses its quotes.
        return t.word ? dictionaryName(t.text) : unquotedName(t.text);
    };
    // A sub-select leaves no token of its own: its parentheses lie between "from" and the next token.
    const int gap = tokens[size_t(from)].end;
    if (!isName(from + 1) || sql.mid(gap, tokens[size_t(from + 1)].begin - gap).contains(QLatin1Char('(')))
        return {};
    DbTableName name{currentSchema, part(from + 1)};
    int next = from + 2;
    if (next + 1 < count && tokens[size_t(next)].text == QLatin1String(".") && isName(next + 1)) {
        name = DbTableName{part(from + 1), part(next + 1)};
        next += 2;
    }
    for (int i = next; i < count; ++i) {
        const Token &token = tokens[size_t(i)];
        if (token.text == QLatin1String(",") || isKeyword(token, "join"))
            return {};
        if (isKeyword(token, "where") || isKeyword(token, "group") || isKeyword(token, "order") ||
            isKeyword(token, "limit") || isKeyword(token, "window"))
            break;
    }
    return name;
}

QString DbTableName::fullTableName(const SqlMaker &dialect) const
{
    const QString quoted = dialect.quoteName(table);
    // Schema and table are quoted one by one; quotes around the joined text would make the dot
    // part of a single name.
    return schema.isEmpty() ? quoted : dialect.quoteName(schema) + QLatin1Char('.') + quoted;
}

QString SqlMaker::quoteValue(const QString &value) const
{
    const QChar quote = quoteSymbol(Quote_Value);
    return quote + quoteValuePart(value) + quote;
}

QString SqlMaker::quoteValuePart(const QString &value) const
{
    const QString quote(quoteSymbol(Quote_Value));
    QString doubled = value;
    // Doubles the quotes inside the value without adding the outer ones. With a single quote as
    // the symbol, it's becomes it''s here and 'it''s' in quoteValue.
    return doubled.replace(quote, quote + quote);
}

bool SqlMaker::needToQuoted(const QString &name) const
{
    // Key words are compared without regard to case, so a column called Order is quoted as well.
    return needToQuoted_impl(name) || keyWords().contains(name, Qt::CaseInsensitive);
}

QString SqlMaker::quoteName(const QString &name) const
{
    return needToQuoted(name) ? quote_impl(name) : name;
}

QString SqlMaker::unquotedName(const QString &name) const
{
    const QChar open = quoteSymbol(Quote_Identifier);
    const QChar close = unquoteSymbol(Quote_Identifier);
    // Both quotes must be there. The size test stops a lone quote character from serving as
    // opening and closing quote at once, which would ask mid for a negative length.
    if (name.size() >= 2 && name.front() == open && name.back() == close)
        return unquote_impl(name.mid(1, name.size() - 2));
    return name;
}

QString SqlMaker::applyLimitAndOffset(const QString &sql, const utils::PageRange &range, const QString &unlimitedCount)
{
    if (range.isAll())
        return sql;
    const QString count = range.count == utils::PageRange::All ? unlimitedCount : QString::number(range.count);
    // As a sub-select, so a LIMIT of the statement itself stays valid.
    return QStringLiteral("select * from (%1) limit %2 offset %3").arg(sql, count, QString::number(range.first));
}

QString SqlMaker::geometryTypesSql(const QString &sql, const QString &expression) const
{
    // The expression is evaluated over the rows of the sub-select, and distinct leaves one row for
    // each different result.
    return QStringLiteral("select distinct %1 from (%2)").arg(expression, sql);
}

QString SqlMaker::countSql(const QString &sql)
{
    return QStringLiteral("select count(*) from (%1)").arg(sql);
}

} // namespace norvia::dp
