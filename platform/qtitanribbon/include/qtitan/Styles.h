#pragma once
// The kit's styles. CommonStyle draws every element as "fusion" does and
// answers the colours of the current theme; OfficeStyle switches the theme
// (the palette and the colour table) at once; RibbonStyle gives the ribbon's
// own widgets the theme's colours.
//
// Theme numbers: 0 the plain light theme, 5 silver, 12 white, 14 black.
// A number without a table of its own uses theme 0's table.

#include <QColor>
#include <QProxyStyle>

namespace Qtitan {

class CommonStyle : public QProxyStyle
{
    Q_OBJECT
public:
    CommonStyle();
    ~CommonStyle() override;

    int theme() const { return m_theme; }
    // The current theme's colour for the key of the section, or the default.
    QColor getThemeColor(const QString &section, const QString &key, const QColor &defaultColor = QColor()) const;

protected:
    int m_theme = 0;
};

class OfficeStyle : public CommonStyle
{
    Q_OBJECT
public:
    OfficeStyle();
    ~OfficeStyle() override;

    // Switches the palette and the colour table; as the application's style,
    // the application and its widgets take the new palette at once.
    void setTheme(int theme);

    QPalette standardPalette() const override;
    void polish(QPalette &palette) override;
    using QProxyStyle::polish;
};

class RibbonStyle : public OfficeStyle
{
    Q_OBJECT
public:
    RibbonStyle();
    ~RibbonStyle() override;

    void polish(QWidget *widget) override;
    using OfficeStyle::polish;
};

} // namespace Qtitan
