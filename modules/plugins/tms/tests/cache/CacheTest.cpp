// The disk tile cache: its folder layout, tiles found at start, expiry,
// the growing pause of failed tiles with their error picture, waiting
// tiles, the debug frame, and a tile that cannot be written. The clock is
// the test's: nothing waits for a pause.

#include <norvia/tms/TmsCacheTiles.h>

#include <norvia/testing/TestSupport.h>
#include <norvia/utils/FaultInjection.h>

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>

using namespace norvia;

namespace {

// The clock is set on the class, not on one cache, and its lambda captures the fixture, so
// TearDown has to reset it before the fixture is destroyed. It starts at the real time because
// files get real modification times, and it moves only when a test changes now.
class TmsCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        now = QDateTime::currentDateTime();
        TmsCacheTiles::setClock([this] { return now; });
        dir = QDir(norvia::testing::newScratchDir());
    }
    void TearDown() override { TmsCacheTiles::setClock(nullptr); }

    static QImage red()
    {
        QImage image(256, 256, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }

    QDateTime now;
    QDir dir;
};

TEST_F(TmsCache, LaysTilesOutInFoldersOfTheirKey)
{
    TmsCacheTiles cache(dir.path());
    // In these cases keys of one or two digits name their own folder, while longer ones use one
    // folder per digit for all but the last two: "0123" goes to 0/1.
    const struct
    {
        const char *key;
        const char *path;
    } cases[] = {{"0", "0/p0.png"}, {"01", "01/p01.png"}, {"012", "0/p012.png"}, {"0123", "0/1/p0123.png"}};
    for (const auto &c : cases) {
        EXPECT_EQ(cache.tilePath(c.key, "png"), dir.absoluteFilePath(c.path));
        cache.setValue(c.key, Ready, red());
        EXPECT_TRUE(QFile::exists(dir.absoluteFilePath(c.path))) << c.path;
        EXPECT_EQ(cache.tile(c.key).pixelColor(10, 10), QColor(Qt::red)) << c.key;
    }
    // One key can hold both a picture and raw data, as the two files differ in suffix, png and
    // pbf.
    EXPECT_TRUE(cache.writeData("012", "raw"));
    EXPECT_EQ(cache.readData("012"), "raw");
    EXPECT_TRUE(QFile::exists(dir.absoluteFilePath("0/p012.pbf")));
}

