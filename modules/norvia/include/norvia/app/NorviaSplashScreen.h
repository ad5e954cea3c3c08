#pragma once
// The start-up picture: the theme's and language's artwork with the version,
// on which start-up messages appear one at a time in a line near the
// bottom. Setting 13 (ShowSplashScreen) switches it off: then it is made but
// holds no picture and is never shown.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSplashScreen>

namespace norvia {
class TypedSettings;
}

class NorviaSplashScreen : public QSplashScreen
{
    Q_OBJECT
public:
    NorviaSplashScreen(const norvia::TypedSettings &settings, QPixmap picture, QWidget *parent = nullptr);

    bool splashScreenIsVisible() const { return m_visible; }

    // The picture shown now.
    using QSplashScreen::pixmap;

    // The artwork of the current theme for a language code ("ru", "en") with
    // the version and the legal line; empty for a language without artwork.
    static QPixmap pixmap(const QString &language);
    // The same artwork as an image of the theme (dark or not), drawn on any
    // thread: the start draws it, and so loads the fonts, beside other work.
    static QImage picture(const QString &language, bool dark);
    // Whether the palette is that of the dark theme; the GUI thread's to ask.
    static bool darkTheme();

    // Draws the text on a fresh copy of the picture and shows it at once.
    void message(const QString &text, const QColor &colour);

public slots:
    void informationMessage(const QString &eventText);
    void warningMessage(const QString &eventText);

private:
    void loadSettings(const norvia::TypedSettings &settings);

    QPixmap m_picture;
    bool m_visible = true;
    bool m_dark = false;
};
