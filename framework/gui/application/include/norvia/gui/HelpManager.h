#pragma once
// Context help: F1 on a window or dialog opens the help page of its key in
// the help window. The help files are HTML pages "<key>.html" under
// <data dir>/help/<language>; a key without a page shows the index, which
// says so: the program's commands with their texts, tooltips and keys as
// they stand (the help folder's "index.html" in its place when there is one).

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace norvia {
class Gui;
}

namespace norvia::gui {

class ActionManager;

class HelpManager : public QObject
{
    Q_OBJECT
public:
    HelpManager(const QString &helpDir, QObject *parent = nullptr);
    ~HelpManager() override;

    // F1 on the widget (or its children) shows the key's help.
    void enableFor(QWidget *widget, const QString &key);
    QString keyOf(const QWidget *widget) const;
    // The page shown for the key.
    QString pageFor(const QString &key) const;
    QString helpDir() const { return m_dir; }
    // The key of the widget or of the nearest parent that has one; empty for none.
    QString keyFor(const QWidget *widget) const;
    // The commands the index lists.
    void setActionManager(ActionManager *actions);
    // The index of the commands as HTML; a key without a page of its own is named first.
    QString indexHtml(const QString &missingKey = QString()) const;
    // The help window while it is open.
    QWidget *helpWindow() const { return m_window; }

public slots:
    void showHelp(const QString &key);
    // The help of the focused widget's key ("ShowHelp"), else the index.
    void showHelpForFocus();
    void closeHelpWindow();

signals:
    void helpRequested(const QString &key, const QString &page);

private:
    QString m_dir;
    QHash<const QWidget *, QString> m_keys;
    QPointer<QWidget> m_window;
    QPointer<ActionManager> m_actions;
};

class HelpManagerFactory
{
public:
    // The caller owns the manager.
    static HelpManager *create(const QString &dataDir, const QString &language, Gui &gui);
};

} // namespace norvia::gui
