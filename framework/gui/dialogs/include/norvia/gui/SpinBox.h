#pragma once
// Spin boxes whose value is what their text says: value() parses the text
// shown (prefix and suffix stripped, the box's locale) and keeps it inside
// the range; setValue() clamps and rewrites the text only when the text
// does not already stand for the value, so the caret stays while typing.
// textChanged() follows every change of the text, the program's too.

#include <QAbstractSpinBox>

#include <limits>

namespace norvia::gui {

class DoubleSpinBox : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit DoubleSpinBox(QWidget *parent = nullptr);
    ~DoubleSpinBox() override;

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // A reversed range is swapped; the value moves into the new range.
    void setRange(double minimum, double maximum);
    void setMinimum(double minimum) { setRange(minimum, std::max(minimum, m_maximum)); }
    void setMaximum(double maximum) { setRange(std::min(m_minimum, maximum), maximum); }
    double singleStep() const { return m_step; }
    void setSingleStep(double step) { m_step = step; }
    int decimals() const { return m_decimals; }
    void setDecimals(int decimals);
    QString prefix() const { return m_prefix; }
    void setPrefix(const QString &prefix);
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString &suffix);

    double value() const;
    void setValue(double value);
    QString textFromValue(double value) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

signals:
    void textChanged(const QString &text);

protected:
    StepEnabled stepEnabled() const override;

private:
    // False when the text holds no number.
    bool parse(const QString &text, double &value) const;

    double m_minimum = 0.0;
    double m_maximum = 99.99;
    double m_step = 1.0;
    int m_decimals = 2;
    QString m_prefix;
    QString m_suffix;
};

class Int32SpinBox : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit Int32SpinBox(QWidget *parent = nullptr);
    ~Int32SpinBox() override;

    qint32 minimum() const { return m_minimum; }
    qint32 maximum() const { return m_maximum; }
    void setRange(qint32 minimum, qint32 maximum);
    void setMinimum(qint32 minimum) { setRange(minimum, std::max(minimum, m_maximum)); }
    void setMaximum(qint32 maximum) { setRange(std::min(m_minimum, maximum), maximum); }
    qint32 singleStep() const { return m_step; }
    void setSingleStep(qint32 step) { m_step = step; }
    QString prefix() const { return m_prefix; }
    void setPrefix(const QString &prefix);
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString &suffix);

    qint32 value() const;
    void setValue(qint32 value);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

signals:
    void textChanged(const QString &text);

protected:
    StepEnabled stepEnabled() const override;

private:
    bool parse(const QString &text, qint64 &value) const;

    qint32 m_minimum = 0;
    qint32 m_maximum = 99;
    qint32 m_step = 1;
    QString m_prefix;
    QString m_suffix;
};

} // namespace norvia::gui
