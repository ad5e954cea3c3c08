// The text information pane on texts read from MIF files, as a user edits
// them, and the item properties extension that makes it.

#include <norvia/tabgui/TextGeometryInformationWidget.h>
#include <norvia/tabgui/TextItemPropertiesWidgetExtension.h>
#include <norvia/tabgui/TorvelTextStyleDataDialog.h>

#include "../../../tests/mif/MifKindsSupport.h"

#include <norvia/ServiceLocator.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/InformationWidgets.h>
#include <norvia/gui/SpinBox.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/MapProperties.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/style/OverrideTorvelTextStyle.h>
#include <norvia/style/TorvelTextStyleClass.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace norvia;
using mif_test::FamilyMifService;
using geometry::MifDocument;
using geometry::SerializableArray;

namespace {

// The first text of a MIF file with its style.
std::pair<std::shared_ptr<geometry::TextImpl>, std::shared_ptr<OverrideTorvelTextStyle>> firstText(const QString &name)
{
    const FamilyMifService mif;
    const MifDocument doc = mif.service().readFile(norvia::testing::testDataPath(QStringLiteral("tab/") + name));
    for (const SerializableArray &object : doc.objects) {
        // The geometry is expected as the first part of an object; empty objects and other
        // geometries are passed over.
        if (auto text = object.empty() ? nullptr : std::dynamic_pointer_cast<geometry::TextImpl>(object[0])) {
            std::shared_ptr<OverrideTorvelTextStyle> style;
            for (const auto &part : object)
                if (auto s = std::dynamic_pointer_cast<OverrideTorvelTextStyle>(part))
                    style = s;
            return {text, style};
        }
    }
    // Both pointers are null when the file holds no text, so callers test the text before they use
    // it.
    return {};
}

std::shared_ptr<geometry::TextImpl> madeText(const QString &characters, double angle)
{
    auto text = std::make_shared<geometry::TextImpl>(nullptr);
    text->setText(characters);
    // The box is laid out unturned, 40 wide and 8 high, and the angle is applied to it afterwards.
    text->defineByMBR(QRectF(10, 20, 40, 8), 0, 8);
    text->setAngle(angle, geometry::TextImpl::KeepCallout);
    return text;
}

// The members are public because the lambdas of PaneCase reach them through a TextPaneTest
// reference, which protected access would not allow even inside a TEST_F body.
class TextPaneTest : public ::testing::Test
{
public:
    void show(const std::shared_ptr<geometry::TextImpl> &text, const std::shared_ptr<OverrideTorvelTextStyle> &style = {})
    {
        // Kept as the reference for later checks. They compare it with the rebuilt text, so the
        // pane must not alter this object.
        shown = text;
        // A new pane for each text, so no typed value, direction or signal connection carries over
        // from the previous one. Pointers to its child controls are void after this.
        pane = std::make_unique<TextGeometryInformationWidget>();
        pane->show();
        pane->setGeometry(text, text);
        // Without a style the pane is left with whatever it starts with.
        if (style)
            pane->setGeometryStyle(style);
    }

