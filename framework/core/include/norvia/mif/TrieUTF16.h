#pragma once
// A keyword trie over UTF-16 code units. The case-insensitive form compares
// units after QChar::toLower, so Latin and Cyrillic keywords match in any case.

#include <QString>
#include <QStringView>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace norvia::utils {

template <class T, Qt::CaseSensitivity Sensitivity = Qt::CaseSensitive>
class TrieUTF16
{
public:
    TrieUTF16() : m_nodes(1) {}

    // Enters the key; a key entered again replaces its value.
    void insert(QStringView key, T value)
    {
        size_t node = 0;
        for (QChar c : key) {
            const char16_t unit = fold(c);
            auto it = m_nodes[node].children.find(unit);
            if (it == m_nodes[node].children.end()) {
                m_nodes.emplace_back();
                it = m_nodes[node].children.emplace(unit, m_nodes.size() - 1).first;
            }
            node = it->second;
        }
        m_nodes[node].value = std::move(value);
    }

    // The value of exactly this key, or null.
    const T *find(QStringView key) const
    {
        size_t length = 0;
        const T *value = longestPrefix(key, length, [](QChar) { return true; });
        return value && length == size_t(key.size()) ? value : nullptr;
    }

    // The value of the longest key that starts `text` and is followed by a
    // character for which `isBoundary` holds (or by the end); its length in `length`.
    template <class Boundary>
    const T *longestPrefix(QStringView text, size_t &length, Boundary isBoundary) const
    {
        const T *best = nullptr;
        size_t node = 0;
        for (size_t i = 0;; ++i) {
            const Node &n = m_nodes[node];
            if (n.value && (i == size_t(text.size()) || isBoundary(text[qsizetype(i)]))) {
                best = &*n.value;
                length = i;
            }
            if (i == size_t(text.size()))
                break;
            auto it = n.children.find(fold(text[qsizetype(i)]));
            if (it == n.children.end())
                break;
            node = it->second;
        }
        return best;
    }

    bool isEmpty() const { return m_nodes.size() == 1 && !m_nodes[0].value; }

private:
    struct Node
    {
        std::map<char16_t, size_t> children;
        std::optional<T> value;
    };

    static char16_t fold(QChar c) { return Sensitivity == Qt::CaseInsensitive ? c.toLower().unicode() : c.unicode(); }

    std::vector<Node> m_nodes;
};

} // namespace norvia::utils
