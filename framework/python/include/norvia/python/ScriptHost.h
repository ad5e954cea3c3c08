#pragma once
// Runs Python scripts in the program's own interpreter, on the calling
// (GUI) thread. The interpreter starts with the first script and stays for
// the process; each script gets a fresh __main__ namespace, emptied when it
// ends, so what it opened is released then. The folder `python` beside the
// program's `bin` (the build's, where the package vantro lies) is on its path.

#include <QString>

namespace norvia::python {

class ScriptHost
{
public:
    // Runs the file as __main__ with sys.argv = [path]; the Python error with
    // its traceback when it fails (SystemExit with 0 or None is success),
    // empty when it succeeds.
    static QString runFile(const QString &path);
    // The folder scripts import vantro from.
    static QString packageFolder();
};

} // namespace norvia::python
