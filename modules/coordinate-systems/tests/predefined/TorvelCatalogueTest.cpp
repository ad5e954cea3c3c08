/*
 * Catalogue text is followed from its raw lines to finished coordinate systems. The reader sorts
 * lines into categories and entries, loadFromPRJ() groups them, and the creator turns an entry's
 * clause into a system when it is first needed. Entries are addressed by a pair of category and
 * entry index, and remove() moves later entries down, so a key holds only until an earlier entry
 * of its category goes. The creator counts its calls, which lets the tests tell a cached system
 * from a rebuilt one. The last tests run on the shipped catalogues.
 */
#include "../support/ShippedFactory.h"

#include "norvia/cs/Exceptions.h"
#include "norvia/cs/TorvelCoordSystem.h"

#include <norvia/Logger.h>
#include <norvia/testing/TestSupport.h>

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <QTextCodec>
#include <QTextStream>

#include <atomic>
#include <thread>

using namespace norvia::cs;
using norvia::cs::testing::ShippedFactoryTest;
using Key = TorvelCoordSystem::Key;

namespace {

// The bytes are written without text mode, so line ends and encoding reach the disk unchanged. The
// file closes when the local QFile goes out of scope, before the caller opens the returned path.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray cp1251(const QString &text) { return QTextCodec::codecForName("Windows-1251")->fromUnicode(text); }

// Builds through the shipped factory, counts the calls and rejects clauses holding 777.
struct CountingCreator
{
    // Copies of the creator share one counter, so calls made through a copy elsewhere show up in
    // the test's own object. It is atomic because builds may run on other threads, and the pointer
    // lets the const call operator raise it.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    CoordSystemPtr operator()(const QString &clause) const
    {
        // Counted before the check below, so a rejected clause counts as a call too.
        ++*calls;
        if (clause.contains(QLatin1String("777")))
            throw std::invalid_argument("rejected");
        return norvia::cs::testing::shippedFactory()->createWithoutDescription(clause);
    }
};

class Catalogue : public ShippedFactoryTest
{
protected:
    void load(const QByteArray &text)
    {
        // A failed assertion here leaves only this helper; the calling test goes on. Loading adds
        // to what the catalogue already holds and does not replace it.
        ASSERT_TRUE(catalogue.loadFromPRJ(QFileInfo(writeFile(QStringLiteral("projections_xx.prj"), text))));
    }
    // Must stay above the catalogue, which is initialised from it: members are set up in the order
    // of their declaration.
    CountingCreator creator;
    TorvelCoordSystem catalogue{creator};
};

// Keys used by the tests: (0,0) LL, (0,1) Broken, (0,2) UTM 37, (0,3) UTM 38 and (1,0) Meters.
// Broken holds 777, which CountingCreator rejects. Both UTM rows carry code 32637, which makes a
// duplicate for the search by code.
const QByteArray kSmall = "\"--- A ---\"\r\n"
                          "\"LL\\p4326\", 1, 104\r\n"
                          "\"Broken\", 8, 104, 7, 777, 0, 0.9996, 500000, 0\r\n"
                          "\"UTM 37\\p32637\", 8, 104, 7, 39, 0, 0.9996, 500000, 0\r\n"
                          "\"UTM 38\\p32637\", 8, 104, 7, 45, 0, 0.9996, 500000, 0\r\n"
                          "\"--- B ---\"\r\n"
                          "\"Meters\", 0, 7\r\n";

} // namespace

