/*
 * Checks that a set of files is replaced as a whole or not at all, and that temporary directories
 * go away when they should. The cleanup tests fill scratch directories, run the cleanup and
 * compare name and content maps of source and target with what is expected. A subclass that makes
 * one chosen move fail drives the roll-back through its possible starting points.
 */
#include "norvia/utils/Exceptions.h"
#include "norvia/utils/TempFileCleanup.h"
#include "norvia/utils/TemporaryDir.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>

using namespace norvia::utils;

namespace {

void write(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // A failed ASSERT leaves only this helper, not the test that called it, hence the path in the
    // message.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// name -> content of the files directly in dir.
QMap<QString, QByteArray> contents(const QString &dir)
{
    QMap<QString, QByteArray> result;
    // Hidden files are listed too, so a leftover with a leading dot would show up in the
    // comparison.
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(info.absoluteFilePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        result.insert(info.fileName(), f.readAll());
    }
    return result;
}

QStringList subdirs(const QString &dir)
{
    // Hidden directories count as well: an empty list means that no aside directory is left,
    // whatever its name.
    return QDir(dir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Fails the n-th move (counting from 1) of the whole run, roll-back included.
class FailingCleanup : public TempFileCleanup
{
public:
    FailingCleanup(const QDir &source, const QDir &target, int failAt) : TempFileCleanup(source, target), m_failAt(failAt) {}
    int moves = 0;

protected:
    bool moveFile(const QString &from, const QString &to) override
    {
        // Equality, not >=, so just one move fails. The moves that undo the run have higher
        // numbers and go through, which is what lets the roll-back finish.
        if (++moves == m_failAt)
            return false;
        return TempFileCleanup::moveFile(from, to);
    }

private:
    int m_failAt;
};

// Two directories, with snapshots of their contents taken before any cleanup runs.
struct FileSets
{
    QString target;
    QString source;
    QMap<QString, QByteArray> oldSet;
    QMap<QString, QByteArray> newSet;
};

// An old table of three files and its rewrite, which also adds an index.
FileSets makeSets()
{
    FileSets s;
    s.target = norvia::testing::newScratchDir();
    s.source = norvia::testing::newScratchDir();
    for (const char *name : {"roads.tab", "roads.dat", "roads.map"}) {
        write(s.target + "/" + name, QByteArray("old ") + name);
        write(s.source + "/" + name, QByteArray("new ") + name);
    }
    // This file has no old counterpart: it must appear in the target after a success and be gone
    // from it after a roll-back.
    write(s.source + "/roads.id", "new roads.id");
    s.oldSet = contents(s.target);
    s.newSet = contents(s.source);
    return s;
}

} // namespace

TEST(TempFileCleanup, MovesTheNewSetInPlace)
{
    FileSets s = makeSets();
    TempFileCleanup(QDir(s.source), QDir(s.target)).execute();
    EXPECT_EQ(contents(s.target), s.newSet);
    // The files are moved, not copied, so the source ends up empty.
    EXPECT_TRUE(contents(s.source).isEmpty());
    EXPECT_TRUE(subdirs(s.target).isEmpty()) << "the old files are gone with their aside directory";
}

TEST(TempFileCleanup, AFailureAtAnyMoveLeavesTheOldSet)
{
    // 3 old files go aside (moves 1-3), then 4 new ones come in (moves 4-7).
    for (int failAt = 1; failAt <= 7; ++failAt) {
        SCOPED_TRACE(failAt);
        FileSets s = makeSets();
        FailingCleanup cleanup(QDir(s.source), QDir(s.target), failAt);
        // With failAt 5, three old files are aside and one new file is in place when the second
        // new one fails. That one has to go back to the source and the three old ones to the
        // target.
        EXPECT_THROW(cleanup.execute(), norvia::err::FileError);
        EXPECT_EQ(contents(s.target), s.oldSet);
        EXPECT_EQ(contents(s.source), s.newSet) << "the new copies are kept for another try";
        EXPECT_TRUE(subdirs(s.target).isEmpty());
    }
}

TEST(TempFileCleanup, MappedTargetsAndExistingLetterCase)
{
    const QString target = norvia::testing::newScratchDir();
    const QString source = norvia::testing::newScratchDir();
    // A third directory, to show that a mapping may lead out of the target directory.
    const QString external = norvia::testing::newScratchDir();
    write(target + "/ROADS.MAP", "old map");
    write(external + "/roads_data.dbf", "old data");
    write(source + "/roads.map", "new map");
    write(source + "/roads.dat", "new data");

    // The default mapping replaces the existing file in its own letter case.
    TempFileCleanup(QDir(source), QDir(target), [&](const QFileInfo &file) {
        // roads.dat changes both its directory and its name, while roads.map goes to ROADS.MAP.
        if (file.suffix() == "dat")
            return QFileInfo(external + "/roads_data.dbf");
        return QFileInfo(target + "/" + file.fileName().toUpper());
    }).execute();
    EXPECT_EQ(contents(target), (QMap<QString, QByteArray>{{"ROADS.MAP", "new map"}}));
    EXPECT_EQ(contents(external), (QMap<QString, QByteArray>{{"roads_data.dbf", "new data"}}));

    // No mapping is given this time: the lower-case roads.map has to find ROADS.MAP and take over
    // that name, not land beside it.
    write(source + "/roads.map", "newer map");
    TempFileCleanup(QDir(source), QDir(target)).execute();
    EXPECT_EQ(contents(target), (QMap<QString, QByteArray>{{"ROADS.MAP", "newer map"}}));
}

TEST(TempFileCleanup, TwoFilesForOneTargetAreRefusedBeforeAnyMove)
{
    const QString target = norvia::testing::newScratchDir();
    const QString source = norvia::testing::newScratchDir();
    write(target + "/a.map", "old");
    write(source + "/a.map", "new a");
    write(source + "/b.map", "new b");
    // The mapping ignores its argument, so a.map and b.map both claim the same place.
    TempFileCleanup cleanup(QDir(source), QDir(target), [&](const QFileInfo &) { return QFileInfo(target + "/a.map"); });
    // A clash of targets has its own exception type, unlike the FileError of a failed move.
    EXPECT_THROW(cleanup.execute(), norvia::err::UnexpectedValue);
    EXPECT_EQ(contents(target), (QMap<QString, QByteArray>{{"a.map", "old"}}));
}

TEST(TemporaryDir, RemovedUnlessKeptAndMadeBesideAFile)
{
    // Declared outside the block so that the paths can be checked after the destructors have run.
    QString removed, kept;
    {
        TemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        write(dir.filePath("x.dat"), "x");
        removed = dir.path();
        TemporaryDir keep(TemporaryDir::Keep);
        kept = keep.path();
        // Moving hands the directory over; the moved-from object removes nothing.
        TemporaryDir moved(std::move(dir));
        EXPECT_EQ(moved.path(), removed);
    }
    EXPECT_FALSE(QFileInfo::exists(removed));
    EXPECT_TRUE(QFileInfo::exists(kept));
    // A kept directory belongs to the caller, so the test has to delete it.
    QDir(kept).removeRecursively();

    const QString table = norvia::testing::newScratchDir() + "/roads.tab";
    // Braces are needed: with parentheses this line would declare a function. The table file
    // itself does not exist; only its folder has to.
    TemporaryDir beside{QFileInfo(table)};
    ASSERT_TRUE(beside.isValid());
    EXPECT_EQ(QFileInfo(beside.path()).absolutePath(), QFileInfo(table).absolutePath());

    EXPECT_TRUE(TemporaryDir::none().path().isEmpty());
    // A missing parent folder gives an invalid object, not an exception.
    EXPECT_FALSE(TemporaryDir(QFileInfo("/no/such/dir/file.tab")).isValid());
}
