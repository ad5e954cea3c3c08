#pragma once
// Helpers for tests: the per-run sandbox that the test main sets up, and
// copies of shared test data into a scratch folder.

#include <QString>
#include <QStringList>

namespace norvia::testing {

// The temporary folder of this test run (removed at exit); settings live below it.
QString sandboxDir();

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

} // namespace norvia::testing