TEST(CatalogueReader, ClassifiesLines)
{
    // A heading is quoted text inside dashes, and what follows it is ignored. An entry is the
    // first quoted text plus the parameters after the comma. A suffix of \p and digits becomes the
    // code; with letters it stays in the name, and a number too large for the code leaves -2 but
    // still goes from the name. One comma with nothing behind it is rejected, while two commas
    // give two empty parameters.
    struct Case
    {
        const char *line;
        enum { Ignored, Category, Entry, Rejected } kind;
        const char *name;
        int epsg;
        QStringList params;
    } cases[] = {
        {"   ", Case::Ignored, "", -2, {}},
        {"  # \"--- X ---\"", Case::Ignored, "", -2, {}},
        {"\"--- Non-Earth ---\"", Case::Category, "Non-Earth", -2, {}},
        {"\"------\"", Case::Category, "", -2, {}},
        {"\"--- Longitude / Latitude ---\", 0, 0, 0, 0., 0.", Case::Category, "Longitude / Latitude", -2, {}},
        {"\"Non-Earth (meters)\", 0, 7", Case::Entry, "Non-Earth (meters)", -2, {"0", "7"}},
        {"\"Longitude / Latitude (Abidjan 1987)\\p4143\", 1, 999, 6, -124.76, 53, 466.79", Case::Entry,
         "Longitude / Latitude (Abidjan 1987)", 4143, {"1", "999", "6", "-124.76", "53", "466.79"}},
        {"\"Bad\",", Case::Rejected, "", -2, {}},
        {"\"Two\",,", Case::Entry, "Two", -2, {"", ""}},
        {"\"Cut\", here\", 1, 2", Case::Entry, "Cut", -2, {"here\"", "1", "2"}},
        {"\"Letters\\pab\", 1, 0", Case::Entry, "Letters\\pab", -2, {"1", "0"}},
        {"junk \"Front\", 1, 0", Case::Entry, "Front", -2, {"1", "0"}},
        {"\"Huge\\p99999999999\", 1, 0", Case::Entry, "Huge", -2, {"1", "0"}},
        {"no quotes at all", Case::Rejected, "", -2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        QString text = QString::fromUtf8(c.line);
        QTextStream stream(&text);
        TorvelPrjReader reader(&stream, nullptr);
        // Both spies must be connected before readNext(), which emits the signals while it runs.
        QSignalSpy rejected(&reader, &TorvelPrjReader::rejected), captured(&reader, &TorvelPrjReader::captured);
        const bool accepted = reader.readNext();
        // The captured signal comes once for the line, whether it was ignored, rejected or
        // accepted.
        EXPECT_EQ(captured.count(), 1);
        // For an ignored line the reader moves on, finds the end of the text and returns false,
        // the same value as for a rejected line. Only the rejected signal tells the two apart.
        EXPECT_EQ(accepted, c.kind == Case::Category || c.kind == Case::Entry);
        EXPECT_EQ(rejected.count(), c.kind == Case::Rejected ? 1 : 0);
        if (c.kind == Case::Category) {
            // A null category name means that the line was no heading. "------" is a heading with
            // an empty name, so callers must test for null and not for empty.
            EXPECT_FALSE(reader.capturedCategoryName().isNull());
            EXPECT_EQ(reader.capturedCategoryName(), QString::fromUtf8(c.name));
            EXPECT_TRUE(reader.prj().params.isEmpty());
        }
        if (c.kind == Case::Entry) {
            EXPECT_TRUE(reader.capturedCategoryName().isNull());
            const CoordSystemParams entry = reader.prj();
            EXPECT_EQ(entry.name, QString::fromUtf8(c.name));
            EXPECT_EQ(entry.epsg, c.epsg);
            EXPECT_EQ(entry.params, c.params);
        }
        if (c.kind == Case::Rejected) {
            // The offending line stays available after the rejection, without its outer white
            // space, so that it can be reported.
            EXPECT_EQ(reader.currentLineTextRef(), text.trimmed());
        }
    }
}

TEST(CatalogueReader, CommentsOnlyAndProgress)
{
    QByteArray bytes = "# one\n\n# three\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QTextStream stream(&buffer);
    TorvelPrjReader reader(&stream, nullptr);
    QSignalSpy captured(&reader, &TorvelPrjReader::captured);
    // One call passes over both comments and the blank line, and each of the three still counts as
    // a line and emits captured.
    EXPECT_FALSE(reader.readNext());
    EXPECT_EQ(captured.count(), 3);
    EXPECT_EQ(reader.currentLineNumber(), 3);
    EXPECT_DOUBLE_EQ(reader.progress(), 100.0);
}

TEST(CatalogueEntry, ClauseTexts)
{
    CoordSystemParams earth(QStringLiteral("x"));
    earth.params = QStringList{"1", "104"};
    EXPECT_EQ(earth.asPrjString(), QStringLiteral("Earth Projection 1,104"));
    // The first parameter picks the prefix: "0" gives NonEarth and stays in the text. An entry
    // without parameters takes the same branch and leaves only the prefix with its trailing space.
    CoordSystemParams nonEarth;
    nonEarth.params = QStringList{"0", "7"};
    EXPECT_EQ(nonEarth.asPrjString(), QStringLiteral("NonEarth 0,7"));
    EXPECT_EQ(CoordSystemParams().asPrjString(), QStringLiteral("NonEarth "));
    EXPECT_EQ(CoordSystemParams().epsg, -2);
}

TEST_F(Catalogue, LoadingGroupsAndCounts)
{
    norvia::log::LogCapture capture;
    // An entry ahead of any heading goes into a category without a name. A heading with no entries
    // is dropped and takes no index, so Full is category 1 and not 2.
    load("\"Before\", 1, 0\n\"--- Empty ---\"\n\"--- Full ---\"\n\"One\", 1, 104\n# \"Hidden\", 1, 0\n");
    CoordSystemDirParamsList list = catalogue.projectionList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QString());
    EXPECT_EQ(list[1].name, QStringLiteral("Full"));
    EXPECT_EQ(list[1].entries.size(), 1);
    EXPECT_EQ(catalogue.getStrMB(1, 0), QStringLiteral("Earth Projection 1, 104"));
    EXPECT_TRUE(capture.contains(norvia::log::Level::Debug, "Категорий: 2, Проекций: 2"));
    // The second load appends, so its category gets index 2. In the log line the category count
    // covers the whole catalogue, 3, but the projection count only this load, 1.
    load("\"--- Again ---\"\n\"Two\", 0, 7\n");
    EXPECT_EQ(catalogue.projectionList().size(), 3);
    EXPECT_EQ(catalogue.getStrMB(2, 0), QStringLiteral("NonEarth 0, 7"));
    EXPECT_TRUE(capture.contains(norvia::log::Level::Debug, "Категорий: 3, Проекций: 1"));

    try {
        catalogue.loadFromPRJ(QFileInfo(QStringLiteral("/nonexistent/projections_zz.prj")));
        FAIL();
    } catch (const std::runtime_error &e) {
        // The message holds the bare file name without its directory. The failed load must also
        // leave the three categories as they were.
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Не могу открыть файл 'projections_zz.prj'"));
    }
    EXPECT_EQ(catalogue.projectionList().size(), 3);
}

