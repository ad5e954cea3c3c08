#pragma once
// A rollback log: before a file of one directory is first changed, its former
// length and the former content of every region about to change are appended
// to the log and made durable. rollback() puts every logged file back as it
// was; commit() makes the changes final and discards the log.
//
// The log names bare file names only (no paths); they are resolved in the
// directory of the logged files. Its structure (magic number, per-entry
// checksums, sizes within the former lengths, allowed names) is checked in
// full before rollback() writes anything. An incomplete last entry (a crash
// while it was written) is ignored: its region was not changed yet.

#include <QDir>
#include <QIODevice>
#include <QSet>
#include <QString>

#include <utility>
#include <vector>

namespace norvia::utils {

class SecuredFile;

class RollbackDevice
{
public:
    struct Entry
    {
        enum Kind : quint8 { Length = 1, Region = 2 };
        Kind kind = Region;
        QString name;
        // Region: where the data lay; Length: the former length of the file.
        qint64 offset = 0;
        QByteArray data;
    };

    RollbackDevice();
    virtual ~RollbackDevice();
    RollbackDevice(const RollbackDevice &) = delete;
    RollbackDevice &operator=(const RollbackDevice &) = delete;

    bool isOpen() const { return m_log != nullptr; }
    QDir filesDir() const { return m_filesDir; }
    QString errorString() const { return m_error; }
    // Names (compared ignoring letter case) a log may restore; empty: any.
    void setAllowedNames(const QStringList &names);

    // Appends the entries; true when they are durable. After a failure the
    // log takes nothing more, so no change can go unlogged.
    bool append(const std::vector<Entry> &entries);
    // Restores every logged file, then discards the log. Restoring is
    // idempotent: a rollback cut short can run again.
    bool rollback();
    // Makes the secured files durable, then discards the log.
    bool commit();

    // Parses a whole log; false (with the reason) when its structure is wrong.
    static bool parse(const QByteArray &log, std::vector<Entry> &entries, QString *error);
    static QByteArray header();
    static QByteArray encode(const Entry &entry);

protected:
    // The device must be open; for writing it must be empty.
    bool start(QIODevice *log, QIODevice::OpenMode mode, const QDir &filesDir);
    void stop();
    void setError(const QString &error) { m_error = error; }
    // Makes what was written to the log durable.
    virtual bool syncLog() = 0;
    // Removes the log once it is no longer needed.
    virtual bool discard() = 0;

private:
    friend class SecuredFile;
    void attach(SecuredFile *file);
    void detach(SecuredFile *file);
    bool checkEntries(const std::vector<Entry> &entries);
    bool restore(const std::vector<Entry> &entries);
    bool syncFile(const QString &name);
    QString logName() const;

    QIODevice *m_log = nullptr;
    QDir m_filesDir;
    QSet<QString> m_allowed;
    QSet<QString> m_logged;
    std::vector<SecuredFile *> m_files;
    bool m_broken = false;
    QString m_error;
};

} // namespace norvia::utils
