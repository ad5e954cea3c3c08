/*
 * Turns a number pattern into sections and writes numbers with them. PatternReader scans the
 * pattern once, counting placeholders and scale in each section's packed word and recording where
 * literal text belongs. A caller parses first, must check that the list is not empty, lets
 * chooseSection pick a section and adjust the sign, and then passes both to formatByPattern. That
 * function scales the value and hands it to the fixed or the exponent form, which write the digits
 * and insert the literals around them.
 */
#include "NumberPattern.h"

#include <norvia/utils/NumberText.h>
#include <norvia/utils/Numbers.h>

#include <cmath>

namespace norvia::engine::detail {

namespace {

// The kind sits in the low three bits of a literal's position and the number of placeholders
// before it in the rest: 17 is 2 * 8 + 1, an integer-part literal after two placeholders.
enum Kind { StartKind = 0, IntegerKind = 1, FractionKind = 2, BeforeExponentKind = 3, ExponentKind = 4, EndKind = 5 };

int kindOf(const PatternLiteral &literal) { return literal.position & 7; }
int countOf(const PatternLiteral &literal) { return literal.position >> 3; }

// Field updates that refuse to leave their bits.
bool addToField(quint32 &word, int shift, quint32 mask, int delta)
{
    // Worked out in 64 bits so that a step below zero or past the mask is seen instead of
    // wrapping. A 4-bit counter at 15 refuses one more, and the word stays as it was.
    const qint64 value = qint64(word >> shift & mask) + delta;
    if (value < 0 || value > qint64(mask))
        return false;
    word = (word & ~(mask << shift)) | (quint32(value) << shift);
    return true;
}

// Single-pass reader whose flags describe the section being read. The sections pile up in a
// member, so one object serves one pattern; parseNumberPattern creates a new one for each call.
class PatternReader
{
public:
    PatternSections read(const QString &pattern)
    {
        // A section exists from the start, so section() has something to return even for an empty
        // pattern.
        m_sections.append(PatternSection());
        // Testing the last section is enough: the loop stops at the first invalid one, so no
        // section is ever added after it.
        for (int i = 0; i < pattern.size() && !invalid(); ++i) {
            const QChar c = pattern.at(i);
            if (m_escape) {
                // The escaped character becomes literal text whatever it is, which is why this
                // test comes before the special characters. A lone backslash at the end adds
                // nothing.
                m_escape = false;
                addLiteral(c);
            } else if (c == QLatin1Char('0')) {
                if (m_inExponent) {
                    closeLiteral(false);
                    check(addToField(section().word, 24, 0xFF, 1));
                } else {
                    section().word |= PatternSection::ZeroBit;
                    placeholder();
                }
            } else if (c == QLatin1Char('#')) {
                placeholder();
            } else if (c == QLatin1Char(',') && !m_inFraction && !m_inExponent) {
                // Each comma first lowers the scale by 3, and a placeholder directly after it
                // takes that back. So "#,##0" goes 307, 304, 307 and leaves the value alone, while
                // "0," stays at 304 and divides by 1000. After the point or in the exponent a
                // comma fails this branch and becomes literal text.
                closeLiteral(false);
                check(section().scale() > 2 && addToField(section().word, 14, 0x3FF, -3));
                section().word |= PatternSection::CommaBit;
            } else if (c == QLatin1Char('.')) {
                closeLiteral(false);
                check(!m_inFraction && !m_inExponent);
                m_inFraction = true;
            } else if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
                // Literal text directly before the exponent is moved there, unless it opens the
                // section. The exponent needs an explicit sign and may occur once in a section.
                closeLiteral(true);
                check(!section().has(PatternSection::ExponentBit) && i + 1 < pattern.size()
                      && (pattern.at(i + 1) == QLatin1Char('+') || pattern.at(i + 1) == QLatin1Char('-')));
                section().word |= PatternSection::ExponentBit;
                // The bound is tested again because check only marks the section and lets this
                // branch run on.
                if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('+'))
                    section().word |= PatternSection::PlusBit;
                m_inExponent = true;
                // Skips the sign, which has been dealt with and must not be read as a literal.
                ++i;
            } else if (c == QLatin1Char('%')) {
                // The percent sign both shifts the value by two decimals and stays visible as a
                // literal: 0.25 with "0%" gives 25%.
                check(addToField(section().word, 14, 0x3FF, 2));
                addLiteral(c);
            } else if (c == QChar(0x2030)) {
                check(addToField(section().word, 14, 0x3FF, 3));
                addLiteral(c);
            } else if (c == QLatin1Char('\\')) {
                m_escape = true;
            } else if (c == QLatin1Char(';')) {
                // Skipping the assignment at the loop's end leaves m_previous null, so text right
                // after the semicolon counts as the start of the new section.
                closeLiteral(false, true);
                m_sections.append(PatternSection());
                m_inFraction = m_inExponent = false;
                m_previous = QChar();
                continue;
            } else {
                addLiteral(c);
            }
            // The backslash itself is not remembered. Otherwise an escaped character opening a
            // section would no longer count as start text.
            if (!m_escape)
                m_previous = c;
        }
        closeLiteral(false, true);
        if (invalid())
            return {};
        return m_sections;
    }

private:
    PatternSection &section() { return m_sections.back(); }
    bool invalid() const { return m_sections.back().has(PatternSection::InvalidBit); }
    void check(bool ok)
    {
        if (!ok)
            section().word |= PatternSection::InvalidBit;
    }

