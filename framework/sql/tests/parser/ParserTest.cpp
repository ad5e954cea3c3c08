// The dialect's parser and its writer: a corpus that reads back to the same
// tree, the shapes the engine relies on, errors, and a seeded mutation run.

#include <norvia/sql/FunctionInfo.h>
#include <norvia/sql/SqlParser.h>
#include <norvia/sql/SqlStringBuilder.h>

#include <gtest/gtest.h>

#include <QString>

#include <set>

#include <random>

using namespace norvia::sql;
using namespace norvia::sql::ast;

namespace {

// Serves both the round-trip test and the mutation run, so each entry must parse by itself.
// Adding, removing or reordering entries also changes which texts the seeded mutations produce.
const char *const Corpus[] = {
    "Select * From points",
    "select distinct name, value From points Where value > 500 And name = 'name_17'",
    "Select name From points Where name Like 'name_1%' Order By value Desc Nulls Last, 2 Asc",
    "Select p.*, q.value As v From points p Join other As q On p.id = q.id",
    "Select a From t Left Outer Join u Using (a, b) Cross Join w Natural Join z",
    "Select Count(*), Count(Distinct name), Sum(value) From points Group By name Having Count(*) > 1",
    "Select `a.b`, `x\"`, `[a]b`, `c;d`, `e'f`, `Select`, `back``quote` From `odd name`",
    "Select 'it''s', \"say \"\"hi\"\"\", 1.5e3, .5, 42 From t",
    "Select a From t Where a Between 1 And 5 Or a Not Between -2 And -(3 + 1)",
    "Select a From t Where a In (1, 2, 3) And b Not In (Select b From u) And Exists (Select 1 From w)",
    "Select a Xor b, Not a, a Is Null, a Is Not Null, a Is b, a Is Not b From t",
    "Select a & b, a || b, a / b, a \\ b, a Mod b, a ^ b ^ c, -a, +a From t",
    "Select a From t Where obj Contains Part g And obj Contains Entire g And obj Contains g",
    "Select a From t Where obj Intersects g Or obj Within g Or obj Partly Within g Or obj Entirely Within g",
    "Select a From t Where a Glob 'x*' And a Not Glob 'y' And a Regexp '^z' And a Not Like 'q'",
    "Select rownum, a From t Order By a Into result",
    "Select a From (Select a From t) As s Union All Select b From u Except Select c From w",
    "Select a From t Intersect Select a From u Union Select a From v",
    "Select Left(name, 2), Right(name, 3), InStr(name, 'a'), Round(v, 0.1) From t",
    "Select (Select Max(v) From t), True, False, Unknown, Null From t",
    "Select a From (t Join u On t.a = u.a) Where (a + b) * c = a + b * c",
    "Insert Into t (a, `b c`) Values (1, 'x'), (2, Null), (Default, 3)",
    "Insert Into t Select * From u",
    "Update t Set a = a + 1, `b c` = 'y' Where c <> 0",
    "Delete From t Where a >= 1 And a <= 9 Or a != 5",
    "Delete From t",
    "a + b * 2",
    "Area(obj, 'sq km') > 10",
    "Select a From t Where a = 1;",
};

// Uses a new builder without a context for each call, and returns UTF-8 so that results compare
// with plain literals and print readably on failure.
std::string written(const Node &node)
{
    SqlStringBuilder builder;
    return QString::fromStdWString(builder.buildString(node)).toStdString();
}

} // namespace

TEST(SqlParser, CorpusWrittenAndParsedAgainGivesTheSameTree)
{
    for (const char *text : Corpus) {
        SqlParser parser;
        // The streamed message is evaluated only when the assertion fails, so front() is not
        // called on the empty error list of a good parse.
        ASSERT_TRUE(parser.parse(text)) << text << ": " << parser.errors().front()->message();
        const std::string again = written(parser.root());
        SqlParser second;
        ASSERT_TRUE(second.parse(again)) << again << ": " << second.errors().front()->message();
        // Trees are compared rather than texts, because the writer normalizes: keywords change
        // case, As is added and parentheses may appear.
        EXPECT_TRUE(parser.root() == second.root()) << text << "\n -> " << again;
        // Writing the second tree must give the same text again, so the writer's output is stable
        // after one pass.
        EXPECT_EQ(written(second.root()), again);
    }
}

