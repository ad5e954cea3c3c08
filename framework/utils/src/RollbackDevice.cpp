/*
 * Keeps a log of the former lengths and bytes of files so that a change to them can be undone.
 * start() begins a new log or checks an existing one, and append() adds entries and syncs them
 * before it reports success. Then commit() syncs the changed files, or rollback() writes the
 * former state back, and both end in discard(). Attached SecuredFile objects are not owned, only
 * told to forget the log when it ends.
 */
#include "norvia/utils/RollbackDevice.h"

#include "norvia/utils/FaultInjection.h"
#include "norvia/utils/SecuredFile.h"

#include <norvia/Logger.h>

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <map>
#include <unistd.h>

namespace norvia::utils {

namespace {

const QByteArray Magic("NVRBLOG1");
constexpr quint32 EntryMagic = 0x4E52424CU;
// Entry: magic u32, kind u8, name length u16, name, offset i64, data length u32, data, crc32.
constexpr int FixedPart = 4 + 1 + 2 + 8 + 4 + 4;
// Limits the data length that parse() accepts to 64 MiB, so a damaged length field is refused.
constexpr quint32 MaxData = 64U << 20;

// The common reflected CRC-32, as in zlib. It is part of the log format: with another checksum,
// existing logs would no longer parse. The table is built once, on first use.
quint32 crc32(const char *data, qint64 size)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFU;
    for (qint64 i = 0; i < size; ++i)
        c = table[(c ^ quint8(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

// Fixed little-endian order keeps the log independent of the machine that wrote it.
template <typename T> void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, int(sizeof(T)));
}

// The address need not be aligned, but the caller must have checked that enough bytes remain.
template <typename T> T get(const char *at)
{
    return qFromLittleEndian<T>(at);
}

// Names from the log are joined to m_filesDir, so anything that could lead out of it is refused,
// as is a null character, which would end the path early in a system call.
bool isBareName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString tr(const char *text)
{
    return QCoreApplication::translate("RollbackDevice", text);
}

} // namespace

RollbackDevice::RollbackDevice() = default;

RollbackDevice::~RollbackDevice()
{
    for (SecuredFile *file : m_files)
        file->forgetLog();
}

// Names are compared in lower case. An empty list allows every name.
void RollbackDevice::setAllowedNames(const QStringList &names)
{
    m_allowed.clear();
    for (const QString &name : names)
        m_allowed.insert(name.toLower());
}

QByteArray RollbackDevice::header()
{
    return Magic;
}

// The checksum covers all bytes before it, the entry's magic included. A length entry for a
// four-byte name takes 23 + 4 = 27 bytes. parse() computes its offsets from this same layout, so
// the two must change together.
QByteArray RollbackDevice::encode(const Entry &entry)
{
    const QByteArray name = entry.name.toUtf8();
    QByteArray out;
    out.reserve(FixedPart + name.size() + entry.data.size());
    put<quint32>(out, EntryMagic);
    put<quint8>(out, entry.kind);
    put<quint16>(out, quint16(name.size()));
    out.append(name);
    put<qint64>(out, entry.offset);
    put<quint32>(out, quint32(entry.data.size()));
    out.append(entry.data);
    put<quint32>(out, crc32(out.constData(), out.size()));
    return out;
}

// Tells an unfinished end from damage. A last entry that is cut short, fails its checksum or is
// all zeros is taken as an append that never completed, and the entries before it count. A fault
// with more data after it fails the whole log and leaves entries empty.
bool RollbackDevice::parse(const QByteArray &log, std::vector<Entry> &entries, QString *error)
{
    entries.clear();
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        entries.clear();
        return false;
    };
    // A log cut short before its header was complete holds nothing yet.
    if (log.size() < Magic.size())
        return Magic.startsWith(log) ? true : fail(QStringLiteral("no log header"));
    if (!log.startsWith(Magic))
        return fail(QStringLiteral("no log header"));
    std::map<QString, qint64> lengths;
    const char *const base = log.constData();
    qint64 at = Magic.size();
    const qint64 end = log.size();
    while (at < end) {
        const qint64 left = end - at;
        // After a crash a file may have its new length but not yet its data, which then reads as
        // zeros.
        const bool tailIsZero = std::all_of(base + at, base + end, [](char c) { return c == 0; });
        // Seven bytes reach through the name length, without which the entry's size cannot be
        // worked out.
        if (left < 7)
            return tailIsZero || left < 4 || get<quint32>(base + at) == EntryMagic ? true : fail(QStringLiteral("bad entry"));
        if (get<quint32>(base + at) != EntryMagic)
            return tailIsZero ? true : fail(QStringLiteral("bad entry magic at %1").arg(at));
        const quint8 kind = get<quint8>(base + at + 4);
        const quint16 nameLength = get<quint16>(base + at + 5);
        if (left < FixedPart + nameLength)
            return true;
        // For an entry at 8 with a four-byte name, the data starts at 31; with no data the entry
        // ends at 35, which is 27 bytes.
        const qint64 dataAt = at + 7 + nameLength + 8 + 4;
        const quint32 dataLength = get<quint32>(base + dataAt - 4);
        const qint64 entryEnd = dataAt + qint64(dataLength) + 4;
        if (dataLength > MaxData)
            return fail(QStringLiteral("entry too large at %1").arg(at));
        if (entryEnd > end)
            return true;
        if (crc32(base + at, entryEnd - 4 - at) != get<quint32>(base + entryEnd - 4))
            return entryEnd == end ? true : fail(QStringLiteral("checksum mismatch at %1").arg(at));
        Entry entry;
        entry.kind = Entry::Kind(kind);
        entry.name = QString::fromUtf8(base + at + 7, nameLength);
        entry.offset = get<qint64>(base + at + 7 + nameLength);
        entry.data = log.mid(int(dataAt), int(dataLength));
        if (!isBareName(entry.name))
            return fail(QStringLiteral("not a bare file name: %1").arg(entry.name));
        if (kind == Entry::Length) {
            // A length entry carries the former length in its offset field, has no data and
            // appears once per file.
            if (entry.offset < 0 || !entry.data.isEmpty() || lengths.count(entry.name))
                return fail(QStringLiteral("bad length entry of %1").arg(entry.name));
            lengths[entry.name] = entry.offset;
        } else if (kind == Entry::Region) {
            const auto length = lengths.find(entry.name);
            // A region must follow its file's length entry and lie within it: with a former length
            // of 5000, a region at 4096 may hold at most 904 bytes.
            if (length == lengths.end() || entry.offset < 0 || entry.offset + entry.data.size() > length->second)
                return fail(QStringLiteral("region outside the former length of %1").arg(entry.name));
        } else {
            return fail(QStringLiteral("unknown entry kind %1").arg(kind));
        }
        entries.push_back(std::move(entry));
        at = entryEnd;
    }
    return true;
}

QString RollbackDevice::logName() const
{
    const auto *file = qobject_cast<const QFileDevice *>(m_log);
    return file ? file->fileName() : m_filesDir.path();
}

// With WriteOnly the header is written and synced at once. Otherwise the existing log is only
// checked here and becomes m_log once accepted; rollback() reads it again.
bool RollbackDevice::start(QIODevice *log, QIODevice::OpenMode mode, const QDir &filesDir)
{
    m_filesDir = filesDir;
    m_logged.clear();
    m_broken = false;
    m_error.clear();
    if (mode & QIODevice::WriteOnly) {
        const QByteArray head = header();
        // Set before the write because logName() reads it, and cleared again on failure.
        m_log = log;
        if (!fault::pass(fault::Operation::Write, logName()) || log->write(head) != head.size()) {
            m_log = nullptr;
            m_error = log->errorString();
            return false;
        }
        if (!syncLog()) {
            m_log = nullptr;
            return false;
        }
        return true;
    }
    std::vector<Entry> entries;
    if (!parse(log->readAll(), entries, &m_error) || !checkEntries(entries))
        return false;
    m_log = log;
    return true;
}

void RollbackDevice::stop()
{
    for (SecuredFile *file : m_files)
        file->forgetLog();
    m_files.clear();
    m_log = nullptr;
}

void RollbackDevice::attach(SecuredFile *file)
{
    m_files.push_back(file);
}

void RollbackDevice::detach(SecuredFile *file)
{
    m_files.erase(std::remove(m_files.begin(), m_files.end(), file), m_files.end());
}

// All names are checked before anything is written, so a refused entry leaves the log as it was.
// The entries then go out as one write and one sync.
bool RollbackDevice::append(const std::vector<Entry> &entries)
{
    if (!m_log || m_broken) {
        m_error = tr("Файл отката недоступен");
        return false;
    }
    QByteArray bytes;
    for (const Entry &entry : entries) {
        if (!isBareName(entry.name) || (!m_allowed.isEmpty() && !m_allowed.contains(entry.name.toLower()))) {
            m_error = tr("Недопустимое имя файла в файле отката: %1").arg(entry.name);
            return false;
        }
        bytes += encode(entry);
    }
    if (!fault::pass(fault::Operation::Write, logName()) || !m_log->seek(m_log->size())
        || m_log->write(bytes) != bytes.size() || !syncLog()) {
        // The log may now end in a partial entry, and anything added behind it would make parse()
        // see damage, so appending stays blocked until the next start().
        m_broken = true;
        if (m_error.isEmpty())
            m_error = m_log->errorString();
        return false;
    }
    // commit() syncs the files named here.
    for (const Entry &entry : entries)
        m_logged.insert(entry.name);
    return true;
}

// Runs over all entries before restore() touches a file. Checking existence for length entries is
// enough, since parse() demands one ahead of any region.
bool RollbackDevice::checkEntries(const std::vector<Entry> &entries)
{
    for (const Entry &entry : entries) {
        if (!m_allowed.isEmpty() && !m_allowed.contains(entry.name.toLower())) {
            m_error = QStringLiteral("file not of this table: %1").arg(entry.name);
            return false;
        }
        if (entry.kind == Entry::Length && !QFileInfo(m_filesDir, entry.name).isFile()) {
            m_error = QStringLiteral("logged file missing: %1").arg(entry.name);
            return false;
        }
    }
    return true;
}

// A failure with one file does not keep the others from being restored, but the result is then
// false and rollback() keeps the log.
bool RollbackDevice::restore(const std::vector<Entry> &entries)
{
    // Files by name with their former length and regions, in log order.
    std::map<QString, std::pair<qint64, std::vector<const Entry *>>> files;
    for (const Entry &entry : entries) {
        if (entry.kind == Entry::Length)
            files[entry.name].first = entry.offset;
        else
            files[entry.name].second.push_back(&entry);
    }
    bool ok = true;
    for (const auto &file : files) {
        QFile out(m_filesDir.filePath(file.first));
        const QString path = out.fileName();
        bool done = out.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered);
        for (const Entry *region : file.second.second) {
            done = done && fault::pass(fault::Operation::Write, path) && out.seek(region->offset)
                   && out.write(region->data) == region->data.size();
        }
        // The length comes after the regions: they lie within it, so this step cuts off what was
        // added since or restores what was cut. A file now 9000 bytes long with a former length of
        // 5000 is cut to 5000.
        done = done && (out.size() == file.second.first
                        || (fault::pass(fault::Operation::Resize, path) && out.resize(file.second.first)));
        done = done && fault::pass(fault::Operation::Sync, path) && ::fsync(out.handle()) == 0;
        if (!done) {
            LOG_ERROR() << "Cannot restore" << path << "from its rollback log:" << out.errorString();
            m_error = out.errorString();
            ok = false;
        }
    }
    return ok;
}

