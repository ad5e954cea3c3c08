/*
 * Tests the text format of stroke patterns and the table that maps pen numbers to them. The format
 * tests pass bytes through real files with readBytes and writeBytes, and compare the saved text as
 * well as the loaded objects. The manager tests fill scratch folders with copies of built-in pens
 * and check which files load, what a reload replaces, how long styles hold on to a pattern, and
 * that threads can read while the table is being swapped. Patterns are held by shared pointers, on
 * which the last two rely.
 */
#include <norvia/style/TorvelLineStyle.h>
#include <norvia/style/TorvelPatternManager.h>

#include <norvia/testing/TestSupport.h>

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace norvia;

namespace {

// Qt resource path, so these files are read-only and serve as sources for the copies made in
// scratch folders.
const QString BuiltInFolder = ":/TorvelStyles/Pen";

// Pads the number to three digits: 2 gives ":/TorvelStyles/Pen/pen_002.trtp".
QString builtInFile(int n)
{
    return QString("%1/pen_%2.trtp").arg(BuiltInFolder).arg(n, 3, 10, QLatin1Char('0'));
}

// A file that can't be opened gives an empty array, just like an empty file; callers that depend
// on the content have to check for that.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Closing and reopening flushes the bytes and puts the read position back at the start. The file
// is opened without the Text flag, so carriage returns reach the parser unchanged. The result may
// be null.
std::unique_ptr<TorvelStrokePattern> readBytes(const QByteArray &bytes)
{
    const QString path = norvia::testing::newScratchDir() + "/pen.trtp";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    file.open(QIODevice::ReadOnly);
    return TorvelStrokePattern::readSerializedTextFile(&file);
}

// The file is closed before it is read back, since buffered output might otherwise be missing.
QByteArray writeBytes(const TorvelStrokePattern &pattern)
{
    const QString path = norvia::testing::newScratchDir() + "/pen.trtp";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    pattern.writeSerializedTextFile(&file);
    file.close();
    return readAll(path);
}

// Returns void because ASSERT_TRUE requires it. A failure ends just this helper, and the calling
// test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What the current version writes for a line with an outline.
const char *const CurrentForm = "torvelSubPattern {\n"
                                "\tmainLine {\n"
                                "\t\tenabled : true\n"
                                "\t\tuseStyleColor : true\n"
                                "\t\tdefaultColor {\n"
                                "\t\t\tcolor : 4278190080\n"
                                "\t\t}\n"
                                "\t\tuseStyleWidth : true\n"
                                "\t\tbaseWidth : 1.5\n"
                                "\t\tdefaultWidth {\n"
                                "\t\t\tunit : \"px\"\n"
                                "\t\t\tvalue : 1\n"
                                "\t\t}\n"
                                "\t\topacity : 1\n"
                                "\t\tjoinStyle {\n"
                                " \"BevelJoin\"\n"
                                "\t\t}\n"
                                "\t\tcapStyle {\n"
                                " \"FlatCap\"\n"
                                "\t\t}\n"
                                "\t\toffset : -3.5\n"
                                "\t\tdashPattern {\n"
                                "\t\t\telement : 4\n"
                                "\t\t\telement : 2\n"
                                "\t\t}\n"
                                "\t\tdashOffset : 0\n"
                                "\t}\n"
                                "\toutline {\n"
                                "\t\tenabled : true\n"
                                "\t\tuseStyleColor : false\n"
                                "\t\tdefaultColor {\n"
                                "\t\t\tcolor : 4294967295\n"
                                "\t\t}\n"
                                "\t\tuseStyleWidth : false\n"
                                "\t\tbaseWidth : 1\n"
                                "\t\tdefaultWidth {\n"
                                "\t\t\tunit : \"px\"\n"
                                "\t\t\tvalue : 2\n"
                                "\t\t}\n"
                                "\t\topacity : 0.5\n"
                                "\t\tjoinStyle {\n"
                                " \"RoundJoin\"\n"
                                "\t\t}\n"
                                "\t\tcapStyle {\n"
                                " \"RoundCap\"\n"
                                "\t\t}\n"
                                "\t\toffset : 0\n"
                                "\t}\n"
                                "}\n"
                                "phaseOffset {\n"
                                "\telement : 0\n"
                                "}\n";

} // namespace

