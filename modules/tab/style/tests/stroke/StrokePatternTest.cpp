/*
 * Checks stroke patterns from three sides: the in-memory model with its current component, the
 * text form of marker paths, and the text and binary archives. Most archive expectations are
 * stated against literal text, which saveText and loadText pass through a string stream and an
 * archive; the binary test builds its own byte buffer. Tests that need a pattern start from a
 * default-constructed one and change just the components they are about, so the defaults pinned by
 * the first test are the baseline for the rest.
 */
#include <norvia/style/StrokePattern.h>

#include <norvia/serialization/BinaryArchive.h>
#include <norvia/serialization/TextArchive.h>

#include <QBuffer>
#include <QDataStream>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

QString saveText(const StrokePattern &pattern)
{
    QString text;
    QTextStream stream(&text);
    {
        // The block ends the archive's life before the text is returned, so nothing it does on
        // destruction can come too late.
        serialization::TextOutputArchive archive(stream);
        save(archive, pattern, 0);
    }
    return text;
}

StrokePattern loadText(const QString &text)
{
    // QTextStream needs a modifiable QString to work on. The copy is declared before the stream
    // and the archive, so it outlives both.
    QString copy = text;
    QTextStream stream(&copy);
    serialization::TextInputArchive archive(stream);
    // Loading goes into a default pattern, so an attribute the text leaves out shows its default
    // unless load derives it from something else.
    StrokePattern pattern;
    load(archive, pattern, 0);
    return pattern;
}

// A 4 by 4 square centred on the origin. The last lineTo returns to the start explicitly, so the
// path has five elements, one move and four lines, and its text form has five letter groups.
QPainterPath square()
{
    QPainterPath path;
    path.moveTo(-2, 2);
    path.lineTo(-2, -2);
    path.lineTo(2, -2);
    path.lineTo(2, 2);
    path.lineTo(-2, 2);
    return path;
}

} // namespace

