// Translation of the dialect into the engine's SQLite: one table of
// {dialect text -> exact SQLite text}, the selection rewrite, row numbers
// and the insert offset, the white list and the errors.

#include "../support/EngineTestSupport.h"

#include <norvia/engine/Engine.h>
#include <norvia/engine/EngineConversions.h>
#include <norvia/engine/SqliteStringBuilder.h>

#include <norvia/dp/DataCatalog.h>
#include <norvia/core/sql/SqlRuntime.h>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

using namespace norvia;
using engine::SqliteStringBuilder;

namespace {

// The column that obj and Object turn into when the table has no layout naming another one.
const QString G = engine::GeometryColumnName;
const QString S = engine::StyleColumnName;

// A data object with nothing but a name. The selection tests need no more, because the name is
// what appears as the table in the translated text.
class Points : public dp::DataObject
{
public:
    explicit Points(const QString &name) { setName(name); }
};

// GoogleTest builds a new fixture for each test, so every test has its own Engine and a layout or
// row added in one is not carried to the next by this member. The plain Create Table statements in
// SetUp rely on that: they fail if the tables are already there.
class TranslationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine::testing::shippedFactory();
        QSqlQuery query(engine.engineDatabase());
        // The order of these columns matters to the tests with an asterisk: after rownum, position
        // 2 is a, 3 is b and 4 is "c d".
        ASSERT_TRUE(query.exec(QStringLiteral("Create Table t (a, b, \"c d\")")));
        ASSERT_TRUE(query.exec(QStringLiteral("Create Table points (name, value)")));
    }

    // The builder's text with the random ids replaced by fixed marks.
    QString translated(const std::string &dialect, SqliteStringBuilder &builder)
    {
        // A failure is recorded and the text is still returned, so the caller's comparison shows
        // how far the builder got. The fatal ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(engine.tryToTranslate(dialect, builder, Engine::NoCheck)) << dialect << ": "
                                                                              << builder.errorText().toStdString();
        QString text = sql::fromSqlString(builder.query());
        text.replace(QRegularExpression(QStringLiteral("Order By '[0-9a-f]{32}'")), QStringLiteral("Order By '<id>'"));
        // A generated alias is an underscore and 32 hexadecimal digits and changes from run to
        // run. Each one becomes the same mark, so the expected texts can be written down as
        // constants.
        text.replace(QRegularExpression(QStringLiteral("\"_[0-9a-f]{32}\"")), QStringLiteral("\"_<alias>\""));
        return text;
    }
    QString translated(const std::string &dialect)
    {
        // A new builder for each text, so errors and collected names of one translation do not
        // reach the next.
        SqliteStringBuilder builder(engine.engineDatabase(), QString(), nullptr);
        return translated(dialect, builder);
    }

    Engine engine{nullptr};
};

struct Case
{
    const char *dialect;
    // A QString and not a plain literal, because many expected texts are joined at run time with G
    // or S.
    QString sqlite;
};

} // namespace

