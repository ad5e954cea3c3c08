/*
 * Holds fixed-length records in memory, each row confined to one set of Ways slots. A caller fills
 * the buffer that claim() returns, then calls keep() so that find() can see it; a second claim()
 * before that abandons the first. Storage is allocated at the first claim.
 */
#include <norvia/dbf/DbfRecordCache.h>

#include <algorithm>

namespace dbf {

DbfRecordCache::DbfRecordCache(int recordLength, qint64 maxBytes) : m_recordLength(recordLength)
{
    if (recordLength <= 0)
        return;
    // The set count is rounded down to a power of two: room for 5 sets gives 4.
    const qint64 fit = maxBytes / (qint64(recordLength) * Ways);
    // A power of two, so the set is a mask of the row.
    for (qint64 sets = 1; sets <= fit && sets <= (1 << 20); sets *= 2)
        m_sets = int(sets);
}

const char *DbfRecordCache::find(int row) const
{
    if (!m_rows || row < 0)
        return nullptr;
    const int first = firstSlot(row);
    for (int slot = first; slot < first + Ways; ++slot) {
        if (m_rows[slot] == row)
            return m_bytes.get() + qint64(m_places[slot]) * m_recordLength;
    }
    return nullptr;
}

char *DbfRecordCache::claim(int row)
{
    if (m_sets == 0 || row < 0)
        return nullptr;
    if (!m_rows) {
        const int slots = m_sets * Ways;
        m_rows.reset(new int[size_t(slots)]);
        std::fill_n(m_rows.get(), slots, -1);
        m_places.reset(new int[size_t(slots)]);
        std::fill_n(m_places.get(), slots, -1);
        m_next.reset(new quint8[size_t(m_sets)]());
        m_bytes.reset(new char[size_t(slots) * size_t(m_recordLength)]);
    }
    const int set = row & (m_sets - 1);
    const int slot = set * Ways + m_next[set];
    m_next[set] = quint8((m_next[set] + 1) % Ways);
    // Unfindable until keep(): a fill that fails must not leave the old row number on overwritten
    // bytes.
    m_rows[slot] = -1;
    // A slot keeps its place for good, even through clear().
    if (m_places[slot] < 0)
        m_places[slot] = m_placesGiven++;
    m_claimed = slot;
    return m_bytes.get() + qint64(m_places[slot]) * m_recordLength;
}

void DbfRecordCache::keep(int row)
{
    // find() looks only in the row's own set.
    if (m_claimed < 0 || m_claimed / Ways != (row & (m_sets - 1)))
        return;
    m_rows[m_claimed] = row;
    m_claimed = -1;
}

void DbfRecordCache::clear()
{
    if (m_rows)
        std::fill_n(m_rows.get(), m_sets * Ways, -1);
    m_claimed = -1;
}

} // namespace dbf
