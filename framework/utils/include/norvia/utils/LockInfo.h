#pragma once

#include <QFileInfo>
#include <QString>

namespace norvia::utils {

// Why a file may not be opened: a directory in its place, missing rights, a
// missing directory, a lock held by another process.
class LockInfo
{
public:
    explicit LockInfo(const QFileInfo &file);

    // separator followed by the reason; empty when no reason is known.
    QString lockReason(const QString &separator) const;

private:
    QFileInfo m_file;
};

} // namespace norvia::utils
