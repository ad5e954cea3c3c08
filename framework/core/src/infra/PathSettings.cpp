/*
 * Works out where shared data and the user's versioned files lie, and carries the user's files
 * over from an older version. User paths are built as base folder, version, resource name; system
 * paths start at the data folder that validDataDir() finds. At a version's first start
 * checkToNeedCopySettings() tells whether there is something to take over, and
 * copySettingsFromPrevions() does it.
 */
#include <norvia/PathSettings.h>
#include <norvia/utils/Exceptions.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVersionNumber>

#include <dlfcn.h>

namespace norvia {

namespace {

QString resourceFolder(PathSettings::Resource resource)
{
    switch (resource) {
    case PathSettings::TileServices: return QStringLiteral("TileServices");
    case PathSettings::Styles: return QStringLiteral("Styles");
    case PathSettings::DrawingSupport: return QStringLiteral("DrawingSupport");
    }
    return QString();
}

// Copies recursively and throws FileError at the first failure. The exclusions hold for the top
// level alone, as the recursion passes an empty list. A file already present in the target is
// kept.
void copyTree(const QString &source, const QString &target, const QStringList &excluded)
{
    if (!QDir().mkpath(target))
        throw err::FileError(QStringLiteral("Cannot create the folder %1").arg(target));
    const QDir from(source);
    for (const QFileInfo &entry : from.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (excluded.contains(entry.fileName()))
            continue;
        const QString destination = QDir(target).filePath(entry.fileName());
        if (entry.isDir()) {
            copyTree(entry.filePath(), destination, {});
        } else if (!QFile::exists(destination) && !QFile::copy(entry.filePath(), destination)) {
            throw err::FileError(QStringLiteral("Cannot copy %1 to %2").arg(entry.filePath(), destination));
        }
    }
}

} // namespace

// The version must not end up empty, because it names the user's folder: without a name
// userResourceDir() would be the base folder itself.
PathSettings::PathSettings(const QString &userBase, const QString &version)
    : m_userBase(userBase.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : userBase),
      m_version(!version.isEmpty() ? version
                : !QCoreApplication::applicationVersion().isEmpty() ? QCoreApplication::applicationVersion()
                                                                     : QStringLiteral("1.0"))
{
}

// The first existing folder wins, those near the program before those near the library. For a
// program in /opt/x/bin the order starts with /opt/x/bin/data, /opt/x/data, /opt/x/share/norvia.
// If none exists the first candidate is returned all the same, so the result is a path but not a
// promise that it exists.
QString PathSettings::validDataDir() const
{
    const QDir app(QCoreApplication::applicationDirPath());
    QStringList candidates = {app.filePath(QStringLiteral("data")), app.filePath(QStringLiteral("../data")),
                              app.filePath(QStringLiteral("../share/norvia"))};
    const QString library = libraryFolder();
    if (!library.isEmpty())
        candidates << QDir(library).filePath(QStringLiteral("../data"))
                   << QDir(library).filePath(QStringLiteral("../share/norvia"));
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return QDir::cleanPath(candidates.first());
}

QString PathSettings::libraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&PathSettings::libraryFolder), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
}

QString PathSettings::userResourceDir() const
{
    return QDir(m_userBase).filePath(m_version);
}

QString PathSettings::systemResourcePath(Resource resource) const
{
    return QDir(validDataDir()).filePath(resourceFolder(resource));
}

QString PathSettings::userResourcePath(Resource resource) const
{
    return QDir(userResourceDir()).filePath(resourceFolder(resource));
}

QString PathSettings::installedPluginsPath() const
{
    return QDir(userResourceDir()).filePath(QStringLiteral("installed_modules"));
}

// Picks the highest version strictly below the current one, comparing numbers and not text: for
// 2.0 with the folders 1.9, 1.10 and 2.1 it returns 1.10.
QString PathSettings::previousUserDir() const
{
    const QVersionNumber current = QVersionNumber::fromString(m_version);
    QVersionNumber best;
    QString bestDir;
    for (const QFileInfo &entry : QDir(m_userBase).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        int end = 0;
        const QVersionNumber v = QVersionNumber::fromString(entry.fileName(), &end);
        // The whole name must be a version; "1.9-old" stops parsing at the dash and is passed
        // over.
        if (v.isNull() || end != entry.fileName().size() || !(v < current))
            continue;
        if (bestDir.isEmpty() || best < v) {
            best = v;
            bestDir = entry.filePath();
        }
    }
    return bestDir;
}

bool PathSettings::checkToNeedCopySettings() const
{
    return !QFileInfo(userResourceDir()).exists() && !previousUserDir().isEmpty();
}

void PathSettings::copySettingsFromPrevions(const QStringList &excluded) const
{
    const QString previous = previousUserDir();
    if (previous.isEmpty())
        return;
    // This version's folder appears only complete: a copy that fails half
    // way leaves none, so the offer comes back at the next start.
    const QString target = userResourceDir();
    // Made inside the base folder, so that the final rename stays on one file system. The leading
    // dot hides a leftover copy from previousUserDir(), which does not list hidden folders.
    QTemporaryDir staging(QDir(m_userBase).filePath(QStringLiteral(".%1-copy-XXXXXX").arg(m_version)));
    if (!staging.isValid())
        throw err::FileError(QStringLiteral("Cannot create a folder in %1").arg(m_userBase));
    // If this throws, the destructor of staging removes the partial copy.
    copyTree(previous, staging.path(), excluded);
    if (!QDir().rename(staging.path(), target))
        throw err::FileError(QStringLiteral("Cannot rename %1 to %2").arg(staging.path(), target));
    // The folder now lives under its final name, so there is nothing left for staging to remove.
    staging.setAutoRemove(false);
}

} // namespace norvia
