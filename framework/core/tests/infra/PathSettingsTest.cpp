/*
 * Checks how a settings folder named after the program version is filled from the folder of an
 * earlier version beside it. Each test builds its own scratch base, makes a PathSettings for
 * version 2.0 and looks at the files on disk afterwards. The cases cover which folder is chosen,
 * having nothing to copy, and copies that fail and must throw.
 */
#include <norvia/PathSettings.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using norvia::PathSettings;

namespace {

// ASSERT_TRUE leaves only this function: after a failed open the test is marked as failed, but the
// caller goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as "<missing>", so it cannot be mistaken for an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(PathSettings, copiesTheNewestEarlierVersionLeavingOutTheExcludedEntries)
{
    const QString base = norvia::testing::newScratchDir();
    writeFile(base + "/1.2/Styles/Pen/pen_001.trtp", "old");
    // Versions compare by number: 1.10 is newer than 1.2, though as text it sorts before it.
    // Reading "newest" below proves which one was copied.
    writeFile(base + "/1.10/Styles/Pen/pen_001.trtp", "newest");
    writeFile(base + "/1.10/installed_modules/x.so", "module");
    writeFile(base + "/3.0/ignored", "later version");
    writeFile(base + "/notes/ignored", "no version");

    const PathSettings paths(base, "2.0");
    EXPECT_EQ(paths.userResourceDir(), base + "/2.0");
    EXPECT_EQ(paths.userResourcePath(PathSettings::Styles), base + "/2.0/Styles");
    EXPECT_EQ(paths.installedPluginsPath(), base + "/2.0/installed_modules");
    ASSERT_TRUE(paths.checkToNeedCopySettings());

    paths.copySettingsFromPrevions({"installed_modules"});
    EXPECT_EQ(readFile(base + "/2.0/Styles/Pen/pen_001.trtp"), "newest");
    EXPECT_FALSE(QFileInfo::exists(base + "/2.0/installed_modules"));
    EXPECT_FALSE(QFileInfo::exists(base + "/2.0/ignored"));
    // After a successful copy the check turns false, so the copy is not offered again.
    EXPECT_FALSE(paths.checkToNeedCopySettings());
}

TEST(PathSettings, nothingToCopyWithoutAnEarlierVersion)
{
    const QString base = norvia::testing::newScratchDir();
    writeFile(base + "/2.1/file", "later");
    const PathSettings paths(base, "2.0");
    EXPECT_FALSE(paths.checkToNeedCopySettings());
    // With only the later 2.1 present the copy returns quietly and must not even create the 2.0
    // folder.
    EXPECT_NO_THROW(paths.copySettingsFromPrevions({}));
    EXPECT_FALSE(QFileInfo::exists(paths.userResourceDir()));
}

TEST(PathSettings, aFailedCopyThrows)
{
    const QString base = norvia::testing::newScratchDir();
    writeFile(base + "/1.0/Styles", "a file where this version needs a folder");
    writeFile(base + "/2.0/Styles", "blocking file");
    writeFile(base + "/1.0/Sub/file", "x");
    // Sub is a folder in 1.0 but a plain file in 2.0, so the file below it has nowhere to go.
    writeFile(base + "/2.0/Sub", "a file in the way of a folder");
    const PathSettings paths(base, "2.0");
    EXPECT_THROW(paths.copySettingsFromPrevions({}), std::runtime_error);
}

TEST(PathSettings, aCopyFailingHalfWayLeavesNoFolderSoTheOfferComesBack)
{
    const QString base = norvia::testing::newScratchDir();
    writeFile(base + "/1.0/a-first.ini", "copied before the failure");
    // A folder as deep as paths go: its copy's path, below a longer folder
    // name than "1.0", is too long once the first file is copied.
    QString deep = base + "/1.0/z";
    // Each round adds 201 characters, a slash and 200 letters, and stops at 3887 or more. The last
    // name then fills the path to exactly 4088: from 3900, for example, it is a slash and 187
    // letters.
    while (deep.size() < 4088 - 201)
        deep += "/" + QString(200, 'd');
    deep += "/" + QString(4088 - deep.size() - 1, 'e');
    ASSERT_TRUE(QDir().mkpath(deep)) << deep.size();
    const PathSettings paths(base, "2.0");
    ASSERT_TRUE(paths.checkToNeedCopySettings());

    EXPECT_THROW(paths.copySettingsFromPrevions({}), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(paths.userResourceDir()));
    EXPECT_TRUE(paths.checkToNeedCopySettings());
    // Hidden entries are listed too, so a half-filled folder left under any other name would also
    // fail the test.
    EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"1.0"});
}
