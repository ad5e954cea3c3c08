// The splash picture and its messages, read off the pixmaps offscreen.

#include <norvia/app/NorviaSplashScreen.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/TypedSettings.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <utility>
#include <memory>

namespace {

using Key = norvia::DefaultSettingsList::Key;

// Pixels of the rectangle within a small distance of the colour (the cores
// of large glyphs; their antialiased edges blend with the artwork).
int pixelsNear(const QPixmap &pixmap, const QRect &area, const QColor &colour)
{
    // Pixels can be read from a QImage but not from a QPixmap, so the picture is converted once,
    // before the loops.
    const QImage image = pixmap.toImage();
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up: against (205, 70, 39), a pixel of (212,
            // 78, 45) is 7 + 8 + 6 = 21 away and counts.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue()) < 24)
                ++count;
        }
    return count;
}

// Small text rarely covers a pixel fully: the pixel that changed most
// against the picture underneath shows the text's colour best.
QColor strongestChange(const QPixmap &under, const QPixmap &over, const QRect &area)
{
    const QImage a = under.toImage();
    const QImage b = over.toImage();
    // Starting at zero with a strict comparison means that identical areas leave the colour
    // invalid, which the callers take as nothing drawn. On a tie the first pixel in reading order
    // wins.
    int best = 0;
    QColor found;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            const int change = std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
            if (change > best) {
                best = change;
                found = q;
            }
        }
    return found;
}

// Grey means the channels lie less than 24 apart and the brightness is within 32 of the level:
// 0x66 is 102 and accepts 70 to 134. An invalid colour, meaning no text was found, does not pass.
bool greyAround(const QColor &colour, int level)
{
    const int spread = std::max({colour.red(), colour.green(), colour.blue()})
                     - std::min({colour.red(), colour.green(), colour.blue()});
    return colour.isValid() && spread < 24 && std::abs(qGray(colour.rgb()) - level) <= 0x20;
}

// Tells a warning from the grey messages, whose channels are nearly equal.
bool reddish(const QColor &colour)
{
    return colour.isValid() && colour.red() > 180 && colour.green() < 120 && colour.blue() < 120;
}

std::string name(const QColor &colour)
{
    return colour.isValid() ? colour.name().toStdString() : "none";
}

// The artwork as shipped, under what the splash draws.
QPixmap artwork(const char *theme, const char *language)
{
    // "Light" and "Ru" give Norvia_Light_Ru.png. The parts are case-sensitive here, unlike the
    // lower-case codes passed to the splash.
    return QPixmap(QStringLiteral("://graphics/Norvia_%1_%2.png").arg(QLatin1String(theme), QLatin1String(language)));
}

// Above the baselines the splash draws on.
const QRect VersionArea(390, 95, 120, 45);
const QRect MessageArea(30, 254, 540, 14);
// The right part of the message line, from x = 120 to the same right edge. A long message reaches
// into it and a short one does not.
const QRect MessageTail(120, 254, 450, 14);
const QRect LegalArea(30, 280, 400, 13);

class SplashScreen : public ::testing::Test
{
protected:
    void SetUp() override { settings = std::make_unique<norvia::TypedSettings>(); }
    void TearDown() override
    {
        // The stored setting and the application palette outlive a test, so both are put back for
        // the next one.
        settings->setValue(Key::ShowSplashScreen, true);
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    std::unique_ptr<norvia::TypedSettings> settings;
};

TEST_F(SplashScreen, ThePictureCarriesTheVersionInItsColourAndTheLegalLine)
{
    for (const auto &[language, file] : {std::pair("ru", "Ru"), std::pair("en", "En")}) {
        SCOPED_TRACE(language);
        const QPixmap picture = NorviaSplashScreen::pixmap(QString::fromLatin1(language));
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(600, 300));
        EXPECT_GT(pixelsNear(picture, VersionArea, QColor("#cd4627")), 60);
        // The accent colour must not occur in the left 380 columns, so the pixels counted above
        // come from the version text and not from the artwork.
        EXPECT_EQ(pixelsNear(picture, QRect(0, 0, 380, 300), QColor("#cd4627")), 0);
        // Comparing with the bare artwork leaves just what the splash drew, so the colour found is
        // that of the legal line.
        const QColor legal = strongestChange(artwork("Light", file), picture, LegalArea);
        EXPECT_TRUE(greyAround(legal, 0x66)) << name(legal);
    }
    EXPECT_NE(NorviaSplashScreen::pixmap("ru").toImage(), NorviaSplashScreen::pixmap("en").toImage());
}

