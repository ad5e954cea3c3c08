#pragma once
// Watches the buttons that show actions outside menus and tool bars (the
// ribbon's): a tool button does not follow its action's visibility by itself.

#include <QObject>

namespace norvia::gui {

class ActionFilter : public QObject
{
    Q_OBJECT
public:
    explicit ActionFilter(QObject *parent = nullptr);
    ~ActionFilter() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace norvia::gui
