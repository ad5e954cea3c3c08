#pragma once
// A process-wide object made for one Gui: reused while that Gui lives and
// made anew for a later Gui once the first is gone, so that no caller gets
// an object holding services of a dead Gui. Creation is guarded against
// concurrent first use.

#include <norvia/Gui.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>

namespace norvia::gui {

template <class T>
class GuiBound
{
public:
    using Factory = std::function<std::shared_ptr<T>(Gui &)>;

    explicit GuiBound(Factory factory) : m_factory(std::move(factory)) {}

    std::shared_ptr<T> get(Gui &gui)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_object || m_owner.isNull() || m_owner.data() != &gui) {
            m_object = m_factory(gui);
            m_owner = &gui;
        }
        return m_object;
    }

private:
    Factory m_factory;
    std::mutex m_mutex;
    std::shared_ptr<T> m_object;
    QPointer<Gui> m_owner;
};

} // namespace norvia::gui
