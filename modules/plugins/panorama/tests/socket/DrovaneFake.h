#pragma once
// The kit server of the tests: every request code of the link carried out on
// an in-process kit map, answered with the response frame of its code.

#include "LoopbackServer.h"

namespace norvia {
class PanoramaInterface;
}

namespace norvia::testing {

// The map lives as long as the server.
LoopbackServer::Handler drovaneHandler(PanoramaInterface &kitMap);

} // namespace norvia::testing
