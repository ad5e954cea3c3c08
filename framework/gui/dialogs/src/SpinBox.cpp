/*
 * Two spin boxes, one for decimal numbers and one for 32-bit integers, that keep no separate
 * number: the text in the line edit is the value. value() strips prefix and suffix, parses the
 * rest and clamps it to the range, while setValue() goes the other way and rewrites the text only
 * when it shows a different number. parse() runs fixup() on a copy first, so value(), setValue()
 * and validate() read a text by the same rules. Text that cannot be parsed reads as the minimum.
 */
#include <norvia/gui/SpinBox.h>

#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace norvia::gui {

namespace {

// The text between prefix and suffix, trimmed.
QString bareText(QString text, const QString &prefix, const QString &suffix)
{
    text = text.trimmed();
    if (!prefix.isEmpty() && text.startsWith(prefix))
        text.remove(0, prefix.size());
    if (!suffix.isEmpty() && text.endsWith(suffix))
        text.chop(suffix.size());
    return text.trimmed();
}

// A text that may still become a number while the user types.
bool isPartialNumber(const QString &bare, const QLocale &locale, bool allowMinus)
{
    // A lone minus counts only when the range goes below zero; with a minimum of 0 it goes on to
    // the parser, which refuses it.
    return bare.isEmpty() || (allowMinus && bare == QString(locale.negativeSign())) || bare == QString(locale.positiveSign());
}

} // namespace

DoubleSpinBox::DoubleSpinBox(QWidget *parent)
    : QAbstractSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &DoubleSpinBox::textChanged);
    lineEdit()->setText(textFromValue(0.0));
}

DoubleSpinBox::~DoubleSpinBox() = default;

void DoubleSpinBox::setRange(double minimum, double maximum)
{
    if (minimum > maximum)
        std::swap(minimum, maximum);
    m_minimum = minimum;
    m_maximum = maximum;
    // value() already clamps to the new bounds here, so a text outside them is rewritten: 150
    // becomes 100 after setRange(0, 100).
    setValue(value());
}

void DoubleSpinBox::setDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 15);
    setValue(value());
}

void DoubleSpinBox::setPrefix(const QString &prefix)
{
    // Read before m_prefix changes: parse() strips only the current prefix, so an old one would
    // stay in the text and the value would fall back to the minimum.
    const double current = value();
    m_prefix = prefix;
    lineEdit()->setText(textFromValue(current));
}

void DoubleSpinBox::setSuffix(const QString &suffix)
{
    const double current = value();
    m_suffix = suffix;
    lineEdit()->setText(textFromValue(current));
}

bool DoubleSpinBox::parse(const QString &text, double &result) const
{
    QString fixed = text;
    fixup(fixed);
    bool ok = false;
    const QString bare = bareText(fixed, m_prefix, m_suffix);
    double parsed = locale().toDouble(bare, &ok);
    if (!ok)
        parsed = QLocale::c().toDouble(bare, &ok);
    if (ok)
        result = parsed;
    return ok;
}

double DoubleSpinBox::value() const
{
    double parsed = m_minimum;
    if (!parse(lineEdit()->text(), parsed))
        return m_minimum;
    return std::clamp(parsed, m_minimum, m_maximum);
}

QString DoubleSpinBox::textFromValue(double v) const
{
    QString number = locale().toString(v, 'f', m_decimals);
    // Group separators must go, since fixup() may take them for decimal marks: an English
    // "1,234.50" would turn into "1.234.50" and no longer parse.
    number.remove(locale().groupSeparator());
    return m_prefix + number + m_suffix;
}

void DoubleSpinBox::setValue(double v)
{
    // NaN compares false with both bounds, so the clamp would not bring it into the range.
    if (std::isnan(v))
        v = m_minimum;
    v = std::clamp(v, m_minimum, m_maximum);
    double shown = 0.0;
    // The number as the text would show it. With two decimals 1.239 becomes 1.24, and a field that
    // already reads 1.24 within the range is left alone, so a typed form such as "+1.24" stays and
    // textChanged is not emitted.
    const double rounded = locale().toDouble(locale().toString(v, 'f', m_decimals).remove(locale().groupSeparator()));
    if (parse(lineEdit()->text(), shown) && shown == rounded && shown >= m_minimum && shown <= m_maximum)
        return;
    lineEdit()->setText(textFromValue(v));
}

void DoubleSpinBox::stepBy(int steps)
{
    setValue(value() + steps * m_step);
    selectAll();
}