TEST_F(Catalogue, EncodingComesFromTheFirstLine)
{
    const QString heading = QStringLiteral("\"--- Долгота / Широта ---\"\n");
    const QString entry = QStringLiteral("\"Пулково\", 1, 1001\n");
    // Either a UTF-8 byte order mark or Windows-1251 bytes in the heading let the Cyrillic name
    // come through. With an ASCII heading the choice is already made before the entry is reached.
    struct Case
    {
        QByteArray bytes;
        bool cyrillicRead;
    } cases[] = {
        {"\xEF\xBB\xBF" + (heading + entry).toUtf8(), true},
        {cp1251(heading + entry), true},
        // Pure ASCII first line: UTF-8, so later Windows-1251 bytes do not read as Cyrillic.
        {"\"--- Latin ---\"\n" + cp1251(entry), false},
    };
    for (const Case &c : cases) {
        // Loading appends, so each case needs a catalogue of its own to end up with one category.
        TorvelCoordSystem fresh(creator);
        ASSERT_TRUE(fresh.loadFromPRJ(QFileInfo(writeFile(QStringLiteral("p.prj"), c.bytes))));
        const CoordSystemDirParamsList list = fresh.projectionList();
        ASSERT_EQ(list.size(), 1);
        // Compared with the flag instead of just asserted, so the last case fails if the name does
        // read correctly.
        EXPECT_EQ(list[0].entries[0].name == QStringLiteral("Пулково"), c.cyrillicRead);
    }
}

