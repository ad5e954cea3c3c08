/*
 * Walks a container by an index that both move methods shift and both end tests compare with the
 * bounds.
 */
#pragma once

#include "norvia/utils/Iterator.h"

#include <QVector>

namespace norvia::utils {

// A bidirectional iterator over items held in memory; it owns them and
// starts before the first.
template <class T, class Container = QVector<T>>
class InMemorySequence : public Iterator<T>
{
public:
    InMemorySequence() = default;
    explicit InMemorySequence(Container items) : m_items(std::move(items)) {}

    T item() const override { return m_items[m_current]; }
    bool moveNext() override
    {
        // Stops one past the last item, so with three items movePrevious() returns from 3 to 2.
        if (m_current <= last())
            ++m_current;
        return m_current <= last();
    }
    bool atEnd() const override { return m_current > last(); }

    bool movePrevious()
    {
        if (m_current >= 0)
            --m_current;
        return m_current >= 0;
    }
    bool atBegin() const { return m_current < 0; }

    const Container &items() const { return m_items; }

private:
    // Signed, so an empty container gives -1 and the first moveNext() answers false.
    int last() const { return int(m_items.size()) - 1; }

    Container m_items;
    int m_current = -1;
};

} // namespace norvia::utils
