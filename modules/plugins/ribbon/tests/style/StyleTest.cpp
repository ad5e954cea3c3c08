// The ribbon style's own drawing, rendered into images.

#include <norvia/ribbon/NorviaRibbonStyle.h>

#include <norvia/gui/Theme.h>

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QWriteLocker>

using namespace norvia;

namespace {

// Gives each test a fresh style and its own settings file in a temporary directory. The style
// finds the settings through the service locator, so they are registered before it is made and
// removed after it is gone.
class RibbonStyleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            // The write lock ends with this block, before the style is made: a lookup from the
            // same thread would block while the lock is still held for writing.
            QWriteLocker lock(&serviceLocator.lock());
            serviceLocator.add<TypedSettings>(&settings);
        }
        style = std::make_unique<NorviaRibbonStyle>();
        style->setTheme(5);
        // The interface theme is global and one test sets it to 0, so it is set again for each
        // test.
        theme::setInterfaceTheme(1);
    }
    void TearDown() override
    {
        style.reset();
        QWriteLocker lock(&serviceLocator.lock());
        serviceLocator.remove<TypedSettings>(&settings);
    }

    // Renders the widget off screen through the style at 120 by 30 pixels. Painting has a side
    // effect the tests rely on: the style may put its read-only colours into the widget's palette.
    // setStyle() does not take ownership, so the widget must not be used after TearDown() frees
    // the style.
    QImage paint(QWidget &widget) const
    {
        widget.setStyle(style.get());
        widget.resize(120, 30);
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        widget.render(&image);
        return image;
    }

    QBrush text(const QWidget &widget, QPalette::ColorGroup group) const
    {
        return widget.palette().brush(group, QPalette::Text);
    }

    // Declared before the settings, whose initializer needs its path; destroyed after them.
    QTemporaryDir dir;
    TypedSettings settings{QDir(dir.path()).filePath(QStringLiteral("settings.ini")), nullptr};
    std::unique_ptr<NorviaRibbonStyle> style;
};

