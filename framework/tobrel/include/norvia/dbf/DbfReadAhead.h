#pragma once
// Records of a read-only table read ahead of their use by a small set of
// reader threads kept for the whole process (rows read at random, such as a
// window's hits: each costs a system call, and those scale across cores).
//
// The owner posts rows and takes them back in the same order, at most Depth
// at a time. A reader takes a posted row, reads its record with one pread
// into the row's own slot (RandomFile::readShared) and marks it read. Taking
// a row puts a record read in full among the table's kept records, where the
// table's next read of the row finds it; a row no reader has started is the
// owner's own again, and a read that failed or came short is forgotten: the
// table then reads the row itself, with the errors of its own road.
//
// Threads: only the owner's thread touches the table (and its kept records);
// readers touch only the file's descriptor and the slots they took. A slot
// changes hands by its state (posted -> reading -> read or failed) with
// release/acquire, tagged by the post's number so that a reader late for one
// post never takes a later one. Only readers write a slot's bytes, one at a
// time: the owner reads them after it saw the slot read, and posts into a
// slot again only once its last reader is done (a slot whose reader the
// owner stopped waiting for, after MostWait, is skipped until then: its next
// post is the owner's own). One read-ahead at a time has the readers:
// another meanwhile reads nothing ahead, and its rows stay its owner's.
// Destruction waits for the readers still reading into its slots.

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <memory>

namespace norvia::utils {
class RandomFile;
}

namespace dbf {

class DbfTable;

class DbfReadAhead
{
public:
    static constexpr int Depth = 64;
    // Reader threads, started at the first use.
    static constexpr int Readers = 3;

    // Null when the table cannot be read so: not open, not a read-only
    // RandomFile, or keeping no records read at random.
    static std::unique_ptr<DbfReadAhead> create(DbfTable &table);
    ~DbfReadAhead();
    DbfReadAhead(const DbfReadAhead &) = delete;
    DbfReadAhead &operator=(const DbfReadAhead &) = delete;

    int pending() const { return int(m_posted - m_taken); }
    // The slot of the row take() gives next.
    int oldestSlot() const { return int(m_taken % Depth); }
    // Rows posted so far, and those of them the table did not hold already.
    quint64 posted() const { return m_posted; }
    quint64 postedToRead() const { return m_toRead; }
    bool full() const { return pending() == Depth; }
    // Posts `row` after the rows posted before; the slot (0 .. Depth - 1) it
    // holds until it is taken. Rows the table holds already are not read.
    int post(int row);
    // The oldest row posted, its record kept by the table when it was read
    // in full. Waits for a reader that is reading it, at most briefly.
    int take();

    // For the reader threads.
    bool readOne();
    bool hasWork() const;

private:
    // How long take() waits for a reader that is reading the row.
    static constexpr std::chrono::microseconds MostWait{10};

    enum State : qint64 { Own, Posted, Reading, Read, Failed, StateCount };
    static qint64 tag(quint64 post, State state) { return qint64(post * StateCount + quint64(state)); }

    struct Slot
    {
        std::atomic<qint64> state{0};
        qint64 offset = 0;
        int row = -1;
    };

    DbfReadAhead(DbfTable &table, norvia::utils::RandomFile &file, int recordLength);
    // Readers may take post `first` and the ones after it.
    void attach(quint64 first);

    DbfTable &m_table;
    const norvia::utils::RandomFile &m_file;
    const int m_recordLength;
    std::unique_ptr<Slot[]> m_slots;
    std::unique_ptr<char[]> m_bytes;
    // Owner's side: per slot the row posted and whether readers may take it.
    std::unique_ptr<int[]> m_rows;
    std::unique_ptr<bool[]> m_shared;
    quint64 m_posted = 0;
    quint64 m_taken = 0;
    quint64 m_toRead = 0;
    bool m_attached = false;
    bool m_attachTried = false;
    quint64 m_lastAttach = 0;
    // Readers' side: the posts readers may take, and the next one to take.
    alignas(64) std::atomic<quint64> m_published{0};
    alignas(64) std::atomic<quint64> m_next{0};
};

} // namespace dbf