TEST_F(TmsCache, FindsTheTilesOfItsFolderReady)
{
    dir.mkpath("0/1");
    red().save(dir.absoluteFilePath("0/1/p0123.png"));
    QFile raw(dir.absoluteFilePath("0/p012.pbf"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write("x");
    raw.close();
    // The files have to exist before this line: the constructor finds them, and png and pbf both
    // count.
    const TmsCacheTiles cache(dir.path());
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.state("0123"), Ready);
    EXPECT_EQ(cache.state("012"), Ready);
    EXPECT_TRUE(cache.tileExist("0123"));
}

TEST_F(TmsCache, ReadyTilesExpireAfterTheirLifeTimeOnly)
{
    dir.mkpath("0/1");
    const QString path = dir.absoluteFilePath("0/1/p0123.png");
    red().save(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The file is made 61 seconds old, so that it just exceeds a life time of 60. Before a life
    // time is set, and with a negative one, this age does not matter.
    ASSERT_TRUE(file.setFileTime(now.addSecs(-61), QFileDevice::FileModificationTime));
    file.close();
    TmsCacheTiles cache(dir.path());
    EXPECT_TRUE(cache.tileExist("0123"));
    cache.setLifeTime(60);
    EXPECT_FALSE(cache.tileExist("0123"));
    EXPECT_TRUE(cache.tile("0123").isNull());
    cache.setLifeTime(-5);
    EXPECT_TRUE(cache.tileExist("0123"));
}

TEST_F(TmsCache, BacksOffFailedTilesUpToAnHour)
{
    TmsCacheTiles cache(dir.path());
    // Milliseconds, doubling from 20 seconds: the eighth failure gives 20000 * 2^7 = 2560000, and
    // the ninth would give 5120000 but is held at 3600000, one hour.
    const int expected[] = {20000, 40000, 80000, 160000, 320000, 640000, 1280000, 2560000, 3600000, 3600000};
    for (const int timeout : expected) {
        cache.setValueError("0123", "broken");
        EXPECT_EQ(cache.value("0123").errorTimeout, timeout);
    }
    // In process again keeps the pause it reached.
    cache.setValue("0123", InProcess, QImage());
    EXPECT_EQ(cache.value("0123").errorTimeout, 3600000);
    EXPECT_TRUE(cache.tile("0123").isNull());
}

TEST_F(TmsCache, AFailedTileIsPresentDuringItsPauseWithAnErrorPicture)
{
    TmsCacheTiles cache(dir.path());
    cache.setTileSize(QSize(200, 100));
    cache.setValueError("0123", "Сервер не ответил");
    // One millisecond short of the first pause of 20000 the tile still counts as present; the step
    // of 1 further down ends the pause.
    now = now.addMSecs(19999);
    ASSERT_TRUE(cache.tileExist("0123"));
    const QImage image = cache.tile("0123");
    ASSERT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    int grey = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            grey += c.alpha() > 0 && c.red() == c.green() && c.green() == c.blue();
        }
    EXPECT_GT(grey, 20);
    now = now.addMSecs(1);
    EXPECT_FALSE(cache.tileExist("0123"));

    cache.setValueError("3", "x");
    cache.setValue("1", Ready, red());
    cache.setValue("2", InProcess, QImage());
    // Of the three states only the failed tile is dropped; the ready one and the one in process
    // survive.
    cache.deleteBadTiles({"3", "1", "2"});
    EXPECT_EQ(cache.state("3"), Absent);
    EXPECT_EQ(cache.state("1"), Ready);
    EXPECT_EQ(cache.state("2"), InProcess);
    EXPECT_EQ(cache.inProcessCount(), 1);
}

TEST_F(TmsCache, TakesWaitingTilesOverTwoLevels)
{
    TmsCacheTiles cache(dir.path());
    cache.addDependency("0", "01");
    cache.addDependency("0", "02");
    cache.addDependency("01", "013");
    cache.addDependency("013", "0132");
    // dependencies stops at the second level, so 0132, which waits on 013, is absent here, while
    // takeDependencies collects it too and leaves nothing behind. The lists are sorted because
    // their order is no part of the check.
    QStringList two = cache.dependencies("0");
    two.sort();
    EXPECT_EQ(two, (QStringList{"01", "013", "02"}));
    QStringList all = cache.takeDependencies("0");
    all.sort();
    EXPECT_EQ(all, (QStringList{"01", "013", "0132", "02"}));
    EXPECT_FALSE(cache.hasDependencies());
    cache.addDependency("1", "12");
    cache.removeDependency("1", "12");
    EXPECT_FALSE(cache.hasDependencies());
}

TEST_F(TmsCache, DrawsTheDebugFrameWhenAsked)
{
    // The variable has to be set while the cache is constructed; it is unset again before a tile
    // is stored, and the frame still appears.
    qputenv("NORVIA_TMS_DRAW_DIMENSIONS", "1");
    TmsCacheTiles cache(dir.path());
    qunsetenv("NORVIA_TMS_DRAW_DIMENSIONS");
    QImage white(256, 256, QImage::Format_ARGB32);
    white.fill(Qt::white);
    cache.setValue("0123", Ready, white);
    cache.setValueError("3", "x");
    for (const char *key : {"0123", "3"}) {
        const QImage image = cache.tile(key);
        ASSERT_EQ(image.size(), QSize(256, 256));
        // Dotted: about every other pixel of the frame and of both diagonals is red.
        int frame = 0, diagonal = 0, anti = 0;
        const auto isRed = [&](int x, int y) { return image.pixelColor(x, y) == QColor(Qt::red); };
        for (int i = 0; i < 256; ++i) {
            frame += isRed(i, 0);
            diagonal += isRed(i, i);
            anti += isRed(i, 255 - i);
        }
        // A dotted line over 256 pixels has about 128 red ones; the test asks for more than half
        // of that, which leaves room for how the dots fall.
        EXPECT_GT(frame, 64) << key;
        EXPECT_GT(diagonal, 64) << key;
        EXPECT_GT(anti, 64) << key;
    }
}

TEST_F(TmsCache, ATileThatCannotBeWrittenFailsWithTheReason)
{
    TmsCacheTiles cache(dir.path());
    // With the fault armed, storing a ready tile ends in the Error state with the first pause of
    // 20000. Disarming straight after keeps the fault away from what follows.
    utils::fault::arm(1, utils::fault::Mode::Error);
    cache.setValue("0123", Ready, red());
    utils::fault::disarm();
    EXPECT_EQ(cache.state("0123"), Error);
    EXPECT_TRUE(cache.value("0123").errorText.contains(cache.tilePath("0123", "png")));
    EXPECT_EQ(cache.value("0123").errorTimeout, 20000);
}

} // namespace
