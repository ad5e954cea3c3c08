#pragma once
// Edits one part's drawing attributes in place: colour, width, join and cap
// style, transparency. Every user edit is written at once and announced
// with dataChanged(); filling the controls from a part writes nothing.

#include <norvia/style/StrokePattern.h>

#include <QWidget>

#include <memory>

class QAbstractButton;
class QButtonGroup;

namespace Ui {
class BaseAttributesWidget;
}

class BaseAttributesWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BaseAttributesWidget(QWidget *parent = nullptr);
    ~BaseAttributesWidget() override;

    // Not owned; null disables the widget.
    void setAttributes(norvia::BaseStrokePatternAttributes *attributes);
    norvia::BaseStrokePatternAttributes *attributes() const { return m_attributes; }

signals:
    void dataChanged();

private slots:
    void onColorRadioButtonToggled(QAbstractButton *button, bool checked);
    void onWidthRadioButtonToggled(QAbstractButton *button, bool checked);
    void onWidthMultiplierChanged(double val);
    void onWidthChanged(double val);
    void onUnitChanged(int index);
    void onJoinStyleChanged(int index);
    void onCapStyleChanged(int index);
    void onColorChanged(QColor color);
    void onTransparencyChanged(int value);

private:
    void updateControls();
    void selectCapStyle(Qt::PenCapStyle style);
    void selectJoinStyle(Qt::PenJoinStyle style);
    // The controls each radio group switches.
    void enableColorControls();
    void enableWidthControls();

    std::unique_ptr<Ui::BaseAttributesWidget> m_ui;
    norvia::BaseStrokePatternAttributes *m_attributes = nullptr;
    QButtonGroup *m_colorGroup;
    QButtonGroup *m_widthGroup;
};
