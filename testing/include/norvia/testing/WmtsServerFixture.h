#pragma once
// The WMTS server of testing/wmts-server.py (MapProxy in front of plain
// red and blue tiles, a proxy asking for Basic credentials and one that
// answers each request after `delayMs`) in a scratch folder, stopped with
// the object.

#include <norvia/testing/TestSupport.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QVector>

namespace norvia::testing {

class WmtsServerFixture
{
public:
    // The proxy's credentials.
    static QString user() { return QStringLiteral("wmts"); }
    static QString password() { return QStringLiteral("p?#%41&<x"); }

    static bool installed() { return QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/mapproxy/wsgiapp.py")); }

    explicit WmtsServerFixture(int delayMs = 0)
    {
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(NORVIA_SOURCE_DIR "/testing/wmts-server.py"),
                                                            newScratchDir(), QString::number(delayMs)});
        for (int i = 0; i < 600 && !m_server.canReadLine(); ++i)
            m_server.waitForReadyRead(100);
        const QStringList ports = QString::fromLatin1(m_server.readLine().trimmed()).split(QLatin1Char(' '));
        if (ports.size() == 4) {
            m_mapproxy = ports[0].toInt();
            m_proxy = ports[1].toInt();
            m_slow = ports[3].toInt();
        }
    }
    ~WmtsServerFixture()
    {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
    WmtsServerFixture(const WmtsServerFixture &) = delete;
    WmtsServerFixture &operator=(const WmtsServerFixture &) = delete;

    bool started() const { return m_mapproxy > 0; }
    // MapProxy's KVP and RESTful capabilities addresses.
    QString kvpUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/service?REQUEST=GetCapabilities&SERVICE=WMTS").arg(m_mapproxy);
    }
    QString restUrl() const { return QStringLiteral("http://127.0.0.1:%1/wmts/1.0.0/WMTSCapabilities.xml").arg(m_mapproxy); }
    // The RESTful capabilities behind the proxy.
    QString proxiedUrl() const { return QStringLiteral("http://127.0.0.1:%1/wmts/1.0.0/WMTSCapabilities.xml").arg(m_proxy); }
    // The RESTful capabilities behind the delaying proxy.
    QString slowUrl() const { return QStringLiteral("http://127.0.0.1:%1/wmts/1.0.0/WMTSCapabilities.xml").arg(m_slow); }

    // The requests answered since the last call: server ("mapproxy", "proxy", "slow"), path, status.
    QVector<QJsonObject> takeRequests()
    {
        m_server.waitForReadyRead(50);
        m_buffer += m_server.readAllStandardError();
        QVector<QJsonObject> requests;
        int end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            requests << QJsonDocument::fromJson(m_buffer.left(end)).object();
            m_buffer.remove(0, end + 1);
        }
        return requests;
    }

private:
    QProcess m_server;
    QByteArray m_buffer;
    int m_mapproxy = 0;
    int m_proxy = 0;
    int m_slow = 0;
};

} // namespace norvia::testing
