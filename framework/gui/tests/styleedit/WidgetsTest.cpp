/*
 * Tests small widgets and item delegates one by one, with input made in code: text is put straight
 * into a spin box's inner line edit, events are handed straight to a delegate, and the colour
 * picker is replaced by an override. Many tests run a table of cases on one object, so a case
 * either resets the state first or builds on the one before it. What must outlive its object is
 * the header layout, which is stored under a key and read back by a second dialog.
 */
#include <norvia/gui/CheckBoxDelegate.h>
#include <norvia/gui/ColorButton.h>
#include <norvia/gui/OrvexButton.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/gui/WidgetStatePreserve.h>
#include <norvia/theme/DefaultDelegate.h>

#include <norvia/cs/CoordSystem.h>

#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// A colour button whose picker answers with a fixed colour instead of a dialog.
class AnsweredColorButton : public gui::ColorButton
{
public:
    using gui::ColorButton::ColorButton;
    QColor answer;
    QColor offered;

protected:
    // Runs inside click(). It keeps the colour the button offered as the starting point and
    // returns the prepared answer, where an invalid QColor means that the user cancelled.
    QColor pickColor(const QColor &current) override
    {
        offered = current;
        return answer;
    }
};

} // namespace

TEST(ColorButton, AnnouncesChangesAndHonoursTheTransparencyOption)
{
    AnsweredColorButton button(nullptr, Qt::black);
    QSignalSpy changed(&button, &gui::ButtonWithColor::colorChanged);
    // The button was made black, so this changes nothing and must not be announced.
    button.setColor(Qt::black);
    EXPECT_EQ(changed.count(), 0);
    button.setColor(Qt::red);
    EXPECT_EQ(changed.count(), 1);

    const QColor halfBlue(0, 0, 255, 128);
    struct Case { bool transparency; QColor answer; QColor result; int announced; };
    // QColor compares alpha too, so the second case proves that the alpha of 128 was replaced by
    // full opacity when transparency is not allowed. In the third the button stays red and silent.
    const Case cases[] = {
        {true, halfBlue, halfBlue, 1},
        {false, halfBlue, QColor(0, 0, 255), 1},
        {true, QColor(), QColor(Qt::red), 0}, // cancelled
    };
    for (const Case &c : cases) {
        button.setColor(Qt::red);
        // Going back to red may itself announce a change, so the spy is emptied after it and
        // before the click.
        changed.clear();
        button.setTransparencyAllowed(c.transparency);
        button.answer = c.answer;
        button.click();
        EXPECT_EQ(button.offered, QColor(Qt::red));
        EXPECT_EQ(button.color(), c.result);
        EXPECT_EQ(changed.count(), c.announced);
    }
}

TEST(DoubleSpinBox, ValueIsWhatTheTextSays)
{
    gui::DoubleSpinBox box;
    // Fixes the decimal mark to a point, so the expected texts do not depend on the machine's
    // settings.
    box.setLocale(QLocale::c());
    box.setDecimals(3);
    box.setRange(0, 360);
    box.setSuffix(QStringLiteral("°"));
    QSignalSpy texts(&box, &gui::DoubleSpinBox::textChanged);

    struct Case { double set; QString text; double value; };
    // The value is limited to the range and rounded to three decimals: 400 becomes 360, -5 becomes
    // 0, and 12.34567 is both shown and read back as 12.346. Each text differs from the one
    // before, which gives the four signals counted below.
    const Case cases[] = {
        {30.5, QStringLiteral("30.500°"), 30.5},
        {400, QStringLiteral("360.000°"), 360},
        {-5, QStringLiteral("0.000°"), 0},
        {12.34567, QStringLiteral("12.346°"), 12.346},
    };
    for (const Case &c : cases) {
        box.setValue(c.set);
        EXPECT_EQ(box.text(), c.text) << c.set;
        EXPECT_DOUBLE_EQ(box.value(), c.value) << c.set;
    }
    EXPECT_EQ(texts.count(), 4) << "a program's change of the text is announced too";

    // Typed text that already stands for the value is kept as typed.
    box.findChild<QLineEdit *>()->setText(QStringLiteral("7.5"));
    // Emptied after the typing, so only the following setValue is measured. The text already reads
    // as 7.5 and must not be rewritten as 7.500°.
    texts.clear();
    box.setValue(7.5);
    EXPECT_EQ(box.text(), QStringLiteral("7.5"));
    EXPECT_EQ(texts.count(), 0);
    // A comma is accepted although the locale set above uses a point, and the suffix is left out
    // of the number.
    box.findChild<QLineEdit *>()->setText(QStringLiteral("7,25°"));
    EXPECT_DOUBLE_EQ(box.value(), 7.25) << "either decimal mark is read";
    box.findChild<QLineEdit *>()->setText(QStringLiteral("500"));
    EXPECT_DOUBLE_EQ(box.value(), 360) << "the value stays in the range";

    // A new range moves the value into it; a reversed one is swapped.
    box.setValue(200);
    // The limits arrive in the wrong order and become -360 to 100, so the value 200 is brought
    // down to 100.
    box.setRange(100, -360);
    EXPECT_DOUBLE_EQ(box.minimum(), -360);
    EXPECT_DOUBLE_EQ(box.maximum(), 100);
    EXPECT_DOUBLE_EQ(box.value(), 100);
    // The new minimum lies above the maximum of 100, and the value still follows it to 150.
    box.setMinimum(150);
    EXPECT_DOUBLE_EQ(box.value(), 150);
}

