#pragma once

#include <norvia/utils/Iterator.h>

#include <proj.h>

namespace norvia::cs {

// A source and sink of coordinates that one PROJ call transforms as a stream:
// the walk calls moveNext(), reads item() (z and t are 0), transforms it and
// hands it back through setItem() at the same position.
class CoordCursor : public utils::Iterator<PJ_COORD>
{
public:
    // Stores the transformed coordinate at the current position; false stops the walk.
    virtual bool setItem(PJ_COORD coord) = 0;
};

} // namespace norvia::cs
