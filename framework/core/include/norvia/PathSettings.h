#pragma once
// Where the program finds its data: the system data folder shipped with the
// program (read-only) and the per-user folder of the running version,
// below which each kind of resource has its own folder.

#include <QString>
#include <QStringList>

namespace norvia {

class PathSettings
{
public:
    enum Resource {
        TileServices = 0,
        Styles = 2,
        DrawingSupport = 4,
    };

    // userBase: the folder holding one per-user folder per program version
    // (by default the application's data location); version: the running
    // version (by default the application version, "1.0" when none is set).
    explicit PathSettings(const QString &userBase = QString(), const QString &version = QString());

    // The system data folder: the first existing of <app>/data, <app>/../data,
    // <app>/../share/norvia and the last two beside the framework's library
    // (the first one when none exists).
    QString validDataDir() const;
    QString userResourceDir() const;
    QString systemResourcePath(Resource resource) const;
    QString userResourcePath(Resource resource) const;
    QString installedPluginsPath() const;

    // The folder the framework's own library was loaded from (the build's or
    // the installation's `lib`), also when the program around it is another's
    // (a Python interpreter): plug-ins, data and SQLite modules are found
    // there as well as beside the program. Empty when it cannot be told.
    static QString libraryFolder();

    // True when this version has no user folder yet and an earlier version has one.
    bool checkToNeedCopySettings() const;
    // Copies the user folder of the newest earlier version into this
    // version's folder, leaving out the top-level entries named in `excluded`.
    // Throws err::FileError when a folder or file cannot be made.
    void copySettingsFromPrevions(const QStringList &excluded) const;

private:
    QString previousUserDir() const;

    QString m_userBase;
    QString m_version;
};

} // namespace norvia
