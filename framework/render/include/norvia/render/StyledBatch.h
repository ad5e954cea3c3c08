#pragma once
// Rows of a table's window read straight for drawing, each with the style
// it draws with, and no feature made for them.

#include <norvia/render/Style.h>

#include <vector>

namespace norvia::render {

template <class E>
struct StyledBatch
{
    using Entry = E;
    std::vector<Entry> entries;
    // Hold the entries' styles until the batch is filled again.
    std::vector<StylePtr> styles;

    // The entry drawn with the style, which the batch holds.
    void add(Entry entry, const StylePtr &style)
    {
        if (styles.empty() || styles.back() != style)
            styles.push_back(style);
        entry.style = style.get();
        entries.push_back(std::move(entry));
    }

    void clear()
    {
        entries.clear();
        styles.clear();
    }
};

} // namespace norvia::render
