/*
 * Checks the editor of a style made of several parts, one per geometry class, where each part has
 * a button that opens a page of its own. The fixture registers a page for points but none for
 * lines, so a single collection covers a part that can be edited and one that cannot. A scripted
 * answerer recolours the point inside the dialog and then accepts or rejects. The tests follow
 * that colour from the page into the editor's copy, and make sure it never reaches the collection
 * the caller passed in.
 */
#include <norvia/gui/AnsweredDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/gui/StyleCollectionEditor.h>
#include <norvia/gui/StyledButton.h>

#include <norvia/Core.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/SimpleStyles.h>

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// Has no controls, so there is nothing to refresh; the answerer changes the page's style directly.
class PointPage : public gui::StyleWidgetTemplate<render::PointStyleImpl>
{
public:
    using gui::StyleWidgetTemplate<render::PointStyleImpl>::StyleWidgetTemplate;
    QString widgetName() const override { return QStringLiteral("point"); }

protected:
    void updateWidgetData(bool) override {}
};

// A collection of a red point and a green line, and a core whose only style
// page is the point page; the answerer plays the user on that page.
class CollectionEditor : public ::testing::Test
{
protected:
    CollectionEditor()
    {
        core.extensionManager()->addExtension(new gui::StyleWidgetExtensionTemplate<render::PointStyleImpl, PointPage>);
        const auto &manager = render::GeometryStyleManager::instance();
        // The point goes in before the line, and the tests count on that order: part 0 is the
        // point, part 1 the line.
        given->setStyle(manager.geometryStyleClass(render::PointGeometryClass::Id),
                        std::make_shared<render::PointStyleImpl>(Qt::red));
        given->setStyle(manager.geometryStyleClass(render::LinearGeometryClass::Id),
                        std::make_shared<render::LineStringStyleImpl>(Qt::green));
    }

    // Answers the part's dialog with `button`, after setting the page's point to blue.
    gui::ScopedDialogAnswerer userRecolours(int button)
    {
        return gui::ScopedDialogAnswerer([this, button](const gui::DialogRequest &request) {
            // One title per dialog, so the length of this list is also the number of dialogs
            // opened.
            requests.append(request.title);
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<gui::AnsweredDialog *>(top))
                    if (auto *page = top->findChild<PointPage *>())
                        page->typedStyle()->setColor(Qt::blue);
            gui::DialogAnswer answer;
            answer.button = button;
            return answer;
        });
    }

    // Reads the editor's own copy, not the given collection. Without a point part it returns an
    // invalid colour, which equals neither the red nor the blue the tests expect.
    QColor editedPointColour() const
    {
        const auto point = std::dynamic_pointer_cast<render::PointStyleImpl>(
            editor.typedStyle()->style(QString::fromLatin1(render::PointGeometryClass::Id)));
        return point ? point->color() : QColor();
    }

    // Declared before the editor, so it is there first and is destroyed after it.
    Core core;
    std::shared_ptr<render::CollectionStyle> given = std::make_shared<render::CollectionStyle>();
    gui::StyleCollectionEditor editor;
    QStringList requests;
};

} // namespace

TEST_F(CollectionEditor, ShowsOneNamedButtonPerPartInTheCollectionsOrder)
{
    editor.setStyle(given);
    const QList<gui::StyledButton *> buttons = editor.partButtons();
    ASSERT_EQ(buttons.size(), 2);
    auto *layout = qobject_cast<QFormLayout *>(editor.layout());
    ASSERT_NE(layout, nullptr);
    for (int row = 0; row < 2; ++row) {
        // A failed check inside the loop then names the row it belongs to.
        SCOPED_TRACE(row);
        const render::ClassStylePair &part = given->classStylePairs()[row];
        EXPECT_EQ(buttons[row]->geometryClass(), part.first);
        EXPECT_TRUE(buttons[row]->style()->isEqual(part.second.get()));
        EXPECT_NE(buttons[row]->style(), part.second) << "the page shows its own copy";
        EXPECT_TRUE(buttons[row]->isEnabled());
        auto *label = qobject_cast<QLabel *>(layout->itemAt(row, QFormLayout::LabelRole)->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), part.first->name());
    }

    // A second style replaces the rows; a read-only one disables them.
    auto single = std::make_shared<render::CollectionStyle>();
    // Takes the line, so the one remaining row cannot be a leftover of the old first row.
    single->setStyle(given->classStylePairs()[1].first, given->classStylePairs()[1].second);
    editor.setStyle(single, true);
    ASSERT_EQ(editor.partButtons().size(), 1);
    EXPECT_FALSE(editor.partButtons()[0]->isEnabled());
    // The layout found earlier is still in use and has to lose its old rows, not just hide them.
    EXPECT_EQ(layout->rowCount(), 1);

    // An empty collection is valid and leaves an empty form.
    editor.setStyle(std::make_shared<render::CollectionStyle>());
    EXPECT_TRUE(editor.partButtons().isEmpty());
    EXPECT_EQ(layout->rowCount(), 0);
}

TEST_F(CollectionEditor, AnAcceptedPartPageWritesThePartBackIntoTheCopyOnly)
{
    editor.setStyle(given);
    QSignalSpy changed(&editor, &gui::StyleWidget::styleChanged);
    const auto answerer = userRecolours(QDialog::Accepted);
    editor.partButtons()[0]->click();

    ASSERT_EQ(requests.size(), 1);
    // The dialog's title is the name of the part's geometry class, which tells the user which part
    // is open.
    EXPECT_EQ(requests[0], given->classStylePairs()[0].first->name());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(editedPointColour(), QColor(Qt::blue));
    // Copying the collection alone would not be enough: if both shared the point object, this one
    // would have turned blue too.
    const auto original = std::dynamic_pointer_cast<render::PointStyleImpl>(given->classStylePairs()[0].second);
    EXPECT_EQ(original->color(), QColor(Qt::red)) << "the caller's collection must stay as it was";
    // The edited point takes the place of the old one. Adding it as a new part would make three.
    EXPECT_EQ(editor.typedStyle()->classStylePairs().size(), 2);
}

TEST_F(CollectionEditor, ACancelledPartPageOrAPartWithoutPageChangesNothing)
{
    editor.setStyle(given);
    QSignalSpy changed(&editor, &gui::StyleWidget::styleChanged);
    {
        const auto answerer = userRecolours(QDialog::Rejected);
        editor.partButtons()[0]->click();
        // No page is registered for lines: no dialog at all.
        editor.partButtons()[1]->click();
    }
    // Two clicks but one title: the point's dialog was rejected, and the line's button opened
    // none.
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(editedPointColour(), QColor(Qt::red));
}