TEST_F(Catalogue, LookUpsAndIndexErrors)
{
    TorvelCoordSystem empty(creator);
    try {
        // A missing category and a missing entry give different messages: this one names the
        // category alone, the one further down both indexes.
        empty.getStrMB(0, 0);
        FAIL();
    } catch (const std::out_of_range &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Каталог координатных систем Torvel не содержит категории с номером 0"));
    }
    load(kSmall);
    try {
        // Category 1 has the single entry 0, so index 1 is the first one past its end.
        catalogue.getStrMB(1, 1);
        FAIL();
    } catch (const std::out_of_range &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Каталог координатных систем Torvel не содержит координатной системы с индексом 1,1"));
    }
    // Two entries carry this code and the first in file order wins, as meridian 39 shows; the
    // other has 45. An unknown code gives an empty string and no exception.
    EXPECT_EQ(catalogue.seekByEPSG(32637), QStringLiteral("Earth Projection 8, 104, 7, 39, 0, 0.9996, 500000, 0"));
    EXPECT_EQ(catalogue.seekByEPSG(1), QString());
    EXPECT_EQ(catalogue.seekProj(CoordSystemPtr(), false), TorvelCoordSystem::PairNone);
}

TEST_F(Catalogue, FailedBuildIsReportedOnceThenReadsEmpty)
{
    load(kSmall);
    try {
        catalogue.getProj(0, 1);
        FAIL();
    } catch (const CoordSystemException &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Инициализация СК: 'Broken'"));
        // The creator's own exception travels nested inside the one that names the entry, so the
        // cause is not lost.
        EXPECT_THROW(std::rethrow_if_nested(e), std::invalid_argument);
    }
    const int calls = *creator.calls;
    // The failure is remembered: a second request returns null without another call of the
    // creator. Callers therefore have to expect an exception the first time and null afterwards.
    EXPECT_EQ(catalogue.getProj(0, 1), nullptr);
    EXPECT_EQ(*creator.calls, calls);

    const CoordSystemPtr utm = catalogue.getProj(0, 2);
    ASSERT_TRUE(utm);
    // The creator builds without a description, so the name comes from the catalogue entry, and
    // the code from its \p suffix.
    EXPECT_EQ(utm->description(), QStringLiteral("UTM 37"));
    EXPECT_EQ(utm->epsg(), 32637);
    // The same pointer from both overloads shows that they read one cache.
    EXPECT_EQ(catalogue.getProj(Key(0, 2)), utm);
}

TEST_F(Catalogue, SeekSkipsABrokenEntryAndLogsIt)
{
    load(kSmall);
    norvia::log::LogCapture capture;
    const CoordSystemPtr wanted = factory().createWithoutDescription(
        QStringLiteral("Earth Projection 8, 104, \"m\", 45, 0, 0.9996, 500000, 0"));
    // The wanted clause writes the unit as "m" where the catalogue has 7, so systems are compared
    // and not texts. Broken comes earlier with the same projection and datum, so the search has to
    // try it; unlike getProj(), it logs the failure and goes on.
    EXPECT_EQ(catalogue.seekProj(wanted, false), Key(0, 3));
    EXPECT_TRUE(capture.contains(norvia::log::Level::Error, "Инициализация СК: 'Broken'"));
    const auto named = catalogue.getHumanReadableTextWithEpsg(*wanted, true);
    EXPECT_EQ(named.first, QStringLiteral("UTM 38"));
    // The code is the one written in the matching entry, which kSmall shares between both UTM
    // rows.
    EXPECT_EQ(named.second, 32637);
    const CoordSystemPtr unknown = factory().createWithoutDescription(QStringLiteral("Earth Projection 1, 1001"));
    const auto none = catalogue.getHumanReadableTextWithEpsg(*unknown, false);
    EXPECT_EQ(none.first, QString());
    EXPECT_EQ(none.second, -2);
}

