/*
 * Notes the size, modification time, first bytes and, on Unix, the inode of a list of files, and
 * later tells whether one of them differs from that record. of() reads each path once, and
 * changedFile() reads them again and compares pairwise, so m_paths and m_files must keep the same
 * length and order.
 */
#include "norvia/utils/FileSetStamp.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace norvia::utils {

FileSetStamp::File FileSetStamp::read(const QString &path)
{
    File file;
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return file;
    file.size = status.st_size;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    file.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    file.inode = status.st_ino;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return file;
    file.size = info.size();
    file.modified = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    file.exists = true;
    QFile bytes(path);
    if (bytes.open(QIODevice::ReadOnly))
        file.head = bytes.read(HeadSize);
    return file;
}

FileSetStamp FileSetStamp::of(const QStringList &paths)
{
    FileSetStamp stamp;
    stamp.m_paths = paths;
    for (const QString &path : paths)
        stamp.m_files.append(read(path));
    return stamp;
}

QString FileSetStamp::changedFile() const
{
    for (int i = 0; i < m_paths.size(); ++i)
        if (!(read(m_paths[i]) == m_files[i]))
            return m_paths[i];
    return QString();
}

} // namespace norvia::utils