// Compares whole texts, so spacing, quotes and parentheses all count. An operator that becomes a
// function call wraps each operand on its own: a Mod (b + 1) gives modulo(("a"),("b" + 1)). A
// comparison puts Collate Locale behind its left operand, while Is Null and Glob stay without it.
// As the target of Set in an Update, obj keeps its name and does not become the geometry column.
TEST_F(TranslationTest, EveryRuleWritesExactSqlite)
{
    // The row number repeats the query's Order By inside Over, where SQLite would take a bare
    // number as a constant and an alias is not known. So position 2 of "rownum, a + 1" is written
    // out as "a" + 1, and the alias k as "a". Position 3 of a query with two columns stays 3, and
    // K stays "K" because it differs in case from the alias k. With "rownum, *" position 4 is
    // found by expanding t, which gives "c d".
    const Case cases[] = {
        // Names always quoted, strings in apostrophes.
        {"Select * From t", "Select * From \"t\""},
        {"Select a, `c d` From t Where b = \"x\"", "Select \"a\", \"c d\" From \"t\" Where \"b\" Collate Locale = 'x'"},
        {"Select 'it''s', \"say \"\"hi\"\"\" From t", "Select 'it''s', 'say \"hi\"' From \"t\""},
        {"Select `a.b`, `x\"`, `[a]b`, `c;d`, `e'f`, `Select` From `odd\"; name`",
         "Select \"a.b\", \"x\"\"\", \"[a]b\", \"c;d\", \"e'f\", \"Select\" From \"odd\"\"; name\""},
        {"Select p.a As `x y` From t p", "Select \"p\".\"a\" As \"x y\" From \"t\" As \"p\""},
        // Operators that SQLite lacks.
        {"Select a Xor b From t", "Select xor((\"a\"),(\"b\")) From \"t\""},
        {"Select a & b From t", "Select concat((\"a\"),(\"b\")) From \"t\""},
        {"Select a || b From t", "Select \"a\" || \"b\" From \"t\""},
        {"Select a / b, a \\ b, a Mod b, a ^ b From t",
         "Select divide((\"a\"),(\"b\")), quotient((\"a\"),(\"b\")), modulo((\"a\"),(\"b\")), involution((\"a\"),(\"b\")) From \"t\""},
        {"Select a Mod (b + 1) From t", "Select modulo((\"a\"),(\"b\" + 1)) From \"t\""},
        {"Select -a, Not a From t", "Select -\"a\", Not \"a\" From \"t\""},
        // The geographic operators.
        {"Select * From t Where obj Contains a", "Select * From \"t\" Where ContainsCentroid((\"" + G + "\"),(\"a\"))"},
        {"Select * From t Where obj Contains Part a", "Select * From \"t\" Where GeometryIntersects((\"" + G + "\"),(\"a\"))"},
        {"Select * From t Where obj Contains Entire a", "Select * From \"t\" Where GeometryContains((\"" + G + "\"),(\"a\"))"},
        {"Select * From t Where obj Intersects a", "Select * From \"t\" Where GeometryIntersects((\"" + G + "\"),(\"a\"))"},
        {"Select * From t Where obj Within a", "Select * From \"t\" Where CentroidWithin((\"" + G + "\"),(\"a\"))"},
        {"Select * From t Where obj Partly Within a", "Select * From \"t\" Where GeometryIntersects((\"" + G + "\"),(\"a\"))"},
        {"Select * From t Where obj Entirely Within a", "Select * From \"t\" Where GeometryWithin((\"" + G + "\"),(\"a\"))"},
        // Comparisons get the collation; other operations do not.
        {"Select * From t Where a = 1 And b <> 2 Or a < 3 And b > 4",
         "Select * From \"t\" Where ((\"a\" Collate Locale = 1) And (\"b\" Collate Locale <> 2)) Or ((\"a\" Collate Locale < 3) And (\"b\" Collate Locale > 4))"},
        {"Select * From t Where a <= 1 And a >= 2 And a Like 'x%'",
         "Select * From \"t\" Where (\"a\" Collate Locale <= 1) And (\"a\" Collate Locale >= 2) And (\"a\" Collate Locale Like 'x%')"},
        {"Select * From t Where a Not Like 'x' And a In (1, 2) And a Not In (3)",
         "Select * From \"t\" Where (\"a\" Collate Locale Not Like 'x') And (\"a\" Collate Locale In (1, 2)) And (\"a\" Collate Locale Not In (3))"},
        {"Select * From t Where a Between 1 And 2 Or a Not Between 3 And 4 Or a Is b",
         "Select * From \"t\" Where (\"a\" Collate Locale Between 1 And 2) Or (\"a\" Collate Locale Not Between 3 And 4) Or (\"a\" Collate Locale Is \"b\")"},
        {"Select * From t Where a Is Null Or a Is Not Null Or a Glob 'x*'",
         "Select * From \"t\" Where (\"a\" Is Null) Or (\"a\" Is Not Null) Or (\"a\" Glob 'x*')"},
        {"Select * From t Where a In (Select b From t)", "Select * From \"t\" Where \"a\" Collate Locale In (Select \"b\" From \"t\")"},
        // Truth values.
        {"Select True, False, Unknown, Null From t", "Select True, False, NULL, Null From \"t\""},
        // Renamed functions keep the case they were written in.
        {"Select Area(obj, 'sq km'), perimeter(obj), DISTANCE(obj, obj) From t",
         "Select ObjectArea(\"" + G + "\", 'sq km'), Objectperimeter(\"" + G + "\"), ObjectDISTANCE(\"" + G + "\", \"" + G + "\") From \"t\""},
        {"Select Round(a, 1), LEFT(a, 1), Right(a, 2), InStr(a, 'x'), MakeValid(obj) From t",
         "Select RoundTo(\"a\", 1), LEFT$(\"a\", 1), Right$(\"a\", 2), InStrNoCase(\"a\", 'x'), MakeValidGeo(\"" + G + "\") From \"t\""},
        {"Select Count(*), Count(Distinct a), ST_Area(obj) From t", "Select Count(*), Count(Distinct \"a\"), ST_Area(\"" + G + "\") From \"t\""},
        // Reserved columns in any case.
        {"Select OBJ, Object, t.obj, Style, TR$$_RENDITION From t",
         "Select \"" + G + "\", \"" + G + "\", \"t\".\"" + G + "\", \"" + S + "\", \"" + S + "\" From \"t\""},
        // Row numbers.
        {"Select rownum From t", "Select row_number() Over () From \"t\""},
        {"Select RowNum, a From t Order By a Desc", "Select row_number() Over (Order By \"a\" Desc), \"a\" From \"t\" Order By \"a\" Desc"},
        {"Select rownum, a + 1 From t Order By 2 Nulls Last",
         "Select row_number() Over (Order By \"a\" + 1 Nulls Last), \"a\" + 1 From \"t\" Order By 2 Nulls Last"},
        {"Select rownum, a From t Order By 3", "Select row_number() Over (Order By 3), \"a\" From \"t\" Order By 3"},
        {"Select rownum, a As k From t Order By k, b Desc",
         "Select row_number() Over (Order By \"a\",\"b\" Desc), \"a\" As \"k\" From \"t\" Order By \"k\", \"b\" Desc"},
        {"Select rownum, a As k From t Order By K", "Select row_number() Over (Order By \"K\"), \"a\" As \"k\" From \"t\" Order By \"K\""},
        {"Select rownum, * From t Order By 4 Desc", "Select row_number() Over (Order By \"c d\" Desc), * From \"t\" Order By 4 Desc"},
        {"Select a From (Select rownum As n, b From t Order By b) Order By a",
         "Select \"a\" From (Select row_number() Over (Order By \"b\") As \"n\", \"b\" From \"t\" Order By \"b\") Order By \"a\""},
        {"rownum + 1", "row_number() Over () + 1"},
        // Statements.
        {"Insert Into t (a, `c d`) Values (1, 'x'), (2, Null)", "Insert Into \"t\" (\"a\", \"c d\") Values (1, 'x'), (2, Null)"},
        {"Update t Set a = a + 1, obj = Null Where b = 'y'",
         "Update \"t\" Set \"a\" = \"a\" + 1, \"obj\" = Null Where \"b\" Collate Locale = 'y'"},
        {"Delete From t Where a > 5", "Delete From \"t\" Where \"a\" Collate Locale > 5"},
        {"Select a, Count(*) From t Group By a Having Count(*) > 1 Order By a",
         "Select \"a\", Count(*) From \"t\" Group By \"a\" Having Count(*) Collate Locale > 1 Order By \"a\""},
        {"Select t.a, u.b From t Left Join t As u On t.a = u.a",
         "Select \"t\".\"a\", \"u\".\"b\" From \"t\" Left Join \"t\" As \"u\" On \"t\".\"a\" Collate Locale = \"u\".\"a\""},
        {"Select a From t Union All Select b From t", "Select \"a\" From \"t\" Union All Select \"b\" From \"t\""},
    };
    // EXPECT keeps the loop going, so one run lists each rule that differs. The dialect text in
    // the message tells which one.
    for (const Case &c : cases)
        EXPECT_EQ(translated(c.dialect).toStdString(), c.sqlite.toStdString()) << c.dialect;
}