TEST_F(Catalogue, RemoveMovesCachedSystemsDown)
{
    load(kSmall);
    const CoordSystemPtr third = catalogue.getProj(0, 3);
    // Both systems are built before the removal, so the cache has one to drop and one to move.
    catalogue.getProj(0, 2);
    // Index 4 is one past the last entry. Unlike getStrMB(), remove() answers a bad index with
    // false and does not throw.
    EXPECT_FALSE(catalogue.remove(0, 4));
    EXPECT_FALSE(catalogue.remove(2, 0));
    EXPECT_FALSE(catalogue.remove(-1, 0));
    ASSERT_TRUE(catalogue.remove(0, 2));
    const int calls = *creator.calls;
    // UTM 38 moved from index 3 to 2, and its cached system must move along. A cache left in place
    // would return UTM 37 here, and an emptied one would call the creator again.
    EXPECT_EQ(catalogue.getProj(0, 2), third);
    EXPECT_EQ(*creator.calls, calls);
    EXPECT_EQ(catalogue.projectionList()[0].entries.size(), 3);
    ASSERT_TRUE(catalogue.remove(1, 0));
    // Since the category itself remains, the indexes of the categories behind it do not change.
    EXPECT_EQ(catalogue.projectionList().size(), 2); // the category stays, empty
}

TEST_F(Catalogue, BackgroundBuildReportsFailuresInRemovableOrder)
{
    // The added category has index 2, with Bad 1 at 0, Ok at 1 and Bad 2 at 2.
    load(kSmall + "\"--- C ---\"\n\"Bad 1\", 8, 104, 7, 777, 0, 1, 0, 0\n\"Ok\", 1, 104\n\"Bad 2\", 8, 104, 7, 777, 0, 2, 0, 0\n");
    QFuture<TorvelCoordSystem::BuildFailures> future = catalogue.initInternalCache();
    future.waitForFinished();
    const TorvelCoordSystem::BuildFailures failures = future.result();
    ASSERT_EQ(failures.size(), 3);
    EXPECT_EQ(failures[0].first, Key(0, 1));
    // Within a category the higher index comes first, so that removal in list order works. If
    // (2,0) went first, Bad 2 would slide to index 1 and the key (2,2) would point past the end.
    EXPECT_EQ(failures[1].first, Key(2, 2));
    EXPECT_EQ(failures[2].first, Key(2, 0));
    // The text holds the entry's name as well as the creator's own message, since no exception
    // object reaches the reader of the future.
    EXPECT_TRUE(failures[1].second.contains(QStringLiteral("Инициализация СК: 'Bad 2'")));
    EXPECT_TRUE(failures[1].second.contains(QStringLiteral("rejected")));
    for (const auto &failure : failures)
        ASSERT_TRUE(catalogue.remove(failure.first.first, failure.first.second));
    EXPECT_EQ(catalogue.projectionList()[2].entries[0].name, QStringLiteral("Ok"));

    catalogue.clear();
    // After clear() no category is left, so even the first key is out of range.
    EXPECT_THROW(catalogue.getProj(0, 0), std::out_of_range);
    // Loaded again, it builds again.
    load(kSmall);
    EXPECT_TRUE(catalogue.getProj(0, 0));
}

TEST_F(Catalogue, WorkersReadWhileEntriesAreRemoved)
{
    QByteArray text = "\"--- Many ---\"\n";
    // Meridians follow 6 * zone - 183: zone 1 gives -177 and zone 60 gives 177, the value searched
    // for below.
    for (int zone = 1; zone <= 60; ++zone)
        text += QStringLiteral("\"Z%1\", 8, 104, 7, %2, 0, 0.9996, 500000, 0\n").arg(zone).arg(6 * zone - 183).toUtf8();
    load(text);
    const CoordSystemPtr last = factory().createWithoutDescription(
        QStringLiteral("Earth Projection 8, 104, \"m\", 177, 0, 0.9996, 500000, 0"));
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            // The results are ignored because a key may be outdated as soon as it is returned. The
            // point is that searching and listing go on while the main thread removes entries.
            while (!done.load()) {
                catalogue.seekProj(last, true);
                catalogue.seekByEPSG(4326);
                catalogue.projectionList();
            }
        });
    // Removing index 0 each time moves every remaining entry, the hardest case for a running
    // search.
    for (int i = 0; i < 30; ++i)
        catalogue.remove(0, 0);
    done = true;
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(catalogue.projectionList()[0].entries.size(), 30);
    // Z60 started at index 59 and 30 entries before it are gone, so it is now at 29.
    EXPECT_EQ(catalogue.seekProj(last, true), Key(0, 29));
}

