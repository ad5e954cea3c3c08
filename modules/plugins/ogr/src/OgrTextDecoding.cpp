#include "OgrTextDecoding.h"

#include <QString>
#include <QTextCodec>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace norvia::ogr_text {

namespace {

using Characters = std::array<QChar, 256>;

// The characters of every byte but NUL, or null when the codec reads some
// bytes together (UTF-8, the East Asian code pages): then a byte alone is
// not what it is in a text. Every pair of bytes must read as its two bytes alone.
std::unique_ptr<Characters> charactersOf(const QTextCodec &codec)
{
    auto characters = std::make_unique<Characters>();
    for (int byte = 1; byte < 256; ++byte) {
        const QString alone = codec.toUnicode(QByteArray(1, char(byte)));
        if (alone.size() != 1)
            return nullptr;
        (*characters)[size_t(byte)] = alone.at(0);
    }
    QByteArray pairs;
    QString expected;
    for (int first = 1; first < 256; ++first)
        for (int second = 1; second < 256; ++second) {
            pairs += char(first);
            pairs += char(second);
            expected += (*characters)[size_t(first)];
            expected += (*characters)[size_t(second)];
        }
    if (codec.toUnicode(pairs) != expected)
        return nullptr;
    return characters;
}

const Characters *charactersFor(const QTextCodec *codec)
{
    // Codecs live as long as the process: their address names them.
    thread_local const QTextCodec *lastCodec = nullptr;
    thread_local const Characters *lastCharacters = nullptr;
    if (codec == lastCodec)
        return lastCharacters;
    static std::mutex mutex;
    static std::map<const QTextCodec *, std::unique_ptr<Characters>> made;
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = made.find(codec);
    if (found == made.end())
        found = made.emplace(codec, charactersOf(*codec)).first;
    lastCodec = codec;
    lastCharacters = found->second.get();
    return lastCharacters;
}

} // namespace

QString decode(const char *bytes, const QTextCodec *codec)
{
    if (!codec) {
        const QString text = QString::fromUtf8(bytes);
        return text.isNull() ? QStringLiteral("") : text;
    }
    if (const Characters *characters = charactersFor(codec)) {
        const int size = bytes ? int(std::strlen(bytes)) : 0;
        QString text(size, Qt::Uninitialized);
        QChar *out = text.data();
        for (int i = 0; i < size; ++i)
            out[i] = (*characters)[static_cast<unsigned char>(bytes[i])];
        return text;
    }
    const QString text = codec->toUnicode(bytes);
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace norvia::ogr_text