TEST(SqlParser, TreesHaveTheShapesTheWriterAndEngineRelyOn)
{
    SqlParser parser;
    // Mixes upper-case keywords, an alias without As and a sort by position, each of which the
    // written form further down shows in its normalized shape.
    ASSERT_TRUE(parser.parse("SELECT a FROM t p WHERE a - b - c = 1 ORDER BY 2 DESC NULLS FIRST"));
    // This pointer and those taken from it lead into the parser's tree, so they are used up before
    // the same parser reads the next text.
    const auto *query = parser.root().as<SelectBlock>();
    ASSERT_TRUE(query);
    EXPECT_FALSE(parser.root().isExpression());
    ASSERT_EQ(query->from.size(), 1u);
    EXPECT_EQ(query->from[0].as<TablePrimary>()->name, L"t");
    EXPECT_EQ(query->from[0].as<TablePrimary>()->alias, L"p");
    const auto *sort = query->sort.at(0).as<SortKey>();
    EXPECT_FALSE(sort->ascending);
    EXPECT_EQ(sort->nullsOrdering, 1);
    // The sort position stays a number node with its text; the parser does not resolve it to a
    // column.
    EXPECT_EQ(sort->key.as<Number>()->text, L"2");
    // Left-associative: (a - b) - c.
    const auto *eq = query->where.as<Operation>();
    ASSERT_TRUE(eq);
    EXPECT_EQ(eq->code, Equal);
    // The outer minus holds c on its right and another minus on its left, which is what (a - b) -
    // c means.
    const auto *minus = eq->left().as<Operation>();
    EXPECT_EQ(minus->code, Minus);
    EXPECT_EQ(minus->left().as<Operation>()->code, Minus);
    // The inner a - b stays bare because both operators are in one group. Under the equals sign
    // the whole difference is wrapped, since a comparison takes only its own operator bare on the
    // left.
    EXPECT_EQ(written(parser.root()), "Select a From t As p Where (a - b - c) = 1 Order By 2 Desc Nulls First");

    // Each text is a bare expression with one operator. The varied letter case checks that
    // operator words, including those of two words, are matched regardless of case.
    struct Case
    {
        const char *text;
        OperationCode code;
    } codes[] = {{"a Xor b", Xor},          {"a & b", Ampersand},        {"a || b", Concat},
                 {"a / b", Divide},         {"a \\ b", IntegerDivide},   {"a mod b", Mod},
                 {"a ^ b", Power},          {"a Contains b", Contains},  {"a Contains Part b", ContainsPart},
                 {"a contains entire b", ContainsEntire}, {"a Intersects b", Intersects}, {"a Within b", Within},
                 {"a Partly Within b", PartlyWithin}, {"a ENTIRELY WITHIN b", EntirelyWithin},
                 {"a <= b", LessOrEqual},   {"a Not Like b", NotLike},   {"a Between 1 And 2", Between}};
    for (const Case &c : codes) {
        ASSERT_TRUE(parser.parse(c.text)) << c.text;
        // A text without Select is accepted as an expression of its own, and isExpression tells it
        // from a query.
        EXPECT_TRUE(parser.root().isExpression());
        ASSERT_TRUE(parser.root().as<Operation>()) << c.text;
        EXPECT_EQ(parser.root().as<Operation>()->code, c.code) << c.text;
    }
}

