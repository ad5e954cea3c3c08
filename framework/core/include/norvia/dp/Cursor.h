#pragma once
// Cursors: iterators over the features a query delivers.

#include <norvia/dp/Feature.h>
#include <norvia/utils/Iterator.h>

#include <QVector>

#include <memory>

namespace norvia::dp {

using Cursor = utils::Iterator<FeaturePtr>;
using CursorPtr = std::unique_ptr<Cursor>;

// Features held in memory, delivered in order.
class InMemorySequence : public Cursor
{
public:
    InMemorySequence() = default;
    explicit InMemorySequence(QVector<FeaturePtr> features) : m_features(std::move(features)) {}

    FeaturePtr item() const override { return m_index >= 0 && m_index < m_features.size() ? m_features[m_index] : nullptr; }
    bool moveNext() override;
    bool atEnd() const override { return m_index >= m_features.size(); }

private:
    QVector<FeaturePtr> m_features;
    int m_index = -1;
};

// Takes over a cursor and keeps what it delivered, so that the features
// can be walked again from the start without asking the source twice.
class CursorWithBuffer : public Cursor
{
public:
    explicit CursorWithBuffer(CursorPtr source) : m_source(std::move(source)) {}

    FeaturePtr item() const override;
    bool moveNext() override;
    bool atEnd() const override;
    // Back to before the first feature.
    void rewind() { m_index = -1; }
    int bufferedCount() const { return m_buffer.size(); }

private:
    CursorPtr m_source;
    QVector<FeaturePtr> m_buffer;
    int m_index = -1;
    bool m_sourceDone = false;
};

// A cursor over any object with item(), moveNext() and atEnd().
template <class T>
class CursorAdapter : public Cursor
{
public:
    template <class... Args>
    explicit CursorAdapter(Args &&...args) : m_inner(std::forward<Args>(args)...)
    {
    }
    FeaturePtr item() const override { return m_inner.item(); }
    bool moveNext() override { return m_inner.moveNext(); }
    bool atEnd() const override { return m_inner.atEnd(); }

private:
    T m_inner;
};

} // namespace norvia::dp
