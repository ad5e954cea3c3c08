#pragma once
// Writes the SQL the framework runs on a database. A dialect answers how
// names and values are quoted, which words are reserved, what the row id is
// called and how a result is paged; the maker writes statements with those
// answers. Identifiers the system writes into SQL always go through
// quoteId; values through quoteValue.
//
// Statements are read with a small scanner that knows quoted names, string
// literals, comments and parentheses, so a "from" inside a literal, a quoted
// name or a sub-select is never taken for the statement's own.

#include <norvia/utils/PageRange.h>

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace norvia::dp {

class SqlMaker;
namespace sqlscan {
struct Token;
}

// A table named by its schema (empty for none) and its bare name, both as the
// database's dictionary writes them.
struct DbTableName
{
    QString schema;
    QString table;

    bool isEmpty() const { return table.isEmpty(); }
    bool operator==(const DbTableName &other) const { return schema == other.schema && table == other.table; }
    // "schema.table" (or the table alone), each part quoted where the dialect needs it.
    QString fullTableName(const SqlMaker &dialect) const;
};

class SqlMaker
{
public:
    enum Quote { Quote_Identifier = 0, Quote_Value = 1 };

    virtual ~SqlMaker();

    // The statement paged to the range.
    virtual QString makeRangeSql(const QString &sql, const utils::PageRange &range) const = 0;
    // The statement with the condition added to its filter; unchanged for an
    // empty condition. The statement becomes a sub-select, so its own WHERE,
    // GROUP BY, ORDER BY or LIMIT keep their meaning and an OR in the
    // condition stays inside its parentheses.
    virtual QString insertCondition(const QString &sql, const QString &condition) const;
    // The statement with the (quoted) field added as the last column of its
    // select list. Throws std::invalid_argument when the text is no plain
    // select (a compound, DISTINCT or GROUP BY, no FROM).
    virtual QString insertSelectField(const QString &sql, const QString &field,
                                      Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    // The one table a plain "select … from <table>" reads, unquoted; empty otherwise.
    virtual QString extractTableName(const QString &sql) const;
    // The same with its schema: the named one, else `currentSchema`. Names
    // written without quotes are taken as the dictionary writes them
    // (dictionaryName); an empty answer when no single table is read.
    DbTableName extractTableName(const QString &sql, const QString &currentSchema) const;
    virtual QChar quoteSymbol(Quote kind) const = 0;
    virtual QChar unquoteSymbol(Quote kind) const = 0;
    // A string literal: the value with its quote symbols doubled, enclosed.
    virtual QString quoteValue(const QString &value) const;
    // The value with its quote symbols doubled, not enclosed.
    virtual QString quoteValuePart(const QString &value) const;
    virtual QString systemRowidFieldName(const QString &table) const = 0;
    // How the database's catalogue writes the name.
    virtual QString dictionaryName(const QString &name) const { return name; }
    virtual QStringList keyWords() const = 0;

    // The name always quoted: for every identifier the system writes into SQL.
    QString quoteId(const QString &name) const { return quote_impl(name); }
    // The name quoted when it needs it (characters or a reserved word).
    QString quoteName(const QString &name) const;
    // A name without its enclosing quotes (if any) and with doubled quotes made single.
    QString unquotedName(const QString &name) const;
    bool needToQuoted(const QString &name) const;

    // The statement's rows from first, count of them; count written as unlimitedCount
    // for a range without end; the statement unchanged for all rows.
    static QString applyLimitAndOffset(const QString &sql, const utils::PageRange &range, const QString &unlimitedCount);
    // The distinct values of the expression over the statement's rows.
    QString geometryTypesSql(const QString &sql, const QString &expression) const;
    // The number of the statement's rows.
    static QString countSql(const QString &sql);

protected:
    // Whether a bare star beside another select item must name its table (Oracle refuses it bare).
    virtual bool qualifiesStar() const { return false; }
    // How insertSelectField writes the added field; quoted by default.
    virtual QString selectFieldText(const QString &field) const { return quoteId(field); }
    virtual bool needToQuoted_impl(const QString &name) const = 0;
    virtual QString quote_impl(const QString &name) const = 0;
    virtual QString unquote_impl(const QString &name) const = 0;

private:
    // The alias or the table (as written) of the statement's one source; empty for an unnamed sub-select.
    static QString starQualifier(const QString &sql, const std::vector<sqlscan::Token> &tokens, int from);
};

} // namespace norvia::dp
