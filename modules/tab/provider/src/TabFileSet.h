#pragma once
// The files of one TAB table beside its TAB file, and the replacement of a
// whole set by a new one made in a directory beside it.

#include <norvia/utils/FileSetReplacement.h>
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

// The replacement of a table's whole file set by a new one.
using TabFileSetReplacement = utils::FileSetReplacement;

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
