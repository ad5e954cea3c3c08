#pragma once
// What start tests share to see and work the program's screen: pixels that
// changed between grabs, pixels of a colour, a toolbar button found by its
// icon, and the program on its own display driven by xdotool.

#include <norvia/testing/XvfbSession.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <optional>

namespace norvia::testing::screen {

inline bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Pixels of the area that differ between two grabs.
inline int changedPixels(const QImage &a, const QImage &b, const QRect &area)
{
    int count = 0;
    const QRect inside = area.intersected(a.rect()).intersected(b.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += near(a.pixel(x, y), b.pixel(x, y), 8) ? 0 : 1;
    return count;
}

// The bounds of the pixels that differ within the area.
inline QRect changedBounds(const QImage &a, const QImage &b, const QRect &area)
{
    QRect bounds;
    const QRect inside = area.intersected(a.rect()).intersected(b.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!near(a.pixel(x, y), b.pixel(x, y), 8))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

inline int pixelsOf(const QImage &screen, const QRect &area, QRgb colour)
{
    int count = 0;
    const QRect inside = area.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += near(screen.pixel(x, y), colour, 30) ? 1 : 0;
    return count;
}

// The icon's pixel laid over the background as the button paints it.
inline QRgb over(QRgb pixel, QRgb background)
{
    const int a = qAlpha(pixel);
    const auto mix = [a](int fore, int back) { return (fore * a + back * (255 - a)) / 255; };
    return qRgb(mix(qRed(pixel), qRed(background)), mix(qGreen(pixel), qGreen(background)),
                mix(qBlue(pixel), qBlue(background)));
}

inline int difference(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Where the shipped icon shows on the screen: the centre of the place most
// like the icon at toolbar size laid over the place's corner colour (the
// button's background). The button may draw it a fraction of a pixel off,
// so the match is by mean difference, not pixel by pixel.
inline std::optional<QPoint> findIcon(const QImage &screen, const QString &name)
{
    // Drawn through the theme, as the program draws it.
    QIcon::setThemeSearchPaths({QStringLiteral(NORVIA_ICON_THEME_DIR)});
    QIcon::setThemeName(QStringLiteral("norvia"));
    constexpr int Size = 24;
    const QImage picture = QIcon::fromTheme(name).pixmap(Size, Size).toImage().convertToFormat(QImage::Format_ARGB32);
    QVector<QPoint> drawn;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 0)
                drawn.append(QPoint(x, y));
    if (drawn.isEmpty())
        return std::nullopt;
    // The mean difference per pixel (of three channels) still taken for the icon; a
    // half-pixel shift of thin strokes comes to about 100.
    const qint64 accepted = qint64(drawn.size()) * 120;
    std::optional<QPoint> found;
    qint64 best = accepted;
    for (int y = 0; y + picture.height() <= screen.height(); ++y)
        for (int x = 0; x + picture.width() <= screen.width(); ++x) {
            const QRgb background = screen.pixel(x, y);
            qint64 total = 0;
            for (const QPoint &p : qAsConst(drawn))
                if ((total += difference(screen.pixel(x + p.x(), y + p.y()), over(picture.pixel(p), background))) >= best)
                    break;
            if (total < best) {
                best = total;
                found = QPoint(x + picture.width() / 2, y + picture.height() / 2);
            }
        }
    return found;
}

class Program
{
public:
    // With the user's own keys (the "Shortcuts" setting) for commands that
    // have none; `prepare` gets the session's configuration folder first.
    explicit Program(const QStringList &arguments, const QVariantHash &shortcuts = {},
                     const std::function<void(const QString &)> &prepare = {})
    {
        if (!m_x.isRunning())
            return;
        if (prepare)
            prepare(m_x.environment().value(QStringLiteral("XDG_CONFIG_HOME")));
        if (!shortcuts.isEmpty()) {
            const QString config = m_x.environment().value(QStringLiteral("XDG_CONFIG_HOME"));
            QSettings settings(config + QStringLiteral("/KOLVAT/Norvia.GIS.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Shortcuts"), shortcuts);
        }
        m_program.setProcessEnvironment(m_x.environment());
        m_program.start(QStringLiteral(NORVIA_PROGRAM), arguments);
        // The state is right then, without an event loop here.
        m_program.waitForStarted(60000);
    }
    ~Program()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
    }

    XvfbSession &x() { return m_x; }
    QProcess &program() { return m_program; }

    // The screen once two grabs in a row agree.
    QImage settled()
    {
        QImage last = m_x.grabScreen();
        for (int i = 0; i < 60; ++i) {
            QThread::msleep(400);
            QImage next = m_x.grabScreen();
            if (!next.isNull() && next == last)
                return next;
            last = next;
        }
        return last;
    }

    void run(const QStringList &arguments) { m_x.xdotool(arguments); }
    void moveTo(const QPoint &p) { run({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())}); }
    void click(const QPoint &p)
    {
        moveTo(p);
        run({QStringLiteral("click"), QStringLiteral("1")});
    }
    // A drag with the button, in steps as a hand moves.
    void drag(int button, const QPoint &from, const QPoint &to)
    {
        moveTo(from);
        run({QStringLiteral("mousedown"), QString::number(button)});
        for (int step = 1; step <= 6; ++step)
            moveTo(from + (to - from) * step / 6);
        run({QStringLiteral("mouseup"), QString::number(button)});
    }

    // Close requests until the program ends; its exit code, -1 when it stays.
    int closeAndWait(unsigned long window)
    {
        for (int i = 0; i < 45 && m_program.state() != QProcess::NotRunning; ++i) {
            m_x.requestClose(window);
            m_program.waitForFinished(2000);
        }
        if (m_program.state() != QProcess::NotRunning || m_program.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_program.exitCode();
    }

private:
    norvia::testing::XvfbSession m_x;
    QProcess m_program;
};

} // namespace norvia::testing::screen
