/*
 * Picks a free local port, launches the server program on it as a child process and follows its
 * state until the object is destroyed. The constructor asks for the start, and the outcome arrives
 * later through slotStateChanged, which keeps m_state up to date for isRunning(). The destructor
 * marks the stop as intended before closing the process, so that the slot can tell it from a
 * failure.
 */
#include "PanoramaSocketProcess.h"

#include <norvia/Logger.h>
#include <norvia/NotificationManager.h>
#include <norvia/ServiceLocator.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>

namespace norvia {

PanoramaSocketProcess::PanoramaSocketProcess(QObject *parent, QDir *folder) : QObject(parent)
{
    startApp(folder);
}

PanoramaSocketProcess::~PanoramaSocketProcess()
{
    if (!m_process)
        return;
    // Set before close(), which kills the process and waits for its end. The change to NotRunning
    // arrives during that call and has to find Stopping here, or the user would be told of a start
    // error.
    m_state = Stopping;
    m_process->close();
}

int PanoramaSocketProcess::freePort()
{
    for (int port = 5555; port <= 5654; ++port) {
        QTcpSocket probe;
        const bool bound = probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(port));
        // Released before returning, because the server has to bind the same port itself. With
        // 5555 and 5556 taken, the result is 5557.
        probe.close();
        if (bound)
            return port;
    }
    return -1;
}

bool PanoramaSocketProcess::startApp(QDir *folder)
{
    const QString base = folder ? folder->absolutePath() : QCoreApplication::applicationDirPath();
    const QFileInfo program(base + QStringLiteral("/Drovane"));
    if (!program.exists()) {
        LOG_ERROR("%s", qPrintable(tr("Отсутствует файл '%1'").arg(program.absoluteFilePath())));
        return false;
    }
    // A port never probed would be handed over as if free.
    const int port = freePort();
    if (port < 0) {
        LOG_ERROR("%s", qPrintable(tr("Нет свободного порта для службы панорамы")));
        return false;
    }
    // Members change once both checks have passed, so a refused first start leaves m_process null,
    // which the destructor tests.
    m_port = port;
    m_process = new QProcess(this);
    connect(
        m_process, &QProcess::errorOccurred, this,
        [](QProcess::ProcessError error) {
            if (int(error) == -1 || int(error) == -2)
                LOG_ERROR("%s", qPrintable(tr("Ошибка запуска сервера Панорамы: код %1").arg(int(error))));
            else
                LOG_DEBUG("%s", qPrintable(tr("Выгрузка процесса сервера Панорама: код %1").arg(int(error))));
        },
        Qt::DirectConnection);
    // Connected before start(), which reports Starting from within the call.
    connect(m_process, &QProcess::stateChanged, this, &PanoramaSocketProcess::slotStateChanged);
    m_process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    LOG_INFO("%s", qPrintable(tr("Запуск службы панорамы по порту %1").arg(m_port)));
    m_process->start(program.absoluteFilePath(), {QStringLiteral("port=%1").arg(m_port)}, QIODevice::ReadWrite);
    return true;
}

void PanoramaSocketProcess::slotStateChanged(QProcess::ProcessState newState)
{
    QString word;
    switch (newState) {
    case QProcess::NotRunning:
        // Stopping alone marks a wanted end. An exit after a good run takes the error branch too,
        // just like a program that failed to start.
        if (m_state == Stopping) {
            word = tr("остановлен");
        } else {
            const QString message = tr("Ошибка при запуске процесса работы с файлами ГИС \"Панорама\"");
            if (auto *notifications = serviceLocator.get<NotificationManager>())
                notifications->push(Notification(tr("Панорама"), message, Notification::Error, 5000));
            LOG_ERROR("%s", qPrintable(message));
            word = tr("не запущен");
        }
        m_state = NotRunning;
        break;
    case QProcess::Starting:
        word = tr("запускается");
        break;
    case QProcess::Running:
        m_state = Running;
        word = tr("выполняется");
        break;
    }
    LOG_DEBUG("%s", qPrintable(tr("Статус процесса сервера Панорама: %1").arg(word)));
}

} // namespace norvia
