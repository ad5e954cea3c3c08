/*
 * Exercises the path helpers, the lock diagnosis and the cache directory against real files in a
 * fresh scratch directory per test. The letter-case tests need a case-sensitive file system, since
 * they keep names apart that differ only in case. Look-ups are checked both for a hit, which
 * returns the name as stored on disk, and for a miss, which still returns a usable path. The lock
 * test forks a second process, because the reason text has to name a foreign lock holder.
 */
#include "norvia/utils/LockInfo.h"
#include "norvia/utils/Paths.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvia::utils;

namespace {

// Leaves an empty file at the path; the parent directory has to exist already. A failed ASSERT
// returns only from this helper, so the calling test is marked failed but runs on.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(PathNames, SeparatorsSuffixesAndSiblings)
{
    struct Sep { const char *path, *result; };
    // A run of trailing separators becomes one '/', and a closing backslash is replaced, while
    // separators inside the path stay as they are. The empty path stays empty; adding a slash
    // would turn it into the root.
    for (const Sep &c : {Sep{"/data/maps", "/data/maps/"}, Sep{"/data/maps///", "/data/maps/"}, Sep{"C:\\maps\\", "C:\\maps/"},
                         Sep{"/", "/"}, Sep{"", ""}})
        EXPECT_EQ(addSeparator(c.path), QString(c.result)) << c.path;

    EXPECT_TRUE(hasSuffix(QFileInfo("/a/Roads.TAB"), "tab"));
    EXPECT_TRUE(hasSuffix(QFileInfo("/a/roads.tab"), ".tab"));
    // Only the part after the last dot counts as the suffix, here "bak".
    EXPECT_FALSE(hasSuffix(QFileInfo("/a/roads.tab.bak"), "tab"));
    EXPECT_TRUE(hasSuffix(QFileInfo("/a/x.SHZ"), QStringList{"shp", "shz"}));
    EXPECT_FALSE(hasSuffix(QFileInfo("/a/x"), QStringList{"shp", "shz"}));

    EXPECT_EQ(assignSuffix("/w/session", "mws"), "/w/session.mws");
    EXPECT_EQ(assignSuffix("/w/session.mws", "mws"), "/w/session.mws");
    // A suffix already present is kept, even a different one; the new one is only for names that
    // have none.
    EXPECT_EQ(assignSuffix("/w/session.old", "mws"), "/w/session.old");

    // Only the last suffix is exchanged, so "my.roads" survives whole. The third argument goes
    // between base name and dot, as in "roads" + "_copy" + ".tab" below.
    EXPECT_EQ(makeByExtension(QFileInfo("/a/my.roads.tab"), "map", "").filePath(), "/a/my.roads.map");
    // The given suffix is used literally: "$rb" stays lower case although the source says "TAB".
    EXPECT_EQ(makeByExtension(QFileInfo("/a/roads.TAB"), "$rb", "").filePath(), "/a/roads.$rb");
    EXPECT_EQ(makeByExtension(QFileInfo("/a/roads.tab"), "tab", "_copy").filePath(), "/a/roads_copy.tab");

    struct Case { const char *suffix, *sample, *result; };
    // The result copies the case pattern of the sample. "Tab" is a capital followed by small
    // letters, so "dat" becomes "Dat"; "tab" lowers "ID" to "id". A sample without letters, "123",
    // leaves the suffix alone.
    for (const Case &c : {Case{"id", "MAP", "ID"}, Case{"id", "map", "id"}, Case{"dat", "Tab", "Dat"}, Case{"ID", "tab", "id"},
                          Case{"map", "123", "map"}})
        EXPECT_EQ(makeSensitiveExtension(c.suffix, c.sample), QString(c.result)) << c.suffix << " " << c.sample;
}

TEST(PathLookUp, FindsFilesWhateverTheLetterCase)
{
    const QString dir = norvia::testing::newScratchDir();
    QDir(dir).mkpath("Data/Sub");
    touch(dir + "/Data/ROADS.TAB");
    touch(dir + "/Data/ROADS.MAP");
    touch(dir + "/Data/roads.Id");
    touch(dir + "/Data/Sub/Rivers.dat");

    EXPECT_EQ(lookUpExistingFileInDirectory(QFileInfo(dir + "/Data/roads.tab")).fileName(), "ROADS.TAB");
    // Only the name is looked up; a missing directory is not resolved.
    EXPECT_FALSE(lookUpExistingFileInDirectory(QFileInfo(dir + "/data/roads.tab")).exists());
    // On a miss the requested path comes back unchanged, so a caller can still name the file in a
    // message.
    EXPECT_EQ(lookUpExistingFileInDirectory(QFileInfo(dir + "/Data/lakes.tab")).filePath(), dir + "/Data/lakes.tab");

    // Unlike the look-up above, this one also resolves the directories: DATA/sub is matched to
    // Data/Sub before the file name is tried.
    const QFileInfo deep = findExistingFile(QFileInfo(dir + "/DATA/sub/RIVERS.DAT"));
    EXPECT_TRUE(deep.exists());
    EXPECT_EQ(deep.absoluteFilePath(), dir + "/Data/Sub/Rivers.dat");
    EXPECT_FALSE(findExistingFile(QFileInfo(dir + "/nothing/RIVERS.DAT")).exists());

    const QFileInfo tab(dir + "/Data/ROADS.TAB");
    EXPECT_EQ(findExistingFileWithExtension(tab, "map").fileName(), "ROADS.MAP");
    // Base name and suffix may both differ in case from the file asked about: ROADS.TAB leads to
    // roads.Id.
    EXPECT_EQ(findExistingFileWithExtension(tab, "id").fileName(), "roads.Id");
    // Missing: named in the letter case of the file's own suffix.
    const QFileInfo ind = findExistingFileWithExtension(tab, "ind");
    EXPECT_FALSE(ind.exists());
    EXPECT_EQ(ind.fileName(), "ROADS.IND");
}

TEST(PathLookUp, ExactNameWinsOverOtherCases)
{
    const QString dir = norvia::testing::newScratchDir();
    touch(dir + "/a.MAP");
    touch(dir + "/a.map");
    // Both spellings exist, so a look-up that took the first case-insensitive match could return
    // either one.
    EXPECT_EQ(lookUpExistingFileInDirectory(QFileInfo(dir + "/a.map")).fileName(), "a.map");
    // The suffix is first put into the case of the source's own: "TAB" makes "map" into "MAP",
    // which exists exactly. With "tab" on the next line the same call picks a.map.
    EXPECT_EQ(findExistingFileWithExtension(QFileInfo(dir + "/a.TAB"), "map").fileName(), "a.MAP");
    EXPECT_EQ(findExistingFileWithExtension(QFileInfo(dir + "/a.tab"), "map").fileName(), "a.map");
}

TEST(LockInfo, ReasonsAndOpenErrors)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString file = dir + "/roads.map";
    touch(file);
    // Without an obstacle the reason is empty and the separator is dropped too, so the text can be
    // appended to a message unconditionally.
    EXPECT_EQ(LockInfo(QFileInfo(file)).lockReason(". "), "");
    // The path fills the lowest placeholder and the reason the next one, so '%1'%2 works here and
    // '%0'%1 works below.
    EXPECT_EQ(pathOpenError("Не могу создать файл '%1'%2", file, ". "), "Не могу создать файл '" + file + "'");

