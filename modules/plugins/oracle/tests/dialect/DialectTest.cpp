// The Oracle dialect's texts, each also read by sqlglot as Oracle's SQL:
// pages cut with rownum, conditions put into the outermost select, quoting.

#include <norvia/oracle/OracleSqlMaker.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace norvia;

namespace {

// For each text: whether sqlglot reads it as Oracle's SQL, and the condition of its outermost select.
const char *Reader = R"(
import json, sys
import sqlglot
from sqlglot import exp
out = []
for text in json.load(sys.stdin):
    try:
        tree = sqlglot.parse_one(text, read="oracle")
        where = tree.args.get("where") if isinstance(tree, exp.Select) else None
        out.append({"ok": True, "where": where.this.sql(dialect="oracle") if where else ""})
    except Exception as e:
        out.append({"ok": False, "where": str(e)})
print(json.dumps(out))
)";

// What the script above says about one text. The second field has two uses: the condition of the
// outermost select when ok is true, the parser's error message when it is false.
struct Reading
{
    bool ok;
    QString where;
};

// Empty when python3 or sqlglot is missing.
QVector<Reading> readWithSqlglot(const QStringList &texts)
{
    // One process reads the whole list, and the answers come back in the order of the texts, so
    // the callers match them by index.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(Reader)});
    if (!python.waitForStarted(10000))
        return {};
    // JSON carries line breaks and quotes inside a text unchanged, which the case with a line
    // break after where relies on.
    python.write(QJsonDocument(QJsonArray::fromStringList(texts)).toJson());
    // The script reads its input to the end before it parses, so without this it would wait for
    // more until the time below runs out.
    python.closeWriteChannel();
    python.waitForFinished(60000);
    QVector<Reading> readings;
    // If the script failed, its output is no JSON and the array is empty. The callers compare the
    // sizes before they index, so this shows as a failure there.
    for (const QJsonValue &v : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        readings.append({v.toObject().value(QStringLiteral("ok")).toBool(),
                         v.toObject().value(QStringLiteral("where")).toString()});
    return readings;
}

// Tries the import alone, so that a machine without the parser skips the second half of a test
// instead of failing it. The exit status is checked as well, because the exit code of a crashed
// process means nothing.
bool sqlglotAvailable()
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import sqlglot")});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// The query that the page cases wrap, and that has to come back unchanged when there is nothing to
// add.
const QString Q = QStringLiteral("select * from roads");

} // namespace

