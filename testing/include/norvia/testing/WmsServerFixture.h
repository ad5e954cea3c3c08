#pragma once
// The WMS server of testing/wms-server.py (MapServer behind Python's HTTP
// server) in a scratch folder, stopped with the object. Its request lines
// come on standard error.

#include <norvia/testing/TestSupport.h>

#include <QFile>
#include <QProcess>
#include <QUrl>

namespace norvia::testing {

class WmsServerFixture
{
public:
    static bool installed() { return QFile::exists(QStringLiteral("/usr/bin/mapserv")); }

    explicit WmsServerFixture(const QStringList &switches = {})
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(NORVIA_SOURCE_DIR "/testing/wms-server.py"), newScratchDir()} + switches);
        for (int i = 0; i < 300 && !m_server.canReadLine(); ++i)
            m_server.waitForReadyRead(100);
        m_port = m_server.readLine().trimmed().toInt();
    }
    ~WmsServerFixture()
    {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
    WmsServerFixture(const WmsServerFixture &) = delete;
    WmsServerFixture &operator=(const WmsServerFixture &) = delete;

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/wms").arg(m_port)); }
    int port() const { return m_port; }
    // The request lines logged since the last call.
    QString takeLog()
    {
        m_server.waitForReadyRead(100);
        return QString::fromUtf8(m_server.readAllStandardError());
    }

private:
    QProcess m_server;
    int m_port = 0;
};

} // namespace norvia::testing