TEST(SqlParser, BadTextGivesASyntaxErrorWithItsPlace)
{
    // Places count characters from 1. In "Select 12abc" the number starts at 8, and an unexpected
    // end is reported one past the last character: "Select" has 6, so its error is at 7. In the
    // Attach and Vacuum texts the first word passes as a name, so the error falls on the second.
    // After a semicolon nothing more may follow, which is why Drop is refused.
    struct Case
    {
        const char *text;
        int type;
        const char *details;
    } cases[] = {
        {"Select", UnexpectedEndError, "Unexpected end of text at 7"},
        {"Select a From", UnexpectedEndError, "Unexpected end of text at 14"},
        {"Select 'abc", UnterminatedStringError, "Unterminated string at 8"},
        {"Select `abc From t", UnterminatedNameError, "Unterminated name at 8"},
        {"Select a From t Where a = 1 Attach", UnexpectedTokenError, "Unexpected \"Attach\" at 29"},
        {"Attach Database 'x' As y", UnexpectedTokenError, "Unexpected \"Database\" at 8"},
        {"Vacuum Into '/tmp/x'", UnexpectedTokenError, "Unexpected \"Into\" at 8"},
        {"Select a; Drop Table t", UnexpectedTokenError, "Unexpected \"Drop\" at 11"},
        {"Select a From Select", UnexpectedTokenError, "Unexpected \"Select\" at 15"},
        {"Select a # b", InvalidCharacterError, "Unexpected character at 10"},
        {"Select 12abc", UnexpectedTokenError, "Malformed number at 8"},
        {"Select a From t Inner Where", UnexpectedTokenError, "Unexpected \"Where\" at 23"},
        {"Select `` From t", UnexpectedTokenError, "Empty name at 8"},
    };
    for (const Case &c : cases) {
        SqlParser parser;
        EXPECT_FALSE(parser.parse(c.text)) << c.text;
        // Exactly one error is expected, so parsing ends at the first problem. The assertion also
        // guards the index access below.
        ASSERT_EQ(parser.errors().size(), 1u) << c.text;
        EXPECT_EQ(parser.errors()[0]->type(), c.type) << c.text;
        // The text from what() is the same for all syntax errors; the kind is in type() and the
        // place in details().
        EXPECT_STREQ(parser.errors()[0]->what(), "Sql syntax error");
        EXPECT_EQ(QString::fromStdWString(parser.errors()[0]->details()).toStdString(), c.details) << c.text;
        // After a failed parse no partial tree may be left for a caller to use.
        EXPECT_TRUE(parser.root().isNull());
    }
}

TEST(SqlParser, DeepNestingIsAnErrorNotACrash)
{
    SqlParser parser;
    // The parentheses are balanced, so the depth alone can make this text fail.
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_FALSE(parser.parse(deep));
    EXPECT_EQ(parser.errors().at(0)->type(), NestingTooDeepError);
    // Signs and subqueries nest by other paths than plain parentheses, so each needs to meet the
    // depth limit too.
    EXPECT_FALSE(parser.parse(std::string(50000, '-') + "1"));
    EXPECT_FALSE(parser.parse("Select " + std::string(50000, '(') + "Select 1"));
    // Sets a lower bound for the limit: 50 levels have to work. It also shows that the parser can
    // be used again after failures.
    EXPECT_TRUE(parser.parse(std::string(50, '(') + "1" + std::string(50, ')')));
}

TEST(SqlParser, LongChainsWriteBackWithoutGrowingDeeper)
{
    auto repeat = [](const std::string &unit, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += unit;
        return text;
    };
    // Covers chains that nest through prefix signs, postfix tests, the left operand and, for
    // Power, the right one. If the writer wrapped each link, the written text would nest as deep
    // as the chain is long and could exceed the parser's limit. In the Or chain each b And c gets
    // one pair of parentheses, so the depth stays the same for any length.
    const std::string cases[] = {
        repeat("+", 150) + "m",         // found by the fuzzer: each sign wrapped the next in parentheses
        repeat("- ", 150) + "m",        // "--" would start a comment
        repeat("Not ", 150) + "a",
        "1" + repeat(" = 1", 300),
        "a" + repeat(" Is Null", 300),
        "a" + repeat(" - b + c", 200),
        "a" + repeat(" * b / c", 200),
        "a" + repeat(" Or b And c", 200),
        "a" + repeat(" ^ b", 150),
    };
    for (const std::string &text : cases) {
        SqlParser parser;
        ASSERT_TRUE(parser.parse(text)) << text.substr(0, 40) << ": " << parser.errors().front()->message();
        const std::string w = written(parser.root());
        // Two adjacent minus signs would begin a comment and hide the rest of the text.
        EXPECT_EQ(w.find("--"), std::string::npos) << w.substr(0, 60);
        SqlParser again;
        ASSERT_TRUE(again.parse(w)) << text.substr(0, 20) << " -> " << w.substr(0, 60) << ": " << again.errors().front()->message();
        EXPECT_TRUE(again.root() == parser.root()) << text.substr(0, 40);
    }
    SqlParser parser;
    ASSERT_TRUE(parser.parse("- -a - -b"));
    // Both operands of the binary minus are signs, which bind tighter, so neither is wrapped, and
    // the space keeps the two leading signs apart.
    EXPECT_EQ(written(parser.root()), "- -a - -b");
    ASSERT_TRUE(parser.parse("-(Not a) And Not -b"));
    // A sign does not take Not bare, hence -(Not a). Not does take a sign bare, but as the right
    // operand of And it is itself wrapped.
    EXPECT_EQ(written(parser.root()), "-(Not a) And (Not -b)");
}

