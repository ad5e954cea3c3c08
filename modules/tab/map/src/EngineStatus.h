#pragma once
// Where the engine's status codes become exceptions. The engine answers 0 or
// a nonzero code and tells the reason through CPLError; every engine call of
// the object access layer that must not fail goes through checkEngine, and
// the layers above see only exceptions.

namespace norvia::map {

// Throws err::FunctionReturnsErrorCode for a nonzero status: the call, its
// code and the engine's last message ("<what> returned <status>: <message>").
void checkEngine(int status, const char *what);

} // namespace norvia::map
