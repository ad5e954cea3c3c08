// Damaged MIF text never crashes the reader: it reads or throws.

#include <norvia/geometry/GeometryFactory.h>
#include <norvia/mif/MifService.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <random>

#include "TestMifExtensions.h"

using namespace norvia::geometry;

namespace {

// Gathers the undamaged texts that the mutations start from. The files are listed by name, so a
// text keeps its index from run to run. Latin-1 gives each byte a character, so reading a file
// cannot fail on its encoding.
QStringList seedTexts()
{
    QStringList texts;
    const QDir dir(norvia::testing::testDataPath(QStringLiteral("tab")));
    for (const QString &name : dir.entryList({QStringLiteral("*.mif")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            texts << QString::fromLatin1(f.readAll());
    }
    // An extra text that puts a region, a multiple polyline and a text with an escaped line break
    // close together, so that small edits hit them often.
    texts << QStringLiteral("Version 300\nData\nCollection 2\nRegion 2\n3\n0 0\n1 0\n1 1\n3\n5 5\n6 5\n6 6\n"
                            "Pline Multiple 2\n2\n0 0\n1 1\n2\n2 2\n3 3\nText \"a\\nb\"\n1 2 3 4\nAngle 30\n");
    return texts;
}

// Pieces that steer the mutations into the parser's corners.
const char *fragments[] = {"(", ")", ",", "\"", "\n", " ", "-", ".", "e", "9", "0", "1", "99999999999", "-1",
                           "Multiple", "Region", "Pline", "Collection 1\n", "Collection 9999999\n", "Point", "None",
                           "Pen(", "Symbol(", "Brush (1,2", "Center", "Smooth", "\\n", "Data\n", "Columns 3\n",
                           "Text \"", "1e308", "nan", "Ё"};

// Makes one to six random edits on its own copy of the text. It stops early once the text is
// empty, because there is no valid position left to draw.
QString mutate(QString text, std::mt19937 &rng)
{
    std::uniform_int_distribution<int> kind(0, 4);
    const int steps = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int s = 0; s < steps && !text.isEmpty(); ++s) {
        const int at = std::uniform_int_distribution<int>(0, text.size() - 1)(rng);
        // The length may reach past the end of the text; remove and mid then stop at the end.
        const int length = std::uniform_int_distribution<int>(1, 12)(rng);
        switch (kind(rng)) {
        case 0: text.remove(at, length); break;
        // Decoded as UTF-8 because one fragment is a Cyrillic letter.
        case 1: text.insert(at, QString::fromUtf8(fragments[rng() % (sizeof fragments / sizeof *fragments)])); break;
        // Copies up to 96 characters, 12 times 8, from one place to another, which can repeat
        // whole clauses.
        case 2: text.insert(at, text.mid(std::uniform_int_distribution<int>(0, text.size() - 1)(rng), length * 8)); break;
        // Starts at 1 to leave out the null character and goes beyond Latin-1 into Cyrillic.
        case 3: text[at] = QChar(ushort(std::uniform_int_distribution<int>(1, 0x500)(rng))); break;
        case 4: text.truncate(at); break;
        }
    }
    return text;
}

TEST(MifFuzz, DamagedTextReadsOrFailsCleanly)
{
    MifService service;
    auto styles = miftest::makeStyleExtensions();
    for (const auto &e : styles)
        service.registerExtension(*e);
    miftest::TestTextExtension text;
    service.registerExtension(text);

    const QStringList seeds = seedTexts();
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced. Another
    // standard library may draw other values from the distributions.
    std::mt19937 rng(20261219);
    int read = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
        const QString input = mutate(seeds[int(rng() % uint(seeds.size()))], rng);
        try {
            const MifDocument doc = service.readDocument(input);
            for (const auto &objects : doc.objects)
                if (auto g = std::dynamic_pointer_cast<Geometry>(objects.front())) {
                    // Geometry that was read must also survive being measured and written. An
                    // exception from either step counts the input as refused.
                    g->boundingRect();
                    service.save(g); // what was read can be written
                }
            ++read;
        } catch (const MifParseError &e) {
            // A parse error has to name a place in the text, with lines counted from 1.
            EXPECT_GT(e.line(), 0);
            ++refused;
        } catch (const std::exception &) {
            ++refused; // e.g. GEOS refusing a degenerate ring
        }
    }
    // Both outcomes occur, so the mutations reach past the header.
    EXPECT_GT(read, 100);
    EXPECT_GT(refused, 100);
}

} // namespace
