/*
 * Numbers the file operations reported to hit() and makes one chosen operation fail, by killing
 * the process or by an error. The choice comes from the environment at program start or from
 * arm(). One mutex guards the counters, while the armed flag is a separate atomic.
 */
#include "norvia/utils/FaultInjection.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace norvia::utils::fault {

namespace {

struct State
{
    std::mutex mutex;
    int at = 0;
    Mode mode = Mode::Kill;
    int count = 0;
    bool fired = false;
    int traceFd = -1;
};

State &state()
{
    // Built on first use, so it is ready when the initializer of armed calls armFromEnvironment().
    static State s;
    return s;
}

bool armFromEnvironment()
{
    const QByteArray at = qgetenv("NORVIA_FAULT_AT");
    const QByteArray trace = qgetenv("NORVIA_FAULT_TRACE");
    if (at.isEmpty() && trace.isEmpty())
        return false;
    State &s = state();
    // Empty or non-numeric text gives 0, which no operation matches as counting starts at 1: a
    // trace alone makes nothing fail.
    s.at = at.toInt();
    s.mode = qgetenv("NORVIA_FAULT_MODE") == "error" ? Mode::Error : Mode::Kill;
    if (!trace.isEmpty())
        s.traceFd = ::open(trace.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    return true;
}

} // namespace

namespace detail {

std::atomic<bool> armed{armFromEnvironment()};

bool hit(Operation operation, const QString &path)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int k = ++s.count;
    if (s.traceFd >= 0) {
        const QByteArray line =
            QByteArray::number(k) + ' ' + operationName(operation) + ' ' + path.toUtf8() + '\n';
        if (::write(s.traceFd, line.constData(), size_t(line.size())) < 0) {
            // A lost trace line only shortens the matrix.
        }
    }
    // Only an exact match fails: with at = 3 in error mode, calls 1 and 2 pass, 3 fails and 4
    // passes again.
    if (k != s.at)
        return true;
    s.fired = true;
    // SIGKILL cannot be caught, so no destructor or buffer flush softens the simulated crash.
    if (s.mode == Mode::Kill) {
        ::kill(::getpid(), SIGKILL);
        ::_exit(137);
    }
    errno = EIO;
    return false;
}

} // namespace detail

void arm(int at, Mode mode)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.at = at;
    s.mode = mode;
    s.count = 0;
    s.fired = false;
    detail::armed.store(true);
}

void disarm()
{
    // Count and fired keep their values, so they can be read afterwards; arm() resets them.
    detail::armed.store(false);
}

int count()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.count;
}

bool fired()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.fired;
}

const char *operationName(Operation operation)
{
    switch (operation) {
    case Operation::Write: return "write";
    case Operation::Resize: return "resize";
    case Operation::Rename: return "rename";
    case Operation::Remove: return "remove";
    case Operation::Sync: return "sync";
    case Operation::Create: return "create";
    }
    return "?";
}

} // namespace norvia::utils::fault
