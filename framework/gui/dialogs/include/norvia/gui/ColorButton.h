#pragma once
// Buttons that show a colour: ButtonWithColor paints its colour as a
// swatch; ColorButton also lets the user pick another one.

#include <QColor>
#include <QPushButton>

namespace norvia::gui {

class ButtonWithColor : public QPushButton
{
    Q_OBJECT
public:
    explicit ButtonWithColor(QWidget *parent = nullptr, const QColor &color = Qt::black);
    ~ButtonWithColor() override;

    QColor color() const { return m_color; }
    // Announces a different colour with colorChanged().
    void setColor(const QColor &color);

signals:
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

class ColorButton : public ButtonWithColor
{
    Q_OBJECT
public:
    explicit ColorButton(QWidget *parent = nullptr, const QColor &color = Qt::black);

    // With the option cleared the picker offers no transparency and the
    // picked colour is opaque.
    bool isTransparencyAllowed() const { return m_transparencyAllowed; }
    void setTransparencyAllowed(bool allowed);

protected:
    // The colour the user picks starting from `current`; invalid when cancelled.
    virtual QColor pickColor(const QColor &current);

private:
    void onClicked();

    bool m_transparencyAllowed = true;
};

} // namespace norvia::gui
