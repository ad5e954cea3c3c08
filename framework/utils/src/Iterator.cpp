#include "norvia/utils/Iterator.h"

namespace norvia::utils {

SignalingIteratorBase::SignalingIteratorBase(int step, bool canceled)
    : m_step(step > 0 ? step : 1), m_counter(canceled ? -1 : 0)
{
}

void SignalingIteratorBase::cancel()
{
    m_counter.store(-1);
}

void SignalingIteratorBase::countItem()
{
    // A cancel between the check and this step must stay a cancel.
    qint64 current = m_counter.load();
    while (current >= 0 && !m_counter.compare_exchange_weak(current, current + 1)) {
    }
    if (current >= 0 && (current + 1) % m_step == 0)
        emit moved(int(current + 1));
}

} // namespace norvia::utils
