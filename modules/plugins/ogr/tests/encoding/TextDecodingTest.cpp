// Field text decodes as the source's codec decodes it, for codecs of one
// byte a character (read through a table) and of several (read by the codec).

#include "../../src/OgrTextDecoding.h"

#include <QString>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <random>

namespace {

QByteArray everyByte()
{
    QByteArray bytes;
    for (int byte = 1; byte < 256; ++byte)
        bytes += char(byte);
    return bytes;
}

std::vector<QByteArray> texts()
{
    std::vector<QByteArray> made{QByteArray(), QByteArray("Tver"), everyByte(),
                                 // UTF-8, Shift_JIS and GBK pairs, one cut short at the end
                                 QByteArray("\xd0\xa2\xd0\xb2\xd0\xb5\xd1\x80\xd1"), QByteArray("\x82\xa0\x82\xa2\x82"),
                                 QByteArray("\xc4\xe3\xba\xc3\xc4")};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(1, 255);
    for (int i = 0; i < 20; ++i) {
        QByteArray text;
        for (int j = 0; j < 40; ++j)
            text += char(byte(random));
        made.push_back(text);
    }
    return made;
}

TEST(OgrTextDecoding, everyTextReadsAsItsCodecReadsIt)
{
    const char *const codecs[] = {"Windows-1251", "Windows-1252", "KOI8-R", "IBM866", "ISO-8859-1", "ISO-8859-5",
                                  "UTF-8", "Shift_JIS", "GBK", "Big5", "EUC-KR"};
    for (const char *name : codecs) {
        const QTextCodec *codec = QTextCodec::codecForName(name);
        ASSERT_TRUE(codec) << name;
        for (const QByteArray &text : texts()) {
            // Twice: the second read comes from what the first one settled.
            for (int pass = 0; pass < 2; ++pass) {
                const QString read = norvia::ogr_text::decode(text.constData(), codec);
                EXPECT_EQ(read, codec->toUnicode(text)) << name << " " << text.toHex().constData();
                EXPECT_FALSE(read.isNull());
            }
        }
    }
    EXPECT_EQ(norvia::ogr_text::decode("\xd0\xa2", nullptr), QStringLiteral("Т"));
    EXPECT_FALSE(norvia::ogr_text::decode("", nullptr).isNull());
}

} // namespace
