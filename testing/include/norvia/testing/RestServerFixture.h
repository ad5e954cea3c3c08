#pragma once
// The ArcGIS REST stub of testing/rest-server.py on 127.0.0.1, its picture
// made in a scratch folder, stopped with the object. Each request it
// answered comes back as a JSON object (path with query, connection).

#include <norvia/testing/TestSupport.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QVector>

namespace norvia::testing {

class RestServerFixture
{
public:
    RestServerFixture() : m_folder(newScratchDir())
    {
        m_server.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(NORVIA_SOURCE_DIR "/testing/rest-server.py"), m_folder});
        for (int i = 0; i < 1200 && !m_server.canReadLine(); ++i)
            m_server.waitForReadyRead(100);
        m_port = m_server.readLine().trimmed().toInt();
    }
    ~RestServerFixture()
    {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
    RestServerFixture(const RestServerFixture &) = delete;
    RestServerFixture &operator=(const RestServerFixture &) = delete;

    int port() const { return m_port; }
    // The address of a service: "http://127.0.0.1:port/arcgis/rest/services/NAME/MapServer", with the query.
    QString service(const QString &query = QString(), const QString &name = QStringLiteral("World")) const
    {
        return QStringLiteral("http://127.0.0.1:%1/arcgis/rest/services/%2/MapServer%3")
            .arg(m_port)
            .arg(name, query.isEmpty() ? QString() : QStringLiteral("?") + query);
    }
    // The GeoTIFF the exports are cut from (EPSG:3857 over the world).
    QString worldTif() const { return m_folder + QStringLiteral("/world.tif"); }
    const QString &folder() const { return m_folder; }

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
