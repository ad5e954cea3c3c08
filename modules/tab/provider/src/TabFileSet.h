#pragma once
// The files of one TAB table beside its TAB file, and the replacement of a
// whole set by a new one made in a directory beside it.

#include <norvia/utils/NamedMutex.h>
#include <norvia/utils/TemporaryDir.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QVector>

#include <memory>

namespace norvia {

// The existing file of the set with that suffix, in any letter case; when
// there is none, the file named with the suffix in the TAB file's case.
QFileInfo tabSetFile(const QFileInfo &tabFile, const QString &suffix);
// The first file of the set that exists; an empty QFileInfo when none does.
QFileInfo firstExistingTabSetFile(const QFileInfo &tabFile, const QStringList &suffixes);

// The errors of new files of a set: one that cannot be made, one whose
// writing does not end well.
[[noreturn]] void failToCreate(const QString &path);
[[noreturn]] void failToFinish(const QString &path);

// A temporary directory beside the table, for new files that a rename puts
// in place; removed with its contents. Throws when it cannot be made.
utils::TemporaryDir temporaryDirBeside(const QFileInfo &tab);

// The MAP engine does not report every write that fails while its files
// close: a new MAP file must open and hold one ID entry per record.
void verifyWrittenMap(const QFileInfo &map, int records);

// Puts new files of a temporary directory beside a table in place of old
// ones, so that every name always holds a whole file. The old files are kept
// in the directory first, then a plan naming every target is written, then
// the new files are renamed over the old ones. A failure on the way brings
// the old set back; a crash after the plan ends in the new set, finished by
// finishInterruptedReplacement(). Until commit(), the destruction of the
// object after replace() brings the old set back as well.
class TabFileSetReplacement
{
public:
    explicit TabFileSetReplacement(utils::TemporaryDir &directory);
    ~TabFileSetReplacement();
    TabFileSetReplacement(const TabFileSetReplacement &) = delete;
    TabFileSetReplacement &operator=(const TabFileSetReplacement &) = delete;

    // The new file `name` of the directory goes over (or to) `target`.
    void move(const QString &name, const QFileInfo &target);
    // An old file that has no place in the new set goes with the replacement.
    void drop(const QFileInfo &stale);
    // Throws err::FileError, the old set back in place; a target that is not
    // a file (a directory of a set file's name) fails it before any change.
    void replace();
    void commit();

    struct Step
    {
        QString name;   // in the directory; empty: the target is dropped
        QString target; // absolute path
    };

private:
    // Takes back the first `count` steps, last first.
    bool undo(int count);
    void undoAll();

    utils::TemporaryDir &m_directory;
    QVector<Step> m_steps;
    QVector<bool> m_hadOld;
    int m_done = 0;
    bool m_committed = false;
};

// The named lock of every change of a table's files, the in-place save's own
// lock: one thread of one process holds it; the thread that holds it may take
// it again. Another holder is waited for a bounded time, then err::FileInUse.
class TableWriteLock
{
public:
    explicit TableWriteLock(const QFileInfo &tab);
    ~TableWriteLock();
    TableWriteLock(const TableWriteLock &) = delete;
    TableWriteLock &operator=(const TableWriteLock &) = delete;

    // True when this thread holds the lock of that name.
    static bool heldHere(const QString &name);
    static void setWait(int milliseconds);

private:
    QString m_name;
    std::unique_ptr<utils::NamedMutex> m_mutex; // null when taken again
};

// Finishes a replacement over `file` that a crash interrupted; true when the
// TAB header `tab` was among the files put in place.
bool finishInterruptedReplacement(const QFileInfo &file, const QFileInfo &tab);

} // namespace norvia
