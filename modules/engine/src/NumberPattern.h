#pragma once
// Spreadsheet-like number patterns ("#,##0.00", "0.0e+00", "0%;(0);zero"):
// their parsed sections and one number written with one section.
//
// A section's word packs, from the lowest bit: exponent form (1), a comma in
// the integer part (2), invalid (4), exponent sign always shown (8), a zero
// placeholder (16), a comma followed by a placeholder (32), fraction
// placeholders (bits 6-9), integer placeholders (10-13), decimal scale + 307
// (14-23), exponent digits (24-31). A count or scale that leaves its field
// makes the pattern invalid rather than spilling into the next field.

#include <QLocale>
#include <QString>
#include <QVarLengthArray>
#include <QVector>

namespace norvia::engine::detail {

struct PatternLiteral
{
    QString text;
    int position; // n * 8 + kind: 0 start, 1 integer, 2 fraction, 3 before exponent, 4 exponent, 5 end
};

struct PatternSection
{
    static constexpr quint32 Fresh = 0x4cc000;
    static constexpr quint32 ExponentBit = 1;
    static constexpr quint32 CommaBit = 2;
    static constexpr quint32 InvalidBit = 4;
    static constexpr quint32 PlusBit = 8;
    static constexpr quint32 ZeroBit = 16;
    static constexpr quint32 GroupingBit = 32;
    static constexpr int NoScale = 307;

    quint32 word = Fresh;
    QVector<PatternLiteral> literals;

    int fractionDigits() const { return int(word >> 6 & 0xF); }
    int integerDigits() const { return int(word >> 10 & 0xF); }
    int scale() const { return int(word >> 14 & 0x3FF); }
    int exponentDigits() const { return int(word >> 24 & 0xFF); }
    bool has(quint32 bit) const { return word & bit; }
};

using PatternSections = QVarLengthArray<PatternSection, 3>;

// The sections of a pattern; empty when the pattern is invalid.
PatternSections parseNumberPattern(const QString &pattern);
// The section a value uses and the value it receives (later sections get |x|).
const PatternSection &chooseSection(const PatternSections &sections, double &x);
// One number by one section; the locale's number options are changed.
QString formatByPattern(const PatternSection &section, double x, QLocale &locale);

} // namespace norvia::engine::detail
