#pragma once
// Forward iteration over items produced one by one (cursors over features,
// index entries, coordinates). An iterator starts before its first item:
//   while (it.moveNext()) use(it.item());

#include <QObject>

#include <atomic>
#include <memory>

namespace norvia::utils {

template <class T>
class Iterator
{
public:
    using value_type = T;

    virtual ~Iterator() = default;
    // The current item; only valid after moveNext() answered true.
    virtual T item() const = 0;
    // Advances to the next item; false when there is none.
    virtual bool moveNext() = 0;
    // True once moveNext() has run past the last item.
    virtual bool atEnd() const = 0;
};

// The signal half of SignalingIterator (a template cannot carry signals).
// The counter is atomic: the iterator may be advanced on a worker thread
// while another thread (a Cancel button) cancels it.
class SignalingIteratorBase : public QObject
{
    Q_OBJECT
public:
    explicit SignalingIteratorBase(int step, bool canceled);

    // Items passed so far; negative once cancelled.
    qint64 counter() const { return m_counter.load(); }
    bool isCanceled() const { return m_counter.load() < 0; }

public slots:
    // Makes the iterator report its end from now on.
    void cancel();

signals:
    // The number of items passed, every `step` items.
    void moved(int count);

protected:
    void countItem();

private:
    int m_step;
    std::atomic<qint64> m_counter;
};

// Wraps an iterator, counts the items that pass and emits moved() every
// `step` items; can be cancelled from a slot. A wrapper without an inner
// iterator starts cancelled.
template <class T>
class SignalingIterator : public SignalingIteratorBase, public Iterator<T>
{
public:
    explicit SignalingIterator(std::unique_ptr<Iterator<T>> inner, int step = 1)
        : SignalingIteratorBase(step, inner == nullptr), m_inner(std::move(inner))
    {
    }

    T item() const override { return m_inner->item(); }

    bool moveNext() override
    {
        if (isCanceled() || !m_inner->moveNext())
            return false;
        countItem();
        return true;
    }

    bool atEnd() const override { return isCanceled() || m_inner->atEnd(); }

private:
    std::unique_ptr<Iterator<T>> m_inner;
};

} // namespace norvia::utils
