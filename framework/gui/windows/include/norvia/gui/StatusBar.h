#pragma once
// The main window's status bar; its per-window part follows the current
// document view (the cursor's map coordinates over a map view).

#include <QPointer>
#include <QStatusBar>

class QLabel;

namespace norvia::gui {

class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);
    ~StatusBar() override;

    void setBarForWidget(QWidget *widget);
    QWidget *currentWidget() const { return m_widget; }
    QString coordinateText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_widget;
    QLabel *m_coordinates;
};

} // namespace norvia::gui
