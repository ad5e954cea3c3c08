#pragma once
// A framework cursor handed to scripts, one record per step; copies share it.

#include <norvia/dp/Cursor.h>
#include <norvia/python/core/dp/Feature.h>

#include <memory>

namespace norvia::python::core::dp {

class ShadowFeatureIterator
{
public:
    explicit ShadowFeatureIterator(norvia::dp::CursorPtr cursor) : m_cursor(std::move(cursor)) {}

    bool moveNext() { return m_cursor->moveNext(); }
    bool atEnd() const { return m_cursor->atEnd(); }
    Feature item() const { return Feature(m_cursor->item()); }
    norvia::dp::Cursor *internal() const { return m_cursor.get(); }

private:
    std::shared_ptr<norvia::dp::Cursor> m_cursor;
};

} // namespace norvia::python::core::dp
