/*
 * Makes a name under GDAL's in-memory /vsimem/ prefix from a fresh random UUID.
 */
#include <norvia/dp/MemoryFileName.h>

#include <QUuid>

namespace norvia::dp {

QString randomMemoryFileName()
{
    return QStringLiteral("/vsimem/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace norvia::dp
