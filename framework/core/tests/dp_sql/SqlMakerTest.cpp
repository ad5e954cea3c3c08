// Statements the SQL maker writes, run on a real SQLite database: a column
// added to the select list, a condition added to any statement, pages, the
// one table of a plain select, literals; with a scanner that is not fooled
// by quoted names, literals, comments or sub-selects.

#include <norvia/dp/SqlMaker.h>
#include <norvia/dp/SqliteDatabaseAccess.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>

namespace norvia::dp {
namespace {

// A plain dialect: double-quoted names, names of lower-case letters and digits unquoted.
class PlainDialect : public SqlMaker
{
public:
    QString makeRangeSql(const QString &sql, const utils::PageRange &range) const override
    {
        // SQLite accepts OFFSET only after a LIMIT and reads a negative limit as none, so -1
        // stands for a page without an end.
        return applyLimitAndOffset(sql, range, QStringLiteral("-1"));
    }
    QChar quoteSymbol(Quote kind) const override { return kind == Quote_Identifier ? '"' : '\''; }
    QChar unquoteSymbol(Quote kind) const override { return quoteSymbol(kind); }
    // SQLite gives ordinary tables this column, whatever the table, so the argument is not looked
    // at.
    QString systemRowidFieldName(const QString &) const override { return QStringLiteral("rowid"); }
    // "order" passes the character check below, so its quotes have to come from this list.
    QStringList keyWords() const override { return {"select", "from", "order"}; }

protected:
    // One character outside a-z, 0-9 and the underscore is enough, so upper case also calls for
    // quotes. An empty name has no such character and is caught by the last line.
    bool needToQuoted_impl(const QString &name) const override
    {
        for (const QChar c : name)
            if (!(c.isDigit() || (c >= 'a' && c <= 'z') || c == '_'))
                return true;
        return name.isEmpty();
    }
    QString quote_impl(const QString &name) const override
    {
        // replace changes the string in place, so it works on a copy. A quote inside is doubled,
        // or it would end the name early: my "x" becomes "my ""x""".
        QString doubled = name;
        return '"' + doubled.replace('"', QLatin1String("\"\"")) + '"';
    }
    // Undoes the doubling and nothing else; the outer quotes are not stripped here.
    QString unquote_impl(const QString &name) const override
    {
        QString single = name;
        return single.replace(QLatin1String("\"\""), QLatin1String("\""));
    }
};

// GoogleTest builds a new fixture for each test, so each has a database in its own scratch
// directory and no test sees another's changes.
class SqlMakerTest : public ::testing::Test
{
protected:
    // The data sets traps for a scanner: "from" in the table's name and in row 1, a quote in row
    // 4. An integer primary key is SQLite's rowid under another name, so an added rowid must equal
    // id.
    void SetUp() override
    {
        db.exec(QStringLiteral("create table \"my from\" (id integer primary key, name text, kind text)"));
        db.exec(QStringLiteral("insert into \"my from\" values (1, 'a from b', 'x'), (2, 'b', 'y'), (3, 'c', 'x'), "
                               "(4, 'd''s', 'z')"));
    }

    // Gives one string for each row, its columns joined by a bar, so a row with id 2 and kind y
    // reads "2|y". No rows give an empty list.
    QStringList rows(const QString &sql)
    {
        QStringList result;
        const auto query = db.prepare(sql);
        while (query->moveNext()) {
            QStringList row;
            for (int i = 0; i < query->columnCount(); ++i)
                row << query->read(i).toString();
            result << row.join(QLatin1Char('|'));
        }
        return result;
    }

