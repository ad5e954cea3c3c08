#include <norvia/dbf/DbfReadAhead.h>

#include <norvia/dbf/DbfTable.h>
#include <norvia/utils/RandomFile.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace dbf {

namespace {

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until `done` or for about `most`; true when done.
template <class Done>
bool spinFor(std::chrono::microseconds most, Done done)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point end;
    for (int round = 1; !done(); ++round) {
        relax();
        if (round % 64 != 0)
            continue;
        const Clock::time_point now = Clock::now();
        if (round == 64)
            end = now + most;
        else if (now >= end)
            return false;
    }
    return true;
}

// The reader threads of the process. A reader that finds no work spins a
// little before it sleeps, and so does one whose read-ahead went: the owner
// posts the next rows, or the next walk starts, within microseconds, and a
// wake-up costs more than that.
class RecordReaders
{
public:
    // Never destroyed: its threads serve until the process ends.
    static RecordReaders &instance()
    {
        static const bool forkHandled = [] {
            // A child of fork() has none of the parent's threads, and the
            // parent's lock may be held: it starts with readers of its own.
            pthread_atfork(nullptr, nullptr, [] { current() = new RecordReaders; });
            return true;
        }();
        (void)forkHandled;
        return *current();
    }

    // False while another read-ahead has the readers (or readers still leave
    // one), or when no thread can be started.
    bool attach(DbfReadAhead *work)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_work.load() || m_inside > 0)
            return false;
        try {
            for (; m_threads < DbfReadAhead::Readers; ++m_threads)
                std::thread([this] { serve(); }).detach();
        } catch (const std::system_error &) {
            if (m_threads == 0)
                return false;
        }
        m_work.store(work);
        return true;
    }

    // Returns once no reader reads for `work` any more. Readers leave within
    // a microsecond unless one is reading: the wait spins before it sleeps.
    void detach(DbfReadAhead *work)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_work.load() != work)
                return;
            m_work.store(nullptr);
        }
        if (spinFor(IdleTime, [this] { return m_inside.load() == 0; }))
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_detachWaits = true;
        m_left.wait(lock, [this] { return m_inside.load() == 0; });
        m_detachWaits = false;
    }

    // Called after every post the readers may take.
    void wake()
    {
        if (m_sleeping.load() > 0 && !m_wakeSent.exchange(true)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_wake.notify_all();
        }
    }

private:
    static constexpr std::chrono::microseconds IdleTime{100};

    void serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The read-ahead this reader found no work in for the idle time: it waits for a post there.
        const DbfReadAhead *idleIn = nullptr;
        for (;;) {
            m_wakeSent.store(false);
            ++m_sleeping;
            // Under the lock: a read-ahead is not destroyed before it is detached.
            m_wake.wait(lock, [this, idleIn] {
                DbfReadAhead *work = m_work.load();
                return work && (work != idleIn || work->hasWork());
            });
            --m_sleeping;
            DbfReadAhead *work = m_work.load();
            ++m_inside;
            lock.unlock();
            bool left = false;
            for (;;) {
                if (m_work.load() != work) {
                    left = true;
                    break;
                }
                while (work->readOne()) {
                }
                if (!spinFor(IdleTime, [this, work] { return m_work.load() != work || work->hasWork(); }))
                    break;
            }
            lock.lock();
            if (--m_inside == 0 && m_detachWaits)
                m_left.notify_all();
            idleIn = left ? nullptr : work;
            if (!left)
                continue;
            // The pointer only: the next read-ahead is looked at under the lock.
            lock.unlock();
            spinFor(IdleTime, [this] { return m_work.load() != nullptr; });
            lock.lock();
        }
    }

    static RecordReaders *&current()
    {
        static RecordReaders *readers = new RecordReaders;
        return readers;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_left;
    // Readers run detached for the life of the process.
    int m_threads = 0;
    std::atomic<DbfReadAhead *> m_work{nullptr};
    std::atomic<int> m_sleeping{0};
    std::atomic<bool> m_wakeSent{false};
    // Readers that left the lock to read for m_work; changed under the lock.
    std::atomic<int> m_inside{0};
    bool m_detachWaits = false;
};

} // namespace

