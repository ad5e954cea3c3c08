// The fields a dialog is made of: the password fields join their dialog
// and keep the password masked, the square rectangle fields keep both
// extents equal, and the coordinate edit writes its own form on request.

#include <norvia/gui/BoundingRectWidget.h>
#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/gui/PasswordDialog.h>
#include <norvia/gui/PasswordWidget.h>

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace norvia;

TEST(PasswordFields, JoinTheirDialogsLayoutAndKeepThePasswordMasked)
{
    QDialog bare;
    // The fields are a child of the dialog and live on the stack. Declared after it, they are
    // destroyed first and leave their parent; in the other order the dialog would delete an object
    // it may not delete.
    gui::PasswordWidget fields(QStringLiteral("gis"), &bare);
    ASSERT_TRUE(bare.layout());
    // A dialog without a layout gets one, with the fields as its first entry.
    EXPECT_EQ(bare.layout()->itemAt(0)->widget(), &fields);
    EXPECT_EQ(fields.userName(), QStringLiteral("gis"));

    QDialog laidOut;
    auto *layout = new QVBoxLayout(&laidOut);
    layout->addWidget(new QLabel(QStringLiteral("Сервер")));
    gui::PasswordWidget second(&laidOut);
    // An existing layout is kept and the fields are appended after the label.
    EXPECT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(1)->widget(), &second);
    EXPECT_TRUE(second.userName().isEmpty());

    QTest::keyClicks(fields.passwordEdit(), QStringLiteral("s3cret"));
    EXPECT_EQ(fields.password(), QStringLiteral("s3cret"));
    EXPECT_EQ(fields.passwordEdit()->echoMode(), QLineEdit::Password);
    // Only the display is masked; password() still gives the typed text.
    EXPECT_NE(fields.passwordEdit()->displayText(), QStringLiteral("s3cret"));
    fields.setPassword(QStringLiteral("other"));
    fields.setUserName(QStringLiteral("admin"));
    EXPECT_EQ(fields.password(), QStringLiteral("other"));
    EXPECT_EQ(fields.userEdit()->text(), QStringLiteral("admin"));
}

TEST(PasswordFields, TheAuthenticationDialogAsksThroughThem)
{
    gui::PasswordDialog dialog;
    auto *fields = dialog.findChild<gui::PasswordWidget *>();
    ASSERT_TRUE(fields);
    dialog.setUser(QStringLiteral("gis"));
    dialog.setPassword(QStringLiteral("pw"));
    EXPECT_EQ(fields->userName(), QStringLiteral("gis"));
    // The password edit is found by its object name, which therefore must not change.
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("lePassword"))->text(), QStringLiteral("pw"));
    EXPECT_EQ(dialog.password(), QStringLiteral("pw"));
}

TEST(RectangleFields, ASquareWidgetKeepsTheExtentsEqualAfterAnEdit)
{
    gui::BoundingRectWidget fields;
    fields.setRect(QRectF(0, 10, 100, 40));
    EXPECT_FALSE(fields.resultIsValidSquared());
    fields.setIsSquare(true);
    EXPECT_TRUE(fields.isSquare());
    // The width of 100 wins over the height of 40, so yMax moves from 50 to 110.
    EXPECT_EQ(fields.resultRect(), QRectF(0, 10, 100, 100)) << "turning it on squares the Y extent";

    struct Case
    {
        const char *field;
        const char *text;
        QRectF result;
    };
    // The cases build on one another, so their order matters. Starting from (0, 10, 100, 100),
    // xMax 50 makes both extents 50; yMax 30 makes the height 20 and the width follows; yMin -10
    // makes the height 40 and the width follows again. The unreadable text comes last, as it
    // leaves no rectangle to go on from.
    const Case cases[] = {
        {"xMax", "50", QRectF(0, 10, 50, 50)},
        {"yMax", "30", QRectF(0, 10, 20, 20)},
        {"yMin", "-10", QRectF(0, -10, 40, 40)},
        {"xMin", "x", QRectF()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        auto *edit = fields.findChild<QLineEdit *>(QString::fromLatin1(c.field));
        ASSERT_TRUE(edit);
        edit->setText(QString::fromLatin1(c.text));
        // setText() does not emit editingFinished, so the end of the edit is signalled by hand.
        emit edit->editingFinished();
        EXPECT_EQ(fields.resultRect(), c.result);
    }

    fields.setIsSquare(false);
    // Gives all four fields readable values again after the last case. With the square off, xMax
    // 30 then leaves the height at 10.
    fields.setRect(QRectF(0, 0, 10, 10));
    auto *xMax = fields.findChild<QLineEdit *>(QStringLiteral("xMax"));
    xMax->setText(QStringLiteral("30"));
    emit xMax->editingFinished();
    EXPECT_EQ(fields.resultRect(), QRectF(0, 0, 30, 10));
}

TEST(RectangleFields, TheUnitNameIsShownBesideTheFields)
{
    gui::BoundingRectWidget fields;
    fields.setUnitName(QStringLiteral("м"));
    EXPECT_EQ(fields.unitName(), QStringLiteral("м"));
    bool shown = false;
    for (QLabel *label : fields.findChildren<QLabel *>())
        shown = shown || label->text() == QStringLiteral("м");
    EXPECT_TRUE(shown);
}

TEST(CoordinateEdit, UpdateTextWritesTheValueInTheEditsForm)
{
    gui::CoordinateLineEdit edit;
    edit.setRange(-180, 180);
    edit.setDecimals(2);
    edit.setText(QStringLiteral("37 30 30"));
    // Read as degrees, minutes and seconds: 37 + 30/60 + 30/3600 = 37.508333.
    EXPECT_NEAR(edit.value(), 37.508333, 1e-6);
    edit.updateText();
    // Two decimals turn 37.508333 into 37.51, written with the decimal sign of the edit's locale.
    EXPECT_EQ(edit.text(), edit.locale().toString(37.51, 'f', 2));
    edit.setText(QStringLiteral("400"));
    edit.updateText();
    // 400 lies above the range, so its upper end of 180 is written.
    EXPECT_EQ(edit.text(), edit.locale().toString(180.0, 'f', 2)) << "the range holds";
}
