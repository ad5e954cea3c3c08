#pragma once
// The main window's status bar; its per-window part follows the current
// document view: over a map view the cursor's map coordinates with their
// unit, the scale "1:N" and the name of the map's coordinate system. The
// number of selected features is shown whatever the window.

#include <QPointer>
#include <QStatusBar>

class QLabel;

namespace norvia::dp {
class SelectionManager;
}

namespace norvia::gui {

class MapView;

class StatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);
    ~StatusBar() override;

    void setBarForWidget(QWidget *widget);
    QWidget *currentWidget() const { return m_widget; }
    // The count follows the manager's changes.
    void setSelectionManager(dp::SelectionManager *selection);

    QString coordinateText() const;
    QString scaleText() const;
    QString coordSystemText() const;
    QString selectionText() const;
    // "Привязка" while the map view's snap mode is on.
    QString snapText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showMapState();
    void showSelectionCount();

    QPointer<QWidget> m_widget;
    QPointer<dp::SelectionManager> m_selection;
    QMetaObject::Connection m_mapChanges[3];
    QLabel *m_coordinates;
    QLabel *m_scale;
    QLabel *m_system;
    QLabel *m_selected;
    QLabel *m_snap;
};

// The texts of the bar for a map view: "x, y unit" of a scene point, "1:N".
QString coordinateTextOf(const MapView &view, const QPointF &scene);
QString scaleTextOf(const MapView &view);
QString coordSystemNameOf(const MapView &view);

} // namespace norvia::gui
