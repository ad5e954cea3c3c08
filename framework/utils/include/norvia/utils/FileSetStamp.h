#pragma once
// What a set of files looked like when a program read them: for each file
// whether it exists, its size, modification time, inode and first bytes.
// A save compares the stamp of the files its edits were read from with the
// files as they are now, so it does not write over another program's change.

#include <norvia/utils/Exceptions.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace norvia::err {
// Another program changed the files after the edits being saved were read from them.
NORVIA_DECLARE_ERROR(FilesChangedElsewhere, std::runtime_error)
}

namespace norvia::utils {

class FileSetStamp
{
public:
    FileSetStamp() = default;
    // Bytes read from the head of each file (the headers of the formats it serves).
    static constexpr int HeadSize = 1024;

    static FileSetStamp of(const QStringList &paths);

    bool isEmpty() const { return m_files.isEmpty(); }
    const QStringList &paths() const { return m_paths; }
    // The first path whose file differs now from this stamp; empty when none does.
    QString changedFile() const;

private:
    struct File
    {
        bool exists = false;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        quint64 inode = 0;
        QByteArray head;
        bool operator==(const File &other) const
        {
            return exists == other.exists && size == other.size && modified == other.modified && inode == other.inode
                && head == other.head;
        }
    };
    static File read(const QString &path);

    QStringList m_paths;
    QVector<File> m_files;
};

} // namespace norvia::utils
