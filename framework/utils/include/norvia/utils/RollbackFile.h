#pragma once
// A rollback log kept in a named file beside the files it protects.

#include "norvia/utils/RollbackDevice.h"

#include <QFile>

namespace norvia::utils {

class RollbackFile : public RollbackDevice
{
public:
    RollbackFile();
    ~RollbackFile() override;

    // WriteOnly: makes a new log (an existing one is never overwritten: it
    // may be all that can repair the files). ReadOnly: opens an existing log
    // and checks its structure. Either way lock() must agree first.
    bool openByName(const QString &path, QIODevice::OpenMode mode);
    QString fileName() const { return m_file.fileName(); }
    // Closes and deletes the log file.
    bool remove();

protected:
    // The locking hook: called by openByName before the log is touched; a
    // false result makes the opening fail.
    virtual bool lock();

    bool syncLog() override;
    bool discard() override;

private:
    QFile m_file;
};

// fsync of a directory, so that names made or removed in it are durable.
bool syncDirectory(const QString &path);

} // namespace norvia::utils