TEST(PatternFiles, CurrentFormSurvivesLoadSaveLoad)
{
    const auto first = readBytes(CurrentForm);
    ASSERT_TRUE(first);
    // The outline is part of the main line, so a block with both still counts as one sub-pattern
    // of line type.
    ASSERT_EQ(first->subPatterns().size(), 1);
    const StrokePattern &sub = *first->subPatterns()[0];
    EXPECT_EQ(sub.type(), StrokePattern::LineType);
    EXPECT_EQ(sub.line->baseWidth, 1.5);
    EXPECT_EQ(sub.line->offset, -3.5);
    EXPECT_EQ(sub.line->outline.opacity, 0.5);
    EXPECT_EQ(sub.line->outline.joinStyle, Qt::RoundJoin);
    // Colours are stored as decimal ARGB: 4294967295 is 0xFFFFFFFF, opaque white, and the main
    // line's 4278190080 is 0xFF000000, opaque black.
    EXPECT_EQ(sub.line->outline.defaultColor, QColor(Qt::white));

    const QByteArray saved = writeBytes(*first);
    // The whole text must match, so a change in key order, indentation or number formatting fails
    // here.
    EXPECT_EQ(QString::fromUtf8(saved), QString::fromUtf8(CurrentForm));
    const auto second = readBytes(saved);
    EXPECT_EQ(writeBytes(*second), saved);
    EXPECT_EQ(second->phasesCount(), 1);
}

TEST(PatternFiles, OlderFormSurvivesLoadSaveLoad)
{
    for (const int n : {63, 96, 113}) {
        const QByteArray older = readAll(builtInFile(n));
        // Without this check a missing resource would be compared as an empty pattern, and the
        // loops below would have nothing to look at.
        ASSERT_FALSE(older.isEmpty()) << n;
        const auto first = readBytes(older);
        const QByteArray saved = writeBytes(*first);
        // The current form differs from the older one ...
        EXPECT_NE(saved, older) << n;
        // Saved files use plain line feeds, whatever the source used.
        EXPECT_FALSE(saved.contains("\r\n"));
        EXPECT_TRUE(saved.contains(" \"BevelJoin\"\n")) << n;
        // ... and reads back to the same sub-patterns.
        const auto second = readBytes(saved);
        // Has to stop the test on a mismatch, because the loop uses one index for both lists.
        ASSERT_EQ(second->subPatterns().size(), first->subPatterns().size()) << n;
        for (int i = 0; i < first->subPatterns().size(); ++i) {
            const StrokePattern &a = *first->subPatterns()[i];
            const StrokePattern &b = *second->subPatterns()[i];
            EXPECT_EQ(a.type(), b.type()) << n << " " << i;
            EXPECT_EQ(a.line->enabled, b.line->enabled);
            EXPECT_EQ(a.line->outline.enabled, b.line->outline.enabled);
            EXPECT_EQ(a.line->dashPattern, b.line->dashPattern);
            EXPECT_EQ(a.line->defaultColor, b.line->defaultColor);
            EXPECT_EQ(a.continuousMarker->bend, b.continuousMarker->bend);
            // Paths are compared as text, the form in which they are saved.
            EXPECT_EQ(pathToText(a.continuousMarker->path), pathToText(b.continuousMarker->path));
            EXPECT_EQ(a.continuousMarker->brushStyle(), b.continuousMarker->brushStyle());
            EXPECT_EQ(a.beginMarker->enabled, b.beginMarker->enabled);
            EXPECT_EQ(a.endMarker->enabled, b.endMarker->enabled);
        }
        // Saving settles after one pass: once the text is in the current form, another load and
        // save leaves it as it is.
        EXPECT_EQ(writeBytes(*second), saved) << n;
    }
}

TEST(PatternFiles, LineEndingsReadAlike)
{
    const QByteArray lf(CurrentForm);
    QByteArray crlf = lf;
    // The source holds no carriage returns, so every line ends in exactly one CR LF pair after
    // this.
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(writeBytes(*readBytes(crlf)), lf);
}