// The texts are first compared letter by letter, blanks included, and then given to the parser.
TEST(OracleDialect, PagesAreCutWithRownum)
{
    const OracleSqlMaker dialect;
    struct Case
    {
        utils::PageRange range;
        QString expected;
    };
    // PageRange(20, 10) skips 20 rows and takes 10: the inner select stops at rownum 30 and the
    // outer one keeps b_rownum above 20, which leaves rows 21 to 30. Oracle numbers rows as they
    // pass, so rownum > 20 tested directly would match nothing; hence the alias from the inner
    // select. A start of 0 drops the lower bound, All drops the upper one, and the default range
    // leaves the query as it was.
    const Case cases[] = {
        {utils::PageRange(), Q},
        {utils::PageRange(20, 10),
         QStringLiteral(" SELECT a.*  FROM (SELECT b.*, rownum b_rownum FROM (select * from roads) b  WHERE rownum <= "
                        "30) a  WHERE b_rownum > 20")},
        {utils::PageRange(0, 10),
         QStringLiteral(" SELECT a.*  FROM (SELECT b.*, rownum b_rownum FROM (select * from roads) b  WHERE rownum <= "
                        "10) a  ")},
        {utils::PageRange(20, utils::PageRange::All),
         QStringLiteral(" SELECT a.*  FROM (SELECT b.*, rownum b_rownum FROM (select * from roads) b  ) a  WHERE "
                        "b_rownum > 20")},
    };
    QStringList texts;
    for (const Case &c : cases) {
        EXPECT_EQ(dialect.makeRangeSql(Q, c.range), c.expected);
        texts << c.expected;
    }
    // Placed after the comparisons, so those are checked even where the parser is missing.
    if (!sqlglotAvailable())
        GTEST_SKIP() << "python3-sqlglot is not installed (scripts/install-deps.sh)";
    const QVector<Reading> readings = readWithSqlglot(texts);
    ASSERT_EQ(readings.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(readings[i].ok) << texts[i].toStdString() << ": " << readings[i].where.toStdString();
    // The page from 20 with 10 rows: its lower bound alone is in the outermost select, and the
    // upper one stays inside.
    EXPECT_EQ(readings[1].where, QStringLiteral("b_rownum > 20"));
}

// insertCondition() does not look for an existing where; it makes the whole query a subselect and
// puts the condition around it.
TEST(OracleDialect, AConditionGoesIntoTheOutermostSelectWhole)
{
    const OracleSqlMaker dialect;
    struct Case
    {
        QString sql;
        QString condition;
    };
    // Queries that would mislead a search for the word where: one that has it already, one that
    // has it only in a subselect, one with a line break after it, one with an order by, and one
    // without it. The or in the first condition shows why the condition needs brackets of its own.
    const Case cases[] = {
        {QStringLiteral("select * from t where a = 1"), QStringLiteral("b = 2 or c = 3")},
        {QStringLiteral("select * from (select * from t where a = 1) q"), QStringLiteral("b = 2")},
        {QStringLiteral("select * from t where\na = 1"), QStringLiteral("b = 2")},
        {QStringLiteral("select * from t order by name"), QStringLiteral("1<>1")},
        {QStringLiteral("select * from t"), QStringLiteral("b = 2")},
    };
    QStringList texts;
    for (const Case &c : cases) {
        const QString made = dialect.insertCondition(c.sql, c.condition);
        EXPECT_EQ(made, QStringLiteral("select * from (%1) where (%2)").arg(c.sql, c.condition));
        texts << made;
    }
    // An empty condition adds no wrapping.
    EXPECT_EQ(dialect.insertCondition(Q, QString()), Q);
    if (!sqlglotAvailable())
        GTEST_SKIP() << "python3-sqlglot is not installed (scripts/install-deps.sh)";
    const QVector<Reading> readings = readWithSqlglot(texts);
    ASSERT_EQ(readings.size(), texts.size());
    // The conditions in the parser's own spelling, with OR in capitals and blanks around <>. The
    // inner a = 1 is absent from them, as it belongs to the subselect.
    const char *outer[] = {"(b = 2 OR c = 3)", "(b = 2)", "(b = 2)", "(1 <> 1)", "(b = 2)"};
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(readings[i].ok) << texts[i].toStdString();
        EXPECT_EQ(readings[i].where, QString::fromLatin1(outer[i])) << texts[i].toStdString();
    }
}