TEST_F(TranslationTest, TranslatedTextRunsOnTheEngine)
{
    QSqlQuery query(engine.engineDatabase());
    // The value 'b' in column b and the value 'name' are there for the first two cases. Were "b"
    // read as a column, b = b would hold for all three rows instead of the one with a = 7.
    ASSERT_TRUE(query.exec(QStringLiteral("Insert Into t Values (1, 'x', 'one'), (2, 'name', 'two'), (7, 'b', 'three')")));
    struct Run
    {
        const char *dialect;
        // The first column of each row, as text and in the order returned. In the rownum cases
        // this shows that the numbering follows the sort: numbers given in the order of a would
        // come out as 3, 2, 1.
        QStringList rows;
    } runs[] = {
        // A double-quoted token of the dialect is a string, never the column of that name.
        {"Select a From t Where b = \"b\"", {"7"}},
        {"Select a From t Where b = \"name\"", {"2"}},
        {"Select a From t Where `c d` = 'two'", {"2"}},
        {"Select a \\ 2 & '-' & a Mod 4 From t Order By a", {"0-1", "1-2", "3-3"}},
        {"Select a From t Where a ^ 2 > 10 Xor a = 1", {"1", "7"}},
        {"Select rownum From t Order By a Desc", {"1", "2", "3"}},
        {"Select rownum, a From t Order By 2 Desc", {"1", "2", "3"}},
        {"Select a From t Where b Like 'N%'", {"2"}},
        {"Select a From t Where b In ('X', 'B') Order By a", {"1", "7"}},
    };
    for (const Run &run : runs) {
        const QString sql = engine.translate(std::string(run.dialect));
        // Fatal, because the rows of a statement that did not run say nothing; the message carries
        // the translated text and the database error.
        ASSERT_TRUE(query.exec(sql)) << run.dialect << " -> " << sql.toStdString() << ": "
                                     << query.lastError().text().toStdString();
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString();
        EXPECT_EQ(rows, run.rows) << run.dialect << " -> " << sql.toStdString();
    }
}

