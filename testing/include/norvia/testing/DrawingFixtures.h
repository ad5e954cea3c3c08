#pragma once
// Drawings made at test time by independent writers: GDAL's ogr2ogr from
// small GeoJSON texts, and ezdxf for what GDAL cannot write (3-D entities,
// $INSUNITS, an INSERT of a missing block). Their extents come from ogrinfo.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace norvia::testing::drawings {

inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(program) << ": " << qPrintable(output);
    return output;
}

inline QString writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// A 2-D line and point, or with z values when 3-D.
inline QByteArray featuresJson(bool threeD)
{
    return threeD ? R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[0,0,0],[10,5,5]]}},
{"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[3,7,-2]}}]})"
                  : R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[0,0],[10,5]]}},
{"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[3,7]}}]})";
}

// ogr2ogr of the features into FORMAT (DXF or DGN).
inline QString gdalDrawing(const QString &dir, const QString &name, const QString &format, bool threeD)
{
    const QString json = writeText(QDir(dir).filePath(name + QStringLiteral(".geojson")), featuresJson(threeD));
    const QString target = QDir(dir).filePath(name + QLatin1Char('.') + format.toLower());
    QStringList arguments{QStringLiteral("-f"), format, target, json};
    if (threeD && format == QLatin1String("DGN"))
        arguments << QStringLiteral("-dsco") << QStringLiteral("3D=YES") << QStringLiteral("-dsco")
                  << QStringLiteral("ORIGIN=0,0,0");
    run(QStringLiteral("ogr2ogr"), arguments);
    return target;
}

// ezdxf's drawing with the given modelspace statements (`msp`, `doc` defined).
inline QString ezdxfDrawing(const QString &path, const QString &statements)
{
    const QString script = QStringLiteral("import ezdxf, sys\n"
                                          "doc = ezdxf.new('R2010')\n"
                                          "msp = doc.modelspace()\n") +
                           statements + QStringLiteral("\ndoc.saveas(sys.argv[1])\n");
    run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    return path;
}

// A box of 3-D lines, a 3-D polyline, a text and a circle.
inline QString ezdxf3d(const QString &path)
{
    return ezdxfDrawing(path, QStringLiteral(
                                  "for a, b in [((0,0,0),(4,0,0)), ((4,0,0),(4,3,0)), ((4,3,0),(0,3,0)),"
                                  " ((0,3,0),(0,0,0)), ((0,0,0),(0,0,6)), ((4,3,0),(4,3,6))]:\n"
                                  "    msp.add_line(a, b)\n"
                                  "msp.add_polyline3d([(1,1,-1), (2,2,2), (3,1,1)])\n"
                                  "msp.add_text('label', dxfattribs={'insert': (2, 1, 0)})\n"
                                  "msp.add_circle((6, 6, 0), 1)\n"));
}

// minX, minY, maxX, maxY as `ogrinfo -al -so` reports them (first layer).
inline std::array<double, 4> ogrinfoExtent(const QString &path)
{
    const QString output = run(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-so"), path});
    const QRegularExpression extent(
        QStringLiteral(R"(Extent: \(([-\d.e+]+), ([-\d.e+]+)\) - \(([-\d.e+]+), ([-\d.e+]+)\))"));
    const QRegularExpressionMatch match = extent.match(output);
    EXPECT_TRUE(match.hasMatch()) << qPrintable(output);
    return {match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
            match.captured(4).toDouble()};
}

// The z range of a layer's geometries by GDAL's SQLite dialect.
inline std::array<double, 2> ogrinfoZRange(const QString &path, const QString &layer)
{
    const QString output = run(
        QStringLiteral("ogrinfo"),
        {QStringLiteral("-dialect"), QStringLiteral("sqlite"), QStringLiteral("-sql"),
         QStringLiteral("SELECT MIN(ST_MinZ(geometry)) AS zmin, MAX(ST_MaxZ(geometry)) AS zmax FROM %1").arg(layer),
         path});
    const QRegularExpression min(QStringLiteral(R"(zmin \(Real\) = ([-\d.e+]+))"));
    const QRegularExpression max(QStringLiteral(R"(zmax \(Real\) = ([-\d.e+]+))"));
    const auto a = min.match(output), b = max.match(output);
    EXPECT_TRUE(a.hasMatch() && b.hasMatch()) << qPrintable(output);
    return {a.captured(1).toDouble(), b.captured(1).toDouble()};
}

} // namespace norvia::testing::drawings
