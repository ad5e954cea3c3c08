#pragma once
// Waits for the first selection change of one map view, runs its call-back
// (when one is set at that moment) and deletes itself. It is the view's
// child, so it goes with the view unrun.

#include <QObject>

#include <functional>

namespace norvia::gui {
class MapView;
}

namespace norvia {

class SelectionSpy : public QObject
{
    Q_OBJECT
public:
    explicit SelectionSpy(gui::MapView *view);

    // Replaces the call-back; an empty one clears it.
    void setCallback(std::function<void()> callback) { m_callback = std::move(callback); }
    // True once the view's selection changed.
    bool hasChanged() const { return m_changed; }

private:
    void onSelectionChanged();

    std::function<void()> m_callback;
    QMetaObject::Connection m_connection;
    bool m_changed = false;
};

} // namespace norvia
