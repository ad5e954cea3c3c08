#pragma once
// The folder of the style resources: the system's style folder when it is
// installed, else the copies built into the library (":/TorvelStyles",
// holding "Pen", "Brush" and "V3Compatible").

#include <QString>

namespace norvia {
class PathSettings;
}

namespace norvia::style_detail {

QString styleResourcePath(const PathSettings &paths);

} // namespace norvia::style_detail
