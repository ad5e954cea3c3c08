/*
 * Supplies the colours of the ribbon's themes and puts them on the application and its widgets.
 * getThemeColor joins section and key to one name and looks it up in the table of the current
 * theme number. setTheme stores that number and, when the style is the application's own, rebuilds
 * the application palette and polishes existing bars and pages again. RibbonStyle adds the
 * background colours of bars and pages to what OfficeStyle does.
 */
#include <qtitan/Styles.h>

#include <qtitan/Ribbon.h>

#include <QApplication>
#include <QHash>
#include <QStyleFactory>
#include <QWidget>

namespace Qtitan {

namespace {

using ColorTable = QHash<QString, QColor>;

// One text colour serves window text, input fields and buttons alike, so a theme cannot set them
// apart here.
ColorTable table(QColor window, QColor text, QColor base, QColor button, QColor highlight, QColor barFace,
                 QColor borderActive, QColor borderInactive, QColor columnLight, QColor columnDark, QColor page)
{
    return {
        {QStringLiteral("Palette/Window"), window},
        {QStringLiteral("Palette/WindowText"), text},
        {QStringLiteral("Palette/Base"), base},
        {QStringLiteral("Palette/Text"), text},
        {QStringLiteral("Palette/Button"), button},
        {QStringLiteral("Palette/ButtonText"), text},
        {QStringLiteral("Palette/Highlight"), highlight},
        {QStringLiteral("Window/BarFace"), barFace},
        {QStringLiteral("Window/BorderActive0"), borderActive},
        {QStringLiteral("Window/BorderInactive0"), borderInactive},
        {QStringLiteral("ReportControl/NormalColumnLight"), columnLight},
        {QStringLiteral("ReportControl/NormalColumnDark"), columnDark},
        {QStringLiteral("Ribbon/Page"), page},
    };
}

// Built on first use, never while the library loads.
const QHash<int, ColorTable> &themeTables()
{
    static const QHash<int, ColorTable> tables = {
        {0, table(QColor(239, 239, 239), QColor(0, 0, 0), QColor(255, 255, 255), QColor(239, 239, 239),
                  QColor(48, 140, 198), QColor(239, 239, 239), QColor(128, 128, 128), QColor(170, 170, 170),
                  QColor(250, 250, 250), QColor(222, 222, 222), QColor(245, 245, 245))},
        {5, table(QColor(233, 236, 240), QColor(30, 57, 91), QColor(255, 255, 255), QColor(224, 228, 233),
                  QColor(255, 226, 143), QColor(218, 223, 230), QColor(131, 146, 167), QColor(182, 190, 200),
                  QColor(252, 253, 254), QColor(212, 219, 228), QColor(248, 249, 251))},
        {12, table(QColor(255, 255, 255), QColor(38, 38, 38), QColor(255, 255, 255), QColor(243, 243, 243),
                   QColor(197, 222, 245), QColor(243, 243, 243), QColor(43, 87, 154), QColor(171, 171, 171),
                   QColor(255, 255, 255), QColor(234, 234, 234), QColor(250, 250, 250))},
        {14, table(QColor(68, 68, 68), QColor(240, 240, 240), QColor(38, 38, 38), QColor(80, 80, 80),
                   QColor(110, 110, 110), QColor(54, 54, 54), QColor(10, 10, 10), QColor(90, 90, 90),
                   QColor(96, 96, 96), QColor(62, 62, 62), QColor(80, 80, 80))},
    };
    return tables;
}

// A theme number without a table, such as 7, gets the table of theme 0, so that entry must stay in
// themeTables. The reference stays good because the static tables do not change once they are
// built.
const ColorTable &colorsOf(int theme)
{
    const auto &tables = themeTables();
    const auto found = tables.constFind(theme);
    return found != tables.constEnd() ? *found : *tables.constFind(0);
}

} // namespace

CommonStyle::CommonStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("fusion"))) {}

CommonStyle::~CommonStyle() = default;

// Window and BarFace become Window/BarFace, which for theme 5 gives 218, 223, 230. A name the
// table lacks gives defaultColor.
QColor CommonStyle::getThemeColor(const QString &section, const QString &key, const QColor &defaultColor) const
{
    return colorsOf(m_theme).value(section + QLatin1Char('/') + key, defaultColor);
}

OfficeStyle::OfficeStyle() = default;

OfficeStyle::~OfficeStyle() = default;

void OfficeStyle::setTheme(int theme)
{
    m_theme = theme;
    // A style that is not the application's only remembers the number.
    if (QApplication::style() != this)
        return;
    QPalette palette = QApplication::palette();
    polish(palette);
    QApplication::setPalette(palette);
    // Bars and pages carry palettes that RibbonStyle::polish set on them, and the roles set there
    // do not follow the application palette, so they have to be polished anew.
    for (QWidget *widget : QApplication::allWidgets())
        if (qobject_cast<RibbonBar *>(widget) || qobject_cast<RibbonPage *>(widget))
            polish(widget);
}

QPalette OfficeStyle::standardPalette() const
{
    QPalette palette = QProxyStyle::standardPalette();
    // QStyle declares polish without const, but this one writes only to the palette it is given.
    const_cast<OfficeStyle *>(this)->polish(palette);
    return palette;
}

// Disabled colours stay as they came in, so disabled text keeps the look of the incoming palette.
void OfficeStyle::polish(QPalette &palette)
{
    const auto set = [&](QPalette::ColorRole role, const char *key) {
        const QColor color = getThemeColor(QStringLiteral("Palette"), QLatin1String(key));
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
    };
    set(QPalette::Window, "Window");
    set(QPalette::WindowText, "WindowText");
    set(QPalette::Base, "Base");
    set(QPalette::Text, "Text");
    set(QPalette::Button, "Button");
    set(QPalette::ButtonText, "ButtonText");
    set(QPalette::Highlight, "Highlight");
}

RibbonStyle::RibbonStyle() = default;

RibbonStyle::~RibbonStyle() = default;

void RibbonStyle::polish(QWidget *widget)
{
    OfficeStyle::polish(widget);
    if (qobject_cast<RibbonBar *>(widget) || qobject_cast<RibbonPage *>(widget)) {
        QPalette palette = widget->palette();
        const QColor face = getThemeColor(QStringLiteral("Window"), QStringLiteral("BarFace"));
        const QColor page = getThemeColor(QStringLiteral("Ribbon"), QStringLiteral("Page"));
        // The bar fills itself with this Window brush in its paintEvent; a page has no painting of
        // its own and shows the colour through autoFillBackground.
        palette.setColor(QPalette::Window, qobject_cast<RibbonBar *>(widget) ? face : page);
        palette.setColor(QPalette::WindowText, getThemeColor(QStringLiteral("Palette"), QStringLiteral("WindowText")));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
}

} // namespace Qtitan
