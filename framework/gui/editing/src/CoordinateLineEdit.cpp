/*
 * A line edit for one coordinate, as a decimal number or in degrees, minutes and seconds. The
 * exact number is kept in m_last beside the text written for it, m_shownText; while the field
 * still holds that text, value() answers with the exact number, and only an edited text is parsed.
 * showValue() sets number, remembered text and field together, so the other methods go through it
 * to change what is shown.
 */
#include <norvia/gui/CoordinateLineEdit.h>

#include <norvia/gui/CoordFormatter.h>

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvia::gui {

namespace {

// The locale's own notation is tried first, then a point or comma; value is written only on
// success.
bool parseNumber(QString text, const QLocale &locale, double &value)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    double parsed = locale.toDouble(text, &ok);
    if (!ok)
        parsed = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

} // namespace

CoordinateLineEdit::CoordinateLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_minimum(-std::numeric_limits<double>::max())
    , m_maximum(std::numeric_limits<double>::max())
{
    connect(this, &QLineEdit::editingFinished, this, &CoordinateLineEdit::onEditingFinished);
}

CoordinateLineEdit::~CoordinateLineEdit() = default;

bool CoordinateLineEdit::parse(const QString &text, const QLocale &locale, double &value)
{
    if (parseNumber(text, locale, value))
        return true;
    static const QRegularExpression dms(QStringLiteral(
        "^\\s*([+-]?)\\s*(\\d+(?:[.,]\\d*)?)\\s*(?:°|\\s)\\s*"
        "(?:(\\d+(?:[.,]\\d*)?)\\s*(?:'|′|\\s)\\s*)?"
        "(?:(\\d+(?:[.,]\\d*)?)\\s*(?:\"|″|'')?\\s*)?"
        "([NSEWnsew]?)\\s*$"));
    const QRegularExpressionMatch match = dms.match(text);
    if (!match.hasMatch())
        return false;
    double degrees = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
    if (!parseNumber(match.captured(2), QLocale::c(), degrees))
        return false;
    if (!match.captured(3).isEmpty() && !parseNumber(match.captured(3), QLocale::c(), minutes))
        return false;
    if (!match.captured(4).isEmpty() && !parseNumber(match.captured(4), QLocale::c(), seconds))
        return false;
    if (minutes >= 60.0 || seconds >= 60.0)
        return false;
    // The sign is captured apart from the degrees, so -0°30' keeps it and gives -0.5. For
    // 55°30'36"S the sum is 55 + 0.5 + 0.01, negated to -55.51; a minus together with S or W still
    // negates once.
    double result = degrees + minutes / 60.0 + seconds / 3600.0;
    const QString hemisphere = match.captured(5).toUpper();
    if (match.captured(1) == QLatin1String("-") || hemisphere == QLatin1String("S") || hemisphere == QLatin1String("W"))
        result = -result;
    value = result;
    return true;
}

QString CoordinateLineEdit::textFromValue(double v) const
{
    if (!m_dms) {
        QString text = locale().toString(v, 'f', m_decimals);
        text.remove(locale().groupSeparator());
        return text;
    }
    // Seconds carry the decimals beyond the four a whole second takes of a degree.
    return CoordFormatter::double_to_rumb(v, std::max(0, m_decimals - 4));
}

double CoordinateLineEdit::value() const
{
    // The edit's own text stands for the exact value behind it, not its rounding.
    if (text() == m_shownText)
        return std::clamp(m_last, m_minimum, m_maximum);
    double parsed = m_last;
    // Empty or unreadable text falls back to the last value set.
    if (!parse(text(), locale(), parsed))
        parsed = m_last;
    return std::clamp(parsed, m_minimum, m_maximum);
}

void CoordinateLineEdit::showValue(double v)
{
    m_last = v;
    m_shownText = textFromValue(v);
    setText(m_shownText);
}

void CoordinateLineEdit::setValue(double v)
{
    if (!std::isfinite(v))
        return;
    v = std::clamp(v, m_minimum, m_maximum);
    double typed = 0.0;
    // A typed text that already means v is left as typed, so 1.5 isn't rewritten to 1.500000 in
    // the middle of an edit.
    if (text() != m_shownText && parse(text(), locale(), typed) && typed == v) {
        m_last = v;
        return;
    }
    // An empty field is filled even when m_last already equals v.
    if (!text().isEmpty() && text() == m_shownText && m_last == v)
        return;
    showValue(v);
}

void CoordinateLineEdit::setRange(double minimum, double maximum)
{
    if (minimum > maximum)
        std::swap(minimum, maximum);
    m_minimum = minimum;
    m_maximum = maximum;
    setValue(value());
}

void CoordinateLineEdit::setDecimals(int decimals)
{
    m_decimals = std::clamp(decimals, 0, 15);
    // The digits come from m_last, so 1.23456 cut to 1.23 regains them when the decimals are
    // raised again; typed text waits for the end of the edit.
    if (text() == m_shownText)
        showValue(value());
}

void CoordinateLineEdit::setDegreeAsDDMMSS(bool dms)
{
    if (dms == m_dms)
        return;
    const double current = value();
    m_dms = dms;
    showValue(current);
}

void CoordinateLineEdit::updateText()
{
    showValue(value());
}

void CoordinateLineEdit::onEditingFinished()
{
    // Typed text is parsed, clamped and reformatted; text that can't be read goes back to the last
    // value.
    if (text() != m_shownText)
        showValue(value());
}

} // namespace norvia::gui
