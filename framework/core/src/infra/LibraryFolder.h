#pragma once
// The folder the framework's own library was loaded from: the build's or
// the installation's `lib`, also when the program around it is another's
// (a Python interpreter that imported the scripting modules), so plug-ins
// and data are found beside it as well as beside the program.

#include <QString>

namespace norvia {

QString frameworkLibraryFolder();

} // namespace norvia
