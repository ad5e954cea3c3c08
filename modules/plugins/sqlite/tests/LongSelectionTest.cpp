// Selections of many rows, which the cursor reads ahead on a thread of its
// own: every row comes as GDAL reads it, in order, also while other threads
// use the connection; a cursor let go part way stops its reading.

#include "AmbrelTestSupport.h"
#include "ManyRows.h"

#include <QProcess>
#include <QTextStream>

#include <thread>

namespace norvia::testing {
namespace {

// Must be at least 6000: the second test walks 6000 rows into the selection and asserts that each
// of those steps finds a row.
constexpr int Rows = 12000;

// Points with names of every kind (ASCII, Cyrillic, empty, long) and a few rows without geometry.
QString pointsCsv()
{
    const QString file = QDir(newScratchDir()).filePath(QStringLiteral("many.csv"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    // Declared after out, so it is destroyed first and flushes its buffer while the file is still
    // open; nothing else here flushes or closes either.
    QTextStream text(&out);
    // Without this the stream writes in the locale's encoding, and the Cyrillic name would depend
    // on the machine.
    text.setCodec("UTF-8");
    text << "name,value,WKT\n";
    const QString names[] = {QStringLiteral("Tver"), QStringLiteral("Тверь"), QString(),
                             QStringLiteral("a name well past the length of the others")};
    // Row 401 gets name 401 % 4 = 1 (Тверь), value 100.25 and POINT (20.1 40.1), since 401 / 400
    // is integer division. Rows 0, 97, 194 and so on have an empty WKT field and become features
    // without geometry.
    for (int i = 0; i < Rows; ++i)
        text << names[i % 4] << i << ',' << i * 0.25 << ','
             << (i % 97 == 0 ? QString() : QStringLiteral("\"POINT (%1 %2)\"").arg(20 + i % 400 * 0.1).arg(40 + i / 400 * 0.1))
             << '\n';
    return file;
}

QString made(const QStringList &options, const QString &name)
{
    // Static, so the CSV is written on the first call and shared by every later conversion.
    static const QString csv = pointsCsv();
    const QString file = QDir(newScratchDir()).filePath(name);
    QProcess process;
    // AUTODETECT_TYPE makes value a real column instead of text, and KEEP_GEOM_COLUMNS=NO keeps
    // the WKT from also staying as a text field. If no layer comes out, gdalManyRows returns no
    // rows and the size assertions in the tests stop there.
    process.start(QStringLiteral("ogr2ogr"), options + QStringList{file, csv, QStringLiteral("-nln"), QStringLiteral("many"),
                                                                  QStringLiteral("-a_srs"), QStringLiteral("EPSG:4326"),
                                                                  QStringLiteral("-oo"), QStringLiteral("GEOM_POSSIBLE_NAMES=WKT"),
                                                                  QStringLiteral("-oo"), QStringLiteral("KEEP_GEOM_COLUMNS=NO"),
                                                                  QStringLiteral("-oo"), QStringLiteral("AUTODETECT_TYPE=YES")});
    process.waitForFinished(120000);
    return file;
}

QString gpkg() { return made({QStringLiteral("-f"), QStringLiteral("GPKG")}, QStringLiteral("many.gpkg")); }
QString spatialite()
{
    return made({QStringLiteral("-f"), QStringLiteral("SQLite"), QStringLiteral("-dsco"), QStringLiteral("SPATIALITE=YES")},
                QStringLiteral("many.sqlite"));
}

using Row = ManyRow;

TEST(AmbrelLongSelection, everyRowComesAsGdalReadsItWhileOthersUseTheConnection)
{
    for (const QString &file : {gpkg(), spatialite()}) {
        SCOPED_TRACE(file.toStdString());
        const std::vector<Row> expected = gdalManyRows(file);
        ASSERT_EQ(expected.size(), size_t(Rows));
        const dp::DataSourcePtr source = openSqlite(file, dp::Access_ReadOnly);
        const dp::TablePtr table = openSqliteTable(source, QStringLiteral("many"));
        ASSERT_TRUE(table);
        // Another thread counts and opens tables of the connection all along.
        std::atomic<bool> reading{true};
        std::atomic<int> wrongCounts{0};
        // No ASSERT may stand between here and the join: it would return from the test, and
        // destroying a joinable thread terminates the process. The thread therefore only tallies
        // its failures, which are checked after the join.
        std::thread other([&] {
            while (reading) {
                if (table->count(dp::QuerySelectAll()) != quint64(Rows) || !openSqliteTable(source, QStringLiteral("many")))
                    ++wrongCounts;
            }
        });
        // Every third feature held past its row: held ones must keep their values.
        std::vector<Row> streamed;
        std::vector<std::pair<dp::FeaturePtr, Row>> held;
        const dp::CursorPtr cursor = table->select(dp::QuerySelectAll());
        while (cursor->moveNext()) {
            streamed.push_back(ourManyRow(*cursor->item()));
            // Holds rows 3, 6, up to 12000, each with a copy of the values read while the cursor
            // stood on it.
            if (streamed.size() % 3 == 0)
                held.emplace_back(cursor->item(), streamed.back());
        }
        // Has to be cleared before the join, or the thread loops on and the join never returns.
        reading = false;
        other.join();
        EXPECT_EQ(wrongCounts, 0);
        EXPECT_TRUE(cursor->atEnd());
        EXPECT_FALSE(cursor->moveNext());
        ASSERT_EQ(streamed.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(streamed[i], expected[i]) << "row " << i;
        // Read again after the cursor has passed every row, so a feature whose values changed as
        // the cursor moved on would differ here.
        for (const auto &[feature, row] : held)
            ASSERT_EQ(ourManyRow(*feature), row);
    }
}

TEST(AmbrelLongSelection, aCursorLetGoPartWayStopsAndTheNextReadsFromTheStart)
{
    const QString file = gpkg();
    const std::vector<Row> expected = gdalManyRows(file);
    ASSERT_EQ(expected.size(), size_t(Rows));
    const dp::TablePtr table = openSqliteTable(openSqlite(file, dp::Access_ReadOnly), QStringLiteral("many"));
    ASSERT_TRUE(table);
    // Rows - 1 leaves just one row unread, so even the longest walk is dropped before the cursor
    // has reported its end.
    for (const int stopAt : {1, 4096, 4097, 6000, Rows - 1}) {
        SCOPED_TRACE(stopAt);
        {
            // The inner block drops this cursor before the next select on the same table.
            const dp::CursorPtr cursor = table->select(dp::QuerySelectAll());
            for (int i = 0; i < stopAt; ++i) {
                ASSERT_TRUE(cursor->moveNext());
                ASSERT_EQ(ourManyRow(*cursor->item()), expected[size_t(i)]);
            }
        }
        const dp::CursorPtr again = table->select(dp::QuerySelectAll());
        ASSERT_TRUE(again->moveNext());
        EXPECT_EQ(ourManyRow(*again->item()), expected.front());
    }
    // The table still has to answer after five abandoned cursors.
    EXPECT_EQ(table->count(dp::QuerySelectAll()), quint64(Rows));
}

} // namespace
} // namespace norvia::testing
