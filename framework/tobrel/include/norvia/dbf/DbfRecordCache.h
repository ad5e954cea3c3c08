#pragma once
// Records of a read-only table read one by one, kept for when they are read
// again (the hits of a window drawn again). Slots of one record each, four to
// a set; a row's set is its number modulo the set count, so neighbouring rows
// never compete for a set. A read fills the oldest slot of its set in place:
// a row read once costs no copy, only the look-up of its set.
// States of a slot: empty, claimed (its bytes being read; not found), kept.
// The storage is taken at the first claim, at most `maxBytes` of it; a slot
// gets its record's place there when first claimed, places handed out in
// order, so a few hundred rows touch a few dozen pages, not one each.

#include <QtGlobal>

#include <memory>

namespace dbf {

class DbfRecordCache
{
public:
    static constexpr int Ways = 4;

    // No slots at all when one set of records does not fit in `maxBytes`.
    DbfRecordCache(int recordLength, qint64 maxBytes);

    bool isUsable() const { return m_sets > 0; }
    // The kept bytes of `row`, null when they are not kept.
    const char *find(int row) const;
    // The storage `row` is read into, in place of the oldest record of its
    // set; found only after keep(). Null when the cache has no slots.
    char *claim(int row);
    // The claimed row was read in full: it is found from now on.
    void keep(int row);
    void clear();

private:
    int firstSlot(int row) const { return (row & (m_sets - 1)) * Ways; }

    int m_recordLength;
    int m_sets = 0;
    // Per slot the row kept there, -1 for none, and the place of its bytes,
    // -1 for none yet; per set the slot claimed next.
    std::unique_ptr<int[]> m_rows;
    std::unique_ptr<int[]> m_places;
    std::unique_ptr<quint8[]> m_next;
    std::unique_ptr<char[]> m_bytes;
    int m_placesGiven = 0;
    int m_claimed = -1;
};

} // namespace dbf