    template <class T>
    T *child(const char *name) const
    {
        auto *found = pane->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    double shownAngle() const { return child<gui::DoubleSpinBox>("angleValue")->value(); }
    // Types key by key without pressing Return, so the pane has to follow the keystrokes
    // themselves. What the number means depends on the direction: by default 300 gives a text at
    // 360 - 300 = 60 degrees, with KeepOrdinate it is the text's own angle.
    void typeAngle(const QString &text)
    {
        auto *edit = child<gui::DoubleSpinBox>("angleValue")->findChild<QLineEdit *>();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    QPlainTextEdit &editor() const { return *child<QPlainTextEdit>("textEditor"); }

    std::shared_ptr<geometry::TextImpl> rebuilt()
    {
        // Built from the present state of the pane's controls, so call it after the edits. A pane
        // without a text gives null, which counts as a failure.
        auto g = std::dynamic_pointer_cast<geometry::TextImpl>(pane->transformedGeometry());
        EXPECT_NE(g, nullptr);
        return g;
    }

    std::unique_ptr<TextGeometryInformationWidget> pane = std::make_unique<TextGeometryInformationWidget>();
    std::shared_ptr<geometry::TextImpl> shown;
};

TEST_F(TextPaneTest, ReadTextsShowTheirCharactersStartAndAngle)
{
    const auto [text, style] = firstText(QStringLiteral("all_geoms.mif"));
    ASSERT_NE(text, nullptr);
    show(text, style);
    EXPECT_EQ(pane->text(), QStringLiteral("text"));
    EXPECT_EQ(child<gui::PointInformationWidget>("startPointWidget")->pos(), text->startPoint());
    // Map y runs down the screen until the dialog says otherwise.
    EXPECT_DOUBLE_EQ(shownAngle(), 330);
    EXPECT_FALSE(pane->geometryIsChanged());
    EXPECT_EQ(pane->styleData().textRendererRef().fontRef().family(), QStringLiteral("bla"));

    // The second file checks that Cyrillic characters arrive intact from the reader through to the
    // pane.
    const auto [cyrillic, cyrillicStyle] = firstText(QStringLiteral("win1251_text.mif"));
    ASSERT_NE(cyrillic, nullptr);
    show(cyrillic, cyrillicStyle);
    EXPECT_EQ(pane->text(), QStringLiteral("Поле"));
    EXPECT_FALSE(pane->geometryIsChanged());
}

// One edge case: the text shown, what the user does, and what follows.
struct PaneCase
{
    const char *what;
    // A function rather than a ready text, so each case builds its own just before it is shown.
    std::function<std::shared_ptr<geometry::TextImpl>()> text;
    std::function<void(TextPaneTest &)> act;
    // What geometryIsChanged() must say after the action; before it, the answer has to be false in
    // each case.
    bool changed;
    // May be empty when the changed flag says enough; the loop tests for that before the call.
    std::function<void(TextPaneTest &)> check;
};

TEST_F(TextPaneTest, EdgeCasesOfEditing)
{
    const PaneCase cases[] = {
        {"almost a whole turn shows 0 and is no change", [] { return madeText(QStringLiteral("abc"), 0.0004); },
         [](TextPaneTest &) {}, false,
         [](TextPaneTest &t) {
             // The mirrored angle is 360 - 0.0004 = 359.9996, which three decimals round to
             // 360.000; the pane shows that full turn as 0.
             EXPECT_EQ(t.shownAngle(), 0);
             // The rebuilt text keeps 0.0004 and not the rounded 0 on display.
             EXPECT_DOUBLE_EQ(t.rebuilt()->angle(), t.shown->angle());
         }},
        {"typed 0 at almost a whole turn is no change", [] { return madeText(QStringLiteral("abc"), 0.0004); },
         [](TextPaneTest &t) { t.typeAngle(QStringLiteral("0")); }, false, {}},
        {"direction flag false shows 330 for 30", [] { return madeText(QStringLiteral("abc"), 30); },
         [](TextPaneTest &) {}, false, [](TextPaneTest &t) { EXPECT_DOUBLE_EQ(t.shownAngle(), 330); }},
        {"direction flag true shows 30 again", [] { return madeText(QStringLiteral("abc"), 30); },
         [](TextPaneTest &t) { t.pane->setDirection(gui::MapToScreenTransform::KeepOrdinate); }, false,
         [](TextPaneTest &t) {
             // The direction changes only how the angle is displayed: 330 becomes 30 while the
             // text stays at 30, hence no change is reported.
             EXPECT_DOUBLE_EQ(t.shownAngle(), 30);
             EXPECT_NEAR(t.rebuilt()->angle(), 30, 1e-9);
         }},
        {"an untouched angle of more decimals than shown is no change",
         [] { return madeText(QStringLiteral("abc"), 12.34567); }, [](TextPaneTest &) {}, false,
         [](TextPaneTest &t) {
             // 360 - 12.34567 = 347.65433, shown with three decimals as 347.654.
             EXPECT_NEAR(t.shownAngle(), 347.654, 1e-9);
             // Converting the displayed number back would give 12.346, so an untouched angle has
             // to come from the original text.
             EXPECT_DOUBLE_EQ(t.rebuilt()->angle(), t.shown->angle());
             // A far corner reveals a tiny turn. An error of 0.00033 degrees shifts a point 40
             // units away by about 0.0002, well above the tolerance.
             QPointF end = t.shown->bottomRight();
             // Inside a lambda a failed ASSERT leaves the lambda only; the loop goes on with the
             // next case.
             ASSERT_TRUE(t.pane->geometryTransform(nullptr)->mapPoint(end));
             EXPECT_NEAR(end.x(), t.shown->bottomRight().x(), 1e-9);
             EXPECT_NEAR(end.y(), t.shown->bottomRight().y(), 1e-9);
         }},
        {"a typed angle is taken as typed", [] { return madeText(QStringLiteral("abc"), 12.34567); },
         [](TextPaneTest &t) { t.typeAngle(QStringLiteral("300")); }, true,
         [](TextPaneTest &t) { EXPECT_NEAR(t.rebuilt()->angle(), 60, 1e-9); }},
        {"a typed tab becomes a space", [] { return madeText(QStringLiteral("abc"), 0); },
         [](TextPaneTest &t) {
             // Puts the tab behind the last character, so the expected text is abc and one space.
             t.editor().moveCursor(QTextCursor::End);
             QTest::keyClick(&t.editor(), Qt::Key_Tab);
         },
         true, [](TextPaneTest &t) { EXPECT_EQ(t.pane->text(), QStringLiteral("abc ")); }},
        {"a pasted control character is dropped and the cursor stays on its character",
         [] { return madeText(QStringLiteral("abcd"), 0); },
         [](TextPaneTest &t) {
             QTextCursor cursor = t.editor().textCursor();
             // Between b and c, so that the text after the cursor can show whether the position
             // slips.
             cursor.setPosition(2);
             // textCursor() returns a copy, so the new position takes effect only when it is set
             // back.
             t.editor().setTextCursor(cursor);
             // Y is not a hex digit, so the escape ends after 01 and the string has three
             // characters.
             t.editor().insertPlainText(QStringLiteral("X\x01Y"));
         },
         true,
         [](TextPaneTest &t) {
             EXPECT_EQ(t.pane->text(), QStringLiteral("abXYcd"));
             // Three characters inserted at 2 would put the cursor at 5; one of them is dropped,
             // so it belongs at 4, still in front of c.
             EXPECT_EQ(t.editor().textCursor().position(), 4);
             EXPECT_EQ(t.rebuilt()->text(), QStringLiteral("abXYcd"));
         }},
        {"a box that only moves moves the start point", [] { return madeText(QStringLiteral("abc"), 30); },
         [](TextPaneTest &t) {
             const QRectF box = t.shown->boundingRect();
             // Shifts the box by 5 and -3 and keeps its size, so neither the angle nor the scale
             // may react.
             t.pane->setBoundingBox(box.translated(5, -3), gui::SizeRule::Width);
         },
         true,
         [](TextPaneTest &t) {
             const QPointF moved = t.child<gui::PointInformationWidget>("startPointWidget")->pos();
             EXPECT_NEAR(moved.x(), t.shown->startPoint().x() + 5, 1e-9);
             EXPECT_NEAR(moved.y(), t.shown->startPoint().y() - 3, 1e-9);
             EXPECT_DOUBLE_EQ(t.shownAngle(), 330);
             // The width is the same as before, so the ratio of new to old width is exactly 1.
             EXPECT_EQ(t.pane->formExtension()->property("scaleSizeFactor").toDouble(), 1.0);
             EXPECT_NEAR(t.rebuilt()->width(), t.shown->width(), 1e-9);
         }},
        {"a box twice as wide doubles the text", [] { return madeText(QStringLiteral("abc"), 0); },
         [](TextPaneTest &t) {
             QRectF box = t.shown->boundingRect();
             // Only the width of the box is doubled. Under SizeRule::Width the factor comes from
             // the width, and the height of the text must follow it although the box's height
             // stayed the same.
             box.setWidth(2 * box.width());
             t.pane->setBoundingBox(box, gui::SizeRule::Width);
         },
         true,
         [](TextPaneTest &t) {
             EXPECT_NEAR(t.pane->formExtension()->property("scaleSizeFactor").toDouble(), 2, 1e-9);
             const auto text = t.rebuilt();
             EXPECT_NEAR(text->width(), 2 * t.shown->width(), 1e-9);
             EXPECT_NEAR(text->height(), 2 * t.shown->height(), 1e-9);
             // The text grows away from its left edge, which stays in place.
             EXPECT_NEAR(text->boundingRect().left(), t.shown->boundingRect().left(), 1e-9);
         }},
    };
    for (const PaneCase &c : cases) {
        SCOPED_TRACE(c.what);
        show(c.text());
        // Showing a text must not count as an edit; otherwise the flag checked after the action
        // would prove nothing.
        EXPECT_FALSE(pane->geometryIsChanged());
        c.act(*this);
        EXPECT_EQ(pane->geometryIsChanged(), c.changed);
        if (c.check)
            c.check(*this);
    }
}

TEST_F(TextPaneTest, UntouchedPaneGivesTheTextBack)
{
    for (const char *file : {"all_geoms.mif", "win1251_text.mif"}) {
        const auto [text, style] = firstText(QString::fromLatin1(file));
        ASSERT_NE(text, nullptr) << file;
        show(text, style);
        EXPECT_FALSE(pane->geometryIsChanged()) << file;
        const auto back = rebuilt();
        // Compares the geometry; the characters are checked separately below.
        EXPECT_TRUE(back->isGeometryEqual(*text)) << file;
        EXPECT_EQ(back->text(), text->text());
    }
}

// The style dialog, answered as a user would.
class StyleDialogAnswer
{
public:
    // Dialogs are answered for as long as this object lives, so it must exist before the click
    // that opens one. The edit runs for a rejected dialog too, which lets a test make a change and
    // then cancel it.
    explicit StyleDialogAnswer(const std::function<void(gui::TorvelTextStyleDataDialog &)> &edit, bool accept = true)
        : m_answerer([edit, accept](const gui::DialogRequest &) {
              // The request is not used to find the dialog, so it is looked up by type among the
              // top-level widgets.
              for (QWidget *w : QApplication::topLevelWidgets())
                  if (auto *dialog = qobject_cast<gui::TorvelTextStyleDataDialog *>(w))
                      edit(*dialog);
              gui::DialogAnswer answer;
              answer.button = accept ? QDialog::Accepted : QDialog::Rejected;
              return answer;
          })
    {
    }

private:
    gui::ScopedDialogAnswerer m_answerer;
};

void clickBold(gui::TorvelTextStyleDataDialog &dialog)
{
    // Shown first so that the layout gives the check box its real size before the click position
    // is computed.
    dialog.show();
    auto *bold = dialog.findChild<QCheckBox *>(QStringLiteral("boldCheck"));
    // Aims near the left edge at half height, where the indicator is. The default position is the
    // centre of the widget, which can lie beyond the label of a wide check box and then toggles
    // nothing.
    QTest::mouseClick(bold, Qt::LeftButton, {}, QPoint(8, bold->height() / 2));
}

TEST_F(TextPaneTest, StyleDialogAcceptedUnchangedEmitsNothing)
{
    const auto [text, style] = firstText(QStringLiteral("win1251_text.mif"));
    show(text, style);
    // The spies cover both rounds: a dialog accepted without an edit, and one in which bold was
    // clicked but then cancelled.
    QSignalSpy styles(pane.get(), &gui::GeometryInformation::styleChanged);
    QSignalSpy geometries(pane.get(), &gui::GeometryInformationWidget::geometryChanged);
    {
        const StyleDialogAnswer answer([](gui::TorvelTextStyleDataDialog &) {});
        QTest::mouseClick(child<QPushButton>("textStyleButton"), Qt::LeftButton);
    }
    {
        // The dialog's own data does change here, so this shows that a rejected dialog hands
        // nothing to the pane.
        const StyleDialogAnswer answer(clickBold, false);
        QTest::mouseClick(child<QPushButton>("textStyleButton"), Qt::LeftButton);
    }
    EXPECT_EQ(styles.count(), 0);
    EXPECT_EQ(geometries.count(), 0);
    EXPECT_FALSE(pane->geometryIsChanged());
}

TEST_F(TextPaneTest, StyleThatChangesTheNaturalSizeIsAChange)
{
    const auto [text, style] = firstText(QStringLiteral("win1251_text.mif"));
    show(text, style);
    QSignalSpy styles(pane.get(), &gui::GeometryInformation::styleChanged);
    QSignalSpy geometries(pane.get(), &gui::GeometryInformationWidget::geometryChanged);
    {
        // Bold letters have another natural width, so this one style edit has to announce a
        // geometry change as well.
        const StyleDialogAnswer answer(clickBold);
        QTest::mouseClick(child<QPushButton>("textStyleButton"), Qt::LeftButton);
    }
    EXPECT_EQ(styles.count(), 1);
    ASSERT_EQ(geometries.count(), 1);
    EXPECT_TRUE(geometries.first().first().toBool());
    // The characters are the same; the changed style alone makes the text count as changed.
    EXPECT_TRUE(pane->textChanged());
    EXPECT_TRUE(pane->geometryIsChanged());
    const auto *edited = dynamic_cast<const OverrideTorvelTextStyle *>(pane->style().get());
    ASSERT_NE(edited, nullptr);
    EXPECT_GT(edited->data().textRendererRef().fontRef().weight(), 57);
}

TEST_F(TextPaneTest, TypingIntoAnEmptyTextGivesAFiniteBox)
{
    auto empty = madeText(QString(), 0);
    show(empty);
    // The premise of the test: with an old width of 0, a scale taken as new width over old would
    // not be finite.
    ASSERT_EQ(pane->initialTextSize().width(), 0);
    editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor(), QStringLiteral("wide text"));
    const auto text = rebuilt();
    EXPECT_TRUE(std::isfinite(text->width()));
    EXPECT_TRUE(std::isfinite(text->height()));
    // The height is the only usable measure of the old text, so it is kept and the width follows
    // from the new characters.
    EXPECT_NEAR(text->height(), empty->height(), 1e-9);
    EXPECT_GT(text->width(), text->height());
    EXPECT_TRUE(std::isfinite(text->boundingRect().width()));
}

TEST_F(TextPaneTest, TransformTurnsAboutTheStartAndMovesWithIt)
{
    // The transform the dialog applies must land where the rebuilt text lies, either way the map's y runs.
    for (const auto direction : {gui::MapToScreenTransform::RevertOrdinate, gui::MapToScreenTransform::KeepOrdinate}) {
        SCOPED_TRACE(int(direction));
        show(madeText(QStringLiteral("abc"), 30));
        // Set before the angle is typed, because it decides what 75 means: 285 degrees for the
        // text with RevertOrdinate, 75 with KeepOrdinate.
        pane->setDirection(direction);
        typeAngle(QStringLiteral("75"));
        child<gui::PointInformationWidget>("startPointWidget")->moveBy(QPointF(3, 4));
        const auto text = rebuilt();
        const auto transform = pane->geometryTransform(nullptr);
        // Two points settle a turn plus a shift: the start point checks the move by (3, 4), the
        // far corner checks the turn about it.
        for (const auto &[from, to] : {std::pair{shown->startPoint(), text->startPoint()},
                                       std::pair{shown->bottomRight(), text->bottomRight()}}) {
            // mapPoint changes its argument in place, so it works on a copy.
            QPointF p = from;
            ASSERT_TRUE(transform->mapPoint(p));
            EXPECT_NEAR(p.x(), to.x(), 1e-9);
            EXPECT_NEAR(p.y(), to.y(), 1e-9);
        }
    }
}

TEST_F(TextPaneTest, ReadOnlyPaneKeepsItsControlsFromEditing)
{
    show(madeText(QStringLiteral("abc"), 0));
    pane->setEditable(false);
    EXPECT_TRUE(editor().isReadOnly());
    EXPECT_TRUE(child<gui::DoubleSpinBox>("angleValue")->isReadOnly());
    EXPECT_FALSE(child<gui::PointInformationWidget>("startPointWidget")->isEditable());
    // The roles describe the kind of pane, so they stay true even while it is read-only.
    EXPECT_EQ(pane->flags(gui::RoleFlags::EditsOwnStyle), QVariant(true));
    EXPECT_EQ(pane->flags(gui::RoleFlags::FitsBoundingBox), QVariant(true));
    // A role the pane does not answer gives an invalid QVariant, which is distinct from false.
    EXPECT_FALSE(pane->flags(gui::RoleFlags(7)).isValid());
}

TEST(TextPaneWithoutText, OtherGeometriesLeaveItEmpty)
{
    TextGeometryInformationWidget pane;
    auto rect = std::make_shared<geometry::RectangleImpl>(nullptr, QRectF(0, 0, 1, 1));
    pane.setGeometry(rect, rect);
    // A geometry that is not a text is not held at all: there is nothing to change and nothing to
    // rebuild.
    EXPECT_FALSE(pane.geometryIsChanged());
    EXPECT_EQ(pane.transformedGeometry(), nullptr);
    EXPECT_TRUE(pane.text().isEmpty());
    // A style of another kind is ignored.
    pane.setGeometryStyle(std::make_shared<render::PointStyleImpl>());
    // Still equal to default data, so the foreign style has left no trace.
    EXPECT_TRUE(pane.styleData().isEqual(TorvelTextStyleData()));
}

TEST(TextPaneForm, AngleRangeAndTexts)
{
    TextGeometryInformationWidget pane;
    auto *angle = pane.findChild<gui::DoubleSpinBox *>(QStringLiteral("angleValue"));
    // A full turn either way, so negative angles can be typed as well.
    EXPECT_EQ(angle->minimum(), -360);
    EXPECT_EQ(angle->maximum(), 360);
    EXPECT_EQ(angle->decimals(), 3);
    EXPECT_EQ(pane.findChild<QPushButton *>(QStringLiteral("textStyleButton"))->text(), QStringLiteral("Стиль текста"));
    // The pane is never shown here, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the extension would appear together with the pane.
    EXPECT_FALSE(pane.formExtension()->isVisibleTo(&pane));
    // The factor can be read before any geometry is set and starts neutral.
    EXPECT_EQ(pane.formExtension()->property("scaleSizeFactor").toDouble(), 1.0);
    EXPECT_EQ(pane.minimumSize(), QSize(300, 200));
}

// The extension and its wrapper, as the item properties dialog uses them.
class TextExtensionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The locator gets the address of a member of this fixture, which is why TearDown has to
        // take it out before the fixture is destroyed.
        serviceLocator.add<gui::ItemPropertiesWidgetRegistry>(&registry);
        registry.registerExtension(&extension);
        // Gives the manager the text style class, which the test of an item without a style
        // depends on.
        styles.registerClass(std::make_shared<TorvelTextStyleClass>());
    }
    void TearDown() override { serviceLocator.remove<gui::ItemPropertiesWidgetRegistry>(&registry); }

