#pragma once
// The projection block of a MAP header between the engine's record and the
// coordinate-system library's record; the bounds stay off.

#include <norvia/cs/TABProjInfo.h>
#include <norvia/mimap/HeaderBlock.h>

namespace norvia::map {

cs::TABProjInfo_t toCsProjInfo(const mimap::TABProjInfo &info);
mimap::TABProjInfo toMapProjInfo(const cs::TABProjInfo_t &info);

} // namespace norvia::map
