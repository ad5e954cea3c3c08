#pragma once

#include <QDir>
#include <QFileInfo>
#include <QVector>

#include <functional>

namespace norvia::utils {

// Puts the files of a directory (new copies, made in a temporary directory)
// in place of their targets. The move is all or nothing: the old targets are
// first moved aside, then the new files in; a failure on the way moves
// everything back, so the targets hold either the old set or the new one.
class TempFileCleanup
{
public:
    // The target of each source file; by default the file of the same name
    // in the target directory, whatever the letter case of an existing one.
    using TargetMapping = std::function<QFileInfo(const QFileInfo &source)>;

    TempFileCleanup(const QDir &source, const QDir &target, TargetMapping mapping = {});
    virtual ~TempFileCleanup();

    // Throws err::FileError (nothing replaced) when a file cannot be moved,
    // err::UnexpectedValue when two files would go to one target.
    void execute();

protected:
    // One move of a file to a path where nothing is.
    virtual bool moveFile(const QString &from, const QString &to);

private:
    struct Move;
    bool rollBack(const QVector<Move> &aside, const QVector<Move> &moved);

    QDir m_source;
    QDir m_target;
    TargetMapping m_mapping;
};

} // namespace norvia::utils
