#pragma once
// What GDAL's ogrinfo, run as its own process, reads of a kit vector map
// on disk: the rows of an SQLite-dialect query (or of `ogrinfo -al`) as
// field-name to text maps, the geometry under "geometry".

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace norvia::testing::kit {

using PeerRow = QMap<QString, QString>;

inline QList<PeerRow> ogrinfoRows(const QStringList &arguments)
{
    QProcess ogrinfo;
    ogrinfo.start(QStringLiteral("ogrinfo"), arguments);
    EXPECT_TRUE(ogrinfo.waitForFinished(60000));
    const QString out = QString::fromUtf8(ogrinfo.readAllStandardOutput());
    static const QRegularExpression fieldLine(QStringLiteral("^  (\\w+) \\(\\w+(?:\\(\\d+\\))?\\) = (.*)$"));
    static const QRegularExpression geometryLine(
        QStringLiteral("^  ((?:MULTI)?(?:POINT|LINESTRING|POLYGON)|GEOMETRYCOLLECTION) .*$"));
    QList<PeerRow> rows;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("OGRFeature("))) {
            rows.append(PeerRow());
        } else if (!rows.isEmpty()) {
            if (const auto field = fieldLine.match(line); field.hasMatch())
                rows.last().insert(field.captured(1), field.captured(2));
            else if (geometryLine.match(line).hasMatch())
                rows.last().insert(QStringLiteral("geometry"), line.trimmed());
        }
    }
    return rows;
}

// The rows of `sql` in the SQLite dialect.
inline QList<PeerRow> peerQuery(const QString &path, const QString &sql)
{
    return ogrinfoRows({QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-dialect"), QStringLiteral("SQLite"),
                        QStringLiteral("-sql"), sql, path});
}

// Every object row as `ogrinfo -al` lists it, by key.
inline QMap<int, PeerRow> peerObjects(const QString &path)
{
    QMap<int, PeerRow> objects;
    for (const PeerRow &row : ogrinfoRows({QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-q"), path}))
        if (row.contains(QStringLiteral("key")) && row.contains(QStringLiteral("deleted")))
            objects.insert(row.value(QStringLiteral("key")).toInt(), row);
    return objects;
}

} // namespace norvia::testing::kit
