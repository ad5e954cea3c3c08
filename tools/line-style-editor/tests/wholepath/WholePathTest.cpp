// Every kind of component edited through its page and dialogs in the main
// window, as a user does, saved and read back.

#include "../support/EditorTesting.h"

#include "ColorButton.h"
#include "LinePatternWidget.h"
#include "MainWindow.h"
#include "TorvelStrokePatternWidget.h"
#include "TorvelStrokeStylePreview.h"

#include <norvia/style/StrokePainter.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

using namespace editor_testing;
using norvia::StrokePattern;

namespace {

// The drawing attributes of a part in the text form, written out by hand.
QByteArray attributes(const char *indent, bool styleColor, const char *color, bool styleWidth, const char *width,
                      const char *opacity, const char *offset)
{
    // The values arrive as text, so the expected bytes depend on no number formatting. baseWidth
    // stays 1 whatever the width is; the fixed width goes into defaultWidth. The quoted names of
    // the two styles have one blank in front, not the indent.
    const QByteArray i(indent);
    return i + "enabled : true\n" + i + "useStyleColor : " + (styleColor ? "true" : "false") + "\n" + i
        + "defaultColor {\n" + i + "\tcolor : " + color + "\n" + i + "}\n" + i + "useStyleWidth : "
        + (styleWidth ? "true" : "false") + "\n" + i + "baseWidth : 1\n" + i + "defaultWidth {\n" + i
        + "\tunit : \"px\"\n" + i + "\tvalue : " + width + "\n" + i + "}\n" + i + "opacity : " + opacity + "\n" + i
        + "joinStyle {\n \"BevelJoin\"\n" + i + "}\n" + i + "capStyle {\n \"FlatCap\"\n" + i + "}\n" + i
        + "offset : " + offset + "\n";
}

// Colours are written as the decimal value of ARGB: 4278190080 is 0xFF000000, opaque black, and
// 4294901760 is 0xFFFF0000, opaque red.
const char *const Black = "4278190080";
const char *const Red = "4294901760";
// The quotes are part of the value. The last point repeats the first, so the square has five
// elements.
const QByteArray Square = "\"M -1 -1 L 1 -1 L 1 1 L -1 1 L -1 -1 \"";

// Three components in list order: a line, a begin marker and a continuous marker. The table of the
// page shows them the other way round, so the line is row 2 and the continuous marker row 0.
QByteArray sourceFile()
{
    return "torvelSubPattern {\n\tmainLine {\n" + attributes("\t\t", true, Black, true, "1", "1", "0")
        + "\t\tdashPattern {\n\t\t}\n\t\tdashOffset : 0\n\t}\n}\n"
        + "torvelSubPattern {\n\tbeginMarker {\n" + attributes("\t\t", true, Black, true, "1", "1", "0")
        + "\t\tfill : false\n\t\tpath : " + Square + "\n\t}\n}\n"
        + "torvelSubPattern {\n\tcontinuousMarker {\n" + attributes("\t\t", true, Black, true, "1", "1", "0")
        + "\t\tfill : true\n\t\tpath : " + Square + "\n\t\tdashPattern {\n\t\t\telement : 1\n\t\t}\n"
        + "\t\tdashOffset : 0\n\t\tbend : false\n\t}\n}\n" + "phaseOffset {\n\telement : 0\n}\n";
}

// The source as editEverything(true) must leave it. The outline block is new, because the line is
// saved without one while its outline is off. Attributes that no edit touches, such as the colour
// and width of the markers, keep their source values.
QByteArray expectedFile()
{
    return "torvelSubPattern {\n\tmainLine {\n" + attributes("\t\t", false, Red, false, "2", "1", "-2")
        + "\t\tdashPattern {\n\t\t\telement : 4\n\t\t\telement : 2\n\t\t\telement : 1\n\t\t\telement : 2\n\t\t}\n"
        + "\t\tdashOffset : 1.5\n\t}\n\toutline {\n" + attributes("\t\t", true, Black, true, "1", "0.5", "0")
        + "\t}\n}\n"
        + "torvelSubPattern {\n\tbeginMarker {\n" + attributes("\t\t", true, Black, true, "1", "1", "0")
        + "\t\tfill : false\n\t\tpath : \"M 0 -1 L 1 1 L -1 1 L 0 -1 \"\n\t}\n}\n"
        + "torvelSubPattern {\n\tcontinuousMarker {\n" + attributes("\t\t", true, Black, true, "1", "1", "0")
        + "\t\tfill : false\n\t\tpath : " + Square + "\n\t\tdashPattern {\n\t\t\telement : 3\n\t\t\telement : 5\n\t\t}\n"
        + "\t\tdashOffset : 0\n\t\tbend : true\n\t}\n}\n" + "phaseOffset {\n\telement : 0\n}\n";
}

template <class T>
T *in(QWidget *parent, const char *name)
{
    T *found = parent ? parent->findChild<T *>(name) : nullptr;
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A main window with the source file opened through its own action. Edits go the way of a user:
// select a row, press the edit button, work the dialog that comes up.
class Session
{
public:
    Session()
    {
        writeFile(dir + "/source.trtp", sourceFile());
        window.resize(900, 600);
        window.show();
        const ScriptedDialogs dialogs({Reply::file(DialogRequest::OpenFile, dir + "/source.trtp")});
        window.findChild<QAction *>("actionOpen")->trigger();
    }
    TorvelStrokePatternWidget *page() { return window.findChild<TorvelStrokePatternWidget *>("patternWidget"); }
    QDialog *dialog() { return page()->findChild<QDialog *>(); }
    QImage preview() { return page()->findChild<TorvelStrokeStylePreview *>("preview")->grab().toImage(); }

    // Opens the component dialog on a row; `work` runs in it, then it is
    // accepted or cancelled; `nested` are the replies of the dialogs it opens.
    void edit(int row, bool accept, const std::function<void(QDialog *)> &work, QList<Reply> nested = {})
    {
        page()->findChild<QTableView *>("tvSubPatterns")->selectRow(row);
        // The component dialog's reply comes first, the nested ones after it. That works because a
        // reply is taken off the list before its action runs: while `work` presses a button in the
        // component dialog, the dialog this opens gets the next reply. A nested reply that is
        // never used fails the test when `dialogs` goes out of scope.
        QList<Reply> replies{Reply::modal(accept ? QDialog::Accepted : QDialog::Rejected, [&] { work(dialog()); })};
        replies += nested;
        const ScriptedDialogs dialogs(replies);
        page()->findChild<QPushButton *>("pbEdit")->click();
    }

    // The three edits of the session; `accept` false cancels each dialog.
    void editEverything(bool accept)
    {
        // The line: fixed red, fixed 2 px, dashes 4 2 1 2, dash offset 1.5,
        // offset -2; its outline on at opacity 0.5.
        edit(2, accept, [](QDialog *d) {
            // Controls are searched below their own tab, so a name that also occurs on another tab
            // cannot be picked up by mistake.
            auto *line = in<QWidget>(d, "tabMainLine");
            in<QRadioButton>(line, "rbUseFixedColor")->click();
            // This click takes the first nested reply, the dash pattern button below the second.
            // Both are of the modal kind, so the kind check would not notice clicks and replies in
            // a different order.
            in<ColorButton>(line, "pbColor")->click();
            in<QRadioButton>(line, "rbUseFixedWidth")->click();
            in<QDoubleSpinBox>(line, "dsbWidth")->setValue(2);
            in<QPushButton>(line, "dashPatternButton")->click();
            in<QDoubleSpinBox>(line, "dsbDashOffset")->setValue(1.5);
            in<QDoubleSpinBox>(line, "dsbOffset")->setValue(-2);
            auto *outline = in<QWidget>(d, "tabOutline");
            LinePatternWidget::checkBox(outline)->setChecked(true);
            in<QSpinBox>(outline, "spinBox")->setValue(50);
        }, {Reply::modal(QDialog::Accepted, [this] {
                auto *colours = dialog()->findChild<QColorDialog *>();
                ASSERT_NE(colours, nullptr);
                colours->setCurrentColor(Qt::red);
            }),
            Reply::modal(QDialog::Accepted, [this] {
                auto *table = dialog()->findChild<QTableView *>("tableView");
                ASSERT_NE(table, nullptr);
                auto *add = table->parentWidget()->findChild<QPushButton *>("addButton");
                // The source has no dashes, so two clicks give two rows of line and gap, filled
                // row by row with 4 2 and 1 2.
                add->click();
                add->click();
                const double values[2][2] = {{4, 2}, {1, 2}};
                for (int r = 0; r < 2; ++r)
                    for (int c = 0; c < 2; ++c)
                        table->model()->setData(table->model()->index(r, c), values[r][c]);
            })});
        // The begin marker: a triangle.
        edit(1, accept, [](QDialog *d) {
            auto *table = in<QTableView>(d, "tvPath");
            // Deleting works on the selection, so row 0 is selected again in each round; the
            // square takes five rounds.
            while (table->model()->rowCount() > 0) {
                table->selectRow(0);
                in<QPushButton>(d, "pbDelete")->click();
            }
            auto *types = in<QComboBox>(d, "cbType");
            // The fourth point returns to the first, which closes the triangle. pbAdd appends what
            // the controls hold at that moment, so type, X and Y are set before it.
            const double points[4][2] = {{0, -1}, {1, 1}, {-1, 1}, {0, -1}};
            for (int i = 0; i < 4; ++i) {
                types->setCurrentIndex(types->findText(i == 0 ? "Сдвиг" : "Линия"));
                in<QDoubleSpinBox>(d, "dsbX")->setValue(points[i][0]);
                in<QDoubleSpinBox>(d, "dsbY")->setValue(points[i][1]);
                in<QPushButton>(d, "pbAdd")->click();
            }
        });
        // The continuous square: fill off, bend on, intervals 3 5.
        edit(0, accept, [](QDialog *d) {
            in<QCheckBox>(d, "cbFill")->setChecked(false);
            in<QCheckBox>(d, "cbBend")->setChecked(true);
            in<QPushButton>(d, "pbIntervalPattern")->click();
        }, {Reply::modal(QDialog::Accepted, [this] {
                auto *table = dialog()->findChild<QTableView *>("tableView");
                ASSERT_NE(table, nullptr);
                // The source already has one interval of 1 in row 0. It becomes 3, and only the 5
                // needs a new row.
                table->model()->setData(table->model()->index(0, 0), 3);
                table->parentWidget()->findChild<QPushButton *>("addButton")->click();
                table->model()->setData(table->model()->index(1, 0), 5);
            })});
    }

    const QString dir = norvia::testing::newScratchDir();
    MainWindow window;
};

// Paints each component into a strip of its own, so two patterns can be compared by what they
// draw. Strips are 60 high and start 65 apart: the third ends at 190, inside the 200 rows of the
// image, while a fourth would start at 195 and be cut off.
QImage drawn(const norvia::TorvelStrokePattern &pattern)
{
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    int y = 0;
    for (const auto &sub : pattern.subPatterns()) {
        norvia::paintSample(&painter, sub.get(), QRectF(0, y, 300, 60), norvia::WaveForm);
        y += 65;
    }
    return image;
}

TEST(WholePath, EditedComponentsSaveAsExpectedAndReadBack)
{
    Session session;
    session.editEverything(true);
    EXPECT_TRUE(session.window.isModified());
    {
        // The name is given without an ending; the file appears with .trtp added.
        const ScriptedDialogs dialogs({Reply::file(DialogRequest::SaveFile, session.dir + "/edited")});
        session.window.findChild<QAction *>("actionSaveAs")->trigger();
    }
    EXPECT_EQ(QString::fromUtf8(readAll(session.dir + "/edited.trtp")), QString::fromUtf8(expectedFile()));

    const auto reopened = readPattern(session.dir + "/edited.trtp");
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->subPatterns().size(), 3);
    EXPECT_EQ(QString::fromUtf8(readAll(session.dir + "/edited.trtp")), QString::fromUtf8(expectedFile()));
    // Compares the pattern read back with the one still in the window, which shows a drawn value
    // that got lost on the way through the file.
    EXPECT_EQ(drawn(*reopened), drawn(*session.window.pattern()));
    const StrokePattern &line = *reopened->subPatterns()[0];
    EXPECT_EQ(line.line->defaultColor, QColor(Qt::red));
    EXPECT_EQ(line.line->dashPattern, QVector<double>({4, 2, 1, 2}));
    EXPECT_TRUE(line.line->outline.enabled);
    EXPECT_EQ(reopened->subPatterns()[2]->continuousMarker->brushStyle(), Qt::NoBrush);
}

TEST(WholePath, CancelledEditsChangeNothing)
{
    Session session;
    const QImage before = session.preview();
    const QImage rows = drawn(*session.window.pattern());
    // Only the component dialogs are cancelled. The colour, dash and interval dialogs inside them
    // are still accepted, so their results reach the component dialog and must be dropped with it.
    session.editEverything(false);
    EXPECT_FALSE(session.window.isModified());
    EXPECT_EQ(drawn(*session.window.pattern()), rows);
    EXPECT_EQ(session.preview(), before);
    EXPECT_EQ(readAll(session.dir + "/source.trtp"), sourceFile());
    // Saved again, the document is the source itself.
    {
        const ScriptedDialogs dialogs({Reply::file(DialogRequest::SaveFile, session.dir + "/same")});
        session.window.findChild<QAction *>("actionSaveAs")->trigger();
    }
    EXPECT_EQ(QString::fromUtf8(readAll(session.dir + "/same.trtp")), QString::fromUtf8(sourceFile()));
}

// Opening a component and accepting it untouched keeps what the controls
// cannot show: a negative dash offset, a width over 100, an opacity between
// whole per cents.
TEST(WholePath, UntouchedComponentKeepsItsValues)
{
    const QString dir = norvia::testing::newScratchDir();
    // An opacity of 0.333 is 33.3 per cent; read back from a box of whole per cents it would turn
    // into 0.33 and the saved text would differ.
    QByteArray source = "torvelSubPattern {\n\tmainLine {\n" + attributes("\t\t", true, Black, false, "150", "0.333", "0")
        + "\t\tdashPattern {\n\t\t}\n\t\tdashOffset : -3\n\t}\n}\nphaseOffset {\n\telement : 0\n}\n";
    writeFile(dir + "/odd.trtp", source);
    MainWindow window;
    window.show();
    {
        const ScriptedDialogs dialogs({Reply::file(DialogRequest::OpenFile, dir + "/odd.trtp")});
        window.findChild<QAction *>("actionOpen")->trigger();
    }
    auto *page = window.findChild<TorvelStrokePatternWidget *>("patternWidget");
    page->findChild<QTableView *>("tvSubPatterns")->selectRow(0);
    {
        // The reply has no action, so the dialog is accepted just as it opened.
        const ScriptedDialogs dialogs({Reply::modal(QDialog::Accepted)});
        page->findChild<QPushButton *>("pbEdit")->click();
    }
    {
        const ScriptedDialogs dialogs({Reply::file(DialogRequest::SaveFile, dir + "/out")});
        window.findChild<QAction *>("actionSaveAs")->trigger();
    }
    EXPECT_EQ(QString::fromUtf8(readAll(dir + "/out.trtp")), QString::fromUtf8(source));
}

} // namespace
