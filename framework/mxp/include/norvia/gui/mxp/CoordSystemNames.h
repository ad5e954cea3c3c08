#pragma once
// The spatial-reference names of workspace documents: a coordinate system as
// its tagged string ("tag:definition"), "" for none.

#include <norvia/geometry/CoordSystemFwd.h>

#include <QString>

namespace norvia::gui::mxp {

// "" for a null system.
QString csToString(const cs::CoordSystemPtr &system);
// Null for "". A name without a tag, or one the default factory cannot
// make, throws (std::runtime_error and the factory's exceptions).
cs::CoordSystemPtr orvexFromSrsName(const QString &srsName);

} // namespace norvia::gui::mxp