    void placeholder()
    {
        closeLiteral(false);
        if (m_inFraction) {
            check(addToField(section().word, 6, 0xF, 1));
        } else {
            check(addToField(section().word, 10, 0xF, 1));
            // The comma turned out to stand between placeholders, so its scaling is undone. With
            // "0,,0" only one of the two is undone: 307, 304, 301, 304.
            if (m_previous == QLatin1Char(',')) {
                section().word |= PatternSection::GroupingBit;
                check(addToField(section().word, 14, 0x3FF, 3));
            }
        }
    }

    void addLiteral(QChar c)
    {
        // The position is fixed by the first character of a run, and later characters just extend
        // its text. In "00-00" the dash gets 2 * 8 + 1 = 17.
        if (!m_literalOpen) {
            int position = StartKind;
            if (!m_previous.isNull()) {
                // Tested before the fraction because m_inFraction stays set once the exponent
                // begins.
                if (m_inExponent)
                    position = section().exponentDigits() * 8 + ExponentKind;
                else if (m_inFraction)
                    position = section().fractionDigits() * 8 + FractionKind;
                else
                    position = section().integerDigits() * 8 + IntegerKind;
            }
            section().literals.append({QString(), position});
            m_literalOpen = true;
        }
        section().literals.back().text += c;
    }

    void closeLiteral(bool byExponent, bool atEnd = false)
    {
        if (!m_literalOpen)
            return;
        m_literalOpen = false;
        PatternLiteral &literal = section().literals.back();
        // The end of a section wins over the other kinds, so a section made up of literals alone
        // has them written after the number.
        if (atEnd)
            literal.position = EndKind;
        else if (byExponent && kindOf(literal) != StartKind)
            literal.position = BeforeExponentKind;
    }

    PatternSections m_sections;
    bool m_escape = false;
    bool m_inFraction = false;
    bool m_inExponent = false;
    bool m_literalOpen = false;
    QChar m_previous; // null at a section start
};

// Puts the literals of one kind into the text at the places `place` gives,
// in list order; `origin` moves by each inserted length.
template <class Place>
void insertLiterals(QString &text, const QVector<PatternLiteral> &literals, int kind, int &origin, Place place)
{
    for (const PatternLiteral &literal : literals) {
        if (kindOf(literal) != kind)
            continue;
        const int at = qBound(0, place(countOf(literal)), text.size());
        text.insert(at, literal.text);
        // The place callbacks for fraction and exponent hold origin by reference, so moving it
        // shifts later literals past this one. Digits 234 with literals a after one and b after
        // two become 2a3b4.
        origin += literal.text.size();
    }
}

