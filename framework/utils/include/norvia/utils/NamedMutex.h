#pragma once
// A lock known by name to every process of the user: an flock on a file of
// its own descriptor in a lock directory, so that it conflicts across
// processes and between two objects of one process. The lock ends with the
// object (or the process).

#include <QFileInfo>
#include <QString>

namespace norvia::utils {

class NamedMutex
{
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Any text is a name ('/' and other characters outside file names are escaped).
    bool open(const QString &name);
    bool isOpened() const { return m_fd >= 0; }
    bool tryLock();
    bool isLocked() const { return m_locked; }
    void unlock();

    static QString lockDirectory();
    // The name of the lock of a file that may not exist yet: the same for
    // every spelling of its path (its canonical folder, lower case on a
    // case-insensitive file system).
    static QString nameOfFile(const QFileInfo &file);

private:
    int m_fd = -1;
    bool m_locked = false;
};

} // namespace norvia::utils
