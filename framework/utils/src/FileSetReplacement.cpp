#include <norvia/utils/FileSetReplacement.h>

#include <norvia/Logger.h>
#include <norvia/utils/Exceptions.h>
#include <norvia/utils/FaultInjection.h>
#include <norvia/utils/Paths.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <unistd.h>

namespace norvia::utils {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("QObject", text); }

const QString Separator = QStringLiteral(". ");

[[noreturn]] void failToCreate(const QString &path)
{
    throw std::logic_error(pathOpenError(tr("Ошибка создания файла '%1'%2"), path, Separator).toStdString());
}

// The plan and the kept old files lie in subdirectories, apart from the new files.
const QString PlanDir = QStringLiteral("plan");
const QString OldDir = QStringLiteral("old");
const QString PlanFile = QStringLiteral("replace");
// The names TemporaryDir gives the directories it makes beside a file.
const QString TempPattern = QStringLiteral(".norvia-*");

using Step = FileSetReplacement::Step;

err::FileError replaceError(const QString &path)
{
    return err::FileError(pathOpenError(tr("Не удалось заменить файл '%1'%2"), path, Separator));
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
    bool ok = fault::pass(fault::Operation::Create, dir) && QDir().mkpath(dir)
        && fault::pass(fault::Operation::Write, path) && file.open(QIODevice::WriteOnly);
    if (ok) {
        QTextStream out(&file);
        out.setCodec("UTF-8");
        for (const Step &step : steps)
            out << step.name << '\t' << step.target << '\n';
        out.flush();
        ok = out.status() == QTextStream::Ok && fault::pass(fault::Operation::Rename, path) && file.commit();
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
    return fault::pass(fault::Operation::Rename, from)
        && std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A second name of the same file where the file system allows one, else a copy.
bool keepOld(const QString &target, const QString &kept)
{
    if (!fault::pass(fault::Operation::Create, kept))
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
        || (fault::pass(fault::Operation::Remove, step.target) && QFile::remove(step.target));
}

bool samePath(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath().compare(QFileInfo(b).absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

} // namespace

FileSetReplacement::FileSetReplacement(TemporaryDir &directory) : m_directory(directory)
{
}

FileSetReplacement::~FileSetReplacement()
{
    if (!m_committed && m_done > 0)
        undoAll();
}

void FileSetReplacement::move(const QString &name, const QFileInfo &target)
{
    m_steps.push_back({name, target.absoluteFilePath()});
}

void FileSetReplacement::drop(const QFileInfo &stale)
{
    m_steps.push_back({QString(), stale.absoluteFilePath()});
}

void FileSetReplacement::replace()
{
    const QDir dir = m_directory.dir();
    // Only files are replaced: a directory of such a name is no part of a table.
    for (const Step &step : m_steps) {
        const QFileInfo occupied = findExistingFile(QFileInfo(step.target));
        if (occupied.exists() && !occupied.isFile())
            throw replaceError(occupied.absoluteFilePath());
    }
    const QString oldDir = dir.filePath(OldDir);
    if (!fault::pass(fault::Operation::Create, oldDir) || !QDir().mkpath(oldDir))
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

void FileSetReplacement::commit()
{
    m_committed = true;
}

bool FileSetReplacement::undo(int count)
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

void FileSetReplacement::undoAll()
{
    // Back to the old set. Until the plan is gone a crash on the way ends in
    // the new set instead: each new file is at its target or in the directory.
    const bool restored = undo(m_done);
    m_done = 0;
    const QString plan = planPath(m_directory.dir());
    if (!restored || !fault::pass(fault::Operation::Remove, plan) || !QFile::remove(plan)) {
        // The plan finishes the new set at the next opening: the directory
        // with the new files must outlive its owner.
        m_directory.setFinally(TemporaryDir::Keep);
        LOG_ERROR() << "The old files could not all be restored; the next opening completes the new set from"
                    << m_directory.path();
    }
}

namespace {

// The directories beside `file` whose plan puts a file over it, with their plans.
QVector<QPair<QFileInfo, QVector<Step>>> plansOver(const QFileInfo &file)
{
    QVector<QPair<QFileInfo, QVector<Step>>> plans;
    const QDir dir = file.absoluteDir();
    for (const QFileInfo &temp : dir.entryInfoList({TempPattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QVector<Step> steps = readPlan(QDir(temp.absoluteFilePath()));
        if (std::any_of(steps.begin(), steps.end(),
                        [&](const Step &step) { return samePath(step.target, file.absoluteFilePath()); }))
            plans.append({temp, steps});
    }
    return plans;
}

} // namespace

bool replacementPlannedOver(const QFileInfo &file) { return !plansOver(file).isEmpty(); }

QStringList finishInterruptedReplacement(const QFileInfo &file)
{
    QStringList replaced;
    for (const auto &[temp, steps] : plansOver(file)) {
        const QDir directory(temp.absoluteFilePath());
        LOG_WARNING() << "Finishing the interrupted replacement of" << file.absoluteFilePath();
        for (const Step &step : steps) {
            // A new file already at its target is no longer in the directory.
            if (!step.name.isEmpty() && !QFileInfo::exists(directory.filePath(step.name)))
                continue;
            if (!apply(directory, step))
                throw replaceError(step.target);
            if (!step.name.isEmpty())
                replaced.append(step.target);
        }
        QDir(temp.absoluteFilePath()).removeRecursively();
    }
    return replaced;
}

} // namespace norvia::utils