std::unique_ptr<DbfReadAhead> DbfReadAhead::create(DbfTable &table)
{
    norvia::utils::RandomFile *file = table.m_randomFile;
    if (!table.m_open || !file || !file->isReadable() || file->isWritable() || table.m_keptBytes <= 0
        || table.m_recordLength <= 0)
        return nullptr;
    return std::unique_ptr<DbfReadAhead>(new DbfReadAhead(table, *file, table.m_recordLength));
}

DbfReadAhead::DbfReadAhead(DbfTable &table, norvia::utils::RandomFile &file, int recordLength)
    : m_table(table), m_file(file), m_recordLength(recordLength), m_slots(new Slot[Depth]),
      m_bytes(new char[size_t(Depth) * size_t(recordLength)]), m_rows(new int[Depth]), m_shared(new bool[Depth]())
{
}

DbfReadAhead::~DbfReadAhead()
{
    if (m_attached)
        RecordReaders::instance().detach(this);
}

void DbfReadAhead::attach(quint64 first)
{
    m_attachTried = true;
    m_lastAttach = first;
    // The posts before are the owner's.
    m_next.store(first);
    m_attached = RecordReaders::instance().attach(this);
}

int DbfReadAhead::post(int row)
{
    const quint64 n = m_posted++;
    const int index = int(n % Depth);
    Slot &slot = m_slots[index];
    m_rows[index] = row;
    const bool read = row >= 0 && row < m_table.recordCount() && !m_table.holdsRecord(row);
    m_toRead += read ? 1 : 0;
    // Another read-ahead may have the readers: asked again after a slot round.
    if (read && !m_attached && (!m_attachTried || n - m_lastAttach >= quint64(Depth)))
        attach(n);
    // A reader the owner stopped waiting for may still read into the slot: the row is the owner's.
    const qint64 state = slot.state.load(std::memory_order_acquire);
    const bool overdue = state % StateCount == Reading;
    m_shared[index] = read && m_attached && !overdue;
    if (m_shared[index]) {
        slot.offset = m_table.recordOffset(row);
        slot.state.store(tag(n, Posted), std::memory_order_release);
    }
    m_published.store(m_posted);
    if (m_shared[index])
        RecordReaders::instance().wake();
    return index;
}

int DbfReadAhead::take()
{
    const quint64 n = m_taken++;
    const int index = int(n % Depth);
    const int row = m_rows[index];
    if (!m_shared[index])
        return row;
    Slot &slot = m_slots[index];
    qint64 expected = tag(n, Posted);
    // No reader started it: the table reads it itself.
    if (slot.state.compare_exchange_strong(expected, tag(n, Own), std::memory_order_acquire))
        return row;
    // A reader's pread takes a microsecond or two; one the system put aside
    // may take milliseconds: after about as long as reading it here would
    // take, the table reads it itself.
    if (!spinFor(MostWait, [&] { return slot.state.load(std::memory_order_acquire) != tag(n, Reading); }))
        return row;
    if (slot.state.load(std::memory_order_acquire) == tag(n, Read))
        m_table.keepRecord(row, m_bytes.get() + qint64(index) * m_recordLength);
    return row;
}

bool DbfReadAhead::hasWork() const
{
    return m_next.load() < m_published.load();
}

bool DbfReadAhead::readOne()
{
    quint64 n = m_next.load(std::memory_order_acquire);
    do {
        if (n >= m_published.load(std::memory_order_acquire))
            return false;
    } while (!m_next.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel));
    const int index = int(n % Depth);
    Slot &slot = m_slots[index];
    qint64 expected = tag(n, Posted);
    if (!slot.state.compare_exchange_strong(expected, tag(n, Reading), std::memory_order_acquire))
        return true;
    const qint64 got = m_file.readShared(slot.offset, m_bytes.get() + qint64(index) * m_recordLength, m_recordLength);
    slot.state.store(tag(n, got == m_recordLength ? Read : Failed), std::memory_order_release);
    return true;
}

} // namespace dbf
