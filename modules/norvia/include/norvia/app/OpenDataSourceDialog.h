#pragma once
// The question where newly opened data goes: a new map window or the
// active one, optionally for every following object of the same action.
// Results: 1 new window, 2 active window, 0 closed otherwise.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class OpenDataSourceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OpenDataSourceDialog(QWidget *parent = nullptr);

    void setDataName(const QString &name);
    QString dataName() const { return m_name; }
    // The label's text: the name elided in its middle to the label's width.
    QString shownName() const;
    bool isApplyForAll() const;
    void setApplyForAll(bool on);

    // Asks the dialog answerer when one is set (its button is the result,
    // its check the check box).
    int exec() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void elide();

    QString m_name;
    QLabel *m_label;
    QPushButton *m_newWindow;
    QPushButton *m_activeWindow;
    QCheckBox *m_applyForAll;
};
