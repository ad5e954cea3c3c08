#pragma once
// Wrapping opened tables as transactional tables: the log of a file's table
// belongs to the file's path, a database table gets a fresh log of its own.

#include <norvia/dp/DataObject.h>

#include <QString>

namespace norvia::transactional {

// The log of the table of that file: "<absolute path>.hlog"; a file of
// several objects (a database file) gives each its own,
// "<absolute path>.<object>.hlog", so their histories never mix.
QString logFileFor(const QString &path, const QString &object = QString());
// The log of an opened object of that file: named after the object when its
// source holds more than one.
QString logFileFor(const QString &path, const dp::DataObject &object);
// A new, unused log name in the directory; an empty directory path gives
// one in the system's temporary directory.
QString generateLogFileName(const QString &directory);

// A writable table comes back as a transactional table journaling to
// `logFile`; every other object (and a transactional table) as it is.
dp::DataObjectPtr wrapIfTable(const dp::DataObjectPtr &object, const QString &logFile);
// Replays what the log of a transactional table holds: true when edits came
// back, false for another object or no log. A log that cannot be replayed
// throws (err::FileError) and is left in place.
bool recoverHistory(const dp::DataObjectPtr &object);

} // namespace norvia::transactional
