/*
 * Moves the files of a source directory over their targets, as a whole or not at all. execute()
 * first plans all moves, then puts existing targets aside, and only then moves the new files in.
 * Each finished step is recorded, so that after a failure rollBack() can undo exactly those steps
 * before the error is thrown.
 */
#include "norvia/utils/TempFileCleanup.h"

#include "norvia/utils/Exceptions.h"
#include "norvia/utils/FaultInjection.h"
#include "norvia/utils/Paths.h"
#include "norvia/utils/TemporaryDir.h"

#include <norvia/Logger.h>

#include <QCoreApplication>
#include <QSet>

#include <map>

namespace norvia::utils {

struct TempFileCleanup::Move
{
    QString from;
    QString to;
};

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TempFileCleanup", text);
}

} // namespace

TempFileCleanup::TempFileCleanup(const QDir &source, const QDir &target, TargetMapping mapping)
    : m_source(source), m_target(target), m_mapping(std::move(mapping))
{
}

TempFileCleanup::~TempFileCleanup() = default;

bool TempFileCleanup::moveFile(const QString &from, const QString &to)
{
    // Across file systems QFile::rename copies and removes the source.
    return fault::pass(fault::Operation::Rename, from) && QFile::rename(from, to);
}

void TempFileCleanup::execute()
{
    const QFileInfoList files = m_source.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QVector<Move> plan;
    QSet<QString> targets;
    for (const QFileInfo &file : files) {
        // The mapping may send a file anywhere; without one it keeps its name and
        // findExistingFile() settles the target in m_target.
        const QFileInfo target = m_mapping ? m_mapping(file) : findExistingFile(QFileInfo(m_target, file.fileName()));
        const QString to = target.absoluteFilePath();
        // Checked while planning, so this error leaves the disk untouched.
        if (targets.contains(to))
            throw err::UnexpectedValue(tr("Два файла заменяют один и тот же файл '%1'").arg(to));
        targets.insert(to);
        plan.push_back({file.absoluteFilePath(), to});
    }

    // The old files go aside into a directory beside each of them (a rename
    // on the same file system), so that they can come back.
    std::map<QString, TemporaryDir> asideDirs;
    QVector<Move> aside;
    QVector<Move> moved;
    // Always throws, so the code after a call to it does not run.
    const auto failWith = [&](const QString &path) {
        const bool restored = rollBack(aside, moved);
        // Keep stops the destructors of asideDirs from deleting the old files that could not be
        // restored.
        if (!restored) {
            // Nothing may be lost: the old files stay where they were put aside.
            for (auto &entry : asideDirs)
                entry.second.setFinally(TemporaryDir::Keep);
        }
        throw err::FileError(pathOpenError(tr("Не удалось заменить файл '%1'%2"), path, QStringLiteral(". ")));
    };
    for (const Move &m : plan) {
        if (!QFileInfo::exists(m.to))
            continue;
        const QFileInfo target(m.to);
        auto found = asideDirs.find(target.absolutePath());
        // One directory serves all targets of the same parent: /a/x and /a/y share one, /b/x gets
        // its own. Names cannot clash inside it, since the planned targets differ.
        if (found == asideDirs.end())
            found = asideDirs.emplace(target.absolutePath(), TemporaryDir(target)).first;
        if (!found->second.isValid())
            failWith(m.to);
        const Move away{m.to, found->second.filePath(target.fileName())};
        if (!moveFile(away.from, away.to))
            failWith(m.to);
        // Recorded only after the move succeeded; rollBack() must not touch a target that is still
        // in place.
        aside.push_back(away);
    }
    // Starts only when every old file is out of the way, because QFile::rename does not overwrite
    // an existing file.
    for (const Move &m : plan) {
        if (!moveFile(m.from, m.to))
            failWith(m.to);
        moved.push_back(m);
    }
}

bool TempFileCleanup::rollBack(const QVector<Move> &aside, const QVector<Move> &moved)
{
    bool ok = true;
    // A new file that cannot go back is dropped: the old set has priority.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        if (!moveFile(it->to, it->from) && !(fault::pass(fault::Operation::Remove, it->to) && QFile::remove(it->to))) {
            LOG_ERROR() << "Cannot take back" << it->to;
            ok = false;
        }
    }
    for (auto it = aside.rbegin(); it != aside.rend(); ++it) {
        // A failure here leaves the old file in its aside directory; the false result makes
        // execute() keep it.
        if (!moveFile(it->to, it->from)) {
            LOG_ERROR() << "Cannot restore" << it->from << "from" << it->to;
            ok = false;
        }
    }
    return ok;
}

} // namespace norvia::utils
