#pragma once
// Starts and watches the kit server program Drovane, told on its command
// line the local port to listen on ("port=%1"); stops it when it goes.

#include <QObject>
#include <QProcess>

class QDir;

namespace norvia {

class PanoramaSocketProcess : public QObject
{
    Q_OBJECT
public:
    // Without a folder the program is sought beside the application.
    PanoramaSocketProcess(QObject *parent, QDir *folder);
    ~PanoramaSocketProcess() override;

    // True when the program exists and its start was asked for; its outcome arrives later.
    bool startApp(QDir *folder);
    int port() const { return m_port; }
    bool isRunning() const { return m_state == Running; }

    // The first of 5555 … 5654 that binds on 127.0.0.1; -1 when none does.
    static int freePort();

public slots:
    void slotStateChanged(QProcess::ProcessState newState);

private:
    enum State { NotRunning = 0, Running = 1, Stopping = 2 };

    QProcess *m_process = nullptr;
    int m_port = 5555;
    int m_state = NotRunning;
};

} // namespace norvia