void appendLiterals(QString &text, const QVector<PatternLiteral> &literals, int kind)
{
    for (const PatternLiteral &literal : literals)
        if (kindOf(literal) == kind)
            text += literal.text;
}

// Integer-part literals: n placeholders from the right end of G.
void insertIntegerLiterals(QString &text, const QVector<PatternLiteral> &literals, int digitsStart, int end, int g,
                           bool grouped, const QChar group)
{
    // Counts from the right so that extra digits pile up on the left: with "00-00", 1234 becomes
    // 12-34 and 12345 becomes 123-45. The literal is copied because a separator may be added to
    // its text.
    for (PatternLiteral literal : literals) {
        if (kindOf(literal) != IntegerKind)
            continue;
        const int n = countOf(literal);
        int place = end + n - g;
        // Separators take up characters too, so those left of the literal are added and the
        // expected total is subtracted. For "#,###x###" and 1,234,567 the place is 9 + 4 - 7 + 1 -
        // 2 = 5, giving 1,234x,567.
        if (grouped) {
            place += n / 3;
            if (g >= 4)
                place -= (g - 1) / 3;
        }
        // Short numbers would put the literal before the digits, so it is held at their start: 5
        // with "00-00" gives -5. Raising digitsStart after each insertion keeps several such
        // literals in pattern order.
        place = qBound(digitsStart, place, end);
        if (place > 0 && text.at(place - 1) == group)
            literal.text += group;
        text.insert(place, literal.text);
        digitsStart += literal.text.size();
        end += literal.text.size();
    }
}

QString fixedForm(const PatternSection &section, double x, const QLocale &locale, QString result)
{
    const int f = section.fractionDigits();
    const int g = section.integerDigits();
    const bool grouped = section.has(PatternSection::CommaBit);
    // Rounding precedes the split so that a carry reaches the whole part: 1.996 with two decimals
    // becomes 2 and .00, not 1 and 1.00.
    const double rounded = utils::getRound(x, f);
    const double whole = std::trunc(rounded);
    appendLiterals(result, section.literals, StartKind);
    const int digitsStart = result.size();
    if (whole != 0) {
        // The 'g' format changes to exponent notation for large values, so the text goes through
        // castExponentialFormat before separators are put in.
        QString digits = utils::castExponentialFormat(locale.toString(whole, 'g', 15), locale, nullptr);
        if (grouped)
            digits = utils::separateThousands(digits, QChar(), locale.groupSeparator(), 0);
        result += digits;
    } else if (section.has(PatternSection::ZeroBit)) {
        result += locale.zeroDigit();
    }
    insertIntegerLiterals(result, section.literals, digitsStart, result.size(), g, grouped, locale.groupSeparator());
    if (f != 0) {
        const QString fraction = locale.toString(rounded - whole, 'f', f);
        const int point = fraction.indexOf(locale.decimalPoint());
        // Taken before the fraction is appended: the point will sit at the current end and the
        // first decimal one place after it.
        int afterPoint = result.size() + 1;
        result += point < 0 ? QString() : fraction.mid(point);
        insertLiterals(result, section.literals, FractionKind, afterPoint,
                       [&](int n) { return qMin(result.size(), afterPoint + n + (grouped ? n / 3 : 0)); });
    }
    appendLiterals(result, section.literals, EndKind);
    return result;
}

