#pragma once
// A line edit for one coordinate or length. It reads decimal numbers in
// the edit's locale or with a point, and, for degrees, D°M'S" texts with
// an optional hemisphere letter (S and W negative). value() keeps to the
// range; a text that holds no number reads as the last valid value. The
// text the edit writes itself reads as the exact value it stands for, not
// its rounding. When editing finishes the text is rewritten in the edit's
// own form.

#include <QLineEdit>

namespace norvia::gui {

class CoordinateLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CoordinateLineEdit(QWidget *parent = nullptr);
    ~CoordinateLineEdit() override;

    double value() const;
    void setValue(double value);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // A reversed range is swapped; the shown value moves into the range.
    void setRange(double minimum, double maximum);
    void setMinimum(double minimum) { setRange(minimum, std::max(minimum, m_maximum)); }
    void setMaximum(double maximum) { setRange(std::min(m_minimum, maximum), maximum); }
    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);
    bool isDegreeAsDDMMSS() const { return m_dms; }
    void setDegreeAsDDMMSS(bool dms);
    // Writes the value in the edit's own form, as finishing an edit does.
    void updateText();

    // The text of a value in the edit's form.
    QString textFromValue(double value) const;
    // Decimal or degrees-minutes-seconds text; false when it is neither.
    static bool parse(const QString &text, const QLocale &locale, double &value);

private:
    // Writes the value in the edit's form.
    void showValue(double value);
    void onEditingFinished();

    double m_minimum;
    double m_maximum;
    double m_last = 0.0;
    QString m_shownText; // the text the edit wrote last
    int m_decimals = 6;
    bool m_dms = false;
};

} // namespace norvia::gui