    PlainDialect maker;
    SqliteDatabaseAccess db{QDir(testing::newScratchDir()).filePath(QStringLiteral("m.sqlite"))};
};

TEST_F(SqlMakerTest, aFieldGoesLastIntoTheStatementsOwnSelectList)
{
    // Each case hides a false place for the field: a quoted "from", one in a literal, one in a
    // comment, a sub-select in the list, a leading with. For the sub-select "4|c|3" is right: 3 is
    // the rowid of the outer row, placed after name and not inside the brackets.
    struct Case
    {
        const char *sql;
        QStringList expected;
    } const cases[] = {
        {"select * from \"my from\" where id = 2", {"2|b|y|2"}},
        {"SELECT name FROM \"my from\" WHERE name = 'a from b'", {"a from b|1"}},
        {"select name /* from here */ from \"my from\" where id = 1", {"a from b|1"}},
        {"select (select count(*) from \"my from\") as n, name from \"my from\" where id = 3", {"4|c|3"}},
        {"with picked as (select id from \"my from\" where id = 4) select name from \"my from\" where id in "
         "(select id from picked)",
         {"d's|4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = maker.insertSelectField(QString::fromUtf8(c.sql), QStringLiteral("rowid"));
        EXPECT_EQ(rows(sql), c.expected) << sql.toStdString();
    }
    // Already selected under that name: unchanged.
    const QString keyed = QStringLiteral("select id, \"rowid\" from \"my from\"");
    // The quoted "rowid" counts as the same name, so the text comes back as it was. When case
    // matters, ROWID is a different name and is added.
    EXPECT_EQ(maker.insertSelectField(keyed, QStringLiteral("rowid")), keyed);
    EXPECT_NE(maker.insertSelectField(keyed, QStringLiteral("ROWID"), Qt::CaseSensitive), keyed);

    // These have no single row to take an id from, or would change meaning: with a rowid beside
    // it, distinct would return kind x twice, for rows 1 and 3.
    for (const char *refused : {"select 1", "select id from \"my from\" union select id from \"my from\"", "",
                                "select distinct kind from \"my from\"",
                                "select kind, count(*) from \"my from\" group by kind"})
        EXPECT_THROW(maker.insertSelectField(QString::fromUtf8(refused), QStringLiteral("rowid")), std::invalid_argument)
            << refused;
}

TEST_F(SqlMakerTest, aConditionFiltersAnyStatementAndKeepsItsOrInside)
{
    // The added condition must be bracketed as a whole. Without brackets, kind = 'x' and id = 1 or
    // id = 2 would also let row 2 through, where just 1 is expected. In the grouped case the
    // condition names n, a result column, and so has to apply after the counting.
    struct Case
    {
        const char *sql;
        const char *condition;
        QStringList expected;
    } const cases[] = {
        {"select id from \"my from\"", "", {"1", "2", "3", "4"}},
        {"select id from \"my from\" where kind = 'x'", "id = 1 or id = 2", {"1"}},
        {"select id from \"my from\" order by id desc limit 2", "id > 0", {"4", "3"}},
        {"select kind, count(*) as n from \"my from\" group by kind", "n > 1", {"x|2"}},
        {"select id, kind from \"my from\" where name like '%from%' or id = 2", "kind = 'y' or id = 1 and kind = 'x'",
         {"1|x", "2|y"}},
        {"select id, kind from \"my from\" where id > 1", "kind = 'y' or kind = 'x'", {"2|y", "3|x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = maker.insertCondition(QString::fromUtf8(c.sql), QString::fromUtf8(c.condition));
        EXPECT_EQ(rows(sql), c.expected) << sql.toStdString();
        // Counting wraps the finished statement and must give the number of rows it returns, not
        // of the table: 1 for the grouped case.
        EXPECT_EQ(rows(SqlMaker::countSql(sql)), QStringList(QString::number(c.expected.size())));
    }
    EXPECT_EQ(maker.insertCondition(QStringLiteral("select 1"), QStringLiteral("  ")), QStringLiteral("select 1"));
}

TEST_F(SqlMakerTest, pagesRunOnStatementsWithAndWithoutTheirOwnLimit)
{
    // A page counts within the statement's own limit: limit 3 in descending order gives 4, 3, 2,
    // and skipping one leaves 3, 2 although five were asked for. A start past the last row gives
    // no rows, not an error.
    struct Case
    {
        const char *sql;
        utils::PageRange range;
        QStringList expected;
    } const cases[] = {
        {"select id from \"my from\"", utils::PageRange(), {"1", "2", "3", "4"}},
        {"select id from \"my from\"", utils::PageRange(1, 2), {"2", "3"}},
        {"select id from \"my from\"", utils::PageRange(2, utils::PageRange::All), {"3", "4"}},
        {"select id from \"my from\" order by id desc limit 3", utils::PageRange(1, 5), {"3", "2"}},
        {"select id from \"my from\"", utils::PageRange(9, 1), {}},
    };
    for (const Case &c : cases) {
        const QString sql = maker.makeRangeSql(QString::fromUtf8(c.sql), c.range);
        EXPECT_EQ(rows(sql), c.expected) << sql.toStdString();
    }
}

TEST_F(SqlMakerTest, theTableOfAPlainSelect)
{
    // The name comes back without its quotes and with inner ones undoubled. More than one source,
    // a sub-select, a union, a leading with or a statement that is no select gives an empty
    // string, so empty means that there is no single table.
    struct Case
    {
        const char *sql;
        const char *table;
    } const cases[] = {
        {"select * from roads", "roads"},
        {"SELECT id FROM \"my \"\"from\"\"\" WHERE id > 1", "my \"from\""},
        {"select a from roads order by a", "roads"},
        {"select a from roads, rivers", ""},
        {"select a from roads join rivers on roads.id = rivers.id", ""},
        {"select a from (select * from roads)", ""},
        {"select a from roads union select a from rivers", ""},
        {"with r as (select 1) select * from r", ""},
        {"delete from roads", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(maker.extractTableName(QString::fromUtf8(c.sql)), QString::fromUtf8(c.table)) << c.sql;
}

TEST_F(SqlMakerTest, namesAndValuesAreQuotedSoTheyCannotChangeTheStatement)
{
    struct Case
    {
        const char *name;
        bool needsQuotes;
        const char *quoted;
    } const cases[] = {
        {"roads", false, "roads"},
        {"Roads", true, "\"Roads\""},
        {"order", true, "\"order\""},
        {"my \"x\"", true, "\"my \"\"x\"\"\""},
        {"a; drop table t", true, "\"a; drop table t\""},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(maker.needToQuoted(name), c.needsQuotes) << c.name;
        EXPECT_EQ(maker.quoteName(name), QString::fromUtf8(c.quoted)) << c.name;
        // quoteId is used because it adds quotes even where quoteName would not, so the way back
        // is tested for each name, plain ones included.
        EXPECT_EQ(maker.unquotedName(maker.quoteId(name)), name) << c.name;
    }
    EXPECT_EQ(maker.quoteId(QStringLiteral("roads")), QStringLiteral("\"roads\"")) << "quoteId always quotes";
    EXPECT_EQ(maker.unquotedName(QStringLiteral("plain")), QStringLiteral("plain"));

    const QString text = QStringLiteral("it's'); drop table \"my from\"; --");
    // If the quote after "it" were not doubled, the literal would end there and the rest would run
    // as SQL. Getting the text back unchanged, and still counting 4 rows below, shows that it
    // stayed a value.
    EXPECT_EQ(rows(QStringLiteral("select %1").arg(maker.quoteValue(text))), QStringList(text));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from \"my from\"")), QStringList("4"));
    // Doubles the quote but adds none around the text, which suits a piece that goes into a
    // literal already opened.
    EXPECT_EQ(maker.quoteValuePart(QStringLiteral("d's")), QStringLiteral("d''s"));
    // The four rows hold x, y, x, z; each kind is listed once.
    EXPECT_EQ(rows(maker.geometryTypesSql(QStringLiteral("select kind from \"my from\""), QStringLiteral("kind"))),
              QStringList({"x", "y", "z"}));
}

} // namespace
} // namespace norvia::dp
