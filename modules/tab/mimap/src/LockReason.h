#pragma once
// Why a file cannot be opened, as far as the file system tells. Stands in for
// the framework's lock information until that is available to this library.

#include <QFileInfo>
#include <QString>

namespace norvia::mimap::detail {

QString lockReason(const QFileInfo &info, const QString &separator);

} // namespace norvia::mimap::detail
