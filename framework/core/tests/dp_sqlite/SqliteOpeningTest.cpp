// Opening existing database files: a missing file is never created, a file
// that is no database fails with SQLite's text, read-only stays read-only;
// quoting of names and texts; the origin of result columns.

#include <norvia/dp/SqliteDatabaseAccess.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace norvia::dp {
namespace {

// Every call asks for a new scratch directory, so a test calls this once per file and keeps the
// path.
QString scratchFile(const QString &name) { return QDir(testing::newScratchDir()).filePath(name); }

// Gives the message of the failed opening, or an empty string when the file opened; the database
// closes again before the return.
std::string openError(const QString &path, SqliteDatabaseAccess::OpenMode mode)
{
    try {
        SqliteDatabaseAccess db(path, mode);
    } catch (const err::SqliteException &e) {
        return e.what();
    }
    return {};
}

TEST(SqliteOpening, MissingFilesAndNonDatabasesFailClearly)
{
    const QString missing = scratchFile(QStringLiteral("missing.sqlite"));
    const QString text = scratchFile(QStringLiteral("notes.sqlite"));
    {
        // The block closes the file, so all 4096 bytes are on disk before SQLite reads them. They
        // lack the SQLite header.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    struct Case
    {
        QString path;
        SqliteDatabaseAccess::OpenMode mode;
        const char *message;
    };
    const Case cases[] = {
        {missing, SqliteDatabaseAccess::ReadWrite, "файл не существует"},
        {missing, SqliteDatabaseAccess::ReadOnly, "файл не существует"},
        {text, SqliteDatabaseAccess::ReadWrite, "file is not a database"},
        {text, SqliteDatabaseAccess::ReadOnly, "file is not a database"},
    };
    for (const Case &c : cases) {
        // The streamed part, with its second openError call, is evaluated only when the check
        // fails.
        EXPECT_NE(openError(c.path, c.mode).find(c.message), std::string::npos)
            << c.path.toStdString() << " " << c.mode << ": " << openError(c.path, c.mode);
    }
    // Checked after both modes have tried the path, since it is the read-write attempt that could
    // have left a file behind.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(SqliteOpening, ReadOnlyRefusesWritesAndSaysSo)
{
    const QString path = scratchFile(QStringLiteral("a.sqlite"));
    {
        // Without a mode the constructor creates the file. The block ends this connection before
        // the read-only one opens the same path.
        SqliteDatabaseAccess db(path);
        db.exec(QStringLiteral("create table t(a)"));
        EXPECT_FALSE(db.isReadOnly());
    }
    SqliteDatabaseAccess db(path, SqliteDatabaseAccess::ReadOnly);
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_THROW(db.exec(QStringLiteral("insert into t values (1)")), err::SqliteException);
}

TEST(SqliteOpening, QuotedNamesAndTextsSurviveTheirQuotes)
{
    const QString path = scratchFile(QStringLiteral("q.sqlite"));
    SqliteDatabaseAccess db(path);
    // Each name tests a different trap: a double quote ends an identifier, an apostrophe ends a
    // text, select is a keyword, and the last is not ASCII.
    const QString names[] = {QStringLiteral("plain"), QStringLiteral("with \"quotes\""), QStringLiteral("it's"),
                             QStringLiteral("select"), QStringLiteral("Дороги")};
    for (const QString &name : names) {
        // One arg call fills both places, so table and column share the name.
        db.exec(QStringLiteral("create table %1(%1 text)").arg(SqliteDatabaseAccess::quoteId(name)));
        // The two-argument arg replaces both marks in one pass, so a percent sign inside the first
        // text would not be taken for a mark.
        db.exec(QStringLiteral("insert into %1 values (%2)")
                    .arg(SqliteDatabaseAccess::quoteId(name), SqliteDatabaseAccess::quoteLiteral(name)));
        const auto query = db.prepare(QStringLiteral("select %1, 1 + 1 from %1").arg(SqliteDatabaseAccess::quoteId(name)));
        ASSERT_TRUE(query->moveNext()) << name.toStdString();
        EXPECT_EQ(query->read(0).toString(), name);
        EXPECT_EQ(query->columnCount(), 2);
        EXPECT_EQ(query->columnName(0), name);
        EXPECT_EQ(query->tableForColumnName(0), name);
        // 1 + 1 is computed and comes from no table, so its origin is empty.
        EXPECT_EQ(query->tableForColumnName(1), QString());
    }
}

} // namespace
} // namespace norvia::dp