TEST_F(TranslationTest, SelectionBecomesItsObjectRestrictedToTheSelectedRows)
{
    auto points = std::make_shared<Points>(QStringLiteral("points"));
    // The id 2 occurs twice, yet each expected list names its row once. With IdPlusOne the ids
    // give 41, 3 and 17, and the list is written in ascending order as 3,17,41.
    const QList<dp::FeatureId> ids = {QVariant(40), QVariant(2), QVariant(16), QVariant(2)};
    // Hides the file's own Case inside this test and adds the kind of row ids. A Where already
    // present is kept and joined to the filter by And; an Or in it needs parentheses, or the
    // filter would apply to its right side only. In the nested case the filter goes into the inner
    // query, where Selection stands.
    struct Case
    {
        const char *dialect;
        engine::TableLayout::RowIds rowIds;
        QString sqlite;
    } cases[] = {
        // Engine integers run in order of first sight: 40 -> 0, 2 -> 1, 16 -> 2.
        {"Select * From Selection", engine::TableLayout::EngineIntegers,
         "Select * From \"points\" As \"_<alias>\" Where \"_<alias>\".rowid In (0,1,2)"},
        {"Select s.name From Selection s Where s.value > 5", engine::TableLayout::EngineIntegers,
         "Select \"s\".\"name\" From \"points\" As \"s\" Where (\"s\".\"value\" Collate Locale > 5) And \"s\".rowid In (0,1,2)"},
        {"Select Selection.name From Selection", engine::TableLayout::EngineIntegers,
         "Select \"_<alias>\".\"name\" From \"points\" As \"_<alias>\" Where \"_<alias>\".rowid In (0,1,2)"},
        // Record numbers: the module's rowid is the id + 1.
        {"Select obj From Selection Where value > 5 Or value < 2", engine::TableLayout::IdPlusOne,
         "Select \"Geometry\" From \"points\" As \"_<alias>\" Where ((\"value\" Collate Locale > 5) Or (\"value\" Collate Locale < 2)) And \"_<alias>\".\"PKUID\" In (3,17,41)"},
        {"Select a From t Where a In (Select rowid From Selection)", engine::TableLayout::EngineIntegers,
         "Select \"a\" From \"t\" Where \"a\" Collate Locale In (Select \"rowid\" From \"points\" As \"_<alias>\" Where \"_<alias>\".rowid In (0,1,2))"},
    };
    for (const Case &c : cases) {
        const bool records = c.rowIds == engine::TableLayout::IdPlusOne;
        // Set anew for each case, since all of them use the same engine and the same table name.
        // The record case names its geometry and id columns, hence "Geometry" and "PKUID" in its
        // expected text, where the others filter by rowid.
        engine.setTableLayout(QStringLiteral("points"), {c.rowIds, records ? QStringLiteral("Geometry") : QString(), {},
                                                         records ? QStringLiteral("PKUID") : QString()});
        SqliteStringBuilder builder(engine.engineDatabase(), QString(), nullptr);
        // Given before the translation, which needs the object's name and the ids to replace
        // Selection.
        builder.setSelection(dp::Selection(points, ids), engine.cache());
        builder.setNeedDependencies(true);
        EXPECT_EQ(translated(c.dialect, builder).toStdString(), c.sqlite.toStdString()) << c.dialect;
        // True in all the cases, though only the nested one writes rowid itself: the added filter
        // counts as a use of the id.
        EXPECT_TRUE(builder.isIdUsed());
        // Fatal, as back() on an empty container is undefined.
        ASSERT_FALSE(builder.dependencies().empty());
        // The dependency is the object behind the selection and not the word Selection. The last
        // case reads t as well, and there points has to come after it.
        EXPECT_EQ(builder.dependencies().back().name, L"points");
    }
}

