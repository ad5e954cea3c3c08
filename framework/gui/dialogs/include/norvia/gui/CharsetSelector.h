#pragma once
// Chooses the code page of a file's text: a label and a list of the code
// pages Qt and iconv both know, by Qt's names. Starts with none chosen, so
// the first setCharset always reports a change.

#include <QStringList>
#include <QWidget>

class QComboBox;

namespace norvia::gui {

class CharsetSelector : public QWidget
{
    Q_OBJECT
public:
    explicit CharsetSelector(Qt::Orientation orientation = Qt::Horizontal, QWidget *parent = nullptr);
    ~CharsetSelector() override;

    // Qt's name of the chosen code page; empty before one is chosen.
    QString currentCharset() const;
    // Any of Qt's names (or aliases) of an offered code page; a code page Qt
    // knows but the list lacks is added. Unknown names change nothing.
    void setCharset(const QString &name);

    // Qt's names of the offered code pages.
    static QStringList charsets();

signals:
    void currentCharsetChanged(const QString &charset);

private:
    QComboBox *m_combo;
};

} // namespace norvia::gui
