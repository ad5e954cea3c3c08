#pragma once
// The clauses of the plain kinds: Point, Line, Pline (with MULTIPLE and
// Smooth), Region (with Center), Multipoint, Collection and None.

#include <norvia/mif/MifExtension.h>

#include <memory>
#include <vector>

namespace norvia::geometry {

// One extension per clause: a clause's values are told apart by count.
std::vector<std::unique_ptr<MifExtension>> makePlainMifExtensions();

} // namespace norvia::geometry