    gui::ItemPropertiesWidgetRegistry registry;
    gui::TextItemPropertiesWidgetExtension extension;
    render::GeometryStyleManager styles;
};

TEST_F(TextExtensionTest, ServesTextsOnly)
{
    EXPECT_TRUE(extension.supports(typeid(geometry::TextImpl)));
    EXPECT_FALSE(extension.supports(typeid(geometry::RectangleImpl)));
    EXPECT_FALSE(extension.supports(typeid(geometry::EllipseImpl)));
    // The base class is refused too: support is meant for the text type and does not extend to
    // geometries in general.
    EXPECT_FALSE(extension.supports(typeid(geometry::Geometry)));
    const auto rect = std::make_shared<gui::Item>(std::make_shared<geometry::RectangleImpl>(nullptr, QRectF(0, 0, 1, 1)),
                                                  nullptr);
    // create() checks the item itself and gives null for a rectangle, so a caller must expect
    // null.
    EXPECT_EQ(extension.create(rect, render::MapProperties(), cs::LinearUnit(), styles), nullptr);
}

TEST_F(TextExtensionTest, ItemStyleReachesThePane)
{
    const auto [text, style] = firstText(QStringLiteral("win1251_text.mif"));
    // The caller owns the page that create() returns.
    const std::unique_ptr<gui::ItemPropertiesWidget> page(
        extension.create(std::make_shared<gui::Item>(text, style), render::MapProperties(), cs::LinearUnit(), styles));
    ASSERT_NE(page, nullptr);
    auto *pane = qobject_cast<TextGeometryInformationWidget *>(page->pane());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->text(), QStringLiteral("Поле"));
    EXPECT_TRUE(page->style()->isEqual(style.get()));

    // Style edits in the pane reach the page.
    QSignalSpy changes(page.get(), &gui::ItemPropertiesWidget::styleChanged);
    {
        const StyleDialogAnswer answer(clickBold);
        QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("textStyleButton")), Qt::LeftButton);
    }
    // Bold changes the natural size too, yet the page passes on a single style change.
    EXPECT_EQ(changes.count(), 1);
    // Also shows that the item's style object was not edited in place; otherwise the two would
    // still be equal.
    EXPECT_FALSE(page->style()->isEqual(style.get()));
}

