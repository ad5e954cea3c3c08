/*
 * Checks that fromUnicode() keeps the encoded text within a byte limit and shortens it only
 * between whole characters. Each case encodes a text, measures the bytes and decodes them again,
 * so a character cut in half would show up as a wrong prefix.
 */
#include <norvia/utils/BoundedText.h>

#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

struct BoundedCase
{
    const char *what;
    const char *codec; // null: UTF-8 by default
    QString text;
    int maxBytes;
    QString expectedPrefix;
};

TEST(BoundedText, CutsBetweenCharactersOnly)
{
    // The clef takes four bytes in UTF-8 but two QChars. With "a" it needs five bytes, so a limit
    // of 4 leaves only "a", and clef.left(3) is "a" plus the whole pair.
    const QString clef = QString::fromUcs4(U"a\U0001D11Eb"); // a surrogate pair in the middle
    // The limit counts bytes, not letters: "abc" and three Cyrillic letters make 3 + 6 = 9, and a
    // fourth would make 11. In windows-1251 ten letters fit into the same 10 bytes.
    const BoundedCase cases[] = {
        {"ascii", "UTF-8", "ABCDEFGHIJKL", 10, "ABCDEFGHIJ"},
        {"short text", "UTF-8", "abc", 10, "abc"},
        {"two-byte letters", "UTF-8", QString::fromUtf8("abcбвгд"), 10, QString::fromUtf8("abcбвг")},
        {"one-byte code page", "windows-1251", QString::fromUtf8("абвгдеёжзий"), 10, QString::fromUtf8("абвгдеёжзи")},
        {"no codec", nullptr, QString::fromUtf8("ёёёёёё"), 5, QString::fromUtf8("ёё")},
        {"four-byte character kept whole", "UTF-8", clef, 4, "a"},
        {"four-byte character fits", "UTF-8", clef, 5, clef.left(3)},
        {"nothing fits", "UTF-8", QString::fromUtf8("ж"), 1, ""},
    };
    for (const auto &c : cases) {
        const QTextCodec *codec = c.codec ? QTextCodec::codecForName(c.codec) : nullptr;
        const QByteArray bytes = utils::fromUnicode(c.text, c.maxBytes, codec);
        EXPECT_LE(bytes.size(), c.maxBytes) << c.what;
        // 106 is the registered MIB number of UTF-8, the encoding expected when no codec is
        // passed.
        const QTextCodec *reader = codec ? codec : QTextCodec::codecForMib(106);
        EXPECT_EQ(reader->toUnicode(bytes), c.expectedPrefix) << c.what;
    }
}

} // namespace
