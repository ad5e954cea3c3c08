#pragma once
// Installed on the application: a widget inside a scroll area that gets the
// keyboard focus is scrolled into view. Never stops an event.

#include <QObject>

namespace norvia::gui {

class ScrollAreaFocusInFilter : public QObject
{
    Q_OBJECT
public:
    explicit ScrollAreaFocusInFilter(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace norvia::gui