    const QString missing = dir + "/no/such/dir/roads.map";
    EXPECT_EQ(pathOpenError("Error creating file '%0'%1", missing, ". "),
              "Error creating file '" + missing + "'. Каталог '" + dir + "/no/such/dir' не существует");
    EXPECT_EQ(LockInfo(QFileInfo(dir)).lockReason("; "), "; На месте файла находится каталог");
    // The source exists, so the reason given is that of the target, whose directory is missing.
    EXPECT_EQ(pathCopyError("Ошибка копирования файла '%0'-> '%1'%2", file, missing, ". "),
              "Ошибка копирования файла '" + file + "'-> '" + missing + "'. Каталог '" + dir + "/no/such/dir' не существует");

    // A lock held by another process is named with its process id.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // POSIX record locks belong to a process and do not conflict within it, so the lock has to be
    // taken by a child.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        fcntl(fd, F_SETLK, &lock);
        char c = 1;
        // The byte is sent after the locking call, so the parent cannot check before the child has
        // tried to lock. pause() then keeps the child alive, since its lock ends with the process.
        [[maybe_unused]] auto n = write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(LockInfo(QFileInfo(file)).lockReason(". "), QString(". Файл заблокирован процессом %1").arg(child));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST(PathCache, CreatedOnRequest)
{
    const QDir cache = defaultPathCache(true);
    EXPECT_TRUE(cache.exists());
    EXPECT_TRUE(cache.isAbsolute());
}

TEST(PathLookUp, UpToAnExistingDirectory)
{
    const QString dir = norvia::testing::newScratchDir();
    QDir(dir).mkpath("maps");
    touch(dir + "/maps/a.tab");
    const QString docs = "/home/user/Documents";
    EXPECT_EQ(upDirToExisting(QDir(dir + "/maps/gone/deeper"), docs), dir + "/maps");
    EXPECT_EQ(upDirToExisting(QDir(dir + "/maps"), docs), dir + "/maps");
    // Climbing from here ends at "/", which exists but is not accepted as an answer; the fallback
    // is returned instead.
    EXPECT_EQ(upDirToExisting(QDir("/no-such-root-dir/x"), docs), docs);
    EXPECT_EQ(upPathToExisting(dir + "/maps/a.tab", docs), dir + "/maps/a.tab");
    // A missing file yields its nearest existing directory, while the existing a.tab above is
    // returned as it is.
    EXPECT_EQ(upPathToExisting(dir + "/maps/b.tab", docs), dir + "/maps");
    EXPECT_EQ(upPathToExisting(QString(), docs), docs);
}

TEST(PathNames, FilesNamedByOtherPrograms)
{
    struct Name { const char *path, *name; };
    // Both kinds of separator and a bare drive colon end the directory part, whatever platform
    // runs the test. A path that ends in a separator has no file name and gives an empty string.
    for (const Name &c : {Name{"C:\\data\\roads.gpkg", "roads.gpkg"}, Name{"D:roads.gpkg", "roads.gpkg"},
                          Name{"../maps/roads.sqlite", "roads.sqlite"}, Name{"roads.db", "roads.db"},
                          Name{"data\\", ""}, Name{"", ""}})
        EXPECT_EQ(extractFileName(c.path), QString(c.name)) << c.path;

    const QString dir = norvia::testing::newScratchDir();
    QDir(dir).mkpath("Data");
    touch(dir + "/Data/Roads.GPKG");
    struct Found { const char *name, *result; };
    // Backslashes in the stored name count as separators, and case is matched in every component.
    // The missing none.gpkg gives the path where it was expected.
    for (const Found &c : {Found{"Data/Roads.GPKG", "/Data/Roads.GPKG"}, Found{"data\\roads.gpkg", "/Data/Roads.GPKG"},
                           Found{"Data/none.gpkg", "/Data/none.gpkg"}})
        EXPECT_EQ(findExistingFileByName(QDir(dir), c.name).absoluteFilePath(), dir + c.result) << c.name;
    // An absolute name ignores the base directory, so "/elsewhere" has no effect.
    EXPECT_EQ(findExistingFileByName(QDir("/elsewhere"), dir + "/Data/roads.gpkg").absoluteFilePath(),
              dir + "/Data/Roads.GPKG");
}