TEST_F(TextExtensionTest, NullItemStyleTakesTheTextClassDefault)
{
    const auto [text, style] = firstText(QStringLiteral("win1251_text.mif"));
    const std::unique_ptr<gui::ItemPropertiesWidget> page(
        extension.create(std::make_shared<gui::Item>(text, nullptr), render::MapProperties(), cs::LinearUnit(), styles));
    ASSERT_NE(page, nullptr);
    const auto *pageStyle = dynamic_cast<const OverrideTorvelTextStyle *>(page->style().get());
    ASSERT_NE(pageStyle, nullptr);
    // The item came without a style, yet the page has one, equal to freshly constructed text style
    // data.
    EXPECT_TRUE(pageStyle->data().isEqual(TorvelTextStyleData()));
}

TEST(TextGeometryStyleWrapper, OtherPanesGiveNoStyle)
{
    // The smallest pane that can be instantiated, and not a text pane, so the wrapper finds no
    // style to read from it.
    struct OtherPane : gui::GeometryInformation
    {
        bool geometryIsChanged() const override { return false; }
        geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &) const override { return nullptr; }
        void init_impl() override {}
    } other;
    const render::GeometryStyleManager styles;
    const gui::TextGeometryStyleWrapper wrapper(&other, std::make_shared<OverrideTorvelTextStyle>(), styles);
    // The style passed to the constructor is not used as a fallback for a foreign pane.
    EXPECT_EQ(wrapper.style(), nullptr);
    EXPECT_FALSE(wrapper.hasChangeCallback());
}

} // namespace