TEST(PatternFiles, EmptyPatternsAndUnopenedFiles)
{
    TorvelStrokePattern empty;
    // A newly constructed pattern has no phases, so the one expected in the output has to be added
    // here.
    empty.appendPhase(0);
    EXPECT_EQ(writeBytes(empty), QByteArray("phaseOffset {\n\telement : 0\n}\n"));
    // An open but empty file is valid input: it gives a pattern without sub-patterns and with a
    // single phase 0, not null.
    const auto fromEmptyFile = readBytes(QByteArray());
    ASSERT_TRUE(fromEmptyFile);
    EXPECT_TRUE(fromEmptyFile->subPatterns().isEmpty());
    EXPECT_EQ(fromEmptyFile->phasesCount(), 1);
    EXPECT_EQ(fromEmptyFile->phaseAt(0), 0);

    // This file is neither created nor opened. Reading must report it with null, and writing must
    // not open it behind the caller's back.
    QFile closed(norvia::testing::newScratchDir() + "/closed.trtp");
    EXPECT_EQ(TorvelStrokePattern::readSerializedTextFile(&closed), nullptr);
    TorvelStrokePattern().writeSerializedTextFile(&closed); // not open for writing: nothing
    EXPECT_FALSE(closed.exists());
}

TEST(PatternFiles, SubPatternList)
{
    TorvelStrokePattern pattern;
    auto a = std::make_shared<StrokePattern>();
    auto b = std::make_shared<StrokePattern>();
    // The null entry is ignored but the repeated one is kept, so the list is a, b, a. Indexes 7
    // and -1 are out of range and change nothing.
    pattern.addSubPattern(a);
    pattern.addSubPattern(nullptr);
    pattern.addSubPattern(b);
    pattern.addSubPattern(a);
    pattern.removeSubPattern(7);
    pattern.removeSubPattern(-1);
    ASSERT_EQ(pattern.subPatterns().size(), 3);
    // Removing by pointer takes out both entries of a, leaving b alone.
    pattern.removeSubPattern(a);
    ASSERT_EQ(pattern.subPatterns().size(), 1);
    EXPECT_EQ(pattern.subPatterns()[0], b);

    // The phases go from 0, 2 to 0, 1, 2 after the insertion. Removing at 5 has no effect, and
    // removing at 0 leaves 1, 2.
    pattern.appendPhase(0);
    pattern.appendPhase(2);
    pattern.insertPhase(1, 1);
    pattern.removePhase(5);
    ASSERT_EQ(pattern.phasesCount(), 3);
    EXPECT_EQ(pattern.phaseAt(1), 1);
    pattern.removePhase(0);
    EXPECT_EQ(pattern.phaseAt(0), 1);

    // Splitting shares the loaded components; a pattern of nothing gives nothing.
    auto loaded = std::make_shared<StrokePattern>();
    // An enabled outline is enough for the line to count as present when the sub-pattern is split.
    loaded->line->outline.enabled = true;
    loaded->continuousMarker->enabled = true;
    const auto parts = pattern.addLoadedSubPattern(loaded);
    ASSERT_EQ(parts.size(), 2);
    // The same objects are expected, not copies, so a later change to the loaded components is
    // seen through the pattern as well. With b still in the list, the two parts make three.
    EXPECT_EQ(parts[0]->line, loaded->line);
    EXPECT_EQ(parts[1]->continuousMarker, loaded->continuousMarker);
    EXPECT_EQ(parts[1]->type(), StrokePattern::ContinuousMarkerType);
    EXPECT_EQ(pattern.subPatterns().size(), 3);
    EXPECT_TRUE(pattern.addLoadedSubPattern(std::make_shared<StrokePattern>()).isEmpty());
}