// Covers two forms of an empty selection: one without an object, and one that has an object but no
// ids. Both end in the same single error instead of a query over the whole table.
TEST_F(TranslationTest, EmptySelectionIsAnErrorAndAddsNoFilter)
{
    for (const dp::Selection &selection : {dp::Selection(), dp::Selection(std::make_shared<Points>(QStringLiteral("points")), {})}) {
        SqliteStringBuilder builder(engine.engineDatabase(), QString(), nullptr);
        builder.setSelection(selection, engine.cache());
        EXPECT_FALSE(engine.tryToTranslate("Select * From Selection", builder, Engine::NoCheck));
        ASSERT_EQ(builder.errors().size(), 1u);
        EXPECT_EQ(builder.errors()[0]->type(), sql::SelectionTableIsAbsentError);
        // what() gives only the general class of the error, so the type above is what tells this
        // one apart.
        EXPECT_STREQ(builder.errors()[0]->what(), "Sql semantic error");
    }
}

TEST_F(TranslationTest, LayoutsOfTheFromTablesNameTheirColumns)
{
    // Names a geometry column for shapes and leaves the style name empty; style then still turns
    // into the default column.
    engine.setTableLayout(QStringLiteral("shapes"), {engine::TableLayout::IdPlusOne, QStringLiteral("Geometry"), {}, {}});
    EXPECT_EQ(translated("Select obj, style From shapes").toStdString(),
              ("Select \"Geometry\", \"" + S + "\" From \"shapes\"").toStdString());
    // Each obj follows the layout of the table it is qualified with: s stands for shapes and gives
    // "Geometry", while t has no layout and gives the default name.
    EXPECT_EQ(translated("Select s.obj, t.obj From shapes s, t").toStdString(),
              ("Select \"s\".\"Geometry\", \"t\".\"" + G + "\" From \"shapes\" As \"s\", \"t\"").toStdString());
    // An unqualified obj takes the layout of the query it stands in. Here that is shapes inside
    // Exists, not the outer t.
    EXPECT_EQ(translated("Select a From t Where Exists (Select 1 From shapes Where Area(obj) > 1)").toStdString(),
              "Select \"a\" From \"t\" Where Exists (Select 1 From \"shapes\" Where ObjectArea(\"Geometry\") Collate Locale > 1)");
}

