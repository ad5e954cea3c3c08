#include <norvia/utils/BoundedText.h>

#include <QTextCodec>

namespace norvia::utils {

QByteArray fromUnicode(const QString &text, int maxBytes, const QTextCodec *codec)
{
    if (!codec)
        codec = QTextCodec::codecForMib(106);
    QByteArray result;
    // Whole code points (surrogate pairs together), each encoded on its own.
    for (int i = 0; i < text.size();) {
        const int width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = codec->fromUnicode(text.constData() + i, width);
        if (result.size() + bytes.size() > maxBytes)
            break;
        result += bytes;
        i += width;
    }
    return result;
}

} // namespace norvia::utils