TEST(StrokePattern, DefaultPatternIsAnEmptyLine)
{
    StrokePattern pattern;
    EXPECT_EQ(pattern.type(), StrokePattern::LineType);
    // currentAttr() hands out a base-class pointer, so the line is cast to that type first.
    // Equality here means the same object, not equal values.
    EXPECT_EQ(pattern.currentAttr(), std::static_pointer_cast<BaseStrokePatternAttributes>(pattern.line));
    EXPECT_FALSE(pattern.line->enabled);
    EXPECT_FALSE(pattern.line->outline.enabled);
    EXPECT_FALSE(pattern.beginMarker->enabled);
    EXPECT_FALSE(pattern.endMarker->enabled);
    EXPECT_FALSE(pattern.continuousMarker->enabled);
    // With every component switched off, the type worked out from the pattern is 0, a value that
    // DisplayNames expects to read as unknown, and no component is chosen. type() still answers
    // LineType, so the two must not be taken for each other.
    EXPECT_EQ(int(typeByPattern(pattern)), 0);
    EXPECT_EQ(choseCurrentAttrIfEnable(pattern), nullptr);
    // A fresh sub-pattern is hidden; its current component is written all the
    // same (switched off), so that it is still there after a reload.
    const QString text = saveText(pattern);
    // Only the start is compared: the block must open the text and "enabled" must be its first
    // key. Components that are switched off and not current are left out of the text altogether,
    // as the next two checks show.
    EXPECT_TRUE(text.startsWith("mainLine {\n\tenabled : false\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("outline"));
    EXPECT_FALSE(text.contains("Marker"));
    // The attribute defaults.
    const Line &line = *pattern.line;
    EXPECT_EQ(line.baseWidth, 1);
    EXPECT_EQ(line.defaultColor, QColor(Qt::black));
    EXPECT_EQ(line.defaultWidth, render::UnitValue(render::Unit::pixel(), 1));
    EXPECT_EQ(line.joinStyle, Qt::BevelJoin);
    EXPECT_EQ(line.capStyle, Qt::FlatCap);
    EXPECT_TRUE(line.useStyleColor);
    EXPECT_TRUE(line.useStyleWidth);
    EXPECT_EQ(pattern.beginMarker->brushStyle(), Qt::NoBrush);
}

TEST(StrokePattern, CopySharesNothingAndPicksItsOwnCurrentComponent)
{
    StrokePattern source;
    source.endMarker->enabled = true;
    source.endMarker->path = square();
    // The flag is set before this call because setCurrentAttr takes the type from the components
    // enabled at that moment. Called earlier, it would find nothing enabled and the type check
    // below would fail.
    source.setCurrentAttr(source.endMarker);
    ASSERT_EQ(source.type(), StrokePattern::EndMarkerType);

    StrokePattern copy(source);
    EXPECT_EQ(copy.type(), StrokePattern::EndMarkerType);
    // The copy's current attribute must be the copy's own end marker. If the shared pointers were
    // merely copied, it would still point into the source, and the edits below would change both
    // patterns.
    EXPECT_EQ(copy.currentAttr(), std::static_pointer_cast<BaseStrokePatternAttributes>(copy.endMarker));
    EXPECT_NE(copy.endMarker, source.endMarker);
    copy.endMarker->offset = 5;
    copy.endMarker->path = QPainterPath();
    EXPECT_EQ(source.endMarker->offset, 0);
    EXPECT_FALSE(source.endMarker->path.isEmpty());
}

TEST(StrokePattern, CurrentAttributeSetsTypeFromEnabledComponents)
{
    StrokePattern pattern;
    pattern.continuousMarker->enabled = true;
    // The same pointer again changes nothing, even with other flags now.
    pattern.setCurrentAttr(pattern.line);
    EXPECT_EQ(pattern.type(), StrokePattern::LineType);
    // Another pointer takes the type from the enabled components, not from the attribute.
    pattern.setCurrentAttr(pattern.beginMarker);
    EXPECT_EQ(pattern.type(), StrokePattern::ContinuousMarkerType);
    pattern.continuousMarker->offset = 3;
    pattern.beginMarker->offset = 1.5;
    // offset() reads the current attribute, not the component named by type(): the answer is the
    // begin marker's 1.5, although the type is ContinuousMarkerType and that marker holds 3.
    EXPECT_EQ(pattern.offset(), 1.5);
    // currentAttr() returns a reference, so it can be cleared directly, without passing through
    // setCurrentAttr. offset() must cope with the null pointer and answers 0.
    pattern.currentAttr() = nullptr;
    EXPECT_EQ(pattern.offset(), 0);
}

TEST(StrokePattern, ExtensionCountsEnabledMarkersOnly)
{
    StrokePattern pattern;
    pattern.beginMarker->enabled = true;
    pattern.beginMarker->path = square();
    pattern.endMarker->path.addRect(0, 0, 10, 10); // disabled: not counted
    EXPECT_EQ(pattern.extension(), 8);
    pattern.line->offset = 9;
    // The line and its outline count here although neither is enabled; the flag matters for
    // markers. The largest contribution wins instead of a sum: an outline width of 12 gives 12,
    // not something on top of the previous 10. Each value is therefore chosen to exceed the result
    // before it.
    EXPECT_EQ(pattern.extension(), 10);
    pattern.line->outline.baseWidth = 12;
    EXPECT_EQ(pattern.extension(), 12);
}

TEST(StrokePattern, DisplayNames)
{
    // The marker names belong to 8 and to 8 plus 1, 2 or 4. 24 is 8 + 16, two values that have
    // names of their own, yet the combination has none and falls to the unknown name, as 0 does.
    const std::pair<int, const char *> cases[] = {
        {8, "Линия из маркеров"}, {9, "Начальный маркер"}, {10, "Конечный маркер"}, {12, "Сплошной маркер"},
        {16, "Линия"},           {32, "Обводка"},         {0, "Неизвестный тип"}, {24, "Неизвестный тип"},
    };
    for (const auto &[type, name] : cases)
        EXPECT_EQ(stringFromPatternType(StrokePattern::PatternTypes(type)), QString::fromUtf8(name)) << type;
}

TEST(MarkerPathText, WritesMoveAndLineElements)
{
    // Every element is a letter and two numbers, each followed by a space, so the text ends in a
    // space. An empty path gives an empty string.
    EXPECT_EQ(pathToText(square()), "M -2 2 L -2 -2 L 2 -2 L 2 2 L -2 2 ");
    EXPECT_EQ(pathToText(QPainterPath()), "");
    QPainterPath fine;
    fine.moveTo(1.234567, -0.5);
    // Numbers are shortened, 1.234567 to 1.2346, so a path with finer coordinates does not come
    // back exactly. Small whole numbers, as in square(), do.
    EXPECT_EQ(pathToText(fine), "M 1.2346 -0.5 ");
}

TEST(MarkerPathText, ReadsOrGivesAnEmptyPath)
{
    const QPainterPath stroke = pathFromText("M 0 -2 L 0 2 ");
    ASSERT_EQ(stroke.elementCount(), 2);
    EXPECT_EQ(QPointF(stroke.elementAt(0)), QPointF(0, -2));
    EXPECT_EQ(QPointF(stroke.elementAt(1)), QPointF(0, 2));
    EXPECT_TRUE(stroke.elementAt(0).isMoveTo());

    // A missing coordinate, a word in place of a number and an unsupported letter each reject the
    // whole text. The last case begins with two valid elements and still gives an empty path, so a
    // caller never gets half a marker.
    for (const char *bad : {"M 0 -2 L 0 ", "M 0 -2 L x 2 ", "Q 0 0 ", "M 0 0 L 1 1 C 2 2 "})
        EXPECT_TRUE(pathFromText(bad).isEmpty()) << bad;

    // Z adds a line back to the last move, so three written points become four elements. It is
    // also accepted without a space after it.
    const QPainterPath closed = pathFromText("M 0 0 L 4 0 L 4 4 Z");
    ASSERT_EQ(closed.elementCount(), 4);
    EXPECT_EQ(QPointF(closed.elementAt(3)), QPointF(0, 0));
    EXPECT_EQ(pathFromText(pathToText(square())), square());
}

TEST(StrokePatternArchive, EnabledFlagsOnReading)
{
    // The flags are the state expected after loading, not what the text says: in the third case
    // the text switches the line off and it still comes out enabled.
    struct Case
    {
        const char *text;
        bool line, outline, begin;
    };
    const Case cases[] = {
        // Written at all means present.
        {"mainLine {\n\tbaseWidth : 2\n}\n", true, false, false},
        {"mainLine {\n\tenabled : false\n}\n", false, false, false},
        // An outline needs the line it is drawn around.
        {"mainLine {\n\tenabled : false\n}\noutline {\n\tenabled : true\n}\n", true, true, false},
        {"beginMarker {\n\tpath : \"M 0 0 L 1 1 \"\n}\n", false, false, true},
    };
    for (const Case &c : cases) {
        const StrokePattern pattern = loadText(c.text);
        EXPECT_EQ(pattern.line->enabled, c.line) << c.text;
        EXPECT_EQ(pattern.line->outline.enabled, c.outline) << c.text;
        EXPECT_EQ(pattern.beginMarker->enabled, c.begin) << c.text;
        // Loading touches neither type nor current attribute.
        EXPECT_EQ(pattern.type(), StrokePattern::LineType);
    }
}

TEST(StrokePatternArchive, OlderAndCurrentLineOrderReadAlike)
{
    // Here the enumerations are Qt's numeric values, 128 for RoundJoin and 32 for RoundCap, and
    // the offset follows the dashes. The colour 4294901760 is 0xFFFF0000, opaque red.
    const QString older = "mainLine {\n\tenabled : true\n\tuseStyleColor : false\n\tdefaultColor {\n\t\tcolor : 4294901760\n\t}\n"
                          "\tjoinStyle {\n 128\n\t}\n\tcapStyle {\n 32\n\t}\n\tdashPattern {\n\t\telement : 4\n\t\telement : 2\n\t}\n"
                          "\tdashOffset : 1.5\n\toffset : -3\n}\n";
    // Here the enumerations are quoted key names and the offset precedes the dashes. Both texts
    // must give the same line, so the reader has to accept either spelling and either order.
    const QString current = "mainLine {\n\tenabled : true\n\tuseStyleColor : false\n\tdefaultColor {\n\t\tcolor : 4294901760\n\t}\n"
                            "\tjoinStyle {\n \"RoundJoin\"\n\t}\n\tcapStyle {\n \"RoundCap\"\n\t}\n\toffset : -3\n"
                            "\tdashPattern {\n\t\telement : 4\n\t\telement : 2\n\t}\n\tdashOffset : 1.5\n}\n";
    for (const QString &text : {older, current}) {
        // The line is copied by value because the pattern that owns it is a temporary and is gone
        // at the end of this statement.
        const Line line = *loadText(text).line;
        EXPECT_EQ(line.offset, -3);
        EXPECT_EQ(line.dashOffset, 1.5);
        EXPECT_EQ(line.dashPattern, QVector<double>({4, 2}));
        EXPECT_EQ(line.joinStyle, Qt::RoundJoin);
        EXPECT_EQ(line.capStyle, Qt::RoundCap);
        EXPECT_FALSE(line.useStyleColor);
        EXPECT_EQ(line.defaultColor, QColor(255, 0, 0));
    }
    // A key the enumeration does not know leaves the value.
    const Line unknown = *loadText("mainLine {\n\tjoinStyle {\n \"WobblyJoin\"\n\t}\n}\n").line;
    EXPECT_EQ(unknown.joinStyle, Qt::BevelJoin);
}

TEST(StrokePatternArchive, MarkerFillTravelsAsFillRule)
{
    StrokePattern pattern;
    pattern.beginMarker->enabled = true;
    pattern.beginMarker->path = square();
    // Filling is switched on after the path is set: the fill lives in the path's fill rule, and
    // assigning another path brings that path's own rule with it.
    pattern.beginMarker->enableFill(true);
    const QString text = saveText(pattern);
    EXPECT_TRUE(text.contains("\tfill : true\n")) << qPrintable(text);
    EXPECT_TRUE(text.contains("\tpath : \"M -2 2 L -2 -2 L 2 -2 L 2 2 L -2 2 \"\n")) << qPrintable(text);
    const StrokePattern back = loadText(text);
    EXPECT_EQ(back.beginMarker->path.fillRule(), Qt::WindingFill);
    EXPECT_EQ(back.beginMarker->brushStyle(), Qt::SolidPattern);
    // The paths are compared as text because QPainterPath equality includes the fill rule: the
    // loaded path is WindingFill, while a fresh square() has Qt's default OddEvenFill.
    EXPECT_EQ(pathToText(back.beginMarker->path), pathToText(square()));
    // Without "fill" a marker is not filled.
    EXPECT_EQ(loadText("endMarker {\n\tpath : \"M 0 0 L 1 0 \"\n}\n").endMarker->brushStyle(), Qt::NoBrush);
}

TEST(StrokePatternArchive, BinaryRoundTripKeepsEveryComponent)
{
    // The values set here differ from the defaults, so one lost on the way shows up as a default
    // after loading. The begin and end markers stay off to check that they are not switched on by
    // the round trip.
    StrokePattern pattern;
    pattern.line->enabled = true;
    pattern.line->dashPattern = {3, 1};
    pattern.line->dashOffset = 0.5;
    pattern.line->offset = 2;
    pattern.line->capStyle = Qt::SquareCap;
    pattern.line->outline.enabled = true;
    pattern.line->outline.useStyleWidth = false;
    // A point width instead of the default pixel, so the unit has to travel along with the number.
    pattern.line->outline.defaultWidth = render::UnitValue(render::Unit::point(), 1.5);
    pattern.continuousMarker->enabled = true;
    pattern.continuousMarker->path = square();
    pattern.continuousMarker->dashPattern = {10, 5};
    pattern.continuousMarker->dashOffset = -1;
    pattern.continuousMarker->bend = true;
    pattern.continuousMarker->opacity = 0.25;
    pattern.continuousMarker->defaultColor = QColor(10, 20, 30, 40);

    QByteArray bytes;
    {
        // The archive and the stream are gone before the bytes are read back below.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        serialization::BinaryOutputArchive archive(out);
        save(archive, pattern, 0);
    }
    QDataStream in(bytes);
    serialization::BinaryInputArchive archive(in);
    StrokePattern back;
    load(archive, back, 0);

    EXPECT_TRUE(back.line->enabled);
    EXPECT_EQ(back.line->dashPattern, pattern.line->dashPattern);
    EXPECT_EQ(back.line->dashOffset, 0.5);
    EXPECT_EQ(back.line->offset, 2);
    EXPECT_EQ(back.line->capStyle, Qt::SquareCap);
    EXPECT_TRUE(back.line->outline.enabled);
    EXPECT_FALSE(back.line->outline.useStyleWidth);
    EXPECT_EQ(back.line->outline.defaultWidth, pattern.line->outline.defaultWidth);
    EXPECT_FALSE(back.beginMarker->enabled);
    EXPECT_FALSE(back.endMarker->enabled);
    const ContinuousMarker &m = *back.continuousMarker;
    EXPECT_TRUE(m.enabled);
    EXPECT_EQ(m.path, square());
    EXPECT_EQ(m.dashPattern, QVector<double>({10, 5}));
    EXPECT_EQ(m.dashOffset, -1);
    EXPECT_TRUE(m.bend);
    EXPECT_EQ(m.opacity, 0.25);
    EXPECT_EQ(m.defaultColor, QColor(10, 20, 30, 40));
}
