#pragma once
// Puts new files of a temporary directory beside a set of files (a table's
// files) in place of old ones, so that every name always holds a whole file.
//
// The old files are kept in the directory first, then a plan naming every
// target is written, then the new files are renamed over the old ones. A
// failure on the way brings the old set back; a crash after the plan ends in
// the new set, finished by finishInterruptedReplacement() at the next
// opening. Until commit(), the destruction of the object after replace()
// brings the old set back as well. Every change of the disk passes
// fault::pass() first.

#include <norvia/utils/TemporaryDir.h>

#include <QFileInfo>
#include <QStringList>
#include <QVector>

namespace norvia::utils {

class FileSetReplacement
{
public:
    explicit FileSetReplacement(TemporaryDir &directory);
    ~FileSetReplacement();
    FileSetReplacement(const FileSetReplacement &) = delete;
    FileSetReplacement &operator=(const FileSetReplacement &) = delete;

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

    TemporaryDir &m_directory;
    QVector<Step> m_steps;
    QVector<bool> m_hadOld;
    int m_done = 0;
    bool m_committed = false;
};

// Finishes a replacement over `file` that a crash interrupted, from the plan
// left in a temporary directory beside it; answers the absolute paths of the
// new files it put in place (empty when there was nothing to finish).
// err::FileError when a file cannot be put in place.
QStringList finishInterruptedReplacement(const QFileInfo &file);
// True when a plan beside `file` puts a file over it: left by a crash, or by a
// replacement another program is making right now (whose lock tells them apart).
bool replacementPlannedOver(const QFileInfo &file);

} // namespace norvia::utils