// The start draws the picture on a thread of its own, which so loads the
// fonts, while the GUI thread loads the coordinate systems.
TEST_F(SplashScreen, ThePictureDrawnFirstOnAnotherThreadIsTheGuiThreadsOne)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        // The async policy forces a separate thread, and get() waits for it. The result is a
        // QImage because pixmaps belong to the GUI thread; the conversion below happens there.
        const QImage drawn = std::async(std::launch::async, &NorviaSplashScreen::picture, QStringLiteral("en"), dark).get();
        ASSERT_FALSE(drawn.isNull());
        EXPECT_GT(pixelsNear(QPixmap::fromImage(drawn), VersionArea, QColor("#cd4627")), 60);
        EXPECT_EQ(drawn, NorviaSplashScreen::picture(QStringLiteral("en"), dark));
    }
}

// The codes match exactly: upper case, a prefix or an empty string gives a null pixmap and no
// fallback language.
TEST_F(SplashScreen, ALanguageWithoutArtworkGivesAnEmptyPicture)
{
    for (const char *language : {"de", "", "e", "RU"})
        EXPECT_TRUE(NorviaSplashScreen::pixmap(QString::fromLatin1(language)).isNull()) << language;
}

TEST_F(SplashScreen, MessagesReplaceEachOtherOnTheLineNearTheBottom)
{
    const QPixmap picture = NorviaSplashScreen::pixmap("ru");
    NorviaSplashScreen splash(*settings, picture);
    ASSERT_TRUE(splash.splashScreenIsVisible());
    EXPECT_EQ(splash.pixmap().toImage(), picture.toImage());

    // Long enough to run past x = 120, so that its end can be looked for in the tail area.
    splash.informationMessage("Загрузка модулей: длинное сообщение о ходе запуска программы");
    const QColor information = strongestChange(picture, splash.pixmap(), MessageArea);
    EXPECT_TRUE(greyAround(information, 0x33)) << name(information);
    EXPECT_TRUE(strongestChange(picture, splash.pixmap(), MessageTail).isValid());
    // Only the message line changed.
    QImage outside = splash.pixmap().toImage();
    QImage base = picture.toImage();
    // Blacks out the message line in both images, with 4 more rows above and below for strokes
    // that leave the area. The line spans rows 254 to 267, so rows 250 to 271 are covered, and
    // what remains must be identical.
    for (QImage *image : {&outside, &base}) {
        QPainter painter(image);
        painter.fillRect(MessageArea.adjusted(0, -4, 0, 4), Qt::black);
    }
    EXPECT_EQ(outside, base);

    splash.warningMessage("Сбой");
    const QColor warning = strongestChange(picture, splash.pixmap(), MessageArea);
    EXPECT_TRUE(reddish(warning)) << name(warning);
    // The short warning ends before the tail, so the tail must show the plain picture again. Text
    // left over from the longer message would differ.
    EXPECT_EQ(splash.pixmap().toImage().copy(MessageTail), picture.toImage().copy(MessageTail));
}

TEST_F(SplashScreen, TheDarkThemeHasItsArtworkAndLighterGreyMessages)
{
    // The theme follows the palette's window colour, so a dark one set on the application selects
    // the dark artwork.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    const QPixmap picture = NorviaSplashScreen::pixmap("en");
    ASSERT_FALSE(picture.isNull());
    // The lambda switches to the standard palette to draw the light picture for comparison and
    // leaves that palette set.
    EXPECT_NE(picture.toImage(), [] {
        QApplication::setPalette(QApplication::style()->standardPalette());
        return NorviaSplashScreen::pixmap("en").toImage();
    }());
    // Sets the dark palette again after the lambda, because the message colours checked below
    // depend on it.
    QApplication::setPalette(dark);
    const QColor legal = strongestChange(artwork("Dark", "En"), picture, LegalArea);
    EXPECT_TRUE(greyAround(legal, 0x99)) << name(legal);

    NorviaSplashScreen splash(*settings, picture);
    splash.informationMessage("Loading the plug-ins");
    const QColor information = strongestChange(picture, splash.pixmap(), MessageArea);
    EXPECT_TRUE(greyAround(information, 0x99)) << name(information);
    splash.warningMessage("Failed");
    const QColor warning = strongestChange(picture, splash.pixmap(), MessageArea);
    EXPECT_TRUE(reddish(warning)) << name(warning);
}

// The setting is stored before the splash is constructed. A valid picture is passed in, so the
// null pixmap shows that the splash dropped it.
TEST_F(SplashScreen, SwitchedOffItHoldsNoPicture)
{
    settings->setValue(Key::ShowSplashScreen, false);
    NorviaSplashScreen splash(*settings, NorviaSplashScreen::pixmap("ru"));
    EXPECT_FALSE(splash.splashScreenIsVisible());
    EXPECT_TRUE(splash.pixmap().isNull());
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