// The offset marks the end of the outermost From and Where, just before Group By or Order By,
// where the text can still take another condition. The generated Over clause lies in front of it
// and lengthens the text, so the offset has to count it in. In the nested case the Order By inside
// the parentheses is passed over and the offset falls behind the closing one.
TEST_F(TranslationTest, InsertOffsetFollowsTheRowNumberOfTheOutermostQuery)
{
    struct Case
    {
        const char *dialect;
        const char *beforeOffset;
    } cases[] = {
        {"Select a From t Where a > 1 Group By a", "Select \"a\" From \"t\" Where \"a\" Collate Locale > 1"},
        {"Select rownum, a From t Order By a", "Select row_number() Over (Order By \"a\"), \"a\" From \"t\""},
        {"Select rownum, a From t Where b = 'ü' Group By a Order By a Desc",
         "Select row_number() Over (Order By \"a\" Desc), \"a\" From \"t\" Where \"b\" Collate Locale = 'ü'"},
        {"Select a From (Select rownum As n, a From t Order By b Desc) Order By a",
         "Select \"a\" From (Select row_number() Over (Order By \"b\" Desc) As \"n\", \"a\" From \"t\" Order By \"b\" Desc)"},
    };
    for (const Case &c : cases) {
        SqliteStringBuilder builder(engine.engineDatabase(), QString(), nullptr);
        // The third case has 'ü' in front of the offset: one wide character but two bytes in
        // UTF-8. An offset counted in bytes would be one too large and cut one character late.
        ASSERT_TRUE(engine.tryToTranslate(c.dialect, builder, Engine::NoCheck)) << c.dialect;
        // The offset counts wide characters (UTF-32 here).
        EXPECT_EQ(QString::fromStdWString(builder.query().substr(0, builder.insertOffset())).toStdString(), c.beforeOffset)
            << c.dialect;
    }
}

TEST_F(TranslationTest, AggregatesIdsWhiteListAndCollections)
{
    SqliteStringBuilder builder(engine.engineDatabase(), QString(), nullptr);
    builder.setNeedColumns(true);
    builder.setNeedDependencies(true);
    // The list says COUNT and upper while the query writes count and Upper, so names are matched
    // without regard to case. rownum is not in the list and still raises no error.
    builder.setWhiteList({QStringLiteral("COUNT"), QStringLiteral("upper")});
    // The translation fails on Lower but goes on to the end, so the collections checked below are
    // filled in spite of the error.
    EXPECT_FALSE(engine.tryToTranslate("Select rownum, Upper(b), Lower(b), count(*), LOWER(a) From t u Where ROWID > 1 Group By b",
                                       builder, Engine::NoCheck));
    EXPECT_TRUE(builder.hasErrors());
    EXPECT_TRUE(builder.isAggregate());
    // ROWID in the Where is enough, and it is found in capitals too.
    EXPECT_TRUE(builder.isIdUsed());
    // Lower(b) and LOWER(a) are one function, so there is one entry and one error, both in the
    // spelling met first.
    ASSERT_EQ(builder.unsupportedList().size(), 1u);
    EXPECT_EQ(*builder.unsupportedList().begin(), QStringLiteral("Lower"));
    ASSERT_EQ(builder.errors().size(), 1u);
    EXPECT_EQ(builder.errors()[0]->type(), sql::UnknownFunctionError);
    EXPECT_EQ(builder.errorText(), QStringLiteral("Sql semantic error: unknown function Lower"));
    // The table is listed once, under the alias it has in the query, u.
    ASSERT_EQ(builder.primaries().size(), 1u);
    EXPECT_EQ(builder.primaries()[0].alias, L"u");
    // The five expressions of the Select list, the refused Lower and LOWER among them.
    EXPECT_EQ(builder.columns().size(), 5u);

    // Without a call to setWhiteList no function is refused, so the same Lower passes. With no
    // grouping and no row id in the query, both flags stay false.
    SqliteStringBuilder open(engine.engineDatabase(), QString(), nullptr);
    EXPECT_TRUE(engine.tryToTranslate("Select Lower(b) From t", open, Engine::NoCheck));
    EXPECT_FALSE(open.isAggregate());
    EXPECT_FALSE(open.isIdUsed());
}

