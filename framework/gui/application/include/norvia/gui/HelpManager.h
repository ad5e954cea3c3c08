#pragma once
// Context help: F1 on a window or dialog opens the help page of its key.
// The help files are HTML pages "<key>.html" under <data dir>/help/<language>;
// a key without a page opens the index.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace norvia {
class Gui;
}

namespace norvia::gui {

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

public slots:
    void showHelp(const QString &key);
    void closeHelpWindow();

signals:
    void helpRequested(const QString &key, const QString &page);

private:
    QString m_dir;
    QHash<const QWidget *, QString> m_keys;
    QPointer<QWidget> m_window;
};

class HelpManagerFactory
{
public:
    // The caller owns the manager.
    static HelpManager *create(const QString &dataDir, const QString &language, Gui &gui);
};

} // namespace norvia::gui
