/*
 * Picks the folder that style resources are read from, checking on each call whether the installed
 * one exists.
 */
#include "StyleResources.h"

#include <norvia/PathSettings.h>

#include <QDir>

namespace norvia::style_detail {

QString styleResourcePath(const PathSettings &paths)
{
    const QString installed = paths.systemResourcePath(PathSettings::Styles);
    return QDir(installed).exists() ? installed : QStringLiteral(":/TorvelStyles");
}

} // namespace norvia::style_detail
