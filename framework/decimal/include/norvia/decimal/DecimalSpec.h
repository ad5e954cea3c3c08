#pragma once
// The shape of a NUMERIC column: at most `precision` significant digits with
// exactly `scale` digits after the point.

#include <norvia/decimal/QDecNumber.h>

#include <QByteArray>

class DecimalSpec
{
public:
    DecimalSpec(int precision, int scale);

    int precision() const { return m_precision; }
    int scale() const { return m_scale; }

    // The number rounded (half away from zero) or padded to `scale` digits
    // after the point; NaN when the result needs more than `precision`
    // digits, so a value that does not fit is never silently cut.
    QDecNumber adjust(const QDecNumber &number) const;

private:
    int m_precision;
    int m_scale;
};

// The number stored as field text: blanks around it are ignored and a blank
// field reads as zero; text that is no number gives NaN.
QDecNumber byteArrayToDecimal(const QByteArray &bytes);
