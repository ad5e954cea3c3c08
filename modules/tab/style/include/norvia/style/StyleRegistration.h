#pragma once
// Registers the styles of the TAB family under the type names archives
// store, and gives text geometries the family's text style to size by.
// Calling it again registers the same factories again: harmless.

namespace norvia {

void registerTorvelStyles();

} // namespace norvia
