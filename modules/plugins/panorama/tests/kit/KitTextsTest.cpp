/*
 * Checks the kit's error texts and the change history of a map. A known code gives its number and
 * text, another code gives the unknown form, and 0 asks for the code that the kit's last call left
 * behind, so those checks depend on the order of calls. The history is a list of operations with
 * object keys, read by an index that starts at 1 and shortened from its end.
 */
#include <norvia/panorama/KitErrorText.h>
#include <norvia/panorama/PanoramaChangeHistory.h>

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/TestSupport.h>

#include <kitlite/mapapi.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace norvia;

TEST(KitErrorTexts, CodesGiveTheirTextsAndOthersTheUnknownOne)
{
    // Codes 60103 and 60201 share one text, so only the number in front tells them apart. 60225
    // follows directly on a code that has a text, and -60007 shows that the sign is not dropped.
    const struct
    {
        int code;
        const char *text;
    } cases[] = {
        {60007, "60007: ФАЙЛ НЕ НАЙДЕН"},
        {60001, "60001: ОШИБКА ВЫДЕЛЕНИЯ ПАМЯТИ"},
        {60110, "60110: МЕТРИКА ОБЪЕКТОВ НЕ ПЕРЕСЕКАЕТСЯ  10/10/01"},
        {60103, "60103: ОШИБКА ПРИ ДОБАВЛЕНИИ ОБЪЕКТА"},
        {60201, "60201: ОШИБКА ПРИ ДОБАВЛЕНИИ ОБЪЕКТА"},
        {60200, "60200: ПОПЫТКА ДОБАВИТЬ ИМЕЮЩИЙСЯ ОБЪЕКТ"},
        {60205, "60205: ПОПЫТКА ЗАПИСАТЬ ПОВТОРНОЕ ИМЯ СЛОЯ"},
        {60224, "60224: ОШИБКА ПРИ ВЫЧИСЛЕНИЯХ"},
        {60012, "Неизвестный код ошибки: 60012"},
        {60225, "Неизвестный код ошибки: 60225"},
        {1, "Неизвестный код ошибки: 1"},
        {-60007, "Неизвестный код ошибки: -60007"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kitErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(KitErrorTexts, ZeroStandsForTheKitsLastCode)
{
    const QString missing = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("нет.rsw"));
    ASSERT_EQ(mapOpenData(QFile::encodeName(missing).constData(), KIT_ACCESS_READ), 0);
    // This has to follow the failed open directly, since another kit call could replace the code
    // it left.
    EXPECT_EQ(kitErrorText(0), QStringLiteral("60007: ФАЙЛ НЕ НАЙДЕН"));
    // An open that succeeds clears the code.
    const QString map = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("снимок.rsw"));
    ASSERT_TRUE(norvia::testing::kit::writeRmf(map, {}, false));
    const HMAP handle = mapOpenData(QFile::encodeName(map).constData(), KIT_ACCESS_READ);
    ASSERT_NE(handle, 0);
    // The code is 0 now and has no text of its own, so the unknown form appears instead of the
    // earlier 60007.
    EXPECT_EQ(kitErrorText(0), QStringLiteral("Неизвестный код ошибки: 0"));
    mapCloseMap(handle);
}

TEST(KitChangeHistory, LogsEntriesWithKeysAndTakesTheLastBack)
{
    PanoramaChangeHistory history;
    // Taking back from an empty history does nothing, and an entry without keys is not logged, so
    // the index stays 0.
    history.removeLast();
    history.log(PanoramaChangeHistory::Insertion, {});
    EXPECT_EQ(history.currentIndex(), 0);
    EXPECT_FALSE(history.hasChanges());

    history.log(PanoramaChangeHistory::Insertion, {5, 6});
    history.log(PanoramaChangeHistory::Deletion, {7});
    EXPECT_EQ(history.currentIndex(), 2);
    EXPECT_TRUE(history.hasChanges());
    // Index 1 is the oldest entry and currentIndex() the newest. Index 0, a negative one and one
    // past the end give None with no keys.
    const struct
    {
        int index;
        PanoramaChangeHistory::OperType type;
        QList<int> keys;
    } cases[] = {
        {1, PanoramaChangeHistory::Insertion, {5, 6}},
        {2, PanoramaChangeHistory::Deletion, {7}},
        {0, PanoramaChangeHistory::None, {}},
        {3, PanoramaChangeHistory::None, {}},
        {-1, PanoramaChangeHistory::None, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(history.operation(c.index).type, c.type) << c.index;
        EXPECT_EQ(history.operation(c.index).keys, c.keys) << c.index;
    }
    EXPECT_EQ(history.lastOperation().keys, QList<int>{7});

    history.removeLast();
    EXPECT_EQ(history.lastOperation().type, PanoramaChangeHistory::Insertion);
    EXPECT_EQ(history.lastOperation().keys, (QList<int>{5, 6}));
    history.removeLast();
    // With both entries gone, lastOperation() answers None instead of failing.
    EXPECT_EQ(history.lastOperation().type, PanoramaChangeHistory::None);
    EXPECT_FALSE(history.hasChanges());
}
