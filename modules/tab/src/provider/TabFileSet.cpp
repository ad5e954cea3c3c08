/*
 * Handles a table as a set of files that share a base name and differ in suffix: finding, copying,
 * removing, backing up and replacing them. The operations that change a table's files try to undo
 * their work when a step fails, so that no partial set stays behind. Replacement is a transaction:
 * replaceFrom puts the old files aside and brings in the new ones, and unless commit follows, the
 * destructor puts the old ones back.
 */
#include "TabFileSet.h"

#include <norvia/tab/provider/TabDataProvider.h>

#include <norvia/Logger.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/Paths.h>
#include <norvia/utils/TempFileCleanup.h>

#include <QCoreApplication>
#include <QFile>

#include <stdexcept>

namespace norvia {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("TabDataProvider", text); }

const QString Separator = QStringLiteral(". ");

// When the fault injection point refuses, the rename is not attempted and the caller sees an
// ordinary failure. restore() calls QFile::rename directly and so is not subject to it.
bool renameFile(const QString &from, const QString &to)
{
    return utils::fault::pass(utils::fault::Operation::Rename, from) && QFile::rename(from, to);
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

// The order of the suffixes decides which file is returned. With none found the result is an empty
// QFileInfo, whose exists() is false.
QFileInfo firstExistingTabSetFile(const QFileInfo &tabFile, const QStringList &suffixes)
{
    for (const QString &suffix : suffixes) {
        const QFileInfo file = tabSetFile(tabFile, suffix);
        if (file.exists())
            return file;
    }
    return QFileInfo();
}

// TabFileSetReplacement

TabFileSetReplacement::TabFileSetReplacement(const QFileInfo &tabFile, QStringList suffixes)
    : m_tabFile(tabFile), m_suffixes(std::move(suffixes)), m_aside(utils::TemporaryDir::none())
{
}

// After a failed replaceFrom this finds empty lists, since restore() has already run and cleared
// them.
TabFileSetReplacement::~TabFileSetReplacement()
{
    if (!m_committed)
        restore();
}

void TabFileSetReplacement::replaceFrom(const QDir &staging)
{
    // Restores before throwing, so the caller gets the exception with the old files already put
    // back as far as possible.
    const auto fail = [this](const QString &path) {
        restore();
        throw err::FileError(utils::pathOpenError(tr("Не удалось заменить файл '%1'%2"), path, Separator));
    };
    const QDir target = m_tabFile.absoluteDir();
    // Hidden files are asked for explicitly, as QDir::Files alone leaves them out. The names are
    // read before anything moves, because they are needed again after staging has been processed.
    const QStringList names = staging.entryList(QDir::Files | QDir::Hidden);
    // Only files are replaced: a directory of such a name is no part of a table.
    for (const QString &name : names) {
        const QFileInfo occupied = utils::findExistingFile(QFileInfo(target, name));
        if (occupied.exists() && !occupied.isFile())
            fail(occupied.absoluteFilePath());
    }
    m_aside = utils::TemporaryDir(m_tabFile);
    if (!m_aside.isValid())
        fail(m_tabFile.absoluteFilePath());
    for (const QString &suffix : m_suffixes) {
        const QFileInfo old = tabSetFile(m_tabFile, suffix);
        if (!old.isFile())
            continue;
        const QString aside = m_aside.filePath(old.fileName());
        if (!renameFile(old.absoluteFilePath(), aside))
            fail(old.absoluteFilePath());
        // Recorded only after the rename succeeded, so restore() handles just the files that
        // really moved.
        m_movedAside.append({old.absoluteFilePath(), aside});
    }
    try {
        utils::TempFileCleanup(staging, target).execute();
    } catch (...) {
        // Any exception type is caught so that the old files return, and the bare throw passes the
        // original one on unchanged.
        restore();
        throw;
    }
    for (const QString &name : names)
        m_movedIn.append(target.absoluteFilePath(name));
}

// The point of no return: the set-aside directory with the old files is removed, and the
// destructor no longer restores.
void TabFileSetReplacement::commit()
{
    m_committed = true;
    m_movedIn.clear();
    m_movedAside.clear();
    m_aside.remove();
}

void TabFileSetReplacement::restore()
{
    // New files go first, because QFile::rename does not overwrite and an old file could not
    // return to an occupied name.
    for (const QString &path : m_movedIn) {
        if (!QFile::remove(path))
            LOG_ERROR() << "Cannot remove the new file" << path;
    }
    m_movedIn.clear();
    bool restored = true;
    for (auto it = m_movedAside.crbegin(); it != m_movedAside.crend(); ++it) {
        if (!QFile::rename(it->second, it->first)) {
            LOG_ERROR() << "Cannot restore" << it->first << "from" << it->second;
            restored = false;
        }
    }
    // Emptied so that a second call has nothing left to undo.
    m_movedAside.clear();
    // Nothing may be lost: files that did not come back stay where they were put aside.
    if (!restored)
        m_aside.setFinally(utils::TemporaryDir::Keep);
}

// The file-set operations of the provider

const QStringList &TabDataProvider::tabFileSuffixes()
{
    static const QStringList suffixes{QStringLiteral("tab"), QStringLiteral("dat"), QStringLiteral("dbf"),
                                      QStringLiteral("map"), QStringLiteral("id"),  QStringLiteral("ind")};
    return suffixes;
}

// removeTorvelFiles treats the absence of one of these as an error; the other suffixes may be
// missing.
const QStringList &TabDataProvider::mandatoryTabSuffixes()
{
    static const QStringList suffixes{QStringLiteral("tab"), QStringLiteral("map"), QStringLiteral("id")};
    return suffixes;
}

// Failure is reported by false and a log entry, not by an exception. Source files that do not
// exist are skipped, mandatory ones included.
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

// Saves and deletes file by file and goes on after an error, so that the exception can list all
// problems at once, one per line. If just the .map file is missing, the others are still deleted,
// then put back from their copies, and the call throws.
bool TabDataProvider::removeTorvelFiles(const QFileInfo &tabFile)
{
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
        // A file whose removal failed is still in place and is left alone; only names that are now
        // free are filled from the copies.
        if (!QFileInfo::exists(back) && !QFile::copy(entry.absoluteFilePath(), back))
            LOG_ERROR() << "Cannot put back" << back;
    }
    if (!errors.isEmpty())
        throw std::runtime_error(errors.join(QLatin1Char('\n')).toStdString());
    return ok;
}

// On success the returned directory holds the copies and belongs to the caller. On failure the
// result is none(), so callers must check what they got.
utils::TemporaryDir TabDataProvider::backupTorvelFiles(const QFileInfo &tabFile)
{
    utils::TemporaryDir dir;
    if (dir.isValid() && tryBackupTorvelFiles(tabFile, dir.dir()))
        return dir;
    LOG_ERROR() << tr("Не удалось сделать резервную копию TAB-файла в директорию %1").arg(dir.path());
    return utils::TemporaryDir::none();
}

// Stops at the first failed copy and leaves the earlier copies in the target. A file that does not
// exist is no failure, so an empty set gives true. A name already taken in the target is one,
// because QFile::copy does not overwrite.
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
