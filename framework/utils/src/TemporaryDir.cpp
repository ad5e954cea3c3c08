/*
 * Wraps QTemporaryDir in a movable owner that may also be empty. The constructors choose the
 * place, setFinally() decides whether the directory goes with the object, and remove() deletes it
 * earlier. An empty object and one whose creation failed both count as invalid, and the accessors
 * then answer with empty paths.
 */
#include "norvia/utils/TemporaryDir.h"

#include "norvia/utils/FaultInjection.h"

#include <QTemporaryDir>

namespace norvia::utils {

namespace {

// A refused creation gives a null pointer, which isValid() treats like a failed one.
std::unique_ptr<QTemporaryDir> makeDir(const QString &templatePath)
{
    if (!fault::pass(fault::Operation::Create, templatePath))
        return nullptr;
    return templatePath.isEmpty() ? std::make_unique<QTemporaryDir>() : std::make_unique<QTemporaryDir>(templatePath);
}

} // namespace

TemporaryDir::TemporaryDir(Finally finally) : m_dir(makeDir({}))
{
    setFinally(finally);
}

// Created in the same directory as the given file, so files can be renamed into it. Qt replaces
// the X's with random characters.
TemporaryDir::TemporaryDir(const QFileInfo &beside, Finally finally)
    : m_dir(makeDir(beside.absolutePath() + QStringLiteral("/.norvia-XXXXXX")))
{
    setFinally(finally);
}

TemporaryDir::TemporaryDir(const QDir &inside, Finally finally)
    : m_dir(makeDir(inside.absoluteFilePath(QStringLiteral(".norvia-XXXXXX"))))
{
    setFinally(finally);
}

TemporaryDir::TemporaryDir(std::nullptr_t)
{
}

TemporaryDir TemporaryDir::none()
{
    return TemporaryDir(nullptr);
}

TemporaryDir::TemporaryDir(TemporaryDir &&other) noexcept = default;
TemporaryDir &TemporaryDir::operator=(TemporaryDir &&other) noexcept = default;
TemporaryDir::~TemporaryDir()
{
    // Only a directory about to be deleted asks for the fault. If it is refused, switching
    // autoRemove off makes QTemporaryDir leave the directory on disk.
    if (isValid() && m_dir->autoRemove() && !fault::pass(fault::Operation::Remove, m_dir->path()))
        m_dir->setAutoRemove(false);
}

bool TemporaryDir::isValid() const
{
    return m_dir && m_dir->isValid();
}

QString TemporaryDir::path() const
{
    return isValid() ? m_dir->path() : QString();
}

QDir TemporaryDir::dir() const
{
    // Check isValid() first: a QDir made from an empty path means the current directory.
    return QDir(path());
}

QString TemporaryDir::filePath(const QString &name) const
{
    return isValid() ? m_dir->filePath(name) : QString();
}

void TemporaryDir::setFinally(Finally finally)
{
    if (m_dir)
        m_dir->setAutoRemove(finally == Remove);
}

bool TemporaryDir::remove()
{
    if (!isValid())
        return true;
    const bool removed = fault::pass(fault::Operation::Remove, m_dir->path()) && m_dir->remove();
    // After a failure the directory is kept, so the call can be repeated; after a success the
    // object is invalid and a further call returns true.
    if (removed)
        m_dir.reset();
    return removed;
}

} // namespace norvia::utils
