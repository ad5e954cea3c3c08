#pragma once
// The tile server of testing/tile-server.py on 127.0.0.1, .2 and .3 (one
// port), its tiles made by gdal2tiles.py in a scratch folder, stopped with
// the object. Each request it answered comes back as a JSON object
// (address, path, headers, connection).

#include <norvia/testing/TestSupport.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVector>

namespace norvia::testing {

class TileServerFixture
{
public:
    explicit TileServerFixture(int maxZoom = 2) : m_folder(newScratchDir())
    {
        m_server.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(NORVIA_SOURCE_DIR "/testing/tile-server.py"), m_folder, QString::number(maxZoom)});
        for (int i = 0; i < 1200 && !m_server.canReadLine(); ++i)
            m_server.waitForReadyRead(100);
        m_port = m_server.readLine().trimmed().toInt();
    }
    ~TileServerFixture()
    {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
    TileServerFixture(const TileServerFixture &) = delete;
    TileServerFixture &operator=(const TileServerFixture &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:port" followed by the path.
    QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(path);
    }
    // The folder of the PNG tiles, LEVEL/X/Y.png.
    QString tilesDir() const { return m_folder + QStringLiteral("/tiles"); }

    // The requests answered since the last call.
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
    QString m_folder;
    QProcess m_server;
    QByteArray m_buffer;
    int m_port = 0;
};

} // namespace norvia::testing
