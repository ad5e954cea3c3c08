/*
 * Finds the font families that hold symbols in a fixed range of codes and remembers the result in
 * the settings. A fingerprint of the candidate names is compared with the stored one, and a match
 * lets the stored list be used without opening a font. Otherwise the candidates are scanned on
 * worker threads while the caller waits, and a list with entries is stored with its fingerprint.
 */
#include <norvia/style/SymbolFontCatalogue.h>

#include "FontFamilies.h"

#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskThreadPool.h>

#include <QCryptographicHash>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QSettings>
#include <QtConcurrent>

namespace norvia {

const char *const SymbolFontsHashKey = "SymbolFontsHash";
const char *const SymbolFontsListKey = "SymbolFontsList";

namespace {

// Both ends are tested, which makes 255 codes.
constexpr char32_t FirstSymbol = 0xF021;
constexpr char32_t LastSymbol = 0xF11F;

struct SymbolFontTest
{
    using result_type = bool;
    bool operator()(const QString &family) const;
};

bool SymbolFontTest::operator()(const QString &family) const
{
    return !symbolCodesInFont(QFont(family)).isEmpty();
}

// The font's own raw font; invalid when the family is not installed.
QRawFont ownRawFont(const QFont &font)
{
    // Qt answers a missing family with a substitute font. Without the name comparison the
    // substitute's glyphs would be counted as this family's.
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Any);
    if (!raw.isValid() || raw.familyName().compare(font.family(), Qt::CaseInsensitive) != 0)
        return QRawFont();
    return raw;
}

QByteArray nameDigest(const QString &name)
{
    return QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
}

// XOR gives the same bytes in whatever order the digests arrive, so reordered candidates keep
// their fingerprint. The reduction starts from an empty array, which takes the first digest whole.
void xorInto(QByteArray &result, const QByteArray &digest)
{
    if (result.isEmpty()) {
        result = digest;
        return;
    }
    for (int i = 0; i < result.size() && i < digest.size(); ++i)
        result[i] = char(result[i] ^ digest[i]);
}

// Candidates in their order, tested side by side on Qt's pool.
QStringList scan(const QStringList &candidates)
{
    const QVector<bool> passed = QtConcurrent::blockingMapped<QVector<bool>>(candidates, SymbolFontTest());
    QStringList families;
    for (int i = 0; i < candidates.size(); ++i)
        if (passed[i])
            families.append(candidates[i]);
    return families;
}

} // namespace

QVector<uint> symbolCodesInFont(const QFont &font)
{
    QVector<uint> codes;
    const QRawFont raw = ownRawFont(font);
    if (!raw.isValid())
        return codes;
    for (char32_t c = FirstSymbol; c <= LastSymbol; ++c)
        if (raw.supportsCharacter(uint(c)))
            codes.append(uint(c));
    return codes;
}

bool isSymbolInFont(const QFont &font, uint code)
{
    const QRawFont raw = ownRawFont(font);
    return raw.isValid() && raw.supportsCharacter(code);
}

QByteArray symbolFontFingerprint(const QStringList &candidates)
{
    // The unordered reduction is allowed because xorInto() does not depend on order.
    return QtConcurrent::blockingMappedReduced<QByteArray>(candidates, nameDigest, xorInto, QtConcurrent::UnorderedReduce);
}

QStringList symbolFontFamilies(const QStringList &candidates, QSettings *settings)
{
    const QByteArray fingerprint = symbolFontFingerprint(candidates);
    QStringList families;
    if (settings) {
        const QByteArray stored =
            QByteArray::fromBase64(settings->value(QLatin1String(SymbolFontsHashKey)).toString().toLatin1());
        if (stored == fingerprint)
            families = settings->value(QLatin1String(SymbolFontsListKey)).toStringList();
    }
    // An empty stored list counts as no list and leads to a new scan. For the same reason an empty
    // result is not written below.
    if (!families.isEmpty())
        return families;

    // The lambda holds its own copy of the candidates. The future is taken before start(), so the
    // task is not touched after it has been handed to the pool.
    auto *task = new concurrent::FunctionTask<QStringList>([candidates] { return scan(candidates); });
    auto future = task->future();
    concurrent::TaskThreadPool::globalInstance()->start(task);
    families = future.get();
    if (settings && !families.isEmpty()) {
        settings->setValue(QLatin1String(SymbolFontsHashKey), QString::fromLatin1(fingerprint.toBase64()));
        settings->setValue(QLatin1String(SymbolFontsListKey), families);
    }
    return families;
}

QStringList symbolFontFamilies()
{
    return symbolFontFamilies(font::visibleSymbolFamilies(), serviceLocator.get<TypedSettings>());
}

} // namespace norvia
