/*
 * Builds the start-up picture and shows progress messages on it. The image for a theme and
 * language is loaded in picture, which paints the version and the legal line into it; pixmap
 * converts the result for the screen. The constructor keeps the picture it is given in m_picture
 * and shows it only if the setting asks for it. Messages are painted on copies of m_picture, which
 * itself stays unchanged.
 */
#include <norvia/app/NorviaSplashScreen.h>

#include <norvia/TypedSettings.h>
#include <norvia/gui/Theme.h>

#include <QCoreApplication>
#include <QFont>
#include <QImageReader>
#include <QPainter>

namespace {

// In pixels of the picture: x is the left edge of the text, y its baseline and not its top.
const QPoint VersionAt(390, 135);
const QPoint LegalAt(30, 290);
const QPoint MessageAt(30, 265);
constexpr int VersionPixels = 36;
constexpr int LinePixels = 10;

QFont splashFont(int pixels)
{
    QFont font(QStringLiteral("Carlito"));
    font.setPixelSize(pixels);
    return font;
}

void drawText(QPaintDevice &picture, const QPoint &at, int pixels, const QColor &colour, const QString &text)
{
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(splashFont(pixels));
    painter.setPen(colour);
    painter.drawText(at, text);
}

} // namespace

NorviaSplashScreen::NorviaSplashScreen(const norvia::TypedSettings &settings, QPixmap picture, QWidget *parent)
    : QSplashScreen(static_cast<QScreen *>(nullptr), QPixmap()), m_picture(std::move(picture))
{
    // The flags are passed back because setParent with the parent alone clears them, and the
    // splash would become a widget inside parent instead of a window.
    if (parent)
        setParent(parent, windowFlags());
    setCursor(Qt::WaitCursor);
    loadSettings(settings);
    m_dark = darkTheme();
}

void NorviaSplashScreen::loadSettings(const norvia::TypedSettings &settings)
{
    m_visible = settings.value(norvia::TypedSettings::Key::ShowSplashScreen).toBool();
    if (m_visible)
        setPixmap(m_picture);
}

bool NorviaSplashScreen::darkTheme()
{
    return norvia::theme::currentTheme() == 0;
}

QPixmap NorviaSplashScreen::pixmap(const QString &language)
{
    return QPixmap::fromImage(picture(language, darkTheme()));
}

QImage NorviaSplashScreen::picture(const QString &language, bool dark)
{
    // With dark set, "en" becomes "En" and picks Norvia_Dark_En.png; the emptiness test keeps
    // code[0] in range.
    QString code = language;
    if (!code.isEmpty())
        code[0] = code[0].toUpper();
    QImageReader reader(QStringLiteral("://graphics/Norvia_%1_%2.png").arg(dark ? QStringLiteral("Dark") : QStringLiteral("Light"), code),
                        "png");
    // Told the format, the reader decodes it itself; guessing, it loads every
    // image plug-in first to ask each whether it reads PNG.
    reader.setAutoDetectImageFormat(false);
    QImage picture = reader.read();
    if (picture.isNull())
        return picture;
    // The formats a pixmap of the screen keeps: a painter draws on either.
    picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                : QImage::Format_RGB32);
    drawText(picture, VersionAt, VersionPixels, QColor(QStringLiteral("#cd4627")),
             QStringLiteral("%1.%2").arg(NORVIA_VERSION_MAJOR).arg(NORVIA_VERSION_MINOR));
    // The whole code is compared, ignoring case: "EN" matches, and any other code gets the Russian
    // line.
    const bool english = language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
    drawText(picture, LegalAt, LinePixels, QColor(dark ? QStringLiteral("#999999") : QStringLiteral("#666666")),
             english ? QStringLiteral("© KOLVAT. All rights reserved.")
                     : QStringLiteral("© KOLVAT. Все права защищены."));
    return picture;
}

void NorviaSplashScreen::message(const QString &text, const QColor &colour)
{
    // Painting detaches this copy from m_picture, so a new message replaces the last one instead
    // of landing on top of it.
    QPixmap shown = m_picture;
    drawText(shown, MessageAt, LinePixels, colour, text);
    setPixmap(shown);
    repaint();
    // Lets pending events through while the caller is still busy, so slots and timers can run
    // inside this call.
    QCoreApplication::processEvents();
}

void NorviaSplashScreen::informationMessage(const QString &eventText)
{
    message(eventText, QColor(m_dark ? QStringLiteral("#999999") : QStringLiteral("#333333")));
}

void NorviaSplashScreen::warningMessage(const QString &eventText)
{
    message(eventText, Qt::red);
}