QImage blank(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST_F(RibbonStyleTest, AReadOnlyLineEditTakesTheReadOnlyColours)
{
    QLineEdit edit(QStringLiteral("ro"));
    edit.setReadOnly(true);
    const QImage image = paint(edit);
    // The point lies at half height and far to the right of the two letters, so it shows
    // background and not text.
    EXPECT_EQ(QColor(image.pixel(100, 15)), theme::readOnlyBackground());
    EXPECT_EQ(text(edit, QPalette::Active).color(), theme::readOnlyText());
    EXPECT_EQ(text(edit, QPalette::Inactive).color(), theme::readOnlyText());
    EXPECT_EQ(style->overriddenWidgetCount(), 1);
    // A second paint changes nothing more.
    paint(edit);
    EXPECT_EQ(style->overriddenWidgetCount(), 1);
}

// Paints a read-only edit so that the style overrides its text colour, then changes the edit and
// paints again: the earlier colour must be back and the entry gone. In the disabled case the edit
// stays read-only, so being disabled has to end the override as well.
TEST_F(RibbonStyleTest, TheColoursComeBackWhenTheEditChanges)
{
    const QColor own(200, 10, 10);
    const struct
    {
        const char *name;
        bool ownColour;
        std::function<void(QLineEdit &)> change;
    } cases[] = {
        {"editable, application colour", false, [](QLineEdit &e) { e.setReadOnly(false); }},
        {"editable, own colour", true, [](QLineEdit &e) { e.setReadOnly(false); }},
        {"disabled, own colour", true, [](QLineEdit &e) { e.setEnabled(false); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit edit(QStringLiteral("текст"));
        if (c.ownColour) {
            QPalette palette = edit.palette();
            palette.setColor(QPalette::Active, QPalette::Text, own);
            palette.setColor(QPalette::Inactive, QPalette::Text, own);
            edit.setPalette(palette);
        }
        edit.setReadOnly(true);
        paint(edit);
        // Without this check a style that overrides nothing would pass the comparisons below.
        ASSERT_EQ(text(edit, QPalette::Active).color(), theme::readOnlyText());
        c.change(edit);
        paint(edit);
        const QColor expected = c.ownColour ? own : QGuiApplication::palette().color(QPalette::Active, QPalette::Text);
        EXPECT_EQ(text(edit, QPalette::Active).color(), expected);
        EXPECT_EQ(text(edit, QPalette::Inactive).color(),
                  c.ownColour ? own : QGuiApplication::palette().color(QPalette::Inactive, QPalette::Text));
        EXPECT_EQ(style->overriddenWidgetCount(), 0);
    }
}

TEST_F(RibbonStyleTest, AThemeChangeGivesEveryColourBackAndADestroyedEditLeavesNoEntry)
{
    QLineEdit first(QStringLiteral("1")), second(QStringLiteral("2"));
    first.setReadOnly(true);
    second.setReadOnly(true);
    paint(first);
    paint(second);
    ASSERT_EQ(style->overriddenWidgetCount(), 2);
    // No paint follows before the checks: the change of the setting itself must give the colours
    // back.
    settings.setValue(TypedSettings::Key::TitanInterfaceStyle, QStringLiteral("Office2016Black"));
    EXPECT_EQ(style->overriddenWidgetCount(), 0);
    EXPECT_EQ(text(first, QPalette::Active).color(), QGuiApplication::palette().color(QPalette::Active, QPalette::Text));
    // The next paint overrides again, now in the colours of the new theme.
    theme::setInterfaceTheme(0);
    paint(first);
    EXPECT_EQ(text(first, QPalette::Active).color(), theme::readOnlyText());
    {
        QLineEdit gone(QStringLiteral("3"));
        gone.setReadOnly(true);
        paint(gone);
        // Counted are first, painted again above, and gone; second has had no paint since the
        // theme change and so has no entry.
        EXPECT_EQ(style->overriddenWidgetCount(), 2);
    }
    EXPECT_EQ(style->overriddenWidgetCount(), 1);
}

TEST_F(RibbonStyleTest, AReadOnlyTextEditPanelIsReadOnlyToo)
{
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = QRect(0, 0, 40, 20);
    option.state |= QStyle::State_Enabled;
    option.lineWidth = 0;
    QImage image = blank(QSize(40, 20));
    QPainter painter(&image);
    // The primitive is that of a line edit, but the widget passed is a text edit: the style must
    // see the read-only state of that class too.
    style->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &edit);
    painter.end();
    EXPECT_EQ(QColor(image.pixel(20, 10)), theme::readOnlyBackground());
    EXPECT_EQ(style->overriddenWidgetCount(), 1);
}

// An outline starts at the top left, runs down first and repeats its first point at the end. The
// outermost right and bottom edges lie on the last pixel, inner ones on the boundary: in the
// L-shape the upper part ends at x = 9, not 10, while the step below it is at x = 5, one past the
// lower part's last column 4.
TEST(MaskOutline, OutlinesFollowTheMask)
{
    const struct
    {
        const char *name;
        QRegion mask;
        QList<QPolygonF> outline;
    } cases[] = {
        {"one rectangle", QRegion(QRect(QPoint(0, 0), QPoint(99, 49))),
         {QPolygonF({{0, 0}, {0, 49}, {99, 49}, {99, 0}, {0, 0}})}},
        {"L-shape", QRegion(QRect(QPoint(0, 0), QPoint(9, 4))) + QRegion(QRect(QPoint(0, 5), QPoint(4, 9))),
         {QPolygonF({{0, 0}, {0, 9}, {5, 9}, {5, 5}, {9, 5}, {9, 0}, {0, 0}})}},
        {"no mask", QRegion(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NorviaRibbonStyle::maskOutline(c.mask), c.outline);
    }
}

TEST_F(RibbonStyleTest, AnMdiWindowFrameIsItsMaskOutline)
{
    QMdiSubWindow window;
    window.resize(100, 50);
    window.setMask(QRegion(QRect(QPoint(0, 0), QPoint(99, 49))));
    QStyleOptionFrame option;
    option.rect = QRect(0, 0, 100, 50);
    option.state = QStyle::State_Active;
    QImage image = blank(QSize(100, 50));
    QPainter painter(&image);
    style->drawPrimitive(QStyle::PE_FrameWindow, &option, &painter, &window);
    painter.end();
    const QColor border = style->getThemeColor(QStringLiteral("Window"), QStringLiteral("BorderActive0"));
    // In the 100 by 50 image the points are on the left edge, on the last row and inside; the
    // inside must keep the white of blank(), so the frame is a line and not a filled area.
    EXPECT_EQ(QColor(image.pixel(0, 20)), border);
    EXPECT_EQ(QColor(image.pixel(50, 49)), border);
    EXPECT_EQ(QColor(image.pixel(50, 20)), QColor(Qt::white));
}

TEST_F(RibbonStyleTest, ComboPopupItemsShowNoCheckAndTheirTextFurtherRight)
{
    QComboBox combo;
    const auto draw = [&](const QString &text, bool checked) {
        QStyleOptionMenuItem option;
        option.initFrom(&combo);
        option.rect = QRect(0, 0, 160, 24);
        option.text = text;
        option.menuItemType = QStyleOptionMenuItem::Normal;
        option.checkType = QStyleOptionMenuItem::Exclusive;
        option.checked = checked;
        option.menuHasCheckableItems = true;
        option.state |= QStyle::State_Enabled;
        QImage image = blank(QSize(160, 24));
        QPainter painter(&image);
        style->drawControl(QStyle::CE_MenuItem, &option, &painter, &combo);
        return image;
    };
    EXPECT_EQ(draw(QStringLiteral("Пункт"), true), draw(QStringLiteral("Пункт"), false));
    // The two images differ just in the text, so the first differing column from the left is where
    // the text starts. If nothing differs, first stays -1 and the check below fails too.
    const QImage withText = draw(QStringLiteral("Пункт"), false), without = draw(QString(), false);
    int first = -1;
    for (int x = 0; x < withText.width() && first < 0; ++x)
        for (int y = 0; y < withText.height(); ++y)
            if (withText.pixel(x, y) != without.pixel(x, y)) {
                first = x;
                break;
            }
    EXPECT_GE(first, 10);
}

TEST_F(RibbonStyleTest, AHeadersEmptyAreaTakesTheGradientInItsDirection)
{
    const QColor light = style->getThemeColor(QStringLiteral("ReportControl"), QStringLiteral("NormalColumnLight"));
    const QColor dark = style->getThemeColor(QStringLiteral("ReportControl"), QStringLiteral("NormalColumnDark"));
    // With equal colours a flat fill would pass the checks below.
    ASSERT_NE(light, dark);
    const auto draw = [&](QStyle::State state) {
        QStyleOptionHeader option;
        option.rect = QRect(0, 0, 50, 50);
        option.state = state;
        QImage image = blank(QSize(50, 50));
        QPainter painter(&image);
        style->drawControl(QStyle::CE_HeaderEmptyArea, &option, &painter, nullptr);
        return image;
    };
    // For a horizontal header the gradient runs from top to bottom: light in row 0, dark in row
    // 49, the same colour at both ends of a row. Without the flag it runs from left to right.
    const QImage horizontal = draw(QStyle::State_Horizontal);
    EXPECT_EQ(QColor(horizontal.pixel(25, 0)), light);
    EXPECT_EQ(QColor(horizontal.pixel(25, 49)), dark);
    EXPECT_EQ(horizontal.pixel(0, 25), horizontal.pixel(49, 25));
    const QImage vertical = draw(QStyle::State_None);
    EXPECT_EQ(QColor(vertical.pixel(0, 25)), light);
    EXPECT_EQ(QColor(vertical.pixel(49, 25)), dark);
    EXPECT_EQ(vertical.pixel(25, 0), vertical.pixel(25, 49));
}
