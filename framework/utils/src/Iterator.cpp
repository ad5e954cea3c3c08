#include "norvia/utils/Iterator.h"

namespace norvia::utils {

SignalingIteratorBase::SignalingIteratorBase(int step, bool canceled)
    : m_step(step > 0 ? step : 1), m_counter(canceled ? -1 : 0)
{
}

void SignalingIteratorBase::cancel()
{
    m_counter = -1;
}

void SignalingIteratorBase::countItem()
{
    ++m_counter;
    if (m_counter % m_step == 0)
        emit moved(int(m_counter));
}

} // namespace norvia::utils
