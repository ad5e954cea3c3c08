/*
 * Steps a record cursor and builds the current item, leaving none past the end.
 */
#include <norvia/python/core/dp/RecordCursor.h>

namespace norvia::python::core::dp {

bool RecordFeatures::moveNext()
{
    m_current.reset();
    if (!m_records.moveNext())
        return false;
    m_current = m_make(m_records.item());
    return true;
}

} // namespace norvia::python::core::dp
