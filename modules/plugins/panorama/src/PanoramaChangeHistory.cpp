/*
 * Keeps logged operations oldest first; operations without keys are dropped, and reads outside the
 * list give a default Operation.
 */
#include <norvia/panorama/PanoramaChangeHistory.h>

namespace norvia {

void PanoramaChangeHistory::log(OperType type, const QList<int> &keys)
{
    if (!keys.isEmpty())
        m_operations.append({type, keys});
}

void PanoramaChangeHistory::removeLast()
{
    if (!m_operations.isEmpty())
        m_operations.removeLast();
}

PanoramaChangeHistory::Operation PanoramaChangeHistory::operation(int index) const
{
    if (index < 1 || index > m_operations.size())
        return {};
    // Indexes start at 1: of three operations, 3 is the newest.
    return m_operations.at(index - 1);
}

PanoramaChangeHistory::Operation PanoramaChangeHistory::lastOperation() const
{
    return m_operations.isEmpty() ? Operation{} : m_operations.last();
}

} // namespace norvia
