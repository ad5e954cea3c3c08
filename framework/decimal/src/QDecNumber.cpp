/*
 * Keeps a number as decimal digits and a power of ten, so reading, writing, comparing and rounding
 * work on digit strings and not on binary fractions. Numbers made from text, doubles, integers or
 * parts pass through the private constructor, which strips leading zeros and takes the sign off
 * zero; setParts does the same in place. The other methods count digits and rely on that form.
 * Unreadable text and results too wide for a DecimalSpec become the not-a-number value, which
 * rescaled and adjust hand on.
 */
#include <norvia/decimal/DecimalSpec.h>
#include <norvia/decimal/QDecNumber.h>

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Exponents beyond this make absurdly long plain text; no field stores them.
constexpr int MaxExponent = 4096;

// A string of zeros, or an empty one, gives a single "0", so a coefficient has at least one digit.
std::string stripLeadingZeros(const std::string &digits)
{
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
}

// Adds one unit in the last place of a digit string.
std::string incremented(std::string digits)
{
    // Nines turn to zero and carry to the left: "1299" gives "1300". When the carry leaves the
    // first digit, the string grows by one, as "999" gives "1000".
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return digits;
        }
        *it = '0';
    }
    return "1" + digits;
}

} // namespace

// The digits must be decimal characters; this is not checked. The sign is cleared after the
// stripping, since normalizeZero recognises zero by the exact text "0".
QDecNumber::QDecNumber(bool negative, std::string digits, int exponent)
    : m_negative(negative), m_digits(stripLeadingZeros(digits)), m_exponent(exponent)
{
    normalizeZero();
}

QDecNumber::QDecNumber(int value) : QDecNumber(qint64(value)) {}

QDecNumber::QDecNumber(qint64 value)
{
    // Through unsigned so that the lowest value keeps its magnitude.
    const bool negative = value < 0;
    // Negating the lowest qint64 as a signed value would overflow; unsigned subtraction wraps and
    // gives 9223372036854775808.
    const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    *this = QDecNumber(negative, std::to_string(magnitude), 0);
}

// compare looks at the signs first, so a negative zero would order below zero. The exponent stays,
// which lets 0.00 keep its two decimals.
void QDecNumber::normalizeZero()
{
    if (m_digits == "0")
        m_negative = false;
}

QDecNumber QDecNumber::nan()
{
    // The digits stay "0" here, which is why isZero has to test m_nan as well.
    QDecNumber result;
    result.m_nan = true;
    return result;
}

QDecNumber QDecNumber::fromDouble(double value)
{
    if (!std::isfinite(value))
        return nan();
    // Also true for -0.0, so both zeros give plain 0 with scale 0.
    if (value == 0)
        return QDecNumber();
    // The digits of utils::toString's text, read without making the text.
    char buffer[400];
    // Without a precision, to_chars writes the shortest digits that read back to the same double.
    // Fixed notation can get long: 5e-324 takes 326 characters, which the buffer holds.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    const char *p = buffer;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::string digits;
    digits.reserve(size_t(written.ptr - p));
    int exponent = 0;
    bool fraction = false;
    for (; p != written.ptr; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        digits += *p;
        // Each digit after the point lowers the exponent by one: 123.456 gives the digits 123456
        // and the exponent -3. The zero before the point in 0.1 is stripped by the constructor.
        if (fraction)
            --exponent;
    }
    return QDecNumber(negative, std::move(digits), exponent);
}

QDecNumber QDecNumber::fromParts(bool nan, bool negative, std::string coefficient, int exponent)
{
    // The other parts are ignored for NaN, so NaN values have one uniform content.
    if (nan)
        return QDecNumber::nan();
    return QDecNumber(negative, std::move(coefficient), exponent);
}

void QDecNumber::setParts(bool nan, bool negative, std::string_view coefficient, int exponent)
{
    if (nan) {
        *this = QDecNumber::nan();
        return;
    }
    // Strips leading zeros as the constructor does, but on the view, so that assign can reuse the
    // string's present storage.
    const auto first = coefficient.find_first_not_of('0');
    m_nan = false;
    m_negative = negative;
    if (first == std::string_view::npos)
        m_digits.assign(1, '0');
    else
        m_digits.assign(coefficient.substr(first));
    m_exponent = exponent;
    normalizeZero();
}

