#pragma once
// The exception family of the framework. Every failure is one of the
// standard exceptions; layers that add context rethrow with
// std::throw_with_nested.

#include <QString>

#include <stdexcept>
#include <string>

namespace norvia::err {

// Message helpers so callers can pass QString directly.
inline std::string toStd(const QString &text) { return text.toStdString(); }

#define NORVIA_DECLARE_ERROR(Name, Base)                                         \
    class Name : public Base                                                     \
    {                                                                            \
    public:                                                                      \
        explicit Name(const std::string &what) : Base(what) {}                   \
        explicit Name(const char *what) : Base(what) {}                          \
        explicit Name(const QString &what) : Base(what.toStdString()) {}         \
    };

NORVIA_DECLARE_ERROR(NullArgument, std::invalid_argument)
NORVIA_DECLARE_ERROR(UnexpectedValue, std::invalid_argument)
NORVIA_DECLARE_ERROR(UnexpectedType, std::logic_error)
NORVIA_DECLARE_ERROR(NotImplementedOperation, std::logic_error)
NORVIA_DECLARE_ERROR(UnsupportedOperation, std::logic_error)
NORVIA_DECLARE_ERROR(FunctionReturnsErrorCode, std::logic_error)
NORVIA_DECLARE_ERROR(ExportTabNotImplemented, std::logic_error)
NORVIA_DECLARE_ERROR(OperationAborted, std::runtime_error)
NORVIA_DECLARE_ERROR(DatabaseConnectionException, std::runtime_error)
NORVIA_DECLARE_ERROR(FileError, std::runtime_error)
// Another writer holds the file (its lock or its rollback log).
NORVIA_DECLARE_ERROR(FileInUse, std::logic_error)
// Files that a rollback log could not restore; the log is kept.
NORVIA_DECLARE_ERROR(RollbackFailed, std::runtime_error)
// A task's failure as seen by the thread that waits for it; the task's own
// exception is nested inside.
NORVIA_DECLARE_ERROR(ConcurrentNestedException, std::runtime_error)

} // namespace norvia::err
