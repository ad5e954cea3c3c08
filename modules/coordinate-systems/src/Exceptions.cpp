/*
 * Joins a caller's text and the pool's last error as "text:error"; an empty text leaves just the
 * error.
 */
#include "norvia/cs/Exceptions.h"

#include "norvia/cs/ProjPool.h"

namespace norvia::cs {

QString ProjException::makeString(const QString &text)
{
    QString error = pool::lastError();
    if (error.isEmpty())
        error = QStringLiteral("Undefined error");
    return text.isEmpty() ? error : QStringLiteral("%1:%2").arg(text, error);
}

} // namespace norvia::cs
