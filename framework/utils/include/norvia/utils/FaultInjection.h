#pragma once
// Fault injection for crash and I/O-error tests of our own file layer.
//
// Every operation that changes the disk (write, resize, rename, remove, fsync,
// create) in TemporaryDir, TempFileCleanup, RandomFile, SecuredFile, the
// rollback log and the TAB header writer calls fault::pass() first. Unarmed,
// pass() is one relaxed atomic load and always true.
//
// Arming, in a test's child process (read once when the library loads):
//   NORVIA_FAULT_AT=k         the k-th operation (1-based) fails
//   NORVIA_FAULT_MODE=kill    ... by SIGKILL of the process (default)
//   NORVIA_FAULT_MODE=error   ... as an I/O error (errno EIO, pass() false);
//                             every later operation succeeds
//   NORVIA_FAULT_TRACE=path   appends "k operation path" for every operation
//                             (also without NORVIA_FAULT_AT: a run with only
//                             the trace tells how many operations there are)
// or inside a test process: fault::arm(k, Mode::Error) ... fault::disarm();
// arm(0, ...) only counts (fault::count()). A crash matrix runs k = 1, 2, ...
// until a run ends with fault::fired() false (the k-th operation never came).

#include <QString>

#include <atomic>

namespace norvia::utils::fault {

enum class Operation { Write, Resize, Rename, Remove, Sync, Create };
enum class Mode { Kill, Error };

namespace detail {
extern std::atomic<bool> armed;
bool hit(Operation operation, const QString &path);
} // namespace detail

// False: the caller fails the operation as an I/O error without doing it.
inline bool pass(Operation operation, const QString &path)
{
    return !detail::armed.load(std::memory_order_relaxed) || detail::hit(operation, path);
}

void arm(int at, Mode mode = Mode::Kill);
void disarm();
// Operations seen since arming.
int count();
// Whether the armed operation has come.
bool fired();
const char *operationName(Operation operation);

} // namespace norvia::utils::fault
