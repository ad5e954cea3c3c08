/*
 * Hands out compiled regular expressions shared by pattern and options, keeping the most recently
 * used up to a capacity. m_recent holds them newest first and m_index finds their list nodes; both
 * change together under m_mutex.
 */
#include "norvia/utils/RegularExpressionCache.h"

#include <algorithm>

namespace norvia::utils {

RegularExpressionCache::RegularExpressionCache(int capacity) : m_capacity(std::max(1, capacity)) {}

int RegularExpressionCache::size() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return int(m_recent.size());
}

std::shared_ptr<QRegularExpression> RegularExpressionCache::retrieve(const QString &pattern,
                                                                     QRegularExpression::PatternOptions options)
{
    const Key key(pattern, int(options));
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto found = m_index.find(key);
        if (found != m_index.end()) {
            // Splicing relinks the node without moving it, so the iterator in m_index stays valid.
            m_recent.splice(m_recent.begin(), m_recent, found->second);
            return found->second->second;
        }
    }
    // Compiling runs without the lock so that other threads need not wait. Another thread may
    // store the same key meanwhile, hence the second lookup.
    auto compiled = std::make_shared<QRegularExpression>(pattern, options);
    compiled->optimize();
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        m_recent.splice(m_recent.begin(), m_recent, found->second);
        return found->second->second;
    }
    m_recent.emplace_front(key, compiled);
    m_index.emplace(key, m_recent.begin());
    while (int(m_recent.size()) > m_capacity) {
        m_index.erase(m_recent.back().first);
        m_recent.pop_back();
    }
    return compiled;
}

} // namespace norvia::utils
