#pragma once
// An exact decimal number: a sign, a coefficient of decimal digits and a
// power of ten. It holds any number a NUMERIC field can store without
// rounding, and its text never uses an exponent.

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

class QDecNumber
{
public:
    // Zero.
    QDecNumber() = default;
    QDecNumber(int value);
    QDecNumber(qint64 value);
    // The shortest decimal text that reads back to the same double; NaN and
    // infinities give the not-a-number value.
    static QDecNumber fromDouble(double value);
    // Plain or exponent notation ("-12.50", "1e-3", "+.5"), surrounding
    // white space allowed. Anything else gives the not-a-number value.
    static QDecNumber fromString(const QString &text);
    static QDecNumber nan();
    // The number of these parts (as coefficient() and exponent() answer
    // them): holders that pack numbers compactly make them back this way.
    static QDecNumber fromParts(bool nan, bool negative, std::string coefficient, int exponent);
    // This number made the number of those parts, in the storage it has.
    void setParts(bool nan, bool negative, std::string_view coefficient, int exponent);

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && m_digits == "0"; }
    bool isNegative() const { return m_negative; }

    // Significant digits of the coefficient (at least 1).
    int precision() const { return int(m_digits.size()); }
    // Digits after the decimal point as stored; negative for a coefficient
    // scaled by a positive power of ten.
    int scale() const { return -m_exponent; }
    // The coefficient's digits, without leading zeros; value = coefficient * 10^exponent.
    const std::string &coefficient() const { return m_digits; }
    int exponent() const { return m_exponent; }

    // Plain notation: "-0.050", "1200"; "NaN" for the not-a-number value.
    QString toString() const;
    double toDouble() const;
    // The integer part; false in `ok` when it does not fit or for NaN.
    qint64 toInt64(bool *ok = nullptr) const;

    // Rounded (half away from zero) or padded to exactly `digits` digits after the point.
    QDecNumber rescaled(int digits) const;

    // Numeric comparison: 1.50 equals 1.5. NaN equals only NaN and orders first.
    int compare(const QDecNumber &other) const;
    bool operator==(const QDecNumber &other) const { return compare(other) == 0; }
    bool operator!=(const QDecNumber &other) const { return compare(other) != 0; }
    bool operator<(const QDecNumber &other) const { return compare(other) < 0; }

    // Registers the meta-type "QDecNumber" with its conversions to and from
    // text, doubles and integers; safe to call from any thread, any number of times.
    static int registerMetaType();

private:
    QDecNumber(bool negative, std::string digits, int exponent);
    void normalizeZero();

    bool m_nan = false;
    bool m_negative = false;
    std::string m_digits = "0"; // no leading zeros
    int m_exponent = 0;         // value = digits * 10^exponent
};

Q_DECLARE_METATYPE(QDecNumber)
