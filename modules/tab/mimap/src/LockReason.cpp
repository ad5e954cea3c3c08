/*
 * Gives the first reason that applies, from missing through unreadable to read-only, with the
 * separator in front, or an empty string if none does or the path is empty.
 */
#include "LockReason.h"

namespace norvia::mimap::detail {

QString lockReason(const QFileInfo &info, const QString &separator)
{
    if (info.filePath().isEmpty())
        return QString();
    if (!info.exists())
        return separator + QStringLiteral("The file does not exist");
    if (!info.isReadable())
        return separator + QStringLiteral("The file cannot be read");
    if (!info.isWritable())
        return separator + QStringLiteral("The file is read-only");
    return QString();
}

} // namespace norvia::mimap::detail
