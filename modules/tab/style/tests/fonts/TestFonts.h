#pragma once
// The small symbol fonts of the style tests (made by
// tools/make_test_symbol_fonts.py), loaded once per test program.

#include <norvia/style/TorvelPatternManager.h>
#include <norvia/testing/QtPrinters.h>

#include <QFontDatabase>
#include <QImage>
#include <QRect>
#include <QString>

#include <ostream>

namespace norvia::testing {

inline const QString SymbolsFamily = QStringLiteral("Norvia Test Symbols");
inline const QString SparseFamily = QStringLiteral("Norvia Test Sparse");
inline const QString PlainFamily = QStringLiteral("Norvia Test Plain");
// The default family of font symbols; loaded only where a test wants it installed.
inline const QString MapSymbolsFamily = QStringLiteral("Norvia MI MapSymbols");
// Characters in a symbol-encoded character map only (platform 3, encoding 0).
inline const QString SymbolEncodedFamily = QStringLiteral("Norvia Test Symbol Encoded");

inline bool addTestFont(const char *name)
{
    const QString path = QStringLiteral(NORVIA_SOURCE_DIR "/modules/tab/style/tests/fonts/") + QLatin1String(name);
    return QFontDatabase::addApplicationFont(path) >= 0;
}

inline bool loadTestFonts()
{
    static const bool loaded = [] {
        bool ok = true;
        for (const char *name : {"NorviaTestSymbols.ttf", "NorviaTestSparse.ttf", "NorviaTestPlain.ttf"})
            ok = addTestFont(name) && ok;
        return ok;
    }();
    return loaded;
}

inline bool loadMapSymbolsFont()
{
    static const bool loaded = addTestFont("NorviaMIMapSymbols.ttf");
    return loaded;
}

inline bool loadSymbolEncodedFont()
{
    static const bool loaded = addTestFont("NorviaTestSymbolEncoded.ttf");
    return loaded;
}

// The built-in pens in the process's pattern manager, so pens keep the
// numbers the tests give them and draw.
inline void registerTestPens()
{
    if (!TorvelPatternManager::instance().pattern(2))
        TorvelPatternManager::instance().loadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
}

// The bounding box of the pixels that differ from `background`.
inline QRect paintedRect(const QImage &image, QRgb background = 0xFFFFFFFF)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace norvia::testing
