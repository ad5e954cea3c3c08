/*
 * Checks that a save broken off at any of its file operations leaves either the old or the new
 * data. prepare() makes a fixture, saves a copy undisturbed to learn the finished state, and
 * counts the operations from a trace. Each test then starts one child process per operation, every
 * one on its own copy, with a kill or an I/O error armed at that operation. The child is this same
 * program running OgrSaveChild, which gets its path from an environment variable. Afterwards the
 * parent compares each copy with the recorded states.
 */
#include "../support/OgrSaveSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrDataSource.h>
#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>

#include <norvia/utils/FaultInjection.h>
#include <norvia/testing/FaultChildren.h>

#include <QCoreApplication>
#include <QMap>

#include <gtest/gtest.h>

#include <cstdio>

using namespace norvia;
namespace nt = norvia::testing;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// The source is given a bare pointer to the provider. Members are destroyed in reverse order, so
// the provider, declared first, outlives the source and the table.
struct Opened
{
    std::unique_ptr<OgrDataProvider> provider;
    std::shared_ptr<OgrDataSource> source;
    std::shared_ptr<OgrTable> table;
};

// Opening through the provider's source also settles an interrupted save.
Opened openTable(const QString &path)
{
    registerOgrTypes();
    nt::shippedOrvexFactory();
    nt::rawShapefileText();
    Opened opened;
    opened.provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
    auto definition = std::make_shared<OgrFileDefinition>(path);
    definition->setAccessMode(dp::Access_ReadWrite);
    definition->setCodecByName("UTF-8");
    opened.source = std::make_shared<OgrDataSource>(definition, opened.provider.get());
    // The cast leaves the table null when the data object is of another type.
    opened.table = std::dynamic_pointer_cast<OgrTable>(
        opened.source->openDataObject(std::make_shared<dp::NamedObjectDefinition>()));
    return opened;
}

// The files of the data set's directory, by name.
QMap<QString, QByteArray> fileSet(const QString &path)
{
    QMap<QString, QByteArray> files;
    const QDir dir = QFileInfo(path).absoluteDir();
    // Hidden files count too, so a leftover with a hidden name makes the set differ.
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile in(file.absoluteFilePath());
        if (in.open(QIODevice::ReadOnly))
            files[file.fileName()] = in.readAll();
    }
    return files;
}

