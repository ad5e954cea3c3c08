/*
 * Turns a network error code into its QNetworkReply enumerator name, or into the bare number when
 * no enumerator matches.
 */
#include <norvia/web/NetworkErrorName.h>

#include <QMetaEnum>
#include <QNetworkReply>

namespace norvia::web {

QString codeToString(int code)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return name ? QString::fromLatin1(name) : QString::number(code);
}

} // namespace norvia::web
