/*
 * Asks the dynamic loader which file holds this very function and returns its folder, or an empty
 * string.
 */
#include "LibraryFolder.h"

#include <QFileInfo>

#include <dlfcn.h>

namespace norvia {

QString frameworkLibraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&frameworkLibraryFolder), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
}

} // namespace norvia
