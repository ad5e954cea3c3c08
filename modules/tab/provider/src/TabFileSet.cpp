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
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace norvia {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("TabDataProvider", text); }

const QString Separator = QStringLiteral(". ");

// The plan and the kept old files lie in subdirectories, apart from the new files.
const QString PlanDir = QStringLiteral("plan");
const QString OldDir = QStringLiteral("old");
const QString PlanFile = QStringLiteral("replace");
// The names TemporaryDir gives the directories it makes beside a file.
const QString TempPattern = QStringLiteral(".norvia-*");

using Step = TabFileSetReplacement::Step;

err::FileError replaceError(const QString &path)
{
    return err::FileError(utils::pathOpenError(tr("Не удалось заменить файл '%1'%2"), path, Separator));
}

std::runtime_error finishError(const QString &path)
{
    return std::runtime_error(tr("Ошибка завершения записи в файл '%1'").arg(path).toStdString());
}

QString planPath(const QDir &directory)
{
    return QDir(directory.filePath(PlanDir)).filePath(PlanFile);
}

// A dropped file is kept under its own name, a replaced one under the new file's.
QString keptPath(const QDir &directory, const Step &step)
{
    return QDir(directory.filePath(OldDir)).filePath(step.name.isEmpty() ? QFileInfo(step.target).fileName() : step.name);
}

void writePlan(const QDir &directory, const QVector<Step> &steps)
{
    const QString dir = directory.filePath(PlanDir);
    const QString path = planPath(directory);
    QSaveFile file(path);
    bool ok = utils::fault::pass(utils::fault::Operation::Create, dir) && QDir().mkpath(dir)
        && utils::fault::pass(utils::fault::Operation::Write, path) && file.open(QIODevice::WriteOnly);
    if (ok) {
        QTextStream out(&file);
        out.setCodec("UTF-8");
        for (const Step &step : steps)
            out << step.name << '\t' << step.target << '\n';
        out.flush();
        ok = out.status() == QTextStream::Ok && utils::fault::pass(utils::fault::Operation::Rename, path) && file.commit();
    }
    if (!ok)
        failToCreate(path);
}

QVector<Step> readPlan(const QDir &directory)
{
    QVector<Step> steps;
    QFile file(planPath(directory));
    if (!file.open(QIODevice::ReadOnly))
        return steps;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(QLatin1Char('\t'));
        if (parts.size() == 2)
            steps.push_back({parts[0], parts[1]});
    }
    return steps;
}

