/*
 * Builds and takes apart file paths, finds files whose names differ from the wanted ones only in
 * case, and words messages about files that cannot be opened. The case lookups go through
 * matchName(), which settles one name in one directory; findExistingFile() repeats it for each
 * part of a path. A failed lookup hands back a path that need not exist, so callers have to test
 * exists().
 */
#include "norvia/utils/Paths.h"

#include "norvia/utils/LockInfo.h"

#include <QStandardPaths>

#include <algorithm>

namespace norvia::utils {

namespace {

QString bareSuffix(const QString &suffix)
{
    return suffix.startsWith(QLatin1Char('.')) ? suffix.mid(1) : suffix;
}

// The entry of dir whose name equals name ignoring case; the exact name wins,
// otherwise the first in name order. Empty when there is none.
QString matchName(const QDir &dir, const QString &name, const QString &preferred = QString())
{
    if (name.isEmpty() || !dir.exists())
        return QString();
    if (QFileInfo::exists(dir.filePath(name)))
        return name;
    // Second choice, tried before the scan, so that it wins over other case variants that sort
    // earlier.
    if (!preferred.isEmpty() && QFileInfo::exists(dir.filePath(preferred)))
        return preferred;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return QString();
}

} // namespace

QString addSeparator(const QString &path)
{
    // With a slash added, an empty path would become the root.
    if (path.isEmpty())
        return path;
    int end = path.size();
    // The first character is never cut, so // shrinks to the root and not to an empty path; maps//
    // gives maps/.
    while (end > 1 && (path[end - 1] == QLatin1Char('/') || path[end - 1] == QLatin1Char('\\')))
        --end;
    if (end == 1 && (path[0] == QLatin1Char('/') || path[0] == QLatin1Char('\\')))
        return QStringLiteral("/");
    return path.left(end) + QLatin1Char('/');
}

bool hasSuffix(const QFileInfo &file, const QString &suffix)
{
    return file.suffix().compare(bareSuffix(suffix), Qt::CaseInsensitive) == 0;
}

bool hasSuffix(const QFileInfo &file, const QStringList &suffixes)
{
    return std::any_of(suffixes.begin(), suffixes.end(), [&](const QString &s) { return hasSuffix(file, s); });
}

QString assignSuffix(const QString &path, const QString &suffix)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QLatin1Char('.') + bareSuffix(suffix);
}

QFileInfo makeByExtension(const QFileInfo &file, const QString &suffix, const QString &extra)
{
    const QString bare = bareSuffix(suffix);
    // Only the last suffix is replaced: a.b.tab with suffix dat and extra _1 gives a.b_1.dat.
    QString name = file.completeBaseName() + extra;
    if (!bare.isEmpty())
        name += QLatin1Char('.') + bare;
    return QFileInfo(file.dir(), name);
}

QString makeSensitiveExtension(const QString &suffix, const QString &sample)
{
    // A sample such as 123 equals its own upper case, so letters are required before its case is
    // copied. For dat, TAB gives DAT, Tab gives Dat, and tab or tAb gives dat.
    const bool hasLetters = std::any_of(sample.begin(), sample.end(), [](QChar c) { return c.isLetter(); });
    if (hasLetters && sample == sample.toUpper())
        return suffix.toUpper();
    if (hasLetters && sample[0].isUpper() && sample.mid(1) == sample.mid(1).toLower()) {
        QString capitalised = suffix.toLower();
        if (!capitalised.isEmpty())
            capitalised[0] = capitalised[0].toUpper();
        return capitalised;
    }
    return suffix.toLower();
}

QFileInfo lookUpExistingFileInDirectory(const QFileInfo &file)
{
    if (file.exists())
        return file;
    const QString found = matchName(file.dir(), file.fileName());
    return found.isEmpty() ? file : QFileInfo(file.dir(), found);
}

QFileInfo findExistingFile(const QFileInfo &file)
{
    if (file.exists())
        return file;
    const QString absolute = file.absoluteFilePath();
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QDir dir(QStringLiteral("/"));
    for (int i = 0; i < parts.size(); ++i) {
        // Each level goes on from the one match found and never returns to a sibling, so with both
        // Data and data present only one is searched.
        const QString found = matchName(dir, parts[i]);
        if (found.isEmpty())
            return file;
        if (i + 1 == parts.size())
            return QFileInfo(dir, found);
        if (!dir.cd(found))
            return file;
    }
    return file;
}

QFileInfo findExistingFileByName(const QDir &dir, const QString &name)
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return findExistingFile(QFileInfo(QDir::isAbsolutePath(path) ? path : dir.filePath(path)));
}

QString extractFileName(const QString &path)
{
    const int separator = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(separator + 1);
    // A drive without a slash, as in c:roads.tab, would otherwise stay in the name.
    if (separator < 0 && name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        name = name.mid(2);
    return name;
}

QFileInfo findExistingFileWithExtension(const QFileInfo &file, const QString &suffix)
{
    const QString bare = bareSuffix(suffix);
    const QString base = file.completeBaseName() + QLatin1Char('.');
    // For Roads.TAB and suffix dat the order is Roads.DAT, Roads.dat, then another case variant.
    // If there is none, Roads.DAT is returned.
    const QString sensitive = base + makeSensitiveExtension(bare, file.suffix());
    const QString found = matchName(file.dir(), sensitive, base + bare);
    return QFileInfo(file.dir(), found.isEmpty() ? sensitive : found);
}

QString pathOpenError(const QString &format, const QString &path, const QString &separator)
{
    // Both values go in with one arg() call, so a %2 inside the path is not taken for a
    // placeholder.
    return format.arg(path, LockInfo(QFileInfo(path)).lockReason(separator));
}

QString pathCopyError(const QString &format, const QString &source, const QString &target, const QString &separator)
{
    QString reason = LockInfo(QFileInfo(source)).lockReason(separator);
    if (reason.isEmpty())
        reason = LockInfo(QFileInfo(target)).lockReason(separator);
    return format.arg(source, target, reason);
}

QString upDirToExisting(const QDir &dir, const QString &fallback)
{
    QString path = QDir::cleanPath(dir.absolutePath());
    while (!QFileInfo(path).isDir()) {
        const QString up = QFileInfo(path).absolutePath();
        // A root is its own parent, so a missing one, such as an absent drive, would loop for
        // ever.
        if (up == path)
            break;
        path = up;
    }
    // The root does not count as found: if /data exists and /data/old does not, /data/old/x gives
    // /data, while a missing /data gives the fallback.
    return QFileInfo(path).isDir() && !QDir(path).isRoot() ? path : fallback;
}

QString upPathToExisting(const QString &path, const QString &fallback)
{
    if (path.isEmpty())
        return fallback;
    const QFileInfo info(path);
    return info.exists() ? info.absoluteFilePath() : upDirToExisting(QDir(info.absolutePath()), fallback);
}

QDir defaultPathCache(bool create)
{
    QString path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (path.isEmpty())
        path = QDir::temp().filePath(QStringLiteral("Norvia.GIS-cache"));
    QDir dir(path);
    if (create)
        dir.mkpath(QStringLiteral("."));
    return dir;
}

} // namespace norvia::utils
