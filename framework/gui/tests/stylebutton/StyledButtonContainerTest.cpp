// Any button as a style button: it shows the held style's sample, a click
// edits the style in the page a plug-in registered for it, and only OK
// changes what the button holds.

#include <norvia/gui/AnsweredDialog.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/gui/StyledButtonContainer.h>

#include <norvia/Core.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/SimpleStyles.h>

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// The least page that can be registered for lines. It has no controls to refresh, and the tests
// write straight into the style it edits.
class LinePage : public gui::StyleWidgetTemplate<render::LineStringStyleImpl>
{
public:
    using gui::StyleWidgetTemplate<render::LineStringStyleImpl>::StyleWidgetTemplate;
    QString widgetName() const override { return QStringLiteral("line"); }

protected:
    void updateWidgetData(bool) override {}
};

// Pixels of the colour, give or take antialiasing.
int pixelsOf(const QPixmap &pixmap, const QColor &color)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may be off by up to 39, and nearly transparent pixels are left out. For
            // red, (230, 20, 20) counts, while (200, 20, 20) is 55 short and does not.
            count += pixel.alpha() > 200 && std::abs(pixel.red() - color.red()) < 40
                     && std::abs(pixel.green() - color.green()) < 40 && std::abs(pixel.blue() - color.blue()) < 40;
        }
    return count;
}

// A core whose only style page is the line page; the answerer plays the
// user there, recolouring the page's line to blue.
class StyleButton : public ::testing::Test
{
protected:
    StyleButton()
    {
        // Lines alone get a page, and one test relies on that when it clicks a button holding a
        // point style.
        core.extensionManager()->addExtension(
            new gui::StyleWidgetExtensionTemplate<render::LineStringStyleImpl, LinePage>);
    }

    // The answers last as long as the returned object, so callers keep it in a block around the
    // click it should serve.
    gui::ScopedDialogAnswerer userRecolours(int answerButton)
    {
        return gui::ScopedDialogAnswerer([this, answerButton](const gui::DialogRequest &) {
            ++dialogs;
            // The request does not carry the page, so it is sought in the open dialogs. The line
            // is recoloured whichever button is the answer, which gives a rejected dialog a real
            // change to throw away.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<gui::AnsweredDialog *>(top))
                    if (auto *page = top->findChild<LinePage *>())
                        page->typedStyle()->setColor(Qt::blue);
            gui::DialogAnswer answer;
            answer.button = answerButton;
            return answer;
        });
    }

    // Declared first and so destroyed last, after the button.
    Core core;
    QToolButton button;
    int dialogs = 0;
};

} // namespace

TEST_F(StyleButton, TheButtonShowsTheSampleOfTheStyleItHolds)
{
    const auto red = std::make_shared<render::LineStringStyleImpl>(Qt::red, render::UnitValue(render::Unit::pixel(), 3));
    gui::StyledButtonContainer container(&button, red);
    EXPECT_EQ(container.style(), red);
    EXPECT_GT(pixelsOf(container.pixmap(), Qt::red), 10);
    EXPECT_GT(pixelsOf(button.icon().pixmap(button.iconSize()), Qt::red), 10) << "the button shows the sample";

    // A change made to the held style in place shows once the sample is drawn again.
    red->setColor(Qt::green);
    // The sample is kept, not drawn on demand: the style is green by now, but the picture stays
    // red until it is made anew.
    EXPECT_GT(pixelsOf(container.pixmap(), Qt::red), 10);
    container.reinitPixmap();
    EXPECT_EQ(pixelsOf(container.pixmap(), Qt::red), 0);
    EXPECT_GT(pixelsOf(container.pixmap(), Qt::green), 10);

    QSignalSpy changed(&container, &gui::StyledButtonContainer::styleChanged);
    // A style of another kind may replace the line, with one signal for the change.
    container.setStyle(std::make_shared<render::PolygonFillStyleImpl>(Qt::blue));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_GT(pixelsOf(container.pixmap(), Qt::blue), 100) << "an area fills its sample";
    // Having no style is allowed and must clear the old sample.
    container.setStyle(nullptr);
    EXPECT_EQ(pixelsOf(container.pixmap(), Qt::blue), 0);
}

TEST_F(StyleButton, AClickEditsACopyAndOnlyOkPutsItInTheButton)
{
    const auto red = std::make_shared<render::LineStringStyleImpl>(Qt::red, render::UnitValue(render::Unit::pixel(), 3));
    gui::StyledButtonContainer container(&button, red);
    QSignalSpy changed(&container, &gui::StyledButtonContainer::styleChanged);
    {
        const auto answerer = userRecolours(QDialog::Rejected);
        // The dialog opens and closes inside this call, so its outcome can be checked right after
        // it.
        button.click();
    }
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(container.style(), red);
    EXPECT_EQ(red->color(), QColor(Qt::red));

    // Receivers of the click see the edited style already.
    render::StylePtr seenByClick;
    // Takes the style at the moment of the click. It matches the final one only if the edit was
    // over before this receiver was called.
    QObject::connect(&button, &QToolButton::clicked, [&] { seenByClick = container.style(); });
    {
        const auto answerer = userRecolours(QDialog::Accepted);
        button.click();
    }
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(changed.count(), 1);
    const auto edited = std::dynamic_pointer_cast<render::LineStringStyleImpl>(container.style());
    ASSERT_TRUE(edited);
    // Another object, not the old one recoloured; whoever still holds the given style sees no
    // change.
    EXPECT_NE(edited, red);
    EXPECT_EQ(edited->color(), QColor(Qt::blue));
    EXPECT_EQ(red->color(), QColor(Qt::red)) << "the given style stays as it was";
    EXPECT_EQ(seenByClick, container.style());
    EXPECT_GT(pixelsOf(container.pixmap(), Qt::blue), 10);
}

TEST_F(StyleButton, WithoutAStyleOrAPageOrEditingAClickOpensNothing)
{
    // Would accept and count any dialog that opened, so a counter of 0 means that none of the
    // three clicks led to one.
    const auto answerer = userRecolours(QDialog::Accepted);
    gui::StyledButtonContainer empty(&button, true);
    button.click();
    // No page serves points here.
    empty.setStyle(std::make_shared<render::PointStyleImpl>(Qt::red));
    button.click();
    QToolButton other;
    const auto line = std::make_shared<render::LineStringStyleImpl>(Qt::red);
    // This button has a line and a page for it; switched-off editing alone keeps the dialog away.
    gui::StyledButtonContainer notEditing(&other, false);
    notEditing.setStyle(line);
    other.click();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(notEditing.style(), line);
}

TEST_F(StyleButton, TheContainerGoesWithItsButton)
{
    auto *owned = new QToolButton;
    // Never deleted by the test: the guarded pointer turns null only if deleting the button took
    // the container along.
    QPointer<gui::StyledButtonContainer> container = new gui::StyledButtonContainer(owned, true);
    delete owned;
    EXPECT_TRUE(container.isNull());
}