QDecNumber QDecNumber::fromString(const QString &text)
{
    // Characters outside Latin-1 do not turn into digits here, so they end in the not-a-number
    // value like other stray characters.
    const QByteArray bytes = text.trimmed().toLatin1();
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    std::string digits;
    int exponent = 0;
    bool seenDigit = false;
    for (; p != end && *p >= '0' && *p <= '9'; ++p, seenDigit = true)
        digits += *p;
    if (p != end && *p == '.') {
        for (++p; p != end && *p >= '0' && *p <= '9'; ++p, seenDigit = true) {
            digits += *p;
            --exponent;
        }
    }
    // One digit on either side of the point is enough: "-7." and ".5" pass, "." and "" do not.
    if (!seenDigit)
        return nan();
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p != end && (*p == '+' || *p == '-'))
            negativeExponent = *p++ == '-';
        if (p == end)
            return nan();
        long long value = 0;
        for (; p != end && *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            // Tested after each digit, so a long exponent is refused before value can overflow.
            if (value > MaxExponent)
                return nan();
        }
        // Adds to the count of decimals: "1.25E-5" has the digits 125 and -2 from the fraction,
        // which makes -7.
        exponent += int(negativeExponent ? -value : value);
    }
    // Characters left over, as in "1.2.3", make the text no number. The range is tested again
    // because the decimals were added to the exponent.
    if (p != end || exponent > MaxExponent || exponent < -MaxExponent)
        return nan();
    return QDecNumber(negative, digits, exponent);
}

QString QDecNumber::toString() const
{
    if (m_nan)
        return QStringLiteral("NaN");
    std::string text;
    if (m_exponent >= 0) {
        // Zero gets no padding, so 0e3 reads "0" and not "0000".
        text = m_digits == "0" ? m_digits : m_digits + std::string(size_t(m_exponent), '0');
    } else {
        // The number of digits before the point. 1250 with exponent -2 gives 2 and "12.50"; 125
        // with exponent -7 gives -4, so four zeros follow "0." and the text is "0.0000125".
        const int pointAt = int(m_digits.size()) + m_exponent;
        if (pointAt <= 0)
            text = "0." + std::string(size_t(-pointAt), '0') + m_digits;
        else
            text = m_digits.substr(0, size_t(pointAt)) + "." + m_digits.substr(size_t(pointAt));
    }
    if (m_negative)
        text.insert(text.begin(), '-');
    return QString::fromLatin1(text.data(), int(text.size()));
}

double QDecNumber::toDouble() const
{
    if (m_nan)
        return std::numeric_limits<double>::quiet_NaN();
    // Converting the full text avoids rounding the coefficient first and then the scaled result
    // again.
    return toString().toLatin1().toDouble();
}

qint64 QDecNumber::toInt64(bool *ok) const
{
    std::string integer;
    if (!m_nan) {
        // Twenty zeros already push a nonzero coefficient past the 19 digits allowed below, so a
        // larger exponent need not build a longer string.
        if (m_exponent >= 0)
            integer = m_digits + std::string(size_t(std::min(m_exponent, 20)), '0');
        else if (int(m_digits.size()) + m_exponent > 0)
            integer = m_digits.substr(0, m_digits.size() - size_t(-m_exponent));
        else
            integer = "0";
    }
    // Nineteen digits cannot overflow quint64, so the exact limit can be tested after the sum is
    // built.
    bool fits = !m_nan && integer.size() <= 19;
    quint64 magnitude = 0;
    for (char digit : fits ? integer : std::string())
        magnitude = magnitude * 10 + quint64(digit - '0');
    // The negative range reaches one further: 9223372036854775808 fits with a minus sign only.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (m_negative ? 1 : 0);
    fits = fits && magnitude <= limit;
    if (ok)
        *ok = fits;
    if (!fits)
        return 0;
    return m_negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
}