QValidator::State DoubleSpinBox::validate(QString &input, int &) const
{
    const QString bare = bareText(input, m_prefix, m_suffix);
    if (isPartialNumber(bare, locale(), m_minimum < 0))
        return QValidator::Intermediate;
    double parsed = 0.0;
    if (!parse(input, parsed))
        return QValidator::Invalid;
    const int point = bare.indexOf(locale().decimalPoint());
    // Counts the digits after the mark: "1.234" has size 5 and the mark at 1, so 5 - 1 - 1 = 3,
    // too many for two decimals.
    if (point >= 0 && bare.size() - point - 1 > m_decimals)
        return QValidator::Invalid;
    // Out of range is still Intermediate, because with a minimum of 10 the user has to pass
    // through "1" to type "15".
    if (parsed < m_minimum || parsed > m_maximum)
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void DoubleSpinBox::fixup(QString &input) const
{
    // Either decimal mark is taken, whatever the locale; so a group
    // separator that is the other mark is read as a decimal mark.
    const QChar other = QLatin1Char(locale().decimalPoint() == QLatin1Char(',') ? '.' : ',');
    if (locale().groupSeparator() != other)
        input.remove(locale().groupSeparator());
    input.replace(other, locale().decimalPoint());
}

QAbstractSpinBox::StepEnabled DoubleSpinBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    StepEnabled enabled = StepNone;
    const double v = value();
    if (v > m_minimum)
        enabled |= StepDownEnabled;
    if (v < m_maximum)
        enabled |= StepUpEnabled;
    return enabled;
}

Int32SpinBox::Int32SpinBox(QWidget *parent)
    : QAbstractSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &Int32SpinBox::textChanged);
    lineEdit()->setText(QStringLiteral("0"));
}

Int32SpinBox::~Int32SpinBox() = default;

void Int32SpinBox::setRange(qint32 minimum, qint32 maximum)
{
    if (minimum > maximum)
        std::swap(minimum, maximum);
    m_minimum = minimum;
    m_maximum = maximum;
    setValue(value());
}

void Int32SpinBox::setPrefix(const QString &prefix)
{
    const qint32 current = value();
    m_prefix = prefix;
    lineEdit()->setText(m_prefix + QString::number(current) + m_suffix);
}

void Int32SpinBox::setSuffix(const QString &suffix)
{
    const qint32 current = value();
    m_suffix = suffix;
    lineEdit()->setText(m_prefix + QString::number(current) + m_suffix);
}

// Parses into 64 bits so that 3000000000 is still read as a number and clamped to the maximum; in
// 32 bits it would fail and read as the minimum.
bool Int32SpinBox::parse(const QString &text, qint64 &result) const
{
    QString fixed = text;
    fixup(fixed);
    bool ok = false;
    const qint64 parsed = locale().toLongLong(bareText(fixed, m_prefix, m_suffix), &ok);
    if (ok)
        result = parsed;
    return ok;
}

qint32 Int32SpinBox::value() const
{
    qint64 parsed = m_minimum;
    if (!parse(lineEdit()->text(), parsed))
        return m_minimum;
    return static_cast<qint32>(std::clamp<qint64>(parsed, m_minimum, m_maximum));
}

void Int32SpinBox::setValue(qint32 v)
{
    v = std::clamp(v, m_minimum, m_maximum);
    qint64 shown = 0;
    if (parse(lineEdit()->text(), shown) && shown == v)
        return;
    lineEdit()->setText(m_prefix + QString::number(v) + m_suffix);
}

void Int32SpinBox::stepBy(int steps)
{
    // Widened before the multiplication and the sum: a step of 1 up from 2147483647 gives
    // 2147483648, which the clamp brings back before the cast to 32 bits.
    const qint64 next = static_cast<qint64>(value()) + static_cast<qint64>(steps) * m_step;
    setValue(static_cast<qint32>(std::clamp<qint64>(next, m_minimum, m_maximum)));
    selectAll();
}

QValidator::State Int32SpinBox::validate(QString &input, int &) const
{
    if (isPartialNumber(bareText(input, m_prefix, m_suffix), locale(), m_minimum < 0))
        return QValidator::Intermediate;
    qint64 parsed = 0;
    if (!parse(input, parsed))
        return QValidator::Invalid;
    if (parsed < m_minimum || parsed > m_maximum)
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void Int32SpinBox::fixup(QString &input) const
{
    // A comma that groups digits is dropped here, so an English "1,234" is 1234, whereas
    // DoubleSpinBox reads it as 1.234.
    input.remove(locale().groupSeparator());
}

QAbstractSpinBox::StepEnabled Int32SpinBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    StepEnabled enabled = StepNone;
    const qint32 v = value();
    if (v > m_minimum)
        enabled |= StepDownEnabled;
    if (v < m_maximum)
        enabled |= StepUpEnabled;
    return enabled;
}

} // namespace norvia::gui