namespace {

// A text edited in the pane, written by our MIF writer, as GDAL reads it.
TEST_F(TextPaneTest, GdalReadsTheEditedText)
{
    struct Case
    {
        const char *file;
        const char *typed; // replaces the characters
        const char *angle; // typed with the map's y up
    };
    // Angles up to 180: beyond, GDAL places the anchor of a read text elsewhere along y.
    const Case cases[] = {{"win1251_text.mif", "Новое поле", "45"}, {"all_geoms.mif", "text 2", "0"},
                          {"all_geoms.mif", "наклон", "120"}};
    const FamilyMifService mif;
    QStringList clauses;
    std::vector<std::shared_ptr<geometry::TextImpl>> edited;
    for (const Case &c : cases) {
        const auto [text, style] = firstText(QString::fromLatin1(c.file));
        show(text, style);
        // With y up, the typed number is the text's own angle, so it can be compared directly with
        // the one GDAL reports.
        pane->setDirection(gui::MapToScreenTransform::KeepOrdinate);
        // Cyrillic comes in as a paste: the test's key clicks know Latin keys only.
        editor().selectAll();
        // Replaces the selected characters and goes through the same path as a paste.
        editor().insertPlainText(QString::fromUtf8(c.typed));
        typeAngle(QString::fromLatin1(c.angle));
        ASSERT_TRUE(pane->geometryIsChanged());
        // Kept for the anchor check at the end, as the next round replaces the pane.
        edited.push_back(rebuilt());
        // Pairs the rebuilt geometry with the pane's style, which makes one MIF clause per text,
        // in the order of the cases.
        clauses << mif.service().save(SerializableArray{edited.back(), pane->style()});
    }
    const QString dir = norvia::testing::newScratchDir();
    QFile mifFile(dir + QStringLiteral("/texts.mif"));
    ASSERT_TRUE(mifFile.open(QIODevice::WriteOnly));
    // The declared charset must match the toUtf8() below, or the Cyrillic characters would be read
    // wrongly.
    mifFile.write("Version 300\nCharset \"UTF-8\"\nDelimiter \",\"\nColumns 1\n  id Integer\nData\n\n");
    mifFile.write(clauses.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Closed so that the buffered text is on disk before GDAL opens the file.
    mifFile.close();
    QFile midFile(dir + QStringLiteral("/texts.mid"));
    ASSERT_TRUE(midFile.open(QIODevice::WriteOnly));
    // One row for each text, holding its id column. A further case needs a further row here.
    midFile.write("1\n2\n3\n");
    midFile.close();

    const auto rows = norvia::testing::readGdalRows(mifFile.fileName());
    ASSERT_TRUE(rows.has_value());
    // Rows are matched to cases by index below, so the counts have to agree first.
    ASSERT_EQ(rows->size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].typed);
        const QString style = (*rows)[i].style;
        EXPECT_TRUE(style.contains(QStringLiteral("t:\"%1\"").arg(QString::fromUtf8(cases[i].typed)))) << style.toStdString();
        // Takes the number after a: in the style string. It must be there for the unturned text as
        // well, since the angle 0 is also checked.
        const QRegularExpression angle(QStringLiteral("a:([-0-9.]+)"));
        const QRegularExpressionMatch m = angle.match(style);
        ASSERT_TRUE(m.hasMatch()) << style.toStdString();
        EXPECT_NEAR(m.captured(1).toDouble(), QString::fromLatin1(cases[i].angle).toDouble(), 1e-3);
        // GDAL anchors a text at the start of its base line on the map, our box's corner 0.
        const QPointF anchor = edited[i]->topLeft();
        // GDAL gives a text as a point, so the minimum of its envelope is the point itself.
        EXPECT_NEAR((*rows)[i].envelope.MinX, anchor.x(), 1e-6) << (*rows)[i].wkt.toStdString();
        EXPECT_NEAR((*rows)[i].envelope.MinY, anchor.y(), 1e-6) << (*rows)[i].wkt.toStdString();
    }
}

} // namespace
