/*
 * Checks what a save puts on disk and whether reading it back gives the same pattern. Three angles
 * are used: a session through the main window compared with bytes written out by hand, the
 * built-in pens sent through load and save twice, and direct calls of EditModel for overwriting
 * and failure. The describe overloads turn a pattern into text, so two patterns can be compared by
 * value and a failure shows where they differ.
 */
#include "../support/EditorTesting.h"

#include "EditModel.h"
#include "MainWindow.h"
#include "TorvelStrokePatternWidget.h"

#include <norvia/gui/CheckBoxDelegate.h>

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace editor_testing;
using norvia::StrokePattern;
using norvia::TorvelStrokePattern;

namespace {

// Serves both as input and as expected output, so the layout counts to the last blank: the space
// before the quoted style names and the one ending the path are part of the comparison.
const QByteArray BeginMarker = "torvelSubPattern {\n"
                               "\tbeginMarker {\n"
                               "\t\tenabled : true\n"
                               "\t\tuseStyleColor : false\n"
                               "\t\tdefaultColor {\n"
                               "\t\t\tcolor : 4294901760\n"
                               "\t\t}\n"
                               "\t\tuseStyleWidth : true\n"
                               "\t\tbaseWidth : 2\n"
                               "\t\tdefaultWidth {\n"
                               "\t\t\tunit : \"px\"\n"
                               "\t\t\tvalue : 1\n"
                               "\t\t}\n"
                               "\t\topacity : 0.5\n"
                               "\t\tjoinStyle {\n"
                               " \"MiterJoin\"\n"
                               "\t\t}\n"
                               "\t\tcapStyle {\n"
                               " \"RoundCap\"\n"
                               "\t\t}\n"
                               "\t\toffset : -1.5\n"
                               "\t\tfill : true\n"
                               "\t\tpath : \"M -1 -1 L 1 -1 L 1 1 L -1 -1 \"\n"
                               "\t}\n"
                               "}\n";

// Closes the expected files. It is also the entire content saved for a pattern that has one phase
// of 0 and no sub-patterns.
const QByteArray PhaseZero = "phaseOffset {\n\telement : 0\n}\n";

// Every field of a sub-pattern that a file holds, as text.
QString describe(const norvia::BaseStrokePatternAttributes &a)
{
    // Successive arg() calls fill the lowest number still open, so the order of the calls decides
    // which value lands where.
    return QStringLiteral("[%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11]")
        .arg(a.enabled)
        .arg(a.useStyleColor)
        .arg(a.defaultColor.rgba())
        .arg(a.useStyleWidth)
        .arg(a.baseWidth)
        .arg(a.defaultWidth.unit()->id())
        .arg(a.defaultWidth.value())
        .arg(a.opacity)
        .arg(int(a.joinStyle))
        .arg(int(a.capStyle))
        .arg(a.offset);
}

// The values 1 and 2.5 give "(1 2.5)", and an empty list gives "()", so a missing dash pattern
// remains visible in the text.
QString describe(const QVector<double> &values)
{
    QStringList parts;
    for (const double v : values)
        parts << QString::number(v);
    return "(" + parts.join(' ') + ")";
}

// Writes the line, outline and all three markers whatever the type is, so a value lost in an
// attribute that is not current shows up too. A pattern without a current attribute reads "none".
QString describe(const StrokePattern &p)
{
    QString text = QStringLiteral("type %1 current %2\n").arg(int(p.type())).arg(p.currentAttr() ? describe(*p.currentAttr()) : "none");
    text += "line " + describe(*p.line) + describe(p.line->dashPattern) + QString::number(p.line->dashOffset) + "\n";
    text += "outline " + describe(p.line->outline) + "\n";
    // The casts give the three pointers one common type, which the braced list needs for the loop.
    for (const norvia::Marker *m : {static_cast<const norvia::Marker *>(p.beginMarker.get()), static_cast<const norvia::Marker *>(p.endMarker.get()),
                                    static_cast<const norvia::Marker *>(p.continuousMarker.get())})
        text += "marker " + describe(*m) + norvia::pathToText(m->path) + QString::number(m->brushStyle()) + "\n";
    text += "continuous " + describe(p.continuousMarker->dashPattern) + QString::number(p.continuousMarker->dashOffset)
        + QString::number(p.continuousMarker->bend) + "\n";
    return text;
}

// One string per sub-pattern in list order, so a failed comparison points to the element that
// differs. Phases are not included.
QStringList describe(const TorvelStrokePattern &pattern)
{
    QStringList subs;
    for (const auto &sub : pattern.subPatterns())
        subs << describe(*sub);
    return subs;
}

// Saves the pattern and returns the bytes now on disk. A failed save is recorded with its error
// text, but the test goes on.
QByteArray saved(const TorvelStrokePattern &pattern, const QString &path)
{
    QString error;
    EXPECT_TRUE(EditModel::save(FileDefinition{0, path}, pattern, &error)) << error.toStdString();
    return readAll(path);
}

// Column 1 holds the check box. Its place inside the cell is asked from the delegate itself, so
// the click hits it under different styles; the rectangle is in viewport coordinates, hence the
// click on the viewport.
void clickVisibility(QTableView *table, int row)
{
    QStyleOptionViewItem option;
    option.rect = table->visualRect(table->model()->index(row, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, norvia::gui::CheckBoxDelegate::checkBoxRect(option).center());
}

// A user's session over a hand-made file; the saved bytes are written out by hand.
TEST(SavedFiles, EditedDocumentSavesAsExpected)
{
    const QString dir = norvia::testing::newScratchDir();
    // List order: line 1, the begin marker, line 3 (rows: line 3, marker, line 1).
    writeFile(dir + "/source.trtp", lineBlock(1) + BeginMarker + lineBlock(3) + PhaseZero);
    writeFile(dir + "/second.trtp", lineBlock(7, false, "4294967295") + PhaseZero);

    MainWindow window;
    window.show();
    auto *page = window.findChild<TorvelStrokePatternWidget *>("patternWidget");
    auto *table = page->findChild<QTableView *>("tvSubPatterns");
    const auto press = [page](const char *button) { page->findChild<QPushButton *>(button)->click(); };
    {
        const ScriptedDialogs dialogs({Reply::file(DialogRequest::OpenFile, dir + "/source.trtp")});
        window.findChild<QAction *>("actionOpen")->trigger();
    }
    table->selectRow(2); // line 1 up: marker, line 1, line 3
    press("pbUp");
    table->selectRow(0); // copy line 3 to the top
    press("pbCopy");
    table->selectRow(2); // delete line 1: marker, line 3, copy of line 3
    press("pbDelete");
    clickVisibility(table, 1); // hide line 3
    {
        const ScriptedDialogs dialogs({Reply::file(DialogRequest::OpenFile, dir + "/second.trtp")});
        window.findChild<QAction *>("actionAdd")->trigger();
    }
    {
        // The name is given without a suffix; the result is read from out.trtp.
        const ScriptedDialogs dialogs({Reply::file(DialogRequest::SaveFile, dir + "/out")});
        window.findChild<QAction *>("actionSaveAs")->trigger();
    }
    EXPECT_FALSE(window.isModified());
    const QByteArray expected = BeginMarker + lineBlock(3, true, "4278190080", false) + lineBlock(3)
        + lineBlock(7, false, "4294967295") + PhaseZero;
    EXPECT_EQ(QString::fromUtf8(readAll(dir + "/out.trtp")), QString::fromUtf8(expected));

    const auto reopened = readPattern(dir + "/out.trtp");
    ASSERT_TRUE(reopened);
    EXPECT_EQ(describe(*reopened), describe(*window.pattern()));
    ASSERT_EQ(reopened->subPatterns().size(), 4);
    EXPECT_EQ(reopened->subPatterns()[0]->type(), StrokePattern::BeginMarkerType);
    EXPECT_FALSE(reopened->subPatterns()[1]->line->enabled);
    // The hidden row is back as a hidden row of the same table.
    TorvelPatternModel model;
    model.setPattern(reopened.get());
    // Four sub-patterns in reverse order put the hidden line, index 1 in the list, at row 4 - 1 -
    // 1 = 2.
    EXPECT_EQ(model.index(2, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

// The built-in pens are of an older form: a save does not match them, but
// reads back to the same sub-patterns, and saves again byte for byte.
TEST(SavedFiles, BuiltInPensSurviveSaveAndReopen)
{
    const QString copies = norvia::testing::newScratchDir();
    QDirIterator pens(QStringLiteral(":/TorvelStyles/Pen"), {QStringLiteral("pen_*.trtp")}, QDir::Files);
    int count = 0;
    while (pens.hasNext()) {
        const QString source = pens.next();
        const QString name = QFileInfo(source).fileName();
        SCOPED_TRACE(name.toStdString());
        writeFile(copies + "/" + name, readAll(source));
        const auto original = EditModel::load(FileDefinition{0, copies + "/" + name});
        ASSERT_TRUE(original);
        // No built-in pen holds a hidden sub-pattern.
        for (const auto &sub : original->subPatterns())
            EXPECT_TRUE(sub->currentAttr() && sub->currentAttr()->enabled);
        // The first save brings the pen into the present form. From then on, reading and saving
        // must reproduce the same bytes, which the second save is compared with.
        const QByteArray first = saved(*original, copies + "/first-" + name);
        const auto reread = EditModel::load(FileDefinition{0, copies + "/first-" + name});
        ASSERT_TRUE(reread);
        EXPECT_EQ(describe(*reread), describe(*original));
        EXPECT_EQ(saved(*reread, copies + "/second-" + name), first);
        ++count;
    }
    // If the resource folder were missing or empty, the loop would not run and nothing else would
    // fail; the count catches that.
    EXPECT_EQ(count, 118);
}

// Saving over a file replaces it whole; a failed save leaves it as it was.
TEST(SavedFiles, SaveReplacesTheWholeFileOrNothing)
{
    const QString dir = norvia::testing::newScratchDir();
    const QString path = dir + "/pen.trtp";
    // Six sub-patterns make the old file much longer than the new content, so a remainder left
    // behind by the save would show in the comparison.
    writeFile(path, penFile({1, 2, 3, 4, 5, 6}));
    TorvelStrokePattern small;
    small.appendPhase(0);
    EXPECT_EQ(saved(small, path), PhaseZero);

    QString error;
    EXPECT_FALSE(EditModel::save(FileDefinition{0, dir + "/missing/pen.trtp"}, small, &error));
    EXPECT_FALSE(error.isEmpty());
    // A failed save must not create the missing folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(dir + "/missing"));
    EXPECT_EQ(EditModel::load(FileDefinition{0, dir + "/missing/pen.trtp"}), nullptr);
    EXPECT_EQ(EditModel::fileFormats().size(), 1);
    EXPECT_EQ(EditModel::fileFormats()[0].suffix, QString("trtp"));
    EXPECT_EQ(EditModel::fileFormats()[0].description, QString("Текстовый формат"));
}

} // namespace