QStringList leftDirectories(const QString &path)
{
    // Lists whatever directories a save left beside the data; an empty list is the expected state.
    return QFileInfo(path).absoluteDir().entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray ogrinfo(const QString &path)
{
    return nt::runGdalProgram(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-q"), path});
}

// One child per armed operation.
std::vector<nt::ChildRun> runChildren(const QStringList &paths, const std::vector<int> &at, const char *mode,
                                      const QString &trace = QString())
{
    // The variable carries the data path to the child, and the filter makes it run only the suite
    // that performs the save.
    return nt::runFaultChildren({QStringLiteral("NORVIA_OGR_SAVE_CHILD"), QStringLiteral("OgrSaveChild.*"), 60000, true},
                                paths, at, mode, trace);
}

QString copyOf(const QString &path)
{
    // Takes the whole directory, because a data set may consist of several files. Each run gets a
    // fresh copy, so no run sees the damage of another.
    const QString dir = nt::newScratchDir();
    for (const QFileInfo &file : QFileInfo(path).absoluteDir().entryInfoList(QDir::Files | QDir::Hidden))
        QFile::copy(file.absoluteFilePath(), QDir(dir).filePath(file.fileName()));
    return QDir(dir).filePath(QFileInfo(path).fileName());
}

struct Case
{
    const char *file;
    const char *driver;
    QStringList options;
    bool byBytes; // compare the file set's bytes; else GDAL's listing (timestamps inside the file differ)
};

const Case cases[] = {
    {"a.shp", "ESRI Shapefile", {"-lco", "ENCODING=UTF-8"}, true},
    {"a.gpkg", "GPKG", {}, false},
};

// The two states a broken save may leave, both as file bytes and as GDAL's listing, with the
// number of operations an undisturbed save performs.
struct Matrix
{
    QString fixture;
    QMap<QString, QByteArray> beforeFiles, afterFiles;
    QByteArray beforeListing, afterListing;
    int operations = 0;
};

Matrix prepare(const Case &c)
{
    Matrix m;
    m.fixture = nt::makeFromCsv(QDir(nt::newScratchDir()).filePath(QString::fromLatin1(c.file)),
                                QString::fromLatin1(c.driver), nt::fiveFeatures, nt::fiveTypes, c.options);
    // The CSV sources are no part of the data set and would otherwise be copied and compared with
    // it.
    QFile::remove(QFileInfo(m.fixture).absoluteDir().filePath(QStringLiteral("source.csv")));
    QFile::remove(QFileInfo(m.fixture).absoluteDir().filePath(QStringLiteral("source.csvt")));
    m.beforeFiles = fileSet(m.fixture);
    m.beforeListing = ogrinfo(m.fixture);
    // The "after" of this run: the DBF header carries the date of the save.
    const QString reference = copyOf(m.fixture);
    const QString trace = QDir(nt::newScratchDir()).filePath(QStringLiteral("trace"));
    // Operation 0 with an empty mode arms no fault: the child saves normally and writes its
    // operations to the trace.
    const nt::ChildRun run = runChildren({reference}, {0}, "", trace)[0];
    EXPECT_TRUE(run.saved) << run.output.toStdString();
    QFile traced(trace);
    // The trace has one line per operation, so its line breaks give the range of operations to
    // break.
    if (traced.open(QIODevice::ReadOnly))
        m.operations = traced.readAll().count('\n');
    m.afterFiles = fileSet(reference);
    m.afterListing = ogrinfo(reference);
    // If the edit changed nothing, the old and new states could not be told apart and the matrices
    // would prove nothing.
    EXPECT_NE(m.afterListing, m.beforeListing);
    return m;
}

} // namespace

// Not a test of its own: the body of the child process of the matrices.
TEST(OgrSaveChild, SavesTheFixedEdit)
{
    const QByteArray path = qgetenv("NORVIA_OGR_SAVE_CHILD");
    // In an ordinary run of the tests the variable is not set, and there is nothing to save.
    if (path.isEmpty())
        GTEST_SKIP();
    try {
        Opened opened = openTable(QString::fromUtf8(path));
        nt::editAndSave(*opened.table);
        // The parent judges the run by these printed lines, so their wording has to match what it
        // looks for, such as "child: failed".
        std::printf("child: saved\n");
    } catch (const std::exception &e) {
        std::printf("child: failed: %s\n", e.what());
    }
    if (utils::fault::fired())
        std::printf("child: fault fired\n");
    std::fflush(stdout);
}

// Killed at any operation of a save, the data reopens whole: as before or
// as an uninterrupted save leaves it, readable by GDAL, no directory left.
TEST(OgrSaveCrash, KilledSaveLeavesTheOldOrTheNewData)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driver);
        const Matrix m = prepare(c);
        ASSERT_GT(m.operations, 3);
        QStringList paths;
        std::vector<int> at;
        // The last run's operation never comes: it saves uninterrupted.
        for (int k = 1; k <= m.operations + 1; ++k) {
            paths << copyOf(m.fixture);
            at.push_back(k);
        }
        const std::vector<nt::ChildRun> runs = runChildren(paths, at, "kill");
        int asBefore = 0, asAfter = 0;
        for (int i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE("killed at operation " + std::to_string(at[size_t(i)]));
            // Index i stands for operation i + 1, so every run but the last has to report a kill.
            EXPECT_EQ(runs[size_t(i)].killed, i < m.operations) << runs[size_t(i)].output.toStdString();
            {
                // Opening comes first because it settles the interrupted save; directories and
                // contents are checked only after that. The block closes the table again before
                // GDAL's program reads the files.
                const Opened reopened = openTable(paths[i]);
                ASSERT_TRUE(reopened.table);
                EXPECT_GE(reopened.table->count(dp::QuerySelectAll(QStringList())), 5u);
            }
            EXPECT_EQ(leftDirectories(paths[i]), QStringList());
            const QByteArray listing = ogrinfo(paths[i]);
            if (c.byBytes) {
                const QMap<QString, QByteArray> files = fileSet(paths[i]);
                EXPECT_TRUE(files == m.beforeFiles || files == m.afterFiles) << files.keys().join(' ').toStdString();
                // Counts how many runs ended in each state.
                asBefore += files == m.beforeFiles;
                asAfter += files == m.afterFiles;
            } else {
                EXPECT_TRUE(listing == m.beforeListing || listing == m.afterListing) << listing.toStdString();
                asBefore += listing == m.beforeListing;
                asAfter += listing == m.afterListing;
            }
        }
        // The matrix saw both sides of the point of no return.
        EXPECT_GT(asBefore, 0);
        EXPECT_GT(asAfter, 0);
    }
}

// An I/O error at any operation fails the save with the error and leaves the
// data as it was; only where the new data is already in place (removing
// what the save leaves behind) has the save succeeded.
TEST(OgrSaveCrash, FailedWriteLeavesTheDataAsBefore)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.driver);
        const Matrix m = prepare(c);
        QStringList paths;
        std::vector<int> at;
        for (int k = 1; k <= m.operations; ++k) {
            paths << copyOf(m.fixture);
            at.push_back(k);
        }
        const std::vector<nt::ChildRun> runs = runChildren(paths, at, "error");
        int failed = 0;
        for (int i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE("failed at operation " + std::to_string(at[size_t(i)]));
            const nt::ChildRun &run = runs[size_t(i)];
            EXPECT_FALSE(run.killed);
            EXPECT_TRUE(run.fired) << run.output.toStdString();
            // Exactly one has to hold: the save is reported as done, or the child printed the
            // failure.
            EXPECT_NE(run.saved, run.output.contains("child: failed")) << run.output.toStdString();
            failed += !run.saved;
            // A save that succeeded despite the error may leave remains behind, which opening the
            // data clears. After a failed save there is no reopening, so the save itself has to
            // have cleaned up.
            if (run.saved)
                openTable(paths[i]);
            EXPECT_EQ(leftDirectories(paths[i]), QStringList());
            if (c.byBytes)
                EXPECT_TRUE(fileSet(paths[i]) == (run.saved ? m.afterFiles : m.beforeFiles)) << run.saved;
            else
                EXPECT_EQ(ogrinfo(paths[i]), run.saved ? m.afterListing : m.beforeListing);
        }
        // At most one operation may fail without failing the save: of 8 operations at least 7 have
        // to be reported as failed.
        EXPECT_GE(failed, m.operations - 1);
    }
}
