/*
 * Keeps a rollback log in a file: opening for writing creates a new log and makes its name
 * durable, opening for reading takes up one that exists. openByName() readies m_file and hands it
 * to start(); from then on syncLog() puts its content on disk and discard() ends it. Each disk
 * operation first asks fault::pass(), so a failure can be injected there.
 */
#include "norvia/utils/RollbackFile.h"

#include "norvia/utils/FaultInjection.h"

#include <norvia/Logger.h>

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace norvia::utils {

// A file's own fsync does not cover its name; syncing the directory makes a created or removed
// entry last.
bool syncDirectory(const QString &path)
{
    if (!fault::pass(fault::Operation::Sync, path))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

RollbackFile::RollbackFile() = default;

RollbackFile::~RollbackFile()
{
    stop();
}

bool RollbackFile::lock()
{
    return true;
}

bool RollbackFile::openByName(const QString &path, QIODevice::OpenMode mode)
{
    // stop() comes before the close, because start() was given a pointer to m_file.
    stop();
    m_file.close();
    m_file.setFileName(QFileInfo(path).absoluteFilePath());
    if (!lock()) {
        setError(QStringLiteral("rollback log is locked"));
        return false;
    }
    const QDir dir = QFileInfo(m_file.fileName()).absoluteDir();
    // ReadWrite contains the WriteOnly bit and so creates a log too. NewOnly makes the opening
    // fail if a log is already there, so it is never overwritten.
    if (mode & QIODevice::WriteOnly) {
        if (!fault::pass(fault::Operation::Create, m_file.fileName())
            || !m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            setError(m_file.errorString());
            return false;
        }
        // The log must exist, with its header, before the first change it protects.
        if (!start(&m_file, QIODevice::WriteOnly, dir) || !syncDirectory(dir.path())) {
            stop();
            remove();
            return false;
        }
        return true;
    }
    if (!m_file.open(QIODevice::ReadOnly)) {
        setError(m_file.errorString());
        return false;
    }
    if (!start(&m_file, QIODevice::ReadOnly, dir)) {
        m_file.close();
        return false;
    }
    return true;
}

bool RollbackFile::remove()
{
    // The log stays open until it is gone: a failed removal can still roll back.
    const QString path = m_file.fileName();
    // A log that is already gone counts as removed. unlink() takes only the name away; the open
    // descriptor stays usable.
    if (QFileInfo::exists(path)
        && (!fault::pass(fault::Operation::Remove, path) || ::unlink(QFile::encodeName(path).constData()) != 0)) {
        setError(QStringLiteral("cannot remove the rollback log"));
        return false;
    }
    m_file.close();
    // Should the removal not last, the next opening rolls back to the former
    // files: consistent still.
    if (!syncDirectory(QFileInfo(path).absolutePath()))
        LOG_WARNING() << "Removal of" << path << "may not be durable";
    return true;
}

bool RollbackFile::syncLog()
{
    // m_file was opened unbuffered for writing, so no data waits in Qt and fdatasync() covers what
    // was written.
    if (!fault::pass(fault::Operation::Sync, m_file.fileName()) || ::fdatasync(m_file.handle()) != 0) {
        setError(QStringLiteral("cannot sync the rollback log"));
        return false;
    }
    return true;
}

bool RollbackFile::discard()
{
    // Removal goes first: if it fails, the log is neither stopped nor closed.
    if (!remove())
        return false;
    stop();
    return true;
}

} // namespace norvia::utils