TEST_F(TranslationTest, ErrorsOfParsingAndTranslating)
{
    {
        SqliteStringBuilder builder(engine.engineDatabase(), QString(), nullptr);
        EXPECT_FALSE(engine.tryToTranslate("Select a From", builder, Engine::NoCheck));
        ASSERT_GE(builder.errors().size(), 1u);
        EXPECT_EQ(builder.errors()[0]->type(), sql::GeneralSyntaxErrorType);
        // errorText joins the errors with line breaks, the general hint first. The text has 13
        // characters, so 14 is the place just behind the last one, counted from 1.
        EXPECT_EQ(builder.errorText(), QStringLiteral("Sql syntax error: проверьте корректность выражений в запросе\n"
                                                      "Sql syntax error: Unexpected end of text at 14"));
        // After a syntax error there is no partly built text to run by mistake.
        EXPECT_TRUE(builder.query().empty());
    }
    {
        SqliteStringBuilder builder(engine.engineDatabase(), QString(), nullptr);
        // A correct Select, refused only because the caller asked for an expression. The error is
        // therefore semantic and not one of syntax.
        EXPECT_FALSE(engine.tryToTranslate("Select a From t", builder, Engine::ExpectExpression));
        ASSERT_EQ(builder.errors().size(), 1u);
        EXPECT_EQ(builder.errors()[0]->type(), sql::UnexpectedParseResultError);
        EXPECT_EQ(builder.errorText(), QStringLiteral("Sql semantic error: Выражение"));
        SqliteStringBuilder expression(engine.engineDatabase(), QString(), nullptr);
        EXPECT_TRUE(engine.tryToTranslate("a + 1 > b", expression, Engine::ExpectExpression));
        // The sum gets parentheses because Collate binds tighter than +; without them the
        // collation would belong to the 1 alone.
        EXPECT_EQ(expression.query(), L"(\"a\" + 1) Collate Locale > \"b\"");
    }
    {
        SqliteStringBuilder builder(engine.engineDatabase(), QString(), nullptr);
        // The Over clause copies the Order By, so a row number sorted by itself would have to
        // contain itself. The second query shows that rownum is refused as a later sort key too.
        EXPECT_FALSE(engine.tryToTranslate("Select rownum, a From t Order By rownum", builder, Engine::NoCheck));
        ASSERT_EQ(builder.errors().size(), 1u);
        EXPECT_EQ(builder.errors()[0]->type(), sql::RowNumberOrderedByItselfError);
        SqliteStringBuilder kept(engine.engineDatabase(), QString(), nullptr);
        EXPECT_FALSE(engine.tryToTranslate("Select rownum, a From t Order By a, rownum", kept, Engine::NoCheck));
    }
    // Nothing the dialect refuses runs: translate throws the errors.
    for (const char *refused : {"Attach Database 'x.db' As x", "Vacuum Into 'copy.db'", "Select 1; Drop Table t",
                                "Pragma writable_schema = 1", "Select a From t Where a = 1 -- ok\n; Delete From t"}) {
        // Unlike tryToTranslate, translate reports through an exception. In the last text the line
        // break ends the comment, so the Delete behind it is a second statement and is refused as
        // well.
        try {
            engine.translate(std::string(refused));
            // Reached only if translate returns normally; it ends the test at the first text that
            // got through.
            FAIL() << refused;
        } catch (const std::runtime_error &e) {
            // The prefix is that of a syntax error, so these texts are stopped while parsing and
            // not by a check of names.
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Sql syntax error: ")));
        }
    }
    QSqlQuery query(engine.engineDatabase());
    // Fails if t is gone, and Drop Table t was among the refused texts.
    ASSERT_TRUE(query.exec(QStringLiteral("Select Count(*) From t")));
}

TEST_F(TranslationTest, ColumnNamesOfAnAsteriskComeFromPreparingNotRunning)
{
    QSqlQuery query(engine.engineDatabase());
    // The row is needed for the failure at the end: on an empty t the Where would never be
    // evaluated and the query would succeed.
    ASSERT_TRUE(query.exec(QStringLiteral("Insert Into t Values (1, 'x', 'one')")));
    // Running this query fails on its first row; preparing it names its columns.
    EXPECT_EQ(translated("Select rownum, * From t Where quotient(a, 0) = 1 Order By 2").toStdString(),
              "Select row_number() Over (Order By \"a\"), * From \"t\" Where quotient(\"a\", 0) Collate Locale = 1 Order By 2");
    // The same text that was just translated fails when run, because the row makes SQLite compute
    // quotient(1, 0). Finding the column names by running the query would have met this error
    // during translation.
    EXPECT_FALSE(query.exec(engine.translate(std::string("Select rownum, * From t Where quotient(a, 0) = 1 Order By 2"))));
    EXPECT_EQ(query.lastError().databaseText(), QStringLiteral("Division by zero"));
}
