#pragma once
// Keeps a window's state between uses under a key of the settings store:
// its geometry, and the state of its named splitters and of the headers of
// its named item views. The state is read when the keeper is attached and
// written each time the window is hidden. The keeper is a child of the
// window and goes with it.

#include <QObject>
#include <QString>

class QWidget;

namespace norvia::gui {

class WidgetStatePreserve : public QObject
{
    Q_OBJECT
public:
    WidgetStatePreserve(QWidget *widget, const QString &key);
    ~WidgetStatePreserve() override;

    QString key() const { return m_key; }
    void save() const;
    void restore() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    QString m_key;
};

} // namespace norvia::gui