QDecNumber QDecNumber::rescaled(int digits) const
{
    if (m_nan)
        return *this;
    const int target = -digits;
    // Nothing is cut here; zeros are appended, so 3.1 at two digits becomes 310 with exponent -2.
    if (m_exponent >= target) {
        if (m_digits == "0")
            return QDecNumber(false, "0", target);
        return QDecNumber(m_negative, m_digits + std::string(size_t(m_exponent - target), '0'), target);
    }
    const int dropped = target - m_exponent;
    // Rounding 2.675 to two digits drops 1 and keeps 3: the head is 267, the first dropped digit
    // 5, and the result 2.68. With kept at 0 the leading digit still decides, so 0.5 rounds to 1;
    // below 0 the number is under a tenth of a unit and gives zero.
    const int kept = int(m_digits.size()) - dropped;
    std::string head = kept > 0 ? m_digits.substr(0, size_t(kept)) : std::string("0");
    const char firstDropped = kept >= 0 ? m_digits[size_t(kept)] : '0';
    if (firstDropped >= '5')
        head = incremented(head);
    // A negative number rounded to zero loses its sign in the constructor.
    return QDecNumber(m_negative, head, target);
}

int QDecNumber::compare(const QDecNumber &other) const
{
    // Gives -1 when just this one is NaN, 1 when just the other is, and 0 for both.
    if (m_nan || other.m_nan)
        return int(other.m_nan) - int(m_nan);
    if (m_negative != other.m_negative)
        return m_negative ? -1 : 1;
    const bool zero = isZero();
    const bool otherZero = other.isZero();
    if (zero || otherZero)
        return zero && otherZero ? 0 : (zero ? (other.m_negative ? 1 : -1) : (m_negative ? -1 : 1));
    // Magnitudes: first the position of the leading digit, then digit by digit.
    const int lead = int(m_digits.size()) + m_exponent;
    // Without leading zeros, the higher leading digit means the larger magnitude: 0.0999 has its
    // lead at -1 and 0.1 at 0.
    const int otherLead = int(other.m_digits.size()) + other.m_exponent;
    int magnitude = 0;
    if (lead != otherLead) {
        magnitude = lead < otherLead ? -1 : 1;
    } else {
        const size_t length = std::max(m_digits.size(), other.m_digits.size());
        for (size_t i = 0; i < length && magnitude == 0; ++i) {
            // The shorter coefficient is read as if padded with zeros, so 150 and 15 with equal
            // lead compare equal, as 1.50 and 1.5 must.
            const char a = i < m_digits.size() ? m_digits[i] : '0';
            const char b = i < other.m_digits.size() ? other.m_digits[i] : '0';
            magnitude = a == b ? 0 : (a < b ? -1 : 1);
        }
    }
    return m_negative ? -magnitude : magnitude;
}

int QDecNumber::registerMetaType()
{
    // A local static is initialised once even when threads race, so the converters are registered
    // a single time and later calls return the stored id.
    static const int id = [] {
        const int typeId = qRegisterMetaType<QDecNumber>("QDecNumber");
        QMetaType::registerComparators<QDecNumber>();
        QMetaType::registerConverter<QDecNumber, QString>(&QDecNumber::toString);
        QMetaType::registerConverter<QDecNumber, double>(&QDecNumber::toDouble);
        QMetaType::registerConverter<QDecNumber, qlonglong>(
            [](const QDecNumber &number) { return qlonglong(number.toInt64()); });
        QMetaType::registerConverter<QDecNumber, int>(
            [](const QDecNumber &number) { return int(number.toInt64()); });
        QMetaType::registerConverter<QString, QDecNumber>(&QDecNumber::fromString);
        QMetaType::registerConverter<double, QDecNumber>(&QDecNumber::fromDouble);
        QMetaType::registerConverter<int, QDecNumber>([](int value) { return QDecNumber(value); });
        QMetaType::registerConverter<qlonglong, QDecNumber>([](qlonglong value) { return QDecNumber(qint64(value)); });
        return typeId;
    }();
    return id;
}

DecimalSpec::DecimalSpec(int precision, int scale)
    : m_precision(std::max(precision, 1)), m_scale(std::max(scale, 0))
{
}

QDecNumber DecimalSpec::adjust(const QDecNumber &number) const
{
    // Rounding comes before the width test because a carry can add a digit: 9.995 at scale 2
    // becomes 10.00, four digits, and no longer fits a precision of 3.
    const QDecNumber result = number.rescaled(m_scale);
    if (result.isNaN() || result.precision() > m_precision)
        return QDecNumber::nan();
    return result;
}

QDecNumber byteArrayToDecimal(const QByteArray &bytes)
{
    const QByteArray text = bytes.trimmed();
    // fromString would answer NaN for empty text, so blank fields have to be caught here.
    if (text.isEmpty())
        return QDecNumber();
    return QDecNumber::fromString(QString::fromLatin1(text));
}
