/*
 * Checks that text written through the stream takes the place of the target file only on commit.
 * One test follows the same file through a stream dropped without commit, a successful commit and
 * two targets that cannot be written, looking at the folder after each stage.
 */
#include "norvia/utils/TextStreamFromFile.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using norvia::utils::TextStreamFromFile;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    // The marker tells a missing file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The old file stays until the new text is committed; a failed commit keeps it.
TEST(TextStreamFromFile, ReplacesTheFileOnlyOnCommit)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString path = dir + "/roads.tab";
    write(path, "old");
    {
        TextStreamFromFile stream(path, QIODevice::WriteOnly | QIODevice::Text);
        ASSERT_TRUE(stream.isOpen());
        EXPECT_EQ(stream.fileName(), path);
        stream << "new text\n";
        // The stream is still open here, and a reader of the path sees the old text.
        EXPECT_EQ(contents(path), "old");
    }
    EXPECT_EQ(contents(path), "old") << "destroyed without commit";
    {
        TextStreamFromFile stream(path, QIODevice::WriteOnly | QIODevice::Text);
        stream << "new text\n";
        EXPECT_TRUE(stream.commit());
    }
    EXPECT_EQ(contents(path), "new text\n");
    // The full listing also shows that no working file stays behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"roads.tab"});

    // A target that cannot be replaced (a folder of that name) or a missing folder: false, nothing changes.
    QDir(dir).mkdir("taken.tab");
    for (const QString &target : {dir + "/taken.tab", dir + "/missing/roads.tab"}) {
        // Whether the stream opened is not checked: wherever the failure arises, commit has to
        // report it.
        TextStreamFromFile stream(target, QIODevice::WriteOnly | QIODevice::Text);
        stream << "lost";
        EXPECT_FALSE(stream.commit()) << target.toStdString();
        EXPECT_FALSE(stream.errorString().isEmpty());
    }
    EXPECT_TRUE(QFileInfo(dir + "/taken.tab").isDir());
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"roads.tab"});
}
