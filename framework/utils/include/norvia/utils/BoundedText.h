#pragma once
// Text encoded into a field of a fixed number of bytes.

#include <QByteArray>
#include <QString>

class QTextCodec;

namespace norvia::utils {

// text in codec (UTF-8 when null), at most maxBytes long. The cut falls
// between characters, never inside a multi-byte one, so the bytes decode
// back to a prefix of text.
QByteArray fromUnicode(const QString &text, int maxBytes, const QTextCodec *codec);

} // namespace norvia::utils
