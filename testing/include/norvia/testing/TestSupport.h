#pragma once
// Helpers for tests: the per-run sandbox that the test main sets up, and
// copies of shared test data into a scratch folder.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace norvia::testing {

// The temporary folder of this test run (removed at exit); settings live below it.
QString sandboxDir();

// Makes this run's sandbox folder (removed when the answer goes). A child
// process of a test run (a death test, a crash probe) makes its own inside
// its parent's, since a child that dies cannot remove it: the parent does.
std::unique_ptr<QTemporaryDir> makeSandbox();

// Before the application object: the run's settings, XDG folders and home
// below `root`, INI settings there, the offscreen platform unless one is set.
void isolateRun(const QString &root);

// A fresh empty folder below the sandbox.
QString newScratchDir();

// Absolute path of a file in the shared test data (e.g. "tab/first_table.tab").
QString testDataPath(const QString &relative);

// Copies every file of the shared test data whose base name is `baseName`
// (all suffixes: .tab, .dat, .map, .id, ...) from `relativeDir` into `target`;
// answers the copied paths.
QStringList copyTestDataSet(const QString &relativeDir, const QString &baseName, const QString &target);

// A writable copy of the shared TAB set `baseName` in a new scratch folder;
// its .tab path. A set that is not there fails the test.
QString sampleTabCopy(const QString &baseName);

// The lines of a log in which Qt reports a call or connection by name that
// found nothing ("No such method", "No such slot", "No such signal"): each
// is a click or a notification that silently does nothing.
QStringList missedNameLookups(const QString &log);

} // namespace norvia::testing
