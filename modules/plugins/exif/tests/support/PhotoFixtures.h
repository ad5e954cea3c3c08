#pragma once
// Photos for the tests: small JPEGs written by Qt and tagged by the real
// tools (exiftool, and exiv2 where exiftool refuses or normalises a value),
// and exiftool's own reading of their positions.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointF>
#include <QProcess>
#include <QStringList>

namespace norvia::testing {

// Runs a tool; fails the test on a non-zero exit.
inline QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
        << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// A small untagged JPEG.
inline QString writeJpeg(const QString &path, QColor color = Qt::darkGreen)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(path, "JPEG")) << path.toStdString();
    return path;
}

// exiftool's tags written into the file in place.
inline QString exiftool(const QString &path, const QStringList &tags)
{
    runTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + tags
                                            + QStringList{path});
    return path;
}

// exiv2's "set" commands ("Exif.GPSInfo.GPSLatitude Rational 55/1 45/1 3000/100").
inline QString exiv2(const QString &path, const QStringList &sets)
{
    QStringList arguments;
    for (const QString &set : sets)
        arguments << QStringLiteral("-M") << QStringLiteral("set ") + set;
    runTool(QStringLiteral("exiv2"), arguments << path);
    return path;
}

// Degrees, minutes and seconds of a position as exiv2 rationals.
inline QStringList exiv2Position(const QString &latitude, const QString &latitudeRef, const QString &longitude,
                                 const QString &longitudeRef)
{
    return {QStringLiteral("Exif.GPSInfo.GPSLatitude Rational ") + latitude,
            QStringLiteral("Exif.GPSInfo.GPSLatitudeRef Ascii ") + latitudeRef,
            QStringLiteral("Exif.GPSInfo.GPSLongitude Rational ") + longitude,
            QStringLiteral("Exif.GPSInfo.GPSLongitudeRef Ascii ") + longitudeRef};
}

// exiftool's composite positions (x longitude, y latitude) by absolute path;
// files without a position are missing.
inline QMap<QString, QPointF> exiftoolPositions(const QStringList &paths)
{
    const QByteArray json = runTool(QStringLiteral("exiftool"),
                                    QStringList{QStringLiteral("-n"), QStringLiteral("-j"),
                                                QStringLiteral("-Composite:GPSLatitude"),
                                                QStringLiteral("-Composite:GPSLongitude")}
                                        + paths);
    QMap<QString, QPointF> positions;
    for (const QJsonValue &value : QJsonDocument::fromJson(json).array()) {
        const QJsonObject file = value.toObject();
        if (file.contains(QStringLiteral("GPSLatitude")) && file.contains(QStringLiteral("GPSLongitude")))
            positions.insert(QFileInfo(file.value(QStringLiteral("SourceFile")).toString()).absoluteFilePath(),
                             QPointF(file.value(QStringLiteral("GPSLongitude")).toDouble(),
                                     file.value(QStringLiteral("GPSLatitude")).toDouble()));
    }
    return positions;
}

// A photo at a position with a date, author and comment, tagged by exiftool.
inline QString taggedPhoto(const QString &path, double latitude, double longitude, const QStringList &more = {})
{
    writeJpeg(path);
    return exiftool(path, QStringList{QStringLiteral("-GPSLatitude=%1").arg(qAbs(latitude), 0, 'f', 7),
                                      QStringLiteral("-GPSLatitudeRef=%1").arg(latitude < 0 ? 'S' : 'N'),
                                      QStringLiteral("-GPSLongitude=%1").arg(qAbs(longitude), 0, 'f', 7),
                                      QStringLiteral("-GPSLongitudeRef=%1").arg(longitude < 0 ? 'W' : 'E')}
                                  + more);
}

} // namespace norvia::testing
