#pragma once
// The files of one TAB table beside its TAB file, and the replacement of a
// whole set by a new one made in a directory beside it.

#include <norvia/utils/TemporaryDir.h>

#include <QDir>
#include <QFileInfo>
#include <QPair>
#include <QStringList>
#include <QVector>

namespace norvia {

// The existing file of the set with that suffix, in any letter case; when
// there is none, the file named with the suffix in the TAB file's case.
QFileInfo tabSetFile(const QFileInfo &tabFile, const QString &suffix);
// The first file of the set that exists; an empty QFileInfo when none does.
QFileInfo firstExistingTabSetFile(const QFileInfo &tabFile, const QStringList &suffixes);

// Puts the files of a staging directory in place of the table's old files.
// The old files of the given suffixes (also those the new set lacks) move
// aside first; until commit() a failure or the destruction of the object
// removes the new files and brings the old ones back.
class TabFileSetReplacement
{
public:
    TabFileSetReplacement(const QFileInfo &tabFile, QStringList suffixes);
    ~TabFileSetReplacement();
    TabFileSetReplacement(const TabFileSetReplacement &) = delete;
    TabFileSetReplacement &operator=(const TabFileSetReplacement &) = delete;

    // Throws err::FileError; the old set is back in place then.
    void replaceFrom(const QDir &staging);
    // The old files are dropped.
    void commit();

private:
    void restore();

    QFileInfo m_tabFile;
    QStringList m_suffixes;
    utils::TemporaryDir m_aside;
    QVector<QPair<QString, QString>> m_movedAside;
    QStringList m_movedIn;
    bool m_committed = false;
};

} // namespace norvia
