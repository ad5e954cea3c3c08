#pragma once
// Path helpers. Files of the TAB family come from Windows, where letter case
// does not matter; on a case-sensitive file system the look-ups below find
// "ROADS.MAP" for "roads.map".

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace norvia::utils {

// The path with exactly one trailing separator; an empty path stays empty.
QString addSeparator(const QString &path);

// The file's (last) suffix equals suffix, any letter case; a leading dot of
// suffix is ignored.
bool hasSuffix(const QFileInfo &file, const QString &suffix);
bool hasSuffix(const QFileInfo &file, const QStringList &suffixes);

// The path with "." + suffix appended when it has no suffix at all.
QString assignSuffix(const QString &path, const QString &suffix);

// The file beside `file` named by its complete base name, then extra, then
// "." + suffix: makeByExtension("a/roads.tab", "map", "") is "a/roads.map".
QFileInfo makeByExtension(const QFileInfo &file, const QString &suffix, const QString &extra);

// suffix written in the letter case of sample: "ID" for "MAP", "Id" for
// "Map", "id" otherwise.
QString makeSensitiveExtension(const QString &suffix, const QString &sample);

// The existing file of that name in that directory, whatever the letter case
// of the name; the file itself when there is none.
QFileInfo lookUpExistingFileInDirectory(const QFileInfo &file);
// As lookUpExistingFileInDirectory, for every part of the path.
QFileInfo findExistingFile(const QFileInfo &file);
// The existing file with the base name of `file` and the suffix, whatever
// the letter case; when there is none, that file named with the suffix in
// the letter case of file's own suffix.
QFileInfo findExistingFileWithExtension(const QFileInfo &file, const QString &suffix);

// A file named in another program's text (a TAB header, a connection
// string): its path against dir (an absolute path stays), found as
// findExistingFile finds it; that path itself when nothing exists there.
QFileInfo findExistingFileByName(const QDir &dir, const QString &name);
// The last part of a path written with "/" or backslash separators, a
// Windows drive letter dropped: "C:\data\roads.gpkg" gives "roads.gpkg".
QString extractFileName(const QString &path);

// format with the path (first placeholder) and the reason the file may not
// be opened (second; the separator before it, empty when nothing is known):
// pathOpenError("Ошибка создания файла '%1'%2", path, ". ").
QString pathOpenError(const QString &format, const QString &path, const QString &separator);
// The same for a copy: source, target and the reason.
QString pathCopyError(const QString &format, const QString &source, const QString &target, const QString &separator);

// The nearest existing directory at or above dir; fallback when there is
// none below the root of the file system.
QString upDirToExisting(const QDir &dir, const QString &fallback);
// path itself when it exists, else as upDirToExisting for its directory;
// fallback for an empty path.
QString upPathToExisting(const QString &path, const QString &fallback);

// The cache directory of the program; created when asked.
QDir defaultPathCache(bool create);

} // namespace norvia::utils
