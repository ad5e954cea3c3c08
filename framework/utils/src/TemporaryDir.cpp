#include "norvia/utils/TemporaryDir.h"

#include <QTemporaryDir>

namespace norvia::utils {

TemporaryDir::TemporaryDir(Finally finally) : m_dir(std::make_unique<QTemporaryDir>())
{
    setFinally(finally);
}

TemporaryDir::TemporaryDir(const QFileInfo &beside, Finally finally)
    : m_dir(std::make_unique<QTemporaryDir>(beside.absolutePath() + QStringLiteral("/.norvia-XXXXXX")))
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
TemporaryDir::~TemporaryDir() = default;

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
    const bool removed = m_dir->remove();
    if (removed)
        m_dir.reset();
    return removed;
}

} // namespace norvia::utils
