#pragma once
// The editor's colour chooser: a push button showing its colour as an inset
// rectangle (filled while enabled, outlined while disabled) that opens Qt's
// colour dialog when clicked.

#include <QColor>
#include <QColorDialog>
#include <QPushButton>

class ColorButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QColorDialog::ColorDialogOptions options READ options WRITE setOptions STORED true DESIGNABLE true
                   SCRIPTABLE true)
public:
    explicit ColorButton(QWidget *parent = nullptr, const QColor &color = Qt::black);

    QColor color() const { return m_color; }
    // Repaints only for a different colour, but announces every call.
    void setColor(const QColor &color);
    // No signal and no repaint: for filling controls.
    void setColorQuietly(const QColor &color) { m_color = color; }

    QColorDialog::ColorDialogOptions options() const { return m_options; }
    void setOptions(QColorDialog::ColorDialogOptions options) { m_options = options; }

signals:
    void colorChanged(QColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_clicked();

private:
    QColor m_color;
    QColorDialog::ColorDialogOptions m_options = QColorDialog::ShowAlphaChannel;
};
