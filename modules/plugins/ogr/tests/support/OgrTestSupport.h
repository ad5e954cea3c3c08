#pragma once
// Fixtures of the OGR tests. Files are written by ogr2ogr in a child process
// (so nothing of this process's GDAL settings shapes them) from small CSV
// texts with WKT geometries; files are read back with GDAL's C API here
// (norvia/testing/GdalPeer.h) and with ogrinfo in a child process. The test
// folders link the GDAL peer helper (their ".gdal" file).

#include <norvia/cs/OrvexFactory.h>
#include <norvia/handles/Handles.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <memory>

namespace norvia::testing {

// As the provider runs the shapefile driver: raw bytes, decoded by us.
inline void rawShapefileText()
{
    CPLSetConfigOption("SHAPE_ENCODING", "");
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The standard output of a GDAL program; a failed run fails the test.
inline QByteArray runGdalProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// A data set of `driver` at target made by ogr2ogr from a CSV text whose
// column "wkt" holds the geometries; csvt names the column types when given.
inline QString makeFromCsv(const QString &target, const QString &driver, const QByteArray &csv,
                           const QByteArray &csvt = {}, const QStringList &options = {})
{
    const QString dir = newScratchDir();
    const QString source = QDir(dir).filePath(QStringLiteral("source.csv"));
    writeBytes(source, csv);
    if (!csvt.isEmpty())
        writeBytes(QDir(dir).filePath(QStringLiteral("source.csvt")), csvt);
    QStringList arguments{QStringLiteral("-f"), driver, target, source, QStringLiteral("-oo"),
                          QStringLiteral("GEOM_POSSIBLE_NAMES=wkt"), QStringLiteral("-oo"),
                          QStringLiteral("KEEP_GEOM_COLUMNS=NO"), QStringLiteral("-nln"), QStringLiteral("data")};
    arguments << options;
    runGdalProgram(QStringLiteral("ogr2ogr"), arguments);
    return target;
}

// The first layer of the file, with shapefile text as raw bytes.
inline std::unique_ptr<GdalPeer> openPeer(const QString &path)
{
    rawShapefileText();
    auto peer = std::make_unique<GdalPeer>(path);
    EXPECT_TRUE(peer->isOpen()) << path.toStdString() << ": " << CPLGetLastErrorMsg();
    return peer;
}

// A new data set of a GDAL driver ("" for the Memory driver's nameless one).
inline handles::GdalDataset createDataset(const char *driver, const QString &path)
{
    handles::GdalDataset dataset(
        GDALCreate(GDALGetDriverByName(driver), path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, nullptr));
    EXPECT_TRUE(dataset) << driver << " " << path.toStdString() << ": " << CPLGetLastErrorMsg();
    return dataset;
}

// A layer in memory with fields "f0", "f1", ... of the given types.
struct MemoryLayer
{
    handles::GdalDataset dataset;
    OGRLayerH layer = nullptr;

    explicit MemoryLayer(OGRwkbGeometryType geometryType, std::initializer_list<OGRFieldType> types = {})
        : dataset(createDataset("Memory", QString()))
    {
        layer = GDALDatasetCreateLayer(dataset.get(), "m", nullptr, geometryType, nullptr);
        int i = 0;
        for (const OGRFieldType type : types) {
            handles::OgrFieldDefn field(OGR_Fld_Create(QByteArray("f").append(QByteArray::number(i++)).constData(), type));
            OGR_L_CreateField(layer, field.get(), TRUE);
        }
    }
    handles::OgrFeature newFeature() const { return handles::OgrFeature(OGR_F_Create(OGR_L_GetLayerDefn(layer))); }
};

// The features of a layer in reading order.
inline std::vector<handles::OgrFeature> readFeatures(OGRLayerH layer)
{
    std::vector<handles::OgrFeature> features;
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer))
        features.emplace_back(feature);
    return features;
}

inline handles::OgrGeometry geometryFromWkt(const char *wkt)
{
    handles::OgrGeometry geometry = gdalGeometry(QString::fromUtf8(wkt));
    EXPECT_TRUE(geometry) << wkt;
    return geometry;
}

inline std::shared_ptr<cs::OrvexFactory> shippedOrvexFactory() { return shippedFactory(); }

} // namespace norvia::testing