TEST(Int32SpinBox, RangeStepAndText)
{
    gui::Int32SpinBox box;
    box.setRange(2, 999999);
    EXPECT_EQ(box.value(), 2) << "the start value moves into the range";
    box.setValue(9);
    EXPECT_EQ(box.text(), QStringLiteral("9"));
    box.setSingleStep(5);
    // Two steps of 5 take 9 to 19. A hundred steps back would reach -481, so the value stops at
    // the minimum of 2.
    box.stepBy(2);
    EXPECT_EQ(box.value(), 19);
    box.stepBy(-100);
    EXPECT_EQ(box.value(), 2);
    box.setValue(std::numeric_limits<qint32>::max());
    EXPECT_EQ(box.value(), 999999);
    // Text without a number reads as the minimum.
    box.findChild<QLineEdit *>()->setText(QStringLiteral("abc"));
    EXPECT_EQ(box.value(), 2);

    // validate takes both arguments by non-const reference, so they have to be variables.
    QString input = QStringLiteral("12x");
    int pos = 0;
    EXPECT_EQ(box.validate(input, pos), QValidator::Invalid);
    // A 1 is below the minimum of 2 but can still grow into 12, so it must not be refused while
    // the user types.
    input = QStringLiteral("1");
    EXPECT_EQ(box.validate(input, pos), QValidator::Intermediate) << "below the minimum while typing";
    input = QStringLiteral("25");
    EXPECT_EQ(box.validate(input, pos), QValidator::Acceptable);
}

