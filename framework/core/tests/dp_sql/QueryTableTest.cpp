// A query's result as a table: rows by their numbers from 1, pages, chosen
// columns; the dialects by name and number; names quoted as each dialect
// writes them.

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/core/sql/QueryService.h>
#include <norvia/core/sql/QueryTable.h>

#include <gtest/gtest.h>

namespace norvia::sql {
namespace {

// The rows are handed over ready made: the query text and the source name "t" are carried along to
// be read back, and no database is involved. Ids are not part of the data; they come from the
// row's place, 1 to 3.
std::shared_ptr<QueryTable> threeRows()
{
    const dp::TableSchema schema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("name", QMetaType::QString)),
                                  dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("value", QMetaType::LongLong))});
    const QVector<QVector<QVariant>> rows{{QStringLiteral("a"), 1LL}, {QStringLiteral("b"), 2LL}, {QStringLiteral("c"), 3LL}};
    return std::make_shared<QueryTable>(QStringLiteral("q"), schema, rows,
                                        DialectQuery{QStringLiteral("Select name, value From t"), SqliteDialect},
                                        QStringList{QStringLiteral("t")});
}

// Writes each row as its first column and its id, "a@1", so one comparison covers content,
// numbering and order. It runs the cursor to its end.
QStringList names(dp::Cursor &cursor)
{
    QStringList found;
    while (cursor.moveNext())
        found << cursor.item()->getAttribute(0).toString() + QLatin1Char('@') + cursor.item()->id().toString();
    return found;
}

TEST(QueryTable, RowsComeByTheirNumbersInPagesAndWithTheChosenColumns)
{
    const auto shared = threeRows();
    const QueryTable &table = *shared;
    EXPECT_EQ(table.name(), QStringLiteral("q"));
    EXPECT_TRUE(table.isTemporary());
    EXPECT_FALSE(table.isSpatial());
    EXPECT_EQ(table.query(), (DialectQuery{QStringLiteral("Select name, value From t"), SqliteDialect}));
    EXPECT_EQ(table.sourceNames(), QStringList{QStringLiteral("t")});
    EXPECT_EQ(table.count(dp::QuerySelectAll()), 3u);
    EXPECT_EQ(names(*table.select(dp::QuerySelectAll())), QStringList({"a@1", "b@2", "c@3"}));
    // Skips one row and asks for five; the two that remain are delivered, and a page reaching past
    // the end is no error.
    EXPECT_EQ(names(*table.select(dp::QuerySelectAll(), utils::PageRange(1, 5))), QStringList({"b@2", "c@3"}));
    // Unknown and out-of-range ids are left out.
    const dp::QuerySelectById byId({3, 0, 4, QStringLiteral("x"), 1});
    // Rows come in the order of the ids, 3 before 1. Numbering starts at 1, so 0 is as unknown as
    // 4, and the count leaves out the same ids as the select.
    EXPECT_EQ(names(*table.select(byId)), QStringList({"c@3", "a@1"}));
    EXPECT_EQ(table.count(byId), 2u);

    dp::CursorPtr chosen = table.select(dp::QuerySelectAll({QStringLiteral("VALUE")}));
    ASSERT_TRUE(chosen->moveNext());
    // The column is found whatever the case of its name. The row now has this one attribute, so
    // "value" is read at 0 although it is 1 in the table.
    EXPECT_EQ(chosen->item()->count(), 1);
    EXPECT_EQ(chosen->item()->getAttribute(0).toLongLong(), 1);
}

TEST(QueryTable, DialectsByNameOrNumber)
{
    // Names match in any letter case and numbers may have spaces around them. An unknown number,
    // an empty text or an unknown name gives -1, which a caller must check before using it as a
    // dialect.
    const struct
    {
        const char *text;
        int id;
    } cases[] = {{"norvia", NorviaDialect}, {"SQLite", SqliteDialect}, {"0", NorviaDialect}, {" 1 ", SqliteDialect},
                 {"2", -1},                {"", -1},                   {"mapbasic", -1}};
    for (const auto &c : cases)
        EXPECT_EQ(dialectId(QLatin1String(c.text)), c.id) << c.text;
    EXPECT_EQ(dialectName(SqliteDialect), QStringLiteral("sqlite"));
    EXPECT_EQ(dialectName(7), QString());
}

TEST(QueryTable, NamesAreQuotedAsTheDialectWritesThem)
{
    // Letters, accented ones too, and underscores stay bare; a space or a name made of digits
    // calls for quotes. Inside the quotes just the dialect's own quote character is doubled: a`b"c
    // becomes `a``b"c` in one and "a`b""c" in the other.
    const struct
    {
        QString name;
        QString norvia;
        QString sqlite;
    } cases[] = {
        {QStringLiteral("Nom_Commune"), QStringLiteral("Nom_Commune"), QStringLiteral("Nom_Commune")},
        {QStringLiteral("INSEE_Région"), QStringLiteral("INSEE_Région"), QStringLiteral("INSEE_Région")},
        {QStringLiteral("Nom Commune"), QStringLiteral("`Nom Commune`"), QStringLiteral("\"Nom Commune\"")},
        {QStringLiteral("2024"), QStringLiteral("`2024`"), QStringLiteral("\"2024\"")},
        {QStringLiteral("a`b\"c"), QStringLiteral("`a``b\"c`"), QStringLiteral("\"a`b\"\"c\"")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QueryService::quotedName(c.name, NorviaDialect), c.norvia) << c.name.toStdString();
        EXPECT_EQ(QueryService::quotedName(c.name, SqliteDialect), c.sqlite) << c.name.toStdString();
    }
}

} // namespace
} // namespace norvia::sql
