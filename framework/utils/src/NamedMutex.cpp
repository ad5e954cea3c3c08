/*
 * Gives processes a mutex by name, built on flock() over a file in a shared temporary directory.
 * open() must succeed before tryLock() can; the descriptor then stays open until the destructor,
 * which unlocks first.
 */
#include "norvia/utils/NamedMutex.h"


#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace norvia::utils {

NamedMutex::~NamedMutex()
{
    unlock();
    if (m_fd >= 0)
        ::close(m_fd);
}

QString NamedMutex::lockDirectory()
{
    return QDir::tempPath() + QStringLiteral("/norvia-locks");
}

// Different spellings of one file should give one name: symbolic links in the directory part are
// resolved, and case is folded where the directory answers to both its lower-case and upper-case
// path. The hash gives the name a fixed length.
QString NamedMutex::nameOfFile(const QFileInfo &file)
{
    const QString dir = QFileInfo(file.absolutePath()).canonicalFilePath();
    QString path = (dir.isEmpty() ? file.absolutePath() : dir) + QLatin1Char('/') + file.fileName();
    if (!dir.isEmpty() && QFileInfo::exists(dir.toLower()) && QFileInfo::exists(dir.toUpper()))
        path = path.toLower();
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha3_512).toBase64());
}

bool NamedMutex::open(const QString &name)
{
    if (m_fd >= 0)
        return true;
    const QString dir = lockDirectory();
    if (!QDir().mkpath(dir))
        return false;
    // Percent-encoding keeps the name one file name ('/' of Base64 included).
    const QString path = dir + QLatin1Char('/') + QString::fromLatin1(name.toUtf8().toPercentEncoding()) + ".lock";
    // The lock file stays: removing it would race with another opener.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return m_fd >= 0;
}

bool NamedMutex::tryLock()
{
    if (m_fd < 0)
        return false;
    // The lock does not count: a second tryLock() returns true at once, and one unlock() releases
    // it.
    if (!m_locked)
        m_locked = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    return m_locked;
}

void NamedMutex::unlock()
{
    if (m_locked)
        ::flock(m_fd, LOCK_UN);
    m_locked = false;
}

} // namespace norvia::utils
