// The rewriting save and the export under faults of the file layer. Crash
// matrix: a forked child runs one and is killed at disk operation k, for every k; after
// the table is opened again its file set is the one before or the one after
// the save, GDAL reads it and the consistency check finds no error. Error
// matrix: operation k fails instead; the save fails, the files are as
// before and no temporary directory is left.

#include "../rewrite/RewriteSupport.h"

#include <norvia/tab/check/TabDbfFeatureChecker.h>

#include <norvia/utils/FaultInjection.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace norvia;
using namespace norvia::testing;
namespace fault = norvia::utils::fault;

namespace {

const QString Base = QStringLiteral("points");

// The table's own files by name; temporary directories are not part of it.
QMap<QString, QByteArray> fileSet(const QString &dir)
{
    QMap<QString, QByteArray> files = directoryBytes(dir);
    for (auto it = files.begin(); it != files.end();)
        it = it.key().startsWith(Base + QLatin1Char('.'), Qt::CaseInsensitive) ? std::next(it) : files.erase(it);
    return files;
}

void copyFiles(const QString &from, const QString &to)
{
    const auto files = directoryBytes(from);
    for (auto it = files.begin(); it != files.end(); ++it)
        writeFile(QDir(to).filePath(it.key()), it.value());
}

// Deletes, a change and an insert, so that every file of the set changes;
// the multipoint needs a newer MAP version than the header's, so the header
// is rewritten too.
void pack(const QString &dir)
{
    const auto opened = openTab(QDir(dir).filePath(Base + QStringLiteral(".tab")));
    TabTable &table = *opened.table;
    auto changed = storedFeature(table, 1);
    changed->setAttribute(QStringLiteral("num"), 99);
    auto placed = newFeature(table, {{QStringLiteral("name"), QStringLiteral("placed")}}, QStringLiteral("MULTIPOINT ((7 7),(8 8))"));
    table.cleanCache(false);
    dbf::DbfTable source = table.createDbfTable(table.dataFileName().absoluteFilePath(), QIODevice::ReadOnly);
    auto reader = table.openMapReadFile();
    table.pack(std::make_shared<concurrent::ProgressHandler>(), source, *reader,
               snapshotOf({{1, changed}, {4, nullptr}}, {placed}));
}

// The table's own features, each number negated, exported into it; the
// header goes from GDAL's version 300 to 800.
void exportAll(const QString &dir)
{
    const auto opened = openTab(QDir(dir).filePath(Base + QStringLiteral(".tab")));
    TabTable &table = *opened.table;
    const dp::TableSchema schema = table.tableSchema();
    QVector<dp::FeaturePtr> features;
    auto cursor = table.select(dp::QuerySelectAll(schema.names()));
    while (cursor->moveNext()) {
        auto feature = std::make_shared<dp::Feature>(*cursor->item());
        feature->setAttribute(QStringLiteral("num"), -feature->getAttribute(QStringLiteral("num")).toInt());
        features.append(feature);
    }
    cursor.reset();
    dp::InMemorySequence all(features);
    dp::ProviderExportContext context;
    context.sourceSchema = schema;
    context.setTargetSchema(dp::ModifiedTableSchema(schema));
    table.exportCursor(all, context);
}

using Operation = void (*)(const QString &dir);
const std::pair<const char *, Operation> Operations[] = {{"pack", pack}, {"export", exportAll}};

struct Fixture
{
    QString original = newScratchDir();
    QMap<QString, QByteArray> before;
    QMap<QString, QByteArray> after;

    explicit Fixture(Operation operation)
    {
        writePointTable(original, Base, 12);
        before = fileSet(original);
        const QString done = fresh();
        operation(done);
        after = fileSet(done);
    }

    QString fresh() const
    {
        const QString dir = newScratchDir();
        copyFiles(original, dir);
        return dir;
    }
};

// Opening runs the repair of an interrupted save; then GDAL and the check read the set.
void expectSoundSet(const QString &dir, const Fixture &fixture)
{
    const QString path = QDir(dir).filePath(Base + QStringLiteral(".tab"));
    {
        const auto opened = openTab(path);
        auto map = opened.table->openMapReadFile();
        dbf::DbfTable dat = opened.table->createDbfTable(opened.table->dataFileName().absoluteFilePath(), QIODevice::ReadOnly);
        for (const auto &issue : TabDbfFeatureChecker(TabDbfFeatureChecker::CheckAll).check(*map, &dat))
            EXPECT_NE(issue.level, TabDbfFeatureChecker::Error) << issueText(issue).toStdString();
    }
    const auto files = fileSet(dir);
    EXPECT_TRUE(files == fixture.before || files == fixture.after) << "a mix of the old and the new set";
    const auto rows = gdalRows(path);
    // Before: 12 records; after the save one deleted and one inserted, after the export 12 again.
    EXPECT_EQ(rows.size(), 12u);
}

} // namespace

TEST(TabRewriteFaults, AKillAtAnyDiskOperationLeavesTheOldOrTheNewSet)
{
    for (const auto &[what, operation] : Operations) {
        SCOPED_TRACE(what);
        const Fixture fixture(operation);
        ASSERT_NE(fixture.before, fixture.after);
        ASSERT_NE(fixture.before.value(Base + QStringLiteral(".tab")), fixture.after.value(Base + QStringLiteral(".tab")));
        int killed = 0;
        for (int k = 1;; ++k) {
            SCOPED_TRACE(k);
            const QString dir = fixture.fresh();
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                fault::arm(k, fault::Mode::Kill);
                try {
                    operation(dir);
                } catch (...) {
                    _exit(2);
                }
                _exit(fault::fired() ? 3 : 0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (WIFEXITED(status)) {
                // Operation k never came: the save ran to its end.
                ASSERT_EQ(WEXITSTATUS(status), 0);
                EXPECT_EQ(fileSet(dir), fixture.after);
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status));
            ++killed;
            expectSoundSet(dir, fixture);
        }
        EXPECT_GT(killed, 5);
    }
}

TEST(TabRewriteFaults, AnIoErrorAtAnyDiskOperationFailsTheSaveAndKeepsTheOldSet)
{
    for (const auto &[what, operation] : Operations) {
        SCOPED_TRACE(what);
        const Fixture fixture(operation);
        int failed = 0;
        for (int k = 1;; ++k) {
            SCOPED_TRACE(k);
            const QString dir = fixture.fresh();
            bool threw = false;
            fault::arm(k, fault::Mode::Error);
            try {
                operation(dir);
            } catch (const std::exception &) {
                threw = true;
            }
            const bool fired = fault::fired();
            fault::disarm();
            if (!fired) {
                EXPECT_FALSE(threw);
                EXPECT_EQ(fileSet(dir), fixture.after);
                break;
            }
            if (threw) {
                ++failed;
                EXPECT_EQ(fileSet(dir), fixture.before);
                EXPECT_EQ(subdirectories(dir), QStringList());
            } else {
                // Only the clean-up after the new set was in place failed.
                EXPECT_EQ(fileSet(dir), fixture.after);
            }
            expectSoundSet(dir, fixture);
            EXPECT_EQ(subdirectories(dir), QStringList());
        }
        EXPECT_GT(failed, 5);
    }
}

