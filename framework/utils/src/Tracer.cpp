/*
 * Prints the signal number and a stack trace to standard error when the process gets a fatal
 * signal, then lets the signal end it.
 */
#include "norvia/utils/Tracer.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <initializer_list>
#include <unistd.h>

namespace norvia::utils {

namespace {

void write(const char *text)
{
    // Only async-signal-safe calls from here on.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
}

void onCrash(int signal)
{
    // Put together by hand on the stack, since printf and memory allocation are not
    // async-signal-safe.
    char line[64] = "Fatal signal ";
    char number[12];
    int len = 0;
    // Digits come out lowest first, so they are copied back in reverse.
    for (int v = signal; v > 0 && len < 10; v /= 10)
        number[len++] = char('0' + v % 10);
    char *end = line + std::strlen(line);
    while (len > 0)
        *end++ = number[--len];
    *end++ = '\n';
    *end = '\0';
    write(line);
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // The handler was reset on entry: the signal now ends the process.
    ::raise(signal);
}

} // namespace

void Tracer::registerSignalHandler()
{
    struct sigaction action = {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action on entry, so a crash inside the handler cannot
    // loop. SA_NODEFER leaves the signal unblocked, so raise() acts at once.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signal, &action, nullptr);
}

} // namespace norvia::utils