QString exponentForm(const PatternSection &section, double x, const QLocale &locale, QString result)
{
    const int f = section.fractionDigits();
    int g = qMax(1, section.integerDigits());
    if (section.has(PatternSection::GroupingBit))
        g = qMax(4, g);
    const bool grouped = section.has(PatternSection::CommaBit);
    int exponent = 0;
    double mantissa = 0;
    if (x != 0) {
        // Leaves g digits before the point: 12345 has floor(log10) = 4, so g = 1 gives 1.2345 with
        // exponent 4 and g = 3 gives 123.45 with exponent 2. Zero has no logarithm and keeps
        // mantissa and exponent 0.
        exponent = int(std::floor(std::log10(x))) - (g - 1);
        mantissa = utils::getRound(x / std::pow(10.0, exponent), f);
        // Rounding can add a digit: 9.996 with g = 1 and f = 2 becomes 10.00, so the exponent goes
        // up by one and the mantissa is rounded afresh to 1.00.
        if (mantissa >= std::pow(10.0, g)) {
            ++exponent;
            mantissa = utils::getRound(x / std::pow(10.0, exponent), f);
        }
    }
    QString digits = locale.toString(mantissa, 'f', f);
    if (grouped)
        digits = utils::separateThousands(digits, locale.decimalPoint(), locale.groupSeparator(), 0);
    const int start = result.size();
    int origin = start;
    insertLiterals(result, section.literals, StartKind, origin, [&](int) { return start; });
    const int digitsStart = result.size();
    result += digits;
    int point = result.indexOf(locale.decimalPoint(), digitsStart);
    if (point < 0)
        point = result.size();
    insertIntegerLiterals(result, section.literals, digitsStart, point, g, grouped, locale.groupSeparator());
    // Looked up again because the integer literals have moved the point.
    point = result.indexOf(locale.decimalPoint(), digitsStart);
    if (point >= 0) {
        int afterPoint = point + 1;
        insertLiterals(result, section.literals, FractionKind, afterPoint,
                       [&](int n) { return qMin(result.size(), afterPoint + n + (grouped ? n / 3 : 0)); });
    }
    appendLiterals(result, section.literals, BeforeExponentKind);
    result += locale.exponential();
    if (exponent < 0)
        result += locale.negativeSign();
    else if (section.has(PatternSection::PlusBit))
        result += locale.positiveSign();
    QString exponentText = locale.toString(std::abs(exponent));
    // Pads up to the number of zeros in the pattern but never cuts: exponent 4 with "e+00" is
    // written as 04, and 123 stays 123.
    while (exponentText.size() < section.exponentDigits())
        exponentText.prepend(locale.zeroDigit());
    int exponentStart = result.size();
    result += exponentText;
    insertLiterals(result, section.literals, ExponentKind, exponentStart,
                   [&](int n) { return qMin(result.size(), exponentStart + n + (grouped ? n / 3 : 0)); });
    appendLiterals(result, section.literals, EndKind);
    return result;
}

} // namespace

PatternSections parseNumberPattern(const QString &pattern) { return PatternReader().read(pattern); }

// The list must not be empty and must outlive the returned reference. With "0;(0)", -5 selects the
// second section and becomes 5, so the result is (5) without a minus. A single section leaves x
// alone, and formatByPattern then writes the sign.
const PatternSection &chooseSection(const PatternSections &sections, double &x)
{
    if (sections.size() == 1)
        return sections[0];
    if (sections.size() >= 3 && x == 0)
        return sections[2];
    if (x < 0) {
        x = -x;
        return sections[1];
    }
    return sections[0];
}

QString formatByPattern(const PatternSection &section, double x, QLocale &locale)
{
    // Group separators are put in by the two forms where the pattern asks for them, so the locale
    // must not add its own. The caller's locale keeps this setting.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString result;
    if (x < 0) {
        result += locale.negativeSign();
        x = -x;
    }
    if (x != 0 && section.scale() != PatternSection::NoScale)
        x *= std::pow(10.0, section.scale() - PatternSection::NoScale);
    // Tested after scaling, which can itself overflow. Such values are written without the
    // section's literals.
    if (!std::isfinite(x))
        return result + locale.toString(x);
    return section.has(PatternSection::ExponentBit) ? exponentForm(section, x, locale, result)
                                                    : fixedForm(section, x, locale, result);
}

} // namespace norvia::engine::detail
