#pragma once
// The main line's editor: its drawing attributes, dash offset,
// perpendicular offset and dash pattern (through the dash pattern dialog).

#include <norvia/style/StrokePattern.h>

#include <QWidget>

#include <memory>

namespace Ui {
class MainLineWidget;
}

class MainLineWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MainLineWidget(QWidget *parent = nullptr);
    ~MainLineWidget() override;

    // Not owned; null disables the widget.
    void setLine(norvia::Line *line);
    norvia::Line *line() const { return m_line; }

signals:
    void dataChanged();

private slots:
    void onDashOffsetChanged(double val);
    void onOffsetChanged(double val);

private:
    void updateControls();
    void editDashPattern();

    std::unique_ptr<Ui::MainLineWidget> m_ui;
    norvia::Line *m_line = nullptr;
};
