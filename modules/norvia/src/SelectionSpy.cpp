#include <norvia/app/SelectionSpy.h>

#include <norvia/gui/ItemSelectionModel.h>
#include <norvia/gui/MapView.h>

namespace norvia {

SelectionSpy::SelectionSpy(gui::MapView *view) : QObject(view)
{
    if (view)
        m_connection = connect(view->selectionModel(), &gui::ItemSelectionModel::selectionChanged, this,
                               &SelectionSpy::onSelectionChanged);
}

void SelectionSpy::onSelectionChanged()
{
    // Disconnected first: a call-back that changes the selection again does
    // not run it twice.
    disconnect(m_connection);
    m_changed = true;
    const std::function<void()> callback = std::move(m_callback);
    m_callback = nullptr;
    if (callback)
        callback();
    deleteLater();
}

} // namespace norvia
