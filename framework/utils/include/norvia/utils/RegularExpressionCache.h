#pragma once
// Compiled regular expressions by pattern and options, the most recently
// used kept up to a fixed number. Safe to use from any thread: one mutex
// guards the whole cache; compiling happens outside it, so two threads that
// miss the same pattern at once may both compile it and the first stored
// one is kept and answered.

#include <QRegularExpression>
#include <QString>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace norvia::utils {

class RegularExpressionCache
{
public:
    // At most `capacity` expressions (at least 1); the least recently used goes first.
    explicit RegularExpressionCache(int capacity);

    // The compiled expression; an invalid pattern gives an invalid expression,
    // remembered like any other.
    std::shared_ptr<QRegularExpression> retrieve(const QString &pattern, QRegularExpression::PatternOptions options);

    int capacity() const { return m_capacity; }
    int size() const;

private:
    using Key = std::pair<QString, int>;
    using Entry = std::pair<Key, std::shared_ptr<QRegularExpression>>;

    const int m_capacity;
    mutable std::mutex m_mutex;
    std::list<Entry> m_recent; // most recently used first
    std::map<Key, std::list<Entry>::iterator> m_index;
};

} // namespace norvia::utils
