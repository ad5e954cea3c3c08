// How scripts' Delete and Update statements are read: the table, the columns
// set and their expressions, the condition, and what is refused.

#include <norvia/python/core/dp/StatementEdits.h>

#include <gtest/gtest.h>

namespace dp = norvia::python::core::dp;
using Kind = dp::StatementKind;

namespace {

// One statement and the parts expected from it. The texts are UTF-8, so a table name may be other
// than ASCII; an empty condition stands for a statement without a where clause.
struct ParseCase
{
    const char *sql;
    Kind kind;
    const char *table;
    QList<QPair<QString, QString>> assignments;
    const char *condition;
};

// Adds nothing to the base class: it only gives the parameterised test a suite name and its
// parameter type.
class StatementParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(StatementParse, GivesTheTableColumnsAndCondition)
{
    const ParseCase &c = GetParam();
    const dp::EditStatement statement = dp::parseEditStatement(QString::fromUtf8(c.sql));
    EXPECT_EQ(statement.kind, c.kind);
    EXPECT_EQ(statement.table, QString::fromUtf8(c.table));
    EXPECT_EQ(statement.assignments, c.assignments);
    EXPECT_EQ(statement.condition, QString::fromUtf8(c.condition));
}

using Pairs = QList<QPair<QString, QString>>;

// Keywords count in either case, but only as whole words outside quotes, parentheses and comments:
// "wherever" is a column, and the where inside a subquery or a string stays part of the condition.
// Quoted names lose their quotes and a doubled quote becomes one, so "old ""towns""" names the
// table old "towns". A comma splits assignments only at the top level: upper(name || ', x') stays
// one expression. Surrounding spaces and a closing semicolon are dropped.
INSTANTIATE_TEST_SUITE_P(
    Statements, StatementParse,
    testing::Values(
        ParseCase{"delete from towns", Kind::Delete, "towns", {}, ""},
        ParseCase{"  DELETE\n FROM towns WHERE pop > 10 ;  ", Kind::Delete, "towns", {}, "pop > 10"},
        ParseCase{"delete from \"old \"\"towns\"\"\" where name = 'a where b'", Kind::Delete, "old \"towns\"", {},
                  "name = 'a where b'"},
        ParseCase{"delete from `Города` where x in (select x from u where y = 1)", Kind::Delete, "Города", {},
                  "x in (select x from u where y = 1)"},
        ParseCase{"update towns set pop = pop * 2, name = upper(name || ', x') where pop > 1",
                  Kind::Update, "towns", Pairs{{"pop", "pop * 2"}, {"name", "upper(name || ', x')"}}, "pop > 1"},
        ParseCase{"update [big towns] set \"a,b\" = 'x = y' -- a comment, where not\n", Kind::Update, "big towns",
                  Pairs{{"a,b", "'x = y'"}}, ""},
        ParseCase{"update towns set wherever = 1 where somewhere = 2", Kind::Update, "towns",
                  Pairs{{"wherever", "1"}}, "somewhere = 2"}));

TEST(StatementParse, NamesWhatDoesNotFit)
{
    // The error is a fragment to look for in the message, not all of it. In "pop = 1) where (x"
    // the parentheses are equal in number, so a plain count would accept it; the first one closes
    // at depth zero, and that is what is refused.
    const struct
    {
        const char *sql;
        const char *error;
    } cases[] = {
        {"insert into towns values (1)", "Not a Delete or Update statement"},
        {"delete towns", "lacks 'from'"},
        {"delete from", "names no table"},
        {"delete from towns name = 1", "Unexpected text after the table's name: name = 1"},
        {"update towns pop = 1", "lacks 'set'"},
        {"update towns set pop 1", "sets pop without '='"},
        {"update towns set pop = ", "sets pop to nothing"},
        {"update towns set pop = 1,", "names no column to set"},
        {"update towns set pop = 'open", "unclosed quote"},
        {"update towns set pop = 1) where (x", "closes a parenthesis it did not open"},
        {"delete from towns /* where", "unclosed comment"},
        {"delete from towns; delete from towns", "Only one statement runs at a time"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            dp::parseEditStatement(QString::fromUtf8(c.sql));
            // Reached only when the parser accepts the statement, which would otherwise pass
            // without a word. ADD_FAILURE doesn't throw, so the remaining cases still run.
            ADD_FAILURE() << "parsed";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// The names are noted in lower case, however the statement writes them: RowId gives "rowid".
TEST(StatementParse, NotesTheRowIdOnlyOutsideQuotes)
{
    EXPECT_EQ(dp::parseEditStatement(QStringLiteral("delete from t where RowId = 3")).rowIdNames, QStringList{"rowid"});
    // An assigned expression is searched as well as the condition.
    EXPECT_EQ(dp::parseEditStatement(QStringLiteral("update t set a = oid + 1")).rowIdNames, QStringList{"oid"});
    // Neither the quoted text nor the longer word rowids counts, so the list stays empty.
    EXPECT_TRUE(dp::parseEditStatement(QStringLiteral("delete from t where name = 'rowid' and rowids = 1")).rowIdNames.isEmpty());
}

TEST(StatementParse, KindsByTheFirstWord)
{
    // Leading spaces and an opening parenthesis are passed over before the first word is read, and
    // "with" counts as a Select. An empty text is Other and raises nothing, unlike
    // parseEditStatement, which throws for what it can't read.
    const std::pair<const char *, Kind> cases[] = {
        {"select * from t", Kind::Select}, {"(SELECT 1)", Kind::Select},   {"with a as (select 1) select * from a", Kind::Select},
        {" Delete From t", Kind::Delete},  {"UPDATE t set a = 1", Kind::Update}, {"drop table t", Kind::Other},
        {"", Kind::Other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dp::statementKind(QString::fromUtf8(c.first)), c.second) << c.first;
}

} // namespace
