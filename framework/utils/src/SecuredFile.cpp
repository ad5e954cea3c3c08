/*
 * Saves the former content of a file to a rollback log before pages of it change on disk.
 * open(path, log) binds the file to its log and notes its length, then opens a second, read-only
 * handle beside the RandomFile. beforeDiskChange() reads the old bytes through that handle,
 * appends those not yet logged and records them in m_logged, so a region is not saved again on
 * later changes.
 */
#include "norvia/utils/SecuredFile.h"

#include "norvia/utils/RollbackDevice.h"

#include <QFileInfo>

#include <algorithm>

namespace norvia::utils {

SecuredFile::SecuredFile(int pageSize, const RandomFileSetup &setup, QObject *parent)
    : RandomFile(QString(), pageSize, setup, parent)
{
}

SecuredFile::~SecuredFile()
{
    // Here, not in RandomFile's destructor, so that the last pages are logged too.
    close();
    // Detached only after close(): beforeDiskChange() refuses to work without m_log.
    if (m_log)
        m_log->detach(this);
}

bool SecuredFile::open(const QString &path, RollbackDevice &log)
{
    // The log is bound once; while m_log is set, a second call is refused even if the file has
    // been closed.
    if (isOpen() || m_log || !log.isOpen())
        return false;
    const QFileInfo info(path);
    // Log entries carry the bare file name, so the file must lie in the directory the log stands
    // for.
    if (info.absoluteDir() != log.filesDir() || !info.isFile()) {
        setErrorString(QStringLiteral("not a file in the directory of its rollback log"));
        return false;
    }
    setFileName(info.absoluteFilePath());
    m_log = &log;
    m_log->attach(this);
    // Bytes beyond this length did not exist before, so for them the logged length is enough and
    // no content is saved.
    m_originalLength = info.size();
    return open(ReadWrite);
}

bool SecuredFile::open(OpenMode mode)
{
    if (!m_log) {
        setErrorString(QStringLiteral("no rollback log"));
        return false;
    }
    // Unbuffered, so that each read takes the present content from the file and not from an older
    // buffer. The handle stays open when the file is opened again.
    if (!m_original.isOpen()) {
        m_original.setFileName(fileName());
        if (!m_original.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            setErrorString(m_original.errorString());
            return false;
        }
    }
    // Writing always brings reading with it, and ExistingOnly keeps this call from creating a
    // file.
    if (mode & WriteOnly)
        mode |= ReadOnly;
    return RandomFile::open(mode | ExistingOnly);
}

bool SecuredFile::beforeDiskChange(const std::vector<Range> &ranges)
{
    if (!m_log) {
        setErrorString(QStringLiteral("no rollback log"));
        return false;
    }
    const QString name = QFileInfo(fileName()).fileName();
    std::vector<RollbackDevice::Entry> entries;
    if (!m_lengthLogged)
        entries.push_back({RollbackDevice::Entry::Length, name, m_originalLength, {}});
    // The parts of each range within the former length that are not logged
    // yet, in pieces of bounded size.
    constexpr qint64 Piece = 8 << 20;
    std::vector<Range> fresh;
    const auto add = [&](qint64 from, qint64 to) {
        for (; from < to; from += Piece)
            fresh.emplace_back(from, std::min(to, from + Piece));
    };
    // Walks the logged ranges that overlap this one and adds the gaps. With 0-4096 and 8192-12288
    // logged, a change of 2048-10000 starts at the first of them, moves on to 4096, adds 4096-8192
    // and stops at 12288. A range wholly beyond the former length adds nothing.
    for (const Range &range : ranges) {
        qint64 at = range.first;
        const qint64 to = std::min(range.second, m_originalLength);
        auto it = m_logged.upper_bound(at);
        if (it != m_logged.begin() && std::prev(it)->second > at)
            --it;
        while (at < to) {
            if (it == m_logged.end() || it->first >= to) {
                add(at, to);
                break;
            }
            add(at, it->first);
            at = std::max(at, it->second);
            ++it;
        }
    }
    for (const Range &range : fresh) {
        // A piece is at most 8 MiB, so its size fits the int and the buffer stays bounded.
        QByteArray before(int(range.second - range.first), '\0');
        if (!m_original.seek(range.first) || m_original.read(before.data(), before.size()) != before.size()) {
            setErrorString(m_original.errorString());
            return false;
        }
        entries.push_back({RollbackDevice::Entry::Region, name, range.first, before});
    }
    if (entries.empty())
        return true;
    // m_lengthLogged and m_logged change only after the append succeeded; after a failure the same
    // parts are offered again.
    if (!m_log->append(entries)) {
        setErrorString(m_log->errorString());
        return false;
    }
    m_lengthLogged = true;
    for (const Range &range : fresh) {
        // Merge with the neighbours.
        qint64 from = range.first, to = range.second;
        // Touching ranges are joined too: 4096-8192 next to a logged 0-4096 leaves the single
        // range 0-8192. This keeps the ranges in m_logged disjoint, which the walk above relies
        // on.
        auto it = m_logged.lower_bound(from);
        if (it != m_logged.begin() && std::prev(it)->second >= from)
            --it;
        while (it != m_logged.end() && it->first <= to) {
            from = std::min(from, it->first);
            to = std::max(to, it->second);
            it = m_logged.erase(it);
        }
        m_logged.emplace(from, to);
    }
    return true;
}

} // namespace norvia::utils