TEST(CheckBoxDelegate, TogglesCheckableCellsThroughTheModel)
{
    QStandardItemModel model(2, 1);
    auto *checkable = new QStandardItem;
    checkable->setCheckable(true);
    checkable->setCheckState(Qt::Unchecked);
    model.setItem(0, 0, checkable);
    auto *fixed = new QStandardItem;
    fixed->setData(Qt::Checked, Qt::CheckStateRole);
    // Replaces the whole set of flags, so the cell shows a check mark but lacks the flag that lets
    // a user change it.
    fixed->setFlags(Qt::ItemIsEnabled);
    model.setItem(1, 0, fixed);

    gui::CheckBoxDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 100, 24);
    // Asked from the delegate and not written as a number, because the place and size of the box
    // can depend on the widget style.
    const QPoint inside = gui::CheckBoxDelegate::checkBoxRect(option).center();
    const QPoint outside(95, 2);

    auto release = [](const QPoint &at) {
        return QMouseEvent(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    };
    struct Case { const char *name; int row; QEvent *event; bool handled; Qt::CheckState after; };
    QMouseEvent outsideRelease = release(outside);
    QMouseEvent insideRelease = release(inside);
    QMouseEvent rightRelease(QEvent::MouseButtonRelease, inside, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    // The order matters, as the model is not reset between cases: the release on the box turns row
    // 0 to Checked and the space key turns it back to Unchecked. Row 1 starts as Checked and must
    // stay so.
    const Case cases[] = {
        {"release outside the box", 0, &outsideRelease, false, Qt::Unchecked},
        {"right button", 0, &rightRelease, false, Qt::Unchecked},
        {"release on the box", 0, &insideRelease, true, Qt::Checked},
        {"space", 0, &space, true, Qt::Unchecked},
        {"another key", 0, &letter, false, Qt::Unchecked},
        {"not user-checkable", 1, &insideRelease, false, Qt::Checked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex index = model.index(c.row, 0);
        EXPECT_EQ(delegate.editorEvent(c.event, &model, option, index), c.handled);
        EXPECT_EQ(index.data(Qt::CheckStateRole).toInt(), c.after);
    }
    // The box is toggled in place, so no editor widget is opened over the cell.
    EXPECT_EQ(delegate.createEditor(nullptr, option, model.index(0, 0)), nullptr);
}

TEST(DefaultDelegate, EditorFillsTheCell)
{
    QStandardItemModel model(1, 1);
    theme::DefaultDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(10, 20, 130, 30);
    QLineEdit editor;
    delegate.updateEditorGeometry(&editor, option, model.index(0, 0));
    EXPECT_EQ(editor.geometry(), option.rect);
    EXPECT_GE(delegate.sizeHint(option, model.index(0, 0)).height(), QFontMetrics(option.font).height());
}

TEST(WidgetStatePreserve, HeaderStateSurvivesUnderItsKey)
{
    // Builds equal dialogs, with the same object name and three columns, so the key is the only
    // thing that differs in the last check.
    auto makeDialog = [] {
        auto dialog = std::make_unique<QDialog>();
        auto *view = new QTableView(dialog.get());
        view->setObjectName(QStringLiteral("tableSchemaView"));
        view->setModel(new QStandardItemModel(1, 3, view));
        (new QVBoxLayout(dialog.get()))->addWidget(view);
        return dialog;
    };
    auto header = [](QDialog &dialog) {
        return dialog.findChild<QTableView *>()->horizontalHeader();
    };
    {
        // This dialog is shown, resized, hidden and destroyed before the second one exists, so the
        // width of 211 can only come from what was stored.
        auto first = makeDialog();
        new gui::WidgetStatePreserve(first.get(), QStringLiteral("TableSchemaTest"));
        first->show();
        header(*first)->resizeSection(1, 211);
        first->hide();
    }
    auto second = makeDialog();
    new gui::WidgetStatePreserve(second.get(), QStringLiteral("TableSchemaTest"));
    // The second dialog is not shown: the stored width must be applied as soon as the preserving
    // object is made.
    EXPECT_EQ(header(*second)->sectionSize(1), 211);

    auto other = makeDialog();
    // Measured before the preserving object is attached, as the width that a key with nothing
    // stored must leave alone.
    const int defaultSize = header(*other)->sectionSize(1);
    new gui::WidgetStatePreserve(other.get(), QStringLiteral("AnotherKey"));
    EXPECT_EQ(header(*other)->sectionSize(1), defaultSize);
}

TEST(OrvexButton, ShowsAndAnnouncesItsCoordinateSystem)
{
    gui::OrvexButton button;
    button.setText(QStringLiteral("Проекция..."));
    QSignalSpy updated(&button, &gui::OrvexButton::coordSystemUpdated);
    const auto system = std::make_shared<cs::CoordSystem>();
    system->setDescription(QStringLiteral("Меркатор"));
    button.setCoordSystem(system);
    EXPECT_EQ(button.coordSystem(), system);
    EXPECT_EQ(button.text(), system->description());
    // Without a system the button goes back to the text it had before the first one was set.
    // Clearing is announced as well, hence two signals.
    button.setCoordSystem(nullptr);
    EXPECT_EQ(button.text(), QStringLiteral("Проекция..."));
    EXPECT_EQ(updated.count(), 2);
}
