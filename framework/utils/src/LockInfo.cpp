/*
 * Finds a reason why a file cannot be opened or written and words it as a translated text to
 * append to an error message. lockReason() looks at the file itself when it exists and at its
 * directory otherwise; lockOwner() asks the kernel for a lock held by another process.
 */
#include "norvia/utils/LockInfo.h"

#include <QCoreApplication>
#include <QDir>

#include <fcntl.h>
#include <unistd.h>

namespace norvia::utils {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("LockInfo", text);
}

// The process holding a lock on the file: its id, 0 for a lock of unknown
// owner, -1 when there is none.
long lockOwner(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The zeroed l_start and l_len cover the whole file, and a write lock conflicts with read and
    // write locks alike, so a holder of either kind is found. F_GETLK only asks and takes no lock.
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    long owner = -1;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        owner = probe.l_pid > 0 ? long(probe.l_pid) : 0;
    ::close(fd);
    return owner;
}

} // namespace

LockInfo::LockInfo(const QFileInfo &file) : m_file(file)
{
}

// The checks run in order and the first hit wins. Without one the result is empty, with no
// separator.
QString LockInfo::lockReason(const QString &separator) const
{
    if (m_file.filePath().isEmpty())
        return QString();
    QFileInfo file(m_file.absoluteFilePath());
    QString reason;
    if (file.exists()) {
        if (file.isDir())
            reason = tr("На месте файла находится каталог");
        else if (!file.isReadable())
            reason = tr("Нет прав на чтение файла");
        else if (!file.isWritable())
            reason = tr("Файл доступен только для чтения");
        else if (const long owner = lockOwner(file.absoluteFilePath()); owner > 0)
            reason = tr("Файл заблокирован процессом %1").arg(owner);
        else if (owner == 0)
            reason = tr("Файл заблокирован другим процессом");
    } else {
        const QFileInfo dir(file.absolutePath());
        if (!dir.exists())
            reason = tr("Каталог '%1' не существует").arg(QDir::toNativeSeparators(dir.absoluteFilePath()));
        else if (!dir.isWritable())
            reason = tr("Нет прав на запись в каталог '%1'").arg(QDir::toNativeSeparators(dir.absoluteFilePath()));
    }
    return reason.isEmpty() ? QString() : separator + reason;
}

} // namespace norvia::utils
