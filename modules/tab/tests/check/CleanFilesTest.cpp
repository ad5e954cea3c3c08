// Files that GDAL and other programs wrote are consistent: the check finds
// no error in them, whatever their block size.

#include "CheckSupport.h"

#include <QDir>

namespace norvia::checktest {
namespace {

// Gathers fixture sets from two fixed lists and from whatever .map files the shared test data
// folder holds, then runs the full check on each in place, without copying, since nothing is
// written to them.
struct CleanCase
{
    QString dir;
    QString base;
};

std::vector<CleanCase> cleanCases()
{
    std::vector<CleanCase> cases;
    for (const char *base : {"lines_512", "lines_1024"})
        cases.push_back({fixtureDir(), base});
    const QString engine = QStringLiteral(NORVIA_SOURCE_DIR "/modules/tab/mimap/tests/fixtures");
    for (const char *base : {"geoms_c512", "geoms_f1024", "bigregion_16k", "pens310"})
        cases.push_back({engine, base});
    const QDir shared(testing::testDataPath("tab"));
    for (const QString &map : shared.entryList({"*.map"}, QDir::Files))
        cases.push_back({shared.absolutePath(), QFileInfo(map).completeBaseName()});
    return cases;
}

TEST(CleanFiles, CheckFindsNoError)
{
    for (const auto &c : cleanCases()) {
        const QString stem = c.dir + "/" + c.base;
        // A set without a .dat is checked as MAP only; otherwise runCheck would fail on opening
        // it.
        const bool hasDat = QFile::exists(stem + ".dat");
        for (const auto &issue : runCheck(stem, TabDbfFeatureChecker::CheckAll, hasDat)) {
            // Warnings are let through; only the level Error fails the test.
            EXPECT_NE(issue.level, TabDbfFeatureChecker::Error)
                << qPrintable(c.base) << ": " << qPrintable(issueText(issue));
        }
    }
}

} // namespace
} // namespace norvia::checktest
