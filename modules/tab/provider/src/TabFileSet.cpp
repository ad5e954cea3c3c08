/*
 * Handles a table as a set of files sharing one base name: finding, copying, backing up and
 * removing them, and checking a written map. Operations walk tabFileSuffixes and skip absent
 * members, apart from removal, which insists on the mandatory ones. TableWriteLock keeps writers
 * of one table apart, across threads and programs; removal and the finishing of an interrupted
 * replacement take it, and a nested lock on the same thread just adds to a count. A copy or
 * removal that fails halfway is undone as far as possible.
 */
#include "TabFileSet.h"

#include <norvia/tab/provider/TabDataProvider.h>

#include <norvia/Logger.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/Paths.h>

#include <norvia/tab/provider/TabTable.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace norvia {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("TabDataProvider", text); }

const QString Separator = QStringLiteral(". ");

// Returned, not thrown, so verifyWrittenMap can throw it with the opening error nested inside.
std::runtime_error finishError(const QString &path)
{
    return std::runtime_error(tr("Ошибка завершения записи в файл '%1'").arg(path).toStdString());
}

bool samePath(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath().compare(QFileInfo(b).absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

// The target of a copy: the suffix in the letter case of the target's own.
QFileInfo copyTarget(const QFileInfo &target, const QString &suffix)
{
    return utils::makeByExtension(target, utils::makeSensitiveExtension(suffix, target.suffix()), QString());
}

} // namespace

QFileInfo tabSetFile(const QFileInfo &tabFile, const QString &suffix)
{
    return utils::findExistingFileWithExtension(tabFile, suffix);
}

QFileInfo firstExistingTabSetFile(const QFileInfo &tabFile, const QStringList &suffixes)
{
    for (const QString &suffix : suffixes) {
        const QFileInfo file = tabSetFile(tabFile, suffix);
        if (file.exists())
            return file;
    }
    return QFileInfo();
}

void failToCreate(const QString &path)
{
    throw std::logic_error(utils::pathOpenError(tr("Ошибка создания файла '%1'%2"), path, Separator).toStdString());
}

void failToFinish(const QString &path)
{
    throw finishError(path);
}

utils::TemporaryDir temporaryDirBeside(const QFileInfo &tab)
{
    utils::TemporaryDir dir(tab, utils::TemporaryDir::Remove);
    if (!dir.isValid())
        throw std::runtime_error(
            tr("Не удалось создать временный каталог рядом с файлом '%1'").arg(tab.absoluteFilePath()).toStdString());
    return dir;
}

// Reads the map back after writing: it has to open and hold exactly the expected number of
// records, so 11 found where 12 were written is an error.
void verifyWrittenMap(const QFileInfo &map, int records)
{
    map::MapReadFile check(map.absoluteFilePath());
    try {
        check.open();
    } catch (const std::exception &) {
        std::throw_with_nested(finishError(map.absoluteFilePath()));
    }
    if (check.recordCount() != records)
        failToFinish(map.absoluteFilePath());
}

// Returns true when the tab file itself was among the files replaced, so anything read from it
// earlier may be out of date. The check before the lock lets tables without a plan through without
// waiting.
bool finishInterruptedReplacement(const QFileInfo &file, const QFileInfo &tab)
{
    if (!utils::replacementPlannedOver(file))
        return false;
    // Another program replacing the set holds the table's lock: once it is
    // ours, what is left of a plan is a crash's.
    const TableWriteLock lock(tab);
    const QStringList replaced = utils::finishInterruptedReplacement(file);
    return std::any_of(replaced.begin(), replaced.end(), [&](const QString &path) { return samePath(path, tab.absoluteFilePath()); });
}

// The file-set operations of the provider

const QStringList &TabDataProvider::tabFileSuffixes()
{
    static const QStringList suffixes{QStringLiteral("tab"), QStringLiteral("dat"), QStringLiteral("dbf"),
                                      QStringLiteral("map"), QStringLiteral("id"),  QStringLiteral("ind")};
    return suffixes;
}

const QStringList &TabDataProvider::mandatoryTabSuffixes()
{
    // Removal treats the absence of one of these as a failure; dat, dbf and ind may be missing.
    static const QStringList suffixes{QStringLiteral("tab"), QStringLiteral("map"), QStringLiteral("id")};
    return suffixes;
}

namespace {

// Milliseconds to wait for a table's lock, shared by all threads. The wait loop rereads it on each
// turn, so a change reaches waits already under way.
std::atomic<int> lockWait{10000};

QHash<QString, int> &heldLocks()
{
    // Nesting depth by lock name, per thread: another thread of this program finds no entry of its
    // own and has to get the mutex like a separate program.
    thread_local QHash<QString, int> held;
    return held;
}

} // namespace

TableWriteLock::TableWriteLock(const QFileInfo &tab)
    : m_name(TabTable::rollbackLockName(utils::makeByExtension(tab, QStringLiteral("$rb"), QString())))
{
    // operator[] adds a zero entry, so both failure paths remove it again. No other name may be
    // added to the hash while this reference is in use.
    int &depth = heldLocks()[m_name];
    if (depth > 0) {
        ++depth;
        return;
    }
    m_mutex = std::make_unique<utils::NamedMutex>();
    QElapsedTimer waited;
    waited.start();
    const bool opened = m_mutex->open(m_name);
    while (opened && !m_mutex->tryLock()) {
        // The lock is tried before the clock is looked at, so a wait of 0 still makes one attempt;
        // the default 10000 with pauses of 20 ms gives about 500 at most.
        if (waited.elapsed() >= lockWait.load()) {
            heldLocks().remove(m_name);
            throw err::FileInUse(tr("Таблица '%1' уже используется: её сохраняет другая программа")
                                     .arg(tab.absoluteFilePath()));
        }
        QThread::msleep(20);
    }
    if (!opened) {
        heldLocks().remove(m_name);
        throw err::FileError(tr("Не удалось открыть блокировку таблицы '%1' в %2")
                                 .arg(tab.absoluteFilePath(), utils::NamedMutex::lockDirectory()));
    }
    depth = 1;
}

// The outermost lock alone owns a mutex, which goes with m_mutex after this body. It must
// therefore be destroyed last, and on the thread that created it, whose count it lowers.
TableWriteLock::~TableWriteLock()
{
    auto &held = heldLocks();
    if (--held[m_name] <= 0)
        held.remove(m_name);
}

bool TableWriteLock::heldHere(const QString &name) { return heldLocks().value(name) > 0; }

void TableWriteLock::setWait(int milliseconds) { lockWait = milliseconds; }

void TabTable::setSaveLockWait(int milliseconds) { TableWriteLock::setWait(milliseconds); }

void TabDataProvider::refuseSharedFiles(const QFileInfo &source, const QFileInfo &target)
{
    // One file under two names: the same device and inode, whatever links or
    // a letter case that the file system ignores make of the path.
    const auto identity = [](const QFileInfo &file) {
        // If stat fails the pair is (-1, -1), which equals another failed one: two files that
        // can't be identified are taken as the same, and the copy is refused.
        struct stat st;
        return ::stat(QFile::encodeName(file.absoluteFilePath()).constData(), &st) == 0
            ? std::make_pair(qint64(st.st_dev), qint64(st.st_ino))
            : std::make_pair(qint64(-1), qint64(-1));
    };
    QVector<std::pair<qint64, qint64>> sourceFiles;
    for (const QString &suffix : tabFileSuffixes()) {
        const QFileInfo file = tabSetFile(source, suffix);
        if (file.exists())
            sourceFiles.append(identity(file));
    }
    for (const QString &suffix : tabFileSuffixes()) {
        const QFileInfo file = copyTarget(target, suffix);
        if (file.exists() && sourceFiles.contains(identity(file)))
            throw err::FileError(tr("Файл '%1' принадлежит исходной таблице '%2': таблица не может быть записана "
                                    "поверх самой себя")
                                     .arg(file.absoluteFilePath(), source.absoluteFilePath()));
    }
}

bool TabDataProvider::copyTorvelFiles(const QFileInfo &source, const QFileInfo &target)
{
    if (!utils::hasSuffix(source, QStringLiteral("tab")))
        return false;
    // Files of that name may belong to another table: nothing is overwritten.
    const QFileInfo existing = firstExistingTabSetFile(target, tabFileSuffixes());
    if (existing.exists()) {
        LOG_ERROR() << QStringLiteral("File '%1' already exist").arg(existing.absoluteFilePath());
        return false;
    }
    // Lists the files this call created, so that undoing a failed copy touches no others.
    QStringList copied;
    for (const QString &suffix : tabFileSuffixes()) {
        const QFileInfo from = tabSetFile(source, suffix);
        if (!from.exists())
            continue;
        const QFileInfo to = copyTarget(target, suffix);
        if (!QFile::copy(from.absoluteFilePath(), to.absoluteFilePath())) {
            LOG_ERROR() << utils::pathCopyError(tr("Ошибка копирования файла '%0'-> '%1'%2"), from.absoluteFilePath(),
                                                to.absoluteFilePath(), Separator);
            // A part of a set would open as another table: the copies go.
            for (const QString &path : copied)
                QFile::remove(path);
            return false;
        }
        copied.append(to.absoluteFilePath());
    }
    return true;
}

// Removes the whole set or tries to put it back. Each file is copied aside before it is deleted,
// and the loop goes on after a failure to gather all errors. For a set with tab, dat and map but
// no id, the three are removed, the missing id counts as a failure, the three are copied back and
// the call throws.
bool TabDataProvider::removeTorvelFiles(const QFileInfo &tabFile)
{
    const TableWriteLock lock(tabFile);
    utils::TemporaryDir saved(tabFile);
    QStringList errors;
    bool ok = true;
    for (const QString &suffix : tabFileSuffixes()) {
        const QFileInfo file = tabSetFile(tabFile, suffix);
        if (!file.exists()) {
            if (mandatoryTabSuffixes().contains(suffix)) {
                errors.append(QStringLiteral("Mandatory file '%0' is not exists").arg(file.absoluteFilePath()));
                ok = false;
            }
            continue;
        }
        // A file without a copy could not come back: it stays.
        const QString copy = saved.filePath(file.fileName());
        if (copy.isEmpty() || !QFile::copy(file.absoluteFilePath(), copy)) {
            errors.append(utils::pathCopyError(tr("Ошибка создания архивной копии '%0' -> '%1'%2"),
                                               file.absoluteFilePath(), copy, Separator));
            ok = false;
            continue;
        }
        if (!utils::fault::pass(utils::fault::Operation::Remove, file.absoluteFilePath())
            || !QFile::remove(file.absoluteFilePath())) {
            errors.append(utils::pathOpenError(QStringLiteral("Error removing file '%0'%1"), file.absoluteFilePath(), Separator));
            ok = false;
        }
    }
    if (ok)
        return true;
    const QDir dir = tabFile.absoluteDir();
    for (const QFileInfo &entry : saved.dir().entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString back = dir.absoluteFilePath(entry.fileName());
        // Files still in place are left alone; those that went are copied back.
        if (!QFileInfo::exists(back) && !QFile::copy(entry.absoluteFilePath(), back))
            LOG_ERROR() << "Cannot put back" << back;
    }
    // Each step that clears ok also adds an error, so a failure leaves through this exception, not
    // as false.
    if (!errors.isEmpty())
        throw std::runtime_error(errors.join(QLatin1Char('\n')).toStdString());
    return ok;
}

// A failed backup gives TemporaryDir::none() and a log entry, not an exception, so the caller has
// to test the result.
utils::TemporaryDir TabDataProvider::backupTorvelFiles(const QFileInfo &tabFile)
{
    utils::TemporaryDir dir;
    if (dir.isValid() && tryBackupTorvelFiles(tabFile, dir.dir()))
        return dir;
    LOG_ERROR() << tr("Не удалось сделать резервную копию TAB-файла в директорию %1").arg(dir.path());
    return utils::TemporaryDir::none();
}

// Unlike removal, a missing mandatory file isn't an error here. The first failed copy stops the
// work and leaves the earlier copies in target for the caller to deal with.
bool TabDataProvider::tryBackupTorvelFiles(const QFileInfo &tabFile, const QDir &target)
{
    for (const QString &suffix : tabFileSuffixes()) {
        const QFileInfo file = tabSetFile(tabFile, suffix);
        if (!file.exists())
            continue;
        const QString copy = target.absoluteFilePath(file.fileName());
        if (!QFile::copy(file.absoluteFilePath(), copy)) {
            LOG_ERROR() << utils::pathCopyError(tr("Ошибка создания архивной копии '%0' -> '%1'%2"),
                                                file.absoluteFilePath(), copy, Separator);
            return false;
        }
    }
    return true;
}

} // namespace norvia
