/*
 * Lists the names of keys 0 to Count - 1 in numeric order, spelled as in the enum.
 */
#include <norvia/core/DefaultKeys.h>

#include <QMetaEnum>

namespace norvia::core {

QStringList DefaultKeys::names() const
{
    const QMetaEnum keys = QMetaEnum::fromType<Key>();
    QStringList result;
    for (int key = 0; key < Count; ++key)
        result.append(QString::fromLatin1(keys.valueToKey(key)));
    return result;
}

} // namespace norvia::core
