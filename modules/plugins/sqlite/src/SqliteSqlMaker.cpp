/*
 * Supplies SQLite's text rules to the general SQL maker: quoting, the row id's name, the reserved
 * words and the limit clause. The quoting hooks work on plain strings and keep no state; the
 * pattern and the word list are built at first use and shared afterwards.
 */
#include "SqliteSqlMaker.h"

#include <QRegularExpression>

namespace norvia {

namespace {

const QRegularExpression &needsQuotes()
{
    // Digits count as needing quotes too: road_a passes as it is, while road1 and "my road" do
    // not.
    static const QRegularExpression pattern(QStringLiteral("[^a-z_]"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QStringList &sqliteKeywords()
{
    // Split on single spaces, so each piece of the literal but the last must end with a space, or
    // two words would run together.
    static const QStringList words = QStringLiteral(
        "abort action add after all alter always analyze and as asc attach autoincrement before begin between by "
        "cascade case cast check collate column commit conflict constraint create cross current current_date "
        "current_time current_timestamp database default deferrable deferred delete desc detach distinct do drop "
        "each else end escape except exclude exclusive exists explain fail filter first following for foreign from "
        "full generated glob group groups having if ignore immediate in index indexed initially inner insert instead "
        "intersect into is isnull join key last left like limit match natural no not nothing notnull null nulls of "
        "offset on or order others outer over partition plan pragma preceding primary query raise range recursive "
        "references regexp reindex release rename replace restrict right rollback row rows savepoint select set "
        "table temp temporary then ties to transaction trigger unbounded union unique update using vacuum values "
        "view virtual when where window with without").split(QLatin1Char(' '));
    return words;
}

} // namespace

QString SqliteSqlMaker::makeRangeSql(const QString &sql, const utils::PageRange &range) const
{
    // SQLite reads a negative LIMIT as none.
    return applyLimitAndOffset(sql, range, QStringLiteral("-1"));
}

QChar SqliteSqlMaker::quoteSymbol(Quote kind) const
{
    return kind == Quote_Identifier ? QLatin1Char('"') : QLatin1Char('\'');
}

QChar SqliteSqlMaker::unquoteSymbol(Quote kind) const
{
    return quoteSymbol(kind);
}

QString SqliteSqlMaker::systemRowidFieldName(const QString &) const
{
    return QStringLiteral("_rowid_");
}

QStringList SqliteSqlMaker::keyWords() const
{
    return sqliteKeywords();
}

bool SqliteSqlMaker::needToQuoted_impl(const QString &name) const
{
    return needsQuotes().match(name).hasMatch();
}

QString SqliteSqlMaker::quote_impl(const QString &name) const
{
    QString doubled = name;
    // An inner quote is doubled so that it does not end the identifier: a"b becomes "a""b".
    return QLatin1Char('"') + doubled.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString SqliteSqlMaker::unquote_impl(const QString &name) const
{
    QString single = name;
    // Undoes the doubling: a""b becomes a"b.
    return single.replace(QLatin1String("\"\""), QLatin1String("\""));
}

} // namespace norvia
