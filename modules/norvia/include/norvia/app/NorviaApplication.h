#pragma once
// The program's application object, made first and destroyed last. It fixes
// the process-wide settings (locale, style, settings format, names and
// version), takes over the quit rule of the last window, and is the one place
// where an exception escaping an event handler ends: logged, and shown unless
// it came from a timer, paint, queued call or activation.

#include <QApplication>

class QWidget;

class NorviaApplication : public QApplication
{
    Q_OBJECT
public:
    NorviaApplication(int &argc, char **argv);
    ~NorviaApplication() override;

    // The settings of the program, for any QApplication of the process: the
    // system locale, style "fusion", INI settings, names "Norvia.GIS" and
    // "KOLVAT", version, crash-signal handler; Qt's own quit on the last
    // window off, the quit rule on instead.
    static void initialize(QApplication *app);

    bool notify(QObject *receiver, QEvent *event) override;

    // Only inside a catch block: logs the exception chain at Error, joined by
    // line feeds, and with `show` also shows it in the error box.
    static void handleCurrentException(bool show);
    // Only inside a catch block: logs, shows nothing.
    static void handleException();
    // Only inside a catch block of the framework's initialisation: a
    // serialization error gets the advice to delete the settings file, any
    // other error the error box.
    static void handleInitializationException(QWidget *parent);

public slots:
    // Waits at most 30 s for the global task pool, then quits.
    void onLastWindowClosed();
};