// fsync() works on the file, not on one descriptor's writes, so a fresh read-only handle also
// covers data written through others.
bool RollbackDevice::syncFile(const QString &name)
{
    QFile file(m_filesDir.filePath(name));
    return file.open(QIODevice::ReadOnly) && fault::pass(fault::Operation::Sync, file.fileName())
           && ::fsync(file.handle()) == 0;
}

// The log is discarded only after every file is restored and synced. A rollback that failed or was
// interrupted can be run again, as writing the same former bytes twice does no harm.
bool RollbackDevice::rollback()
{
    if (!m_log) {
        m_error = tr("Файл отката не открыт");
        return false;
    }
    for (SecuredFile *file : m_files)
        file->forgetLog();
    std::vector<Entry> entries;
    if (!m_log->seek(0) || !parse(m_log->readAll(), entries, &m_error) || !checkEntries(entries))
        return false;
    if (!restore(entries))
        return false;
    return discard();
}

// Everything must be on disk before discard(), because without the log there is no way back. Open
// attached files sync themselves first; the second loop also covers logged files that have been
// closed or detached since.
bool RollbackDevice::commit()
{
    if (!m_log) {
        m_error = tr("Файл отката не открыт");
        return false;
    }
    for (SecuredFile *file : m_files) {
        if (file->isOpen() && !file->sync()) {
            m_error = file->errorString();
            return false;
        }
    }
    for (const QString &name : qAsConst(m_logged)) {
        if (!syncFile(name)) {
            m_error = tr("Не удалось записать на диск файл %1").arg(name);
            return false;
        }
    }
    return discard();
}

} // namespace norvia::utils