bool renameOver(const QString &from, const QString &to)
{
    // rename() replaces an existing target in one step.
    return utils::fault::pass(utils::fault::Operation::Rename, from)
        && std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A second name of the same file where the file system allows one, else a copy.
bool keepOld(const QString &target, const QString &kept)
{
    if (!utils::fault::pass(utils::fault::Operation::Create, kept))
        return false;
    return ::link(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()) == 0
        || QFile::copy(target, kept);
}

// Puts the new file in place, or drops the old one.
bool apply(const QDir &directory, const Step &step)
{
    if (!step.name.isEmpty())
        return renameOver(directory.filePath(step.name), step.target);
    return !QFileInfo::exists(step.target)
        || (utils::fault::pass(utils::fault::Operation::Remove, step.target) && QFile::remove(step.target));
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

// TabFileSetReplacement

TabFileSetReplacement::TabFileSetReplacement(utils::TemporaryDir &directory) : m_directory(directory)
{
}

TabFileSetReplacement::~TabFileSetReplacement()
{
    if (!m_committed && m_done > 0)
        undoAll();
}

void TabFileSetReplacement::move(const QString &name, const QFileInfo &target)
{
    m_steps.push_back({name, target.absoluteFilePath()});
}

void TabFileSetReplacement::drop(const QFileInfo &stale)
{
    m_steps.push_back({QString(), stale.absoluteFilePath()});
}

void TabFileSetReplacement::replace()
{
    const QDir dir = m_directory.dir();
    // Only files are replaced: a directory of such a name is no part of a table.
    for (const Step &step : m_steps) {
        const QFileInfo occupied = utils::findExistingFile(QFileInfo(step.target));
        if (occupied.exists() && !occupied.isFile())
            throw replaceError(occupied.absoluteFilePath());
    }
    const QString oldDir = dir.filePath(OldDir);
    if (!utils::fault::pass(utils::fault::Operation::Create, oldDir) || !QDir().mkpath(oldDir))
        failToCreate(oldDir);
    m_hadOld.clear();
    for (const Step &step : m_steps) {
        const bool exists = QFileInfo::exists(step.target);
        if (exists && !keepOld(step.target, keptPath(dir, step)))
            throw replaceError(step.target);
        m_hadOld.append(exists);
    }
    // From here on a crash ends in the new set.
    writePlan(dir, m_steps);
    for (const Step &step : m_steps) {
        if (!apply(dir, step)) {
            undoAll();
            throw replaceError(step.target);
        }
        ++m_done;
    }
}

void TabFileSetReplacement::commit()
{
    m_committed = true;
}

bool TabFileSetReplacement::undo(int count)
{
    const QDir dir = m_directory.dir();
    bool restored = true;
    for (int j = count - 1; j >= 0; --j) {
        const Step &step = m_steps[j];
        if (!step.name.isEmpty())
            restored = renameOver(step.target, dir.filePath(step.name)) && restored;
        if (m_hadOld[j])
            restored = renameOver(keptPath(dir, step), step.target) && restored;
    }
    return restored;
}

void TabFileSetReplacement::undoAll()
{
    // Back to the old set. Until the plan is gone a crash on the way ends in
    // the new set instead: each new file is at its target or in the directory.
    const bool restored = undo(m_done);
    m_done = 0;
    const QString plan = planPath(m_directory.dir());
    if (!restored || !utils::fault::pass(utils::fault::Operation::Remove, plan) || !QFile::remove(plan)) {
        // The plan finishes the new set at the next opening: the directory
        // with the new files must outlive its owner.
        m_directory.setFinally(utils::TemporaryDir::Keep);
        LOG_ERROR() << "The old files could not all be restored; the next opening completes the new set from"
                    << m_directory.path();
    }
}

bool finishInterruptedReplacement(const QFileInfo &file, const QFileInfo &tab)
{
    bool tabReplaced = false;
    const QDir dir = file.absoluteDir();
    for (const QFileInfo &temp : dir.entryInfoList({TempPattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QDir directory(temp.absoluteFilePath());
        const QVector<Step> steps = readPlan(directory);
        const bool ours = std::any_of(steps.begin(), steps.end(),
                                      [&](const Step &step) { return samePath(step.target, file.absoluteFilePath()); });
        if (!ours)
            continue;
        LOG_WARNING() << "Finishing the interrupted replacement of" << file.absoluteFilePath();
        for (const Step &step : steps) {
            // A new file already at its target is no longer in the directory.
            if (!step.name.isEmpty() && !QFileInfo::exists(directory.filePath(step.name)))
                continue;
            if (!apply(directory, step))
                throw replaceError(step.target);
            tabReplaced = tabReplaced || (!step.name.isEmpty() && samePath(step.target, tab.absoluteFilePath()));
        }
        QDir(temp.absoluteFilePath()).removeRecursively();
    }
    return tabReplaced;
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
    static const QStringList suffixes{QStringLiteral("tab"), QStringLiteral("map"), QStringLiteral("id")};
    return suffixes;
}

namespace {

std::atomic<int> lockWait{10000};

QHash<QString, int> &heldLocks()
{
    thread_local QHash<QString, int> held;
    return held;
}

} // namespace

TableWriteLock::TableWriteLock(const QFileInfo &tab)
    : m_name(TabTable::rollbackLockName(utils::makeByExtension(tab, QStringLiteral("$rb"), QString())))
{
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
        if (!QFileInfo::exists(back) && !QFile::copy(entry.absoluteFilePath(), back))
            LOG_ERROR() << "Cannot put back" << back;
    }
    if (!errors.isEmpty())
        throw std::runtime_error(errors.join(QLatin1Char('\n')).toStdString());
    return ok;
}

utils::TemporaryDir TabDataProvider::backupTorvelFiles(const QFileInfo &tabFile)
{
    utils::TemporaryDir dir;
    if (dir.isValid() && tryBackupTorvelFiles(tabFile, dir.dir()))
        return dir;
    LOG_ERROR() << tr("Не удалось сделать резервную копию TAB-файла в директорию %1").arg(dir.path());
    return utils::TemporaryDir::none();
}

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
