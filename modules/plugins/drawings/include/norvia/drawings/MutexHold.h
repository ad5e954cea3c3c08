#pragma once
// A hold of a QMutex that the thread sanitizer sees: Qt's mutexes wait on
// futexes of an uninstrumented library, so without the annotations every
// access they guard reads as a race.

#include <QMutex>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

namespace norvia::drawings {

class MutexHold
{
public:
    // A null mutex holds nothing.
    explicit MutexHold(QMutex *mutex) : m_mutex(mutex)
    {
        if (!m_mutex)
            return;
        m_mutex->lock();
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(m_mutex);
#endif
    }
    ~MutexHold()
    {
        if (!m_mutex)
            return;
#if defined(__SANITIZE_THREAD__)
        __tsan_release(m_mutex);
#endif
        m_mutex->unlock();
    }
    MutexHold(const MutexHold &) = delete;
    MutexHold &operator=(const MutexHold &) = delete;

private:
    QMutex *m_mutex;
};

} // namespace norvia::drawings
