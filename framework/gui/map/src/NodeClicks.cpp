/*
 * Collects the scene points of mouse releases as nodes and turns key presses into answers for the
 * caller, until reset() empties the list.
 */
#include <norvia/gui/NodeClicks.h>

#include <Qt>

namespace norvia::gui {

void NodeClicks::release(const QPointF &scene)
{
    // The flag is spent on one release, so the release after a double click adds no node.
    if (m_afterDoubleClick) {
        m_afterDoubleClick = false;
        return;
    }
    m_cursor = scene;
    m_nodes.append(scene);
}

NodeClicks::KeyAnswer NodeClicks::key(int key)
{
    if (m_nodes.isEmpty())
        return KeyAnswer::Ignored;
    switch (key) {
    case Qt::Key_Escape:
        return KeyAnswer::Cancel;
    case Qt::Key_Backspace:
        m_nodes.removeLast();
        return KeyAnswer::Changed;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyAnswer::Finish;
    default:
        return KeyAnswer::Ignored;
    }
}

void NodeClicks::reset()
{
    m_nodes.clear();
    m_afterDoubleClick = false;
}

} // namespace norvia::gui