// A sub-pattern whose drawn component is switched off (a hidden row of the
// editor) used to be left out of the file and was gone after a reload.
TEST(PatternFiles, HiddenSubPatternsSurviveSaveAndLoad)
{
    const struct
    {
        const char *key;
        StrokePattern::PatternType type;
        // Captureless lambdas convert to this function pointer. They return the base type because
        // the four components have different types.
        std::shared_ptr<BaseStrokePatternAttributes> (*part)(StrokePattern &);
    } cases[] = {
        {"mainLine", StrokePattern::LineType, [](StrokePattern &p) -> std::shared_ptr<BaseStrokePatternAttributes> { return p.line; }},
        {"beginMarker", StrokePattern::BeginMarkerType, [](StrokePattern &p) -> std::shared_ptr<BaseStrokePatternAttributes> { return p.beginMarker; }},
        {"endMarker", StrokePattern::EndMarkerType, [](StrokePattern &p) -> std::shared_ptr<BaseStrokePatternAttributes> { return p.endMarker; }},
        {"continuousMarker", StrokePattern::ContinuousMarkerType, [](StrokePattern &p) -> std::shared_ptr<BaseStrokePatternAttributes> { return p.continuousMarker; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        TorvelStrokePattern pattern;
        auto visible = std::make_shared<StrokePattern>();
        // Takes index 0, so the hidden sub-pattern is expected at index 1 after loading.
        visible->line->enabled = true;
        pattern.addSubPattern(visible);
        auto hidden = std::make_shared<StrokePattern>();
        const auto part = c.part(*hidden);
        // The part is made current while enabled and switched off afterwards. The sub-pattern must
        // then remember its current part, since no enabled flag tells which one it is.
        part->enabled = true;
        hidden->setCurrentAttr(part);
        part->enabled = false;
        // Recognisable values, to show that the settings of a hidden part are saved and not just
        // its presence.
        part->offset = 2.5;
        part->opacity = 0.25;
        hidden->continuousMarker->dashPattern = {3, 5};
        // The cast gives the initializer list a single element type. All three markers get a path,
        // whichever part is under test.
        for (Marker *marker : {hidden->beginMarker.get(), hidden->endMarker.get(),
                               static_cast<Marker *>(hidden->continuousMarker.get())})
            marker->path = pathFromText("M -1 0 L 1 0 L 0 1 L -1 0 ");
        pattern.addSubPattern(hidden);
        pattern.appendPhase(0);

        const QByteArray text = writeBytes(pattern);
        // The enabled flag comes first in the block, so the text can be matched together with the
        // key.
        EXPECT_TRUE(text.contains(QByteArray("\t") + c.key + " {\n\t\tenabled : false\n")) << text.constData();
        const auto read = readBytes(text);
        ASSERT_EQ(read->subPatterns().size(), 2);
        const StrokePattern &back = *read->subPatterns()[1];
        EXPECT_EQ(back.type(), c.type);
        // Checked first because the lines below dereference it.
        ASSERT_TRUE(back.currentAttr());
        EXPECT_FALSE(back.currentAttr()->enabled);
        EXPECT_EQ(back.currentAttr()->offset, 2.5);
        EXPECT_EQ(back.currentAttr()->opacity, 0.25);
        if (c.type == StrokePattern::ContinuousMarkerType) {
            EXPECT_EQ(back.continuousMarker->dashPattern, QVector<double>({3, 5}));
        }
        // A copy (what the editor's dialogs work on) keeps the hidden part current.
        EXPECT_EQ(StrokePattern(back).currentAttr()->offset, 2.5);
        EXPECT_EQ(writeBytes(*read), text);
    }
    // An empty sub-pattern block holds nothing to bring back.
    EXPECT_TRUE(readBytes("torvelSubPattern {\n}\n")->subPatterns().isEmpty());
}

TEST(PatternManager, LoadsNumberedFilesOfAFolder)
{
    const QString dir = norvia::testing::newScratchDir();
    // Built-in pen 2 has one sub-pattern and pen 1 has none, so the count tells which file an
    // entry came from.
    const QByteArray solid = readAll(builtInFile(2));
    writeFile(dir + "/pen_001.trtp", readAll(builtInFile(1)));
    writeFile(dir + "/pen_12.trtp", solid);
    // Number 0 is not accepted, so this file must not show up in the list.
    writeFile(dir + "/pen_0.trtp", solid);
    // The file name decides, not the content: pen 3 must stay unknown.
    writeFile(dir + "/notes.txt", "pen_3.trtp");
    writeFile(dir + "/pen_4.trtp", "mainLine {\n"); // damaged: skipped
    // The name pattern is not anchored: a backup copy loads as well.
    writeFile(dir + "/pen_005.trtp.bak", solid);

    TorvelPatternManager manager;
    // Stays after loadPatterns, which adds to the table, and disappears after reloadPatterns,
    // which replaces it.
    manager.addPattern(40, std::make_shared<TorvelStrokePattern>());
    manager.loadPatterns(QDir(dir));
    EXPECT_EQ(manager.idList(), QList<int>({1, 5, 12, 40}));
    EXPECT_TRUE(manager.pattern(1)->subPatterns().isEmpty());
    EXPECT_EQ(manager.pattern(12)->subPatterns().size(), 1);
    EXPECT_EQ(manager.pattern(3), nullptr);

    // A file that can't be read leaves the existing entry 12 alone, while a readable one replaces
    // it.
    manager.loadFile(dir + "/missing.trtp", 12);
    EXPECT_EQ(manager.pattern(12)->subPatterns().size(), 1);
    manager.loadFile(dir + "/pen_001.trtp", 12);
    EXPECT_TRUE(manager.pattern(12)->subPatterns().isEmpty());

    // A reload makes the folder the whole table.
    manager.reloadPatterns(QDir(dir));
    EXPECT_EQ(manager.idList(), QList<int>({1, 5, 12}));
    manager.clear();
    EXPECT_TRUE(manager.idList().isEmpty());
}

// Styles used to keep plain pointers into the table, which dangled once the
// catalogue was cleared or switched.
TEST(PatternManager, StylesKeepTheirPatternAcrossAReload)
{
    // Declared before the style, which keeps a pointer to it, so that it is destroyed after the
    // style.
    TorvelPatternManager manager;
    manager.reloadPatterns(QDir(BuiltInFolder));
    TorvelLineStyle style(&manager);
    style.setPattern(96);
    // A weak pointer, so that the test itself does not keep the old pattern alive. Once the table
    // is cleared, the style has to be what holds it.
    std::weak_ptr<TorvelStrokePattern> held = manager.pattern(96);
    manager.clear();
    manager.reloadPatterns(QDir(BuiltInFolder));
    ASSERT_FALSE(held.expired());
    // The reload creates a new object for number 96 even though the file is the same.
    EXPECT_NE(manager.pattern(96), held.lock());
    EXPECT_EQ(style.subpatternsCount(), 3);
    EXPECT_EQ(style.phaseCount(), 1);
    // Drawing looks the number up again and finds the new pattern.
    EXPECT_EQ(style.torvelPattern(), manager.pattern(96));
    // clone() hands over a raw pointer that the caller owns. The copy must equal its source even
    // though the table has been reloaded since.
    const std::unique_ptr<TorvelLineStyle> copy(style.clone());
    EXPECT_TRUE(copy->isEqual(&style));
}

TEST(PatternManager, ReadersNeverSeeAHalfChangedTable)
{
    const QString first = norvia::testing::newScratchDir();
    const QString second = norvia::testing::newScratchDir();
    // Both folders hold numbers 2 to 6, filled from built-in pens 2 to 6 and 12 to 16, each with
    // one sub-pattern. Whichever folder is current, a lookup must therefore succeed with a count
    // of one.
    for (int n = 2; n <= 6; ++n) {
        writeFile(QString("%1/pen_%2.trtp").arg(first).arg(n), readAll(builtInFile(n)));
        writeFile(QString("%1/pen_%2.trtp").arg(second).arg(n), readAll(builtInFile(n + 10)));
    }
    TorvelPatternManager manager;
    // The table is filled before the threads start, so a null result can't be blamed on an empty
    // start.
    manager.reloadPatterns(QDir(first));

    // The readers capture these locals by reference, so they must all be joined before the
    // function ends.
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                for (int n = 2; n <= 6; ++n) {
                    // The shared pointer keeps the pattern alive for the next line, even if a
                    // reload drops it from the table in between.
                    const auto pattern = manager.pattern(n);
                    // Readers just count failures; the check itself is made on the main thread
                    // after they have stopped.
                    if (!pattern || pattern->subPatterns().size() != 1)
                        ++misses;
                    ++reads;
                }
            }
        });
    }
    // Reload until the readers have been at it for a while.
    for (int i = 0; i < 40 || reads.load() < 20000; ++i)
        manager.reloadPatterns(QDir(i % 2 ? first : second));
    stop = true;
    // Joining makes the counters final, and destroying a thread that is still joinable would
    // terminate the program.
    for (auto &reader : readers)
        reader.join();
    EXPECT_EQ(misses.load(), 0);
}
