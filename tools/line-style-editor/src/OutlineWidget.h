#pragma once
// The outline's editor: its drawing attributes.

#include <norvia/style/StrokePattern.h>

#include <QWidget>

#include <memory>

namespace Ui {
class OutlineWidget;
}

class OutlineWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OutlineWidget(QWidget *parent = nullptr);
    ~OutlineWidget() override;

    // Not owned; null disables the widget.
    void setOutline(norvia::Outline *outline);
    norvia::Outline *outline() const { return m_outline; }

signals:
    void dataChanged();

private:
    std::unique_ptr<Ui::OutlineWidget> m_ui;
    norvia::Outline *m_outline = nullptr;
};
