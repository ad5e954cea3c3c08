// The SQLite file access class: named transactions that nest, bound values,
// rows read back by type, and SQLite's messages in its errors.

#include <norvia/dp/SqliteDatabaseAccess.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

namespace norvia::dp {
namespace {

// Googletest builds this fixture anew for each test, so each has a database of its own and can
// create table t without meeting rows of another.
class SqliteDatabaseAccessTest : public ::testing::Test
{
protected:
    SqliteDatabaseAccess db{QDir(testing::newScratchDir()).filePath(QStringLiteral("a.sqlite"))};

    // Needs a table named t. The check is EXPECT because gtest's fatal ASSERT only works in
    // functions that return void.
    qlonglong count()
    {
        const auto query = db.prepare(QStringLiteral("Select count(*) From t"));
        EXPECT_TRUE(query->moveNext());
        return query->read(0).toLongLong();
    }
};

TEST_F(SqliteDatabaseAccessTest, NamedTransactionsNestAndRollBack)
{
    db.exec(QStringLiteral("Create Table t(v)"));
    db.beginTransaction(QStringLiteral("outer"));
    db.exec(QStringLiteral("Insert Into t Values(1)"));
    // The space and the double quotes make this name valid in SQL only when it is quoted with its
    // inner quotes doubled.
    db.beginTransaction(QStringLiteral("inner \"x\""));
    db.exec(QStringLiteral("Insert Into t Values(2)"));
    db.rollbackTransaction(QStringLiteral("inner \"x\""));
    db.commitTransaction(QStringLiteral("outer"));
    // Rolling back the inner transaction undoes only the 2; the outer one stays open and its
    // commit keeps the 1.
    EXPECT_EQ(count(), 1);
}

TEST_F(SqliteDatabaseAccessTest, BoundValuesReadBackByType)
{
    db.exec(QStringLiteral("Create Table t(v)"));
    const auto insert = db.prepare(QStringLiteral("Insert Into t Values(?)"));
    // 1 << 40 does not fit 32 bits, and the blob's explicit size 2 keeps the bytes after its
    // leading zero.
    const QVariant values[] = {QVariant(qlonglong(1) << 40), QVariant(2.5), QVariant(QStringLiteral("ёж")),
                               QVariant(QByteArray("\0b", 2)), QVariant(), QVariant(std::nan("")), QVariant(true)};
    for (const QVariant &v : values) {
        insert->bind(1, v);
        // An Insert yields no row, so moveNext runs it and answers false; reset readies the
        // statement for the next value.
        EXPECT_FALSE(insert->moveNext());
        insert->reset();
    }
    const auto select = db.prepare(QStringLiteral("Select v From t Order By rowid"));
    // Two values come back changed: SQLite stores NaN as NULL, and having no boolean type it keeps
    // true as the integer 1.
    const QVariant expected[] = {QVariant(qlonglong(1) << 40), QVariant(2.5), QVariant(QStringLiteral("ёж")),
                                 QVariant(QByteArray("\0b", 2)), QVariant(), QVariant(), QVariant(qlonglong(1))};
    for (const QVariant &e : expected) {
        ASSERT_TRUE(select->moveNext());
        EXPECT_EQ(select->read(0), e);
    }
    EXPECT_FALSE(select->moveNext());
}

TEST_F(SqliteDatabaseAccessTest, ErrorsCarrySqliteMessages)
{
    try {
        db.exec(QStringLiteral("Select * From missing"));
        // FAIL returns from the test rather than throwing, so the catch below cannot swallow it.
        FAIL() << "no exception";
    } catch (const err::SqliteException &e) {
        EXPECT_NE(std::string(e.what()).find("no such table: missing"), std::string::npos) << e.what();
    }
    EXPECT_THROW(db.prepare(QStringLiteral("Selec 1")), err::SqliteException);
    EXPECT_THROW(db.prepare(QStringLiteral("")), err::SqliteException);
    // SQLite can create a database file but not the directories above it.
    EXPECT_THROW(SqliteDatabaseAccess(QDir(testing::newScratchDir()).filePath(QStringLiteral("no/such/dir/a.sqlite"))),
                 err::SqliteException);
}

} // namespace
} // namespace norvia::dp