TEST(SqlParser, SeededMutationsEndInATreeOrErrors)
{
    // The generator's sequence for a given seed is fixed by the C++ standard, so a failing text
    // turns up again on the next run.
    std::mt19937 random(20261219);
    // Characters are picked byte by byte. The accented letter takes two bytes in UTF-8, so half of
    // it can be inserted and the parser also meets malformed UTF-8.
    const std::string alphabet = "'\"`()*,.;=<>+-/\\^&| \naZ09_$é";
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = Corpus[random() % std::size(Corpus)];
        const int edits = 1 + random() % 4;
        // One to four edits are made. The check for an empty text also keeps the modulo below from
        // dividing by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
            // Erasing up to three characters near the end is fine, because erase stops at the end
            // of the string.
            case 0: text.erase(at, 1 + random() % 3); break;
            case 1: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
            default: text[at] = alphabet[random() % alphabet.size()]; break;
            }
        }
        SqlParser parser;
        // Either outcome is acceptable for a mutated text, but it must be complete: a tree that
        // survives writing and parsing, or at least one error.
        if (parser.parse(text)) {
            ++parsed;
            ASSERT_FALSE(parser.root().isNull()) << text;
            SqlParser again;
            const std::string w = written(parser.root());
            if (again.parse(w)) {
                ASSERT_TRUE(again.root() == parser.root()) << text << " -> " << w;
            } else {
                // Only parentheses the writer adds near the depth limit may fail it.
                ASSERT_EQ(again.errors().at(0)->type(), NestingTooDeepError) << text << " -> " << w;
            }
        } else {
            ASSERT_FALSE(parser.errors().empty()) << text;
        }
    }
    // Without a single successful parse, the round-trip checks above would never have run and the
    // test would prove nothing.
    EXPECT_GT(parsed, 0);
}

TEST(SqlFunctionNames, NumbersTheEngineAndItsUsageTextsRelyOn)
{
    EXPECT_EQ(FunctionNameInfo::name(FunctionName(48)), "textString");
    // Numbers without a function give an empty name instead of failing, both at 0 and at 761.
    EXPECT_EQ(FunctionNameInfo::name(FunctionName(0)), "");
    EXPECT_EQ(FunctionNameInfo::name(FunctionName(761)), "");
    EXPECT_EQ(FunctionNameInfo::name(CountFunction), "Count");
    EXPECT_EQ(FunctionNameInfo::name(TransformToNorGeoFunction), "TransformToNorGeo");
    EXPECT_EQ(FunctionNameInfo::name(TransformToSLGeoFunction), "TransformToSLGeo");
    EXPECT_EQ(FunctionNameInfo::name(BufferFunction), "Buffer");
    EXPECT_EQ(FunctionNameInfo::name(CartesianBufferFunction), "CartesianBuffer");
    EXPECT_EQ(FunctionNameInfo::name(SphericalBufferFunction), "SphericalBuffer");
    // The lookup ignores letter case, while name() returns the one stored spelling, Count.
    EXPECT_EQ(FunctionNameInfo::find("COUNT"), CountFunction);
    EXPECT_EQ(FunctionNameInfo::find("no_such_function"), NoFunction);
    // The eleven window functions and the aggregates sit on their numbers.
    for (int id : {89, 95, 96, 98, 111, 112, 121, 122, 126, 127, 130})
        EXPECT_FALSE(FunctionNameInfo::name(FunctionName(id)).empty()) << id;
    EXPECT_EQ(FunctionNameInfo::name(FunctionName(89)), "row_number");
    EXPECT_EQ(FunctionNameInfo::name(FunctionName(45)), "min");
    EXPECT_EQ(FunctionNameInfo::name(FunctionName(43)), "avg");
    // Each name once.
    std::set<std::string> seen;
    for (int id = 1; id <= LastFunctionName; ++id) {
        // Names are lowered first because the lookup ignores case: two that differ only in case
        // would compete for the same search.
        std::string name = QString::fromStdString(FunctionNameInfo::name(FunctionName(id))).toLower().toStdString();
        // Gaps in the numbering have empty names and would otherwise count as duplicates of each
        // other.
        if (!name.empty()) {
            EXPECT_TRUE(seen.insert(name).second) << name;
        }
    }
}
