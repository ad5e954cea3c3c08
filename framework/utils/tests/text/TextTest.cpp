/*
 * Checks the text helpers one at a time: transliteration, field names, codec choice, size
 * captions, environment switches and XML booleans. Most tests walk a table of input and expected
 * pairs and print the failing input. Codecs are compared by MIB number, where 106 is UTF-8, 1014
 * UTF-16LE and 2251 windows-1251, the default here. The file detection test writes its own samples
 * into a scratch directory.
 */
#include "norvia/utils/Text.h"

#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTextCodec>

using namespace norvia::utils;

TEST(Translit, CyrillicBecomesLatin)
{
    struct Case { const char *text, *latin; };
    // A letter that becomes several takes its case from its surroundings: "Жук" gives "Zh" but
    // "ЖУК" gives "ZH". The hard sign vanishes.
    const Case cases[] = {
        {"Дорога", "Doroga"},
        {"щука и ёж", "shchuka i ezh"},
        {"Жук", "Zhuk"},
        {"ЖУК", "ZHUK"},
        {"Объект_2", "Obekt_2"},
        {"Roads 1:1000", "Roads 1:1000"},
        {"Юг-Ч", "Yug-Ch"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(translitString(QString::fromUtf8(c.text)), QString::fromLatin1(c.latin)) << c.text;
}

TEST(ConformName, FieldNamesOfLettersDigitsAndUnderscores)
{
    struct Case { const char *name, *conformed; };
    // Each refused character becomes its own underscore, so the comma and space in "Глубина, м"
    // leave two. A leading digit gets one put before it.
    const Case cases[] = {
        {"Название", "Название"},
        {"Имя реки", "Имя_реки"},
        {"Глубина, м", "Глубина__м"},
        {"2-й ряд", "_2_й_ряд"},
        {"code_7", "code_7"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(conformName(QString::fromUtf8(c.name)), QString::fromUtf8(c.conformed)) << c.name;
}

TEST(Codecs, ByNameBomAndContent)
{
    ASSERT_NE(defaultCodec(), nullptr);
    EXPECT_EQ(defaultCodec()->mibEnum(), 2251);
    EXPECT_EQ(codecForName(QStringLiteral(" utf-8 "))->mibEnum(), 106);
    EXPECT_EQ(codecForName(QStringLiteral("CP1251")), defaultCodec());
    EXPECT_EQ(codecForName(QStringLiteral("no-such-codepage")), nullptr);
    EXPECT_EQ(codecForName(QString()), nullptr);

    // The literal is split because "abc" would otherwise be read as more hex digits of the last
    // escape.
    EXPECT_EQ(codecByBom(QByteArray("\xEF\xBB\xBF" "abc"))->mibEnum(), 106);
    // The explicit length keeps the NUL that is the high byte of 'a'.
    EXPECT_EQ(codecByBom(QByteArray("\xFF\xFE" "a\0", 4))->mibEnum(), 1014); // UTF-16LE
    EXPECT_EQ(codecByBom(QByteArray("abc")), nullptr);

    const QByteArray utf8 = QStringLiteral("Дорога").toUtf8();
    EXPECT_TRUE(isUtf8(utf8));
    EXPECT_TRUE(isUtf8(utf8.left(3))); // cut inside a letter
    EXPECT_FALSE(isUtf8(defaultCodec()->fromUnicode(QStringLiteral("Дорога"))));
}

TEST(Codecs, TextFileDetection)
{
    const QString dir = norvia::testing::newScratchDir();
    // The file is closed when f goes out of scope, so the bytes are on disk before detection opens
    // the returned path.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString text = QStringLiteral("Проекция, \"Широта\"\n");
    EXPECT_EQ(codecForTextFile(write("bom.txt", "\xEF\xBB\xBF" + text.toUtf8()))->mibEnum(), 106);
    EXPECT_EQ(codecForTextFile(write("utf8.txt", text.toUtf8()))->mibEnum(), 106);
    EXPECT_EQ(codecForTextFile(write("cp1251.txt", defaultCodec()->fromUnicode(text)))->mibEnum(), 2251);
    // Plain ASCII names no codec, so it gives the same null as a file that cannot be opened.
    EXPECT_EQ(codecForTextFile(write("ascii.txt", "plain")), nullptr);
    EXPECT_EQ(codecForTextFile(dir + "/missing.txt"), nullptr);
}

TEST(SizeReadable, UnitsByPowersOf1024)
{
    struct Case { qint64 bytes; const char *text; };
    // One decimal shows only when needed: 1536 / 1024 = 1.5. ТБ is the largest unit, so 5 * 2^50
    // bytes read as 5120 ТБ.
    const Case cases[] = {
        {0, "0 байт"}, {1023, "1023 байт"}, {1024, "1 КБ"}, {1536, "1.5 КБ"},
        {524288000, "500 МБ"}, {qint64(3) << 30, "3 ГБ"}, {qint64(5) << 50, "5120 ТБ"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sizeReadable(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(CheckEnvironment, SetEvenWhenEmpty)
{
    // The environment belongs to the whole process, so the variable is cleared before and after.
    qunsetenv("NORVIA_UTILS_TEST_SWITCH");
    EXPECT_FALSE(checkEnvinronment("NORVIA_UTILS_TEST_SWITCH"));
    qputenv("NORVIA_UTILS_TEST_SWITCH", "");
    EXPECT_TRUE(checkEnvinronment("NORVIA_UTILS_TEST_SWITCH"));
    qunsetenv("NORVIA_UTILS_TEST_SWITCH");
}

TEST(BoolFromXmlString, OnlyXmlTrueValues)
{
    for (const char *t : {"true", "1", " true "})
        EXPECT_TRUE(boolFromXmlString(t)) << t;
    for (const char *f : {"false", "0", "", "yes", "TRUE"})
        EXPECT_FALSE(boolFromXmlString(f)) << f;
}
