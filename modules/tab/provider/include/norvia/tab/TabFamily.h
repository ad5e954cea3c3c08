#pragma once
// Makes the TAB family known to the process: the geometry kinds, the styles
// and the table definition under the type names archives store. The plug-in
// calls it once at load; calling it again is harmless.

namespace norvia::tab {

void registerTabFamily();

} // namespace norvia::tab
