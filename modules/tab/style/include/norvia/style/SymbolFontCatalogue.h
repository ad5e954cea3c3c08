#pragma once
// The installed symbol fonts: families with at least one glyph in
// U+F021..U+F11F. Opening every font is slow, so the list is kept in the
// settings under a fingerprint of the candidate families and scanned again
// only when the candidates change.

#include <QByteArray>
#include <QStringList>
#include <QVector>

class QFont;
class QSettings;

namespace norvia {

// Settings keys of the cache.
extern const char *const SymbolFontsHashKey;
extern const char *const SymbolFontsListKey;

// The visible font families that are symbol fonts, cached in the
// application's settings (GUI thread).
QStringList symbolFontFamilies();
// The same for given candidates and settings (none: no cache).
QStringList symbolFontFamilies(const QStringList &candidates, QSettings *settings);
// The codes of U+F021..U+F11F the font's own family has, ascending. A
// family that is not installed has none: the raw font would silently be
// another family's.
QVector<uint> symbolCodesInFont(const QFont &font);
// Whether the font's own family has the character.
bool isSymbolInFont(const QFont &font, uint code);

// XOR of the SHA-256 digests of the names: independent of their order; empty for no names.
QByteArray symbolFontFingerprint(const QStringList &candidates);

} // namespace norvia