TEST_F(Catalogue, DifferenceKeepsOnlyNewEntries)
{
    load(kSmall);
    // Compared with itself the catalogue yields nothing, although it contains an entry that cannot
    // be built.
    EXPECT_TRUE(TorvelCoordSystem::difference(catalogue, catalogue).isEmpty());
    TorvelCoordSystem other(creator);
    // The first entry differs from LL only in its name and in the space after the comma, and
    // neither makes it new.
    ASSERT_TRUE(other.loadFromPRJ(QFileInfo(writeFile(
        QStringLiteral("o.prj"), "\"--- New ---\"\n\"Same LL, other text\", 1,104\n\"Pulkovo\", 1, 1001\n"))));
    const CoordSystemDirParamsList diff = TorvelCoordSystem::difference(catalogue, other);
    ASSERT_EQ(diff.size(), 1);
    EXPECT_EQ(diff[0].name, QStringLiteral("New"));
    ASSERT_EQ(diff[0].entries.size(), 1);
    EXPECT_EQ(diff[0].entries[0].name, QStringLiteral("Pulkovo"));
}

TEST_F(Catalogue, ShippedFilesBuildAndMatch)
{
    const auto shipped = factory().torvelCoordSystem();
    ASSERT_TRUE(shipped);
    // Building the whole catalogue turns each entry that the factory cannot handle into a test
    // failure with its own text.
    QFuture<TorvelCoordSystem::BuildFailures> future = shipped->initInternalCache();
    future.waitForFinished();
    for (const auto &failure : future.result())
        ADD_FAILURE() << failure.second.toStdString();

    TorvelCoordSystem en(creator), ru(creator);
    ASSERT_TRUE(en.loadFromPRJ(QDir(QStringLiteral(":/CoordSystem")), QStringLiteral("en")));
    ASSERT_TRUE(ru.loadFromPRJ(QDir(QStringLiteral(":/CoordSystem")), QStringLiteral("ru")));
    const CoordSystemDirParamsList e = en.projectionList(), r = ru.projectionList();
    // The sizes must match before the loops below index both lists with the same numbers.
    ASSERT_EQ(e.size(), r.size());
    EXPECT_EQ(e[0].name, QStringLiteral("Longitude / Latitude"));
    EXPECT_EQ(r[0].name, QStringLiteral("Долгота / Широта"));
    for (int c = 0; c < e.size(); ++c) {
        ASSERT_EQ(e[c].entries.size(), r[c].entries.size());
        for (int i = 0; i < e[c].entries.size(); ++i) {
            // Only names may differ between the languages. Parameters and codes have to agree at
            // each index, so that a key means the same system in both.
            EXPECT_EQ(e[c].entries[i].params, r[c].entries[i].params);
            EXPECT_EQ(e[c].entries[i].epsg, r[c].entries[i].epsg);
        }
    }
    EXPECT_EQ(en.getStrMB(0, 0), QStringLiteral("Earth Projection 1, 0"));
    EXPECT_EQ(en.seekByEPSG(28407), QStringLiteral("Earth Projection 8, 1001, 7, 39, 0, 1, 7500000, 0"));
    // Zone 60 south: meridian 6 * 60 - 183 = 177, with the false northing of 10000000 used on the
    // southern half.
    EXPECT_EQ(en.seekByEPSG(32760), QStringLiteral("Earth Projection 8, 104, 7, 177, 0, 0.9996, 500000, 10000000"));

    QFile raw(QStringLiteral(":/CoordSystem/projections_en.prj"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Equal counts mean that no line feed stands without a carriage return before it.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
    for (const char *line : {"\"--- Non-Earth ---\"", "\"Non-Earth (meters)\", 0, 7", "\"Longitude / Latitude\", 1, 0",
                             "\"Longitude / Latitude (Abidjan 1987)\\p4143\", 1, 999, 6, -124.76, 53, 466.79",
                             "\"Longitude / Latitude (PZ-90.11)\", 1, 9999, 57, 0.013, -0.106, -0.022, 0.0023, -0.00354, 0.00421, 0.008, 0",
                             "\"Bounded French Lambert-93\", 2003, 33, 7, 3, 46.5, 44, 49, 700000, 6600000, 75000, 6000000, 1275000, 7200000",
                             "#\"--- Finnish Coordinate Systems, KKJ (2003) ---\""})
        EXPECT_TRUE(bytes.contains(QByteArray(line) + "\r\n")) << line;

    // The factory names systems from the catalogue.
    const CoordSystemPtr wgs = factory().createFromPrj(QStringLiteral("Earth Projection 1, 104"));
    EXPECT_EQ(wgs->description(), QStringLiteral("Longitude / Latitude (WGS 84)"));
    EXPECT_EQ(wgs->epsg(), 4326);
    const CoordSystemPtr gk = factory().createFromEpsg(28407);
    EXPECT_EQ(gk->description(), QStringLiteral("Gauss-Kruger zone 7 (Pulkovo 1942)"));
    // Taking the name from the catalogue must not change where the definition came from.
    EXPECT_EQ(gk->sourceData().type, CoordSystem::Epsg);
}

// The look-up builds only entries of the wanted system's projection kind and
// datum: it must still find what a walk over every entry finds, for each
// shipped entry written as a clause, with bounds and from its EPSG code.
TEST_F(Catalogue, LookUpFindsWhatTheWholeWalkFinds)
{
    const auto shipped = factory().torvelCoordSystem();
    ASSERT_TRUE(shipped);
    shipped->initInternalCache().waitForFinished();
    std::vector<std::pair<Key, CoordSystemPtr>> built;
    const CoordSystemDirParamsList categories = shipped->projectionList();
    // The list is filled in category and entry order, which makes the first match of the walk
    // below the lowest key.
    for (int c = 0; c < categories.size(); ++c)
        for (int e = 0; e < categories[c].entries.size(); ++e)
            if (const CoordSystemPtr system = shipped->getProj(c, e))
                built.emplace_back(Key(c, e), system);
    // Without this a catalogue that failed to build would leave the loops empty and the test would
    // pass.
    ASSERT_GT(built.size(), 100u);

    // This is the plain reference search: it compares with each built system in turn and skips
    // nothing.
    const auto walk = [&](const CoordSystem &wanted, bool withoutBounds) {
        const auto checks = withoutBounds ? CoordSystem::NoExtraCheck : CoordSystem::CheckInternalRect;
        for (const auto &[key, system] : built)
            if (wanted.isEqual(*system, checks))
                return key;
        return TorvelCoordSystem::PairNone;
    };
    // The expected key comes from the walk and not from the entry itself, because two entries may
    // describe equal systems and then the first one has to be found.
    for (const auto &[key, system] : built) {
        const QString clause = shipped->getStrMB(key.first, key.second);
        std::vector<CoordSystemPtr> forms = {factory().createWithoutDescription(clause),
                                             factory().createWithoutDescription(
                                                 clause + QStringLiteral(" Bounds (-1000, -1000) (1000, 1000)"))};
        // Entries without a code hold -2, so for them only the two clause forms are tried.
        const int code = categories[key.first].entries[key.second].epsg;
        if (code > 0)
            forms.push_back(factory().createFromEpsg(code));
        for (const CoordSystemPtr &form : forms)
            for (const bool withoutBounds : {false, true})
                EXPECT_EQ(shipped->seekProj(*form, withoutBounds), walk(*form, withoutBounds))
                    << clause.toStdString() << " as " << form->prjStr().toStdString() << " without bounds "
                    << withoutBounds;
    }
}