// Oracle turns an unquoted name into upper case, so a name with lower case letters is found only
// when quoted.
TEST(OracleDialect, NamesWithLowerCaseLettersAreQuoted)
{
    const OracleSqlMaker dialect;
    struct Case
    {
        const char *name;
        bool quoted;
    };
    // Digits and underscores need no quotes, and the rule for letters holds outside Latin too:
    // дороги is quoted, ДОРОГИ is not.
    for (const Case &c : {Case{"ROADS", false}, Case{"ROAD_1", false}, Case{"Roads", true}, Case{"дороги", true},
                          Case{"ДОРОГИ", false}})
        EXPECT_EQ(dialect.needToQuoted(QString::fromUtf8(c.name)), c.quoted) << c.name;
    EXPECT_EQ(dialect.quoteName(QStringLiteral("Roads")), QStringLiteral("\"Roads\""));
    EXPECT_EQ(dialect.quoteName(QStringLiteral("ROADS")), QStringLiteral("ROADS"));
    // Upper case throughout, but a reserved word, so quoteName() quotes it nevertheless.
    EXPECT_EQ(dialect.quoteName(QStringLiteral("TABLE")), QStringLiteral("\"TABLE\""));
    // A quote inside the quoted text is doubled, here for identifiers and in the next line for
    // values.
    EXPECT_EQ(dialect.quoteId(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(dialect.quoteValue(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    for (dp::SqlMaker::Quote kind : {dp::SqlMaker::Quote_Identifier, dp::SqlMaker::Quote_Value})
        EXPECT_EQ(dialect.quoteSymbol(kind), dialect.unquoteSymbol(kind));
    EXPECT_EQ(dialect.systemRowidFieldName(QStringLiteral("T")), QStringLiteral("ROWID"));
    EXPECT_EQ(dialect.dictionaryName(QStringLiteral("roads")), QStringLiteral("ROADS"));
    const QStringList words = dialect.keyWords();
    // The count and the two ends pin the keyword list, so a word added or removed has to be
    // matched here.
    EXPECT_EQ(words.size(), 479);
    EXPECT_EQ(words.first(), QStringLiteral("ACCESS"));
    EXPECT_EQ(words.last(), QStringLiteral("ZONE"));
    EXPECT_TRUE(words.contains(QStringLiteral("SYS_OP_ENFORCE_NOT_NULL$")));
}

// extractTableName() gives the name as the dictionary stores it, and fullTableName() turns it back
// into SQL, quoting just the parts that need it.
TEST(OracleDialect, TheBaseTableWithItsSchemaAsTheDictionaryWritesIt)
{
    const OracleSqlMaker dialect;
    struct Case
    {
        const char *sql;
        dp::DbTableName expected;
        const char *full;
    };
    // An unquoted name is turned to upper case, a quoted one is kept, and a missing schema is
    // filled with the GIS passed in: roads becomes GIS.ROADS, while other.roads keeps its own
    // schema. The last four, with a subselect, a list, a join and a union, have no single base
    // table and give an empty name.
    const Case cases[] = {
        {"select * from roads", {QStringLiteral("GIS"), QStringLiteral("ROADS")}, "GIS.ROADS"},
        {"select * from \"Roads\" where a = 1", {QStringLiteral("GIS"), QStringLiteral("Roads")}, "GIS.\"Roads\""},
        {"select id from other.roads r order by id", {QStringLiteral("OTHER"), QStringLiteral("ROADS")}, "OTHER.ROADS"},
        {"select * from \"o'x\".\"дороги\"", {QStringLiteral("o'x"), QStringLiteral("дороги")}, "\"o'x\".\"дороги\""},
        {"select * from \"TABLE\"", {QStringLiteral("GIS"), QStringLiteral("TABLE")}, "GIS.\"TABLE\""},
        {"select * from (select * from roads) q", {}, ""},
        {"select * from roads, rivers", {}, ""},
        {"select * from roads join rivers on 1=1", {}, ""},
        {"select * from a union select * from b", {}, ""},
    };
    for (const Case &c : cases) {
        const dp::DbTableName name = dialect.extractTableName(QString::fromUtf8(c.sql), QStringLiteral("GIS"));
        EXPECT_EQ(name, c.expected) << c.sql;
        if (!name.isEmpty()) {
            EXPECT_EQ(name.fullTableName(dialect), QString::fromUtf8(c.full)) << c.sql;
        }
    }
    // Without a schema there is no leading dot.
    EXPECT_EQ((dp::DbTableName{QString(), QStringLiteral("ROADS")}).fullTableName(dialect), QStringLiteral("ROADS"));
}

// Oracle refuses a bare star next to another column, so the star has to be qualified before a
// field can be added.
TEST(OracleDialect, AnAddedColumnBesideAStarNamesTheStarsTable)
{
    const OracleSqlMaker dialect;
    struct Case
    {
        const char *sql;
        const char *field;
        const char *expected;
    };
    // The alias wins over the table's name: gis.roads r gives r.*, and a subselect is reached
    // through its alias q. ROWID is written unquoted in upper case whichever way it is passed,
    // while Name2 and ID are quoted. A list without a star just gets the field at its end.
    const Case cases[] = {
        {"select * from roads", "ROWID", "select roads.*, ROWID from roads"},
        {"select * from gis.roads r where a = 1", "rowid", "select r.*, ROWID from gis.roads r where a = 1"},
        {"select * from \"Roads\" order by id", "ROWID", "select \"Roads\".*, ROWID from \"Roads\" order by id"},
        {"select * from (select * from roads) q", "ROWID", "select q.*, ROWID from (select * from roads) q"},
        {"select id, name from roads", "Name2", "select id, name, \"Name2\" from roads"},
        {"select * from roads", "ID", "select roads.*, \"ID\" from roads"},
    };
    QStringList texts;
    for (const Case &c : cases) {
        const QString made = dialect.insertSelectField(QString::fromUtf8(c.sql), QString::fromUtf8(c.field));
        EXPECT_EQ(made, QString::fromUtf8(c.expected)) << c.sql;
        texts << made;
    }
    // A subselect without an alias offers no name to put before the star, so the call is refused.
    EXPECT_THROW(dialect.insertSelectField(QStringLiteral("select * from (select * from roads)"), QStringLiteral("ROWID")),
                 std::invalid_argument);
    if (!sqlglotAvailable())
        GTEST_SKIP() << "python3-sqlglot is not installed (scripts/install-deps.sh)";
    const QVector<Reading> readings = readWithSqlglot(texts);
    ASSERT_EQ(readings.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(readings[i].ok) << texts[i].toStdString();
}
