#pragma once

// Child processes of the running test program that each perform one save
// with the fault seam armed by the environment (NORVIA_FAULT_AT/_MODE/_TRACE),
// for crash and I/O-error matrices over every file operation of a save.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace norvia::testing {

struct FaultChild
{
    QString pathVariable;   // the environment variable that hands the child its path
    QString gtestFilter;    // the child test that performs the save
    int timeoutMs = 30000;
    bool quiet = false;     // turn the child's logging off
};

struct ChildRun
{
    bool killed = false;
    bool saved = false; // the child printed "child: saved"
    bool fired = false; // the child printed "child: fault fired"
    QByteArray output;
};

// One child per path, armed at operation at[i] (0: unarmed), eight at a time.
std::vector<ChildRun> runFaultChildren(const FaultChild &child, const QStringList &paths, const std::vector<int> &at,
                                       const char *mode, const QString &trace = QString());

} // namespace norvia::testing
