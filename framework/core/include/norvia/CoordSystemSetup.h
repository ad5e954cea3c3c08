#pragma once
// The process-wide coordinate-system factory of a running program: the
// shipped catalogues in the core's interface language and the user's own
// systems in the per-user folder. Made once, on the initialising thread,
// before other threads use coordinate systems.

namespace norvia {

class Core;

// Installs the default factory unless one is installed already; false when
// its catalogues do not load.
bool setUpCoordSystems(const Core &core);

} // namespace norvia
