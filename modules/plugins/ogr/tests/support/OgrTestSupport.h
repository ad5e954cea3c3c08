#pragma once
// Fixtures of the OGR tests. Files are written by ogr2ogr in a child process
// (so nothing of this process's GDAL settings shapes them) from small CSV
// texts with WKT geometries; files are read back with GDAL's C API here and
// with ogrinfo, the independent peer, in a child process.

#include <norvia/cs/OrvexFactory.h>
#include <norvia/handles/Handles.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <memory>

namespace norvia::testing {

inline void registerGdal()
{
    static const bool done = [] {
        GDALAllRegister();
        // As the provider runs the shapefile driver: raw bytes, decoded by us.
        CPLSetConfigOption("SHAPE_ENCODING", "");
        return true;
    }();
    (void)done;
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

inline handles::GdalDataset openDataset(const QString &path, bool update = false)
{
    registerGdal();
    handles::GdalDataset dataset(GDALOpenEx(path.toUtf8().constData(),
                                            GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : 0), nullptr, nullptr, nullptr));
    EXPECT_TRUE(dataset) << path.toStdString() << ": " << CPLGetLastErrorMsg();
    return dataset;
}

inline OGRLayerH firstLayer(const handles::GdalDataset &dataset)
{
    return dataset ? GDALDatasetGetLayer(dataset.get(), 0) : nullptr;
}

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
    char *text = const_cast<char *>(wkt);
    OGRGeometryH geometry = nullptr;
    EXPECT_EQ(OGR_G_CreateFromWkt(&text, nullptr, &geometry), OGRERR_NONE) << wkt;
    return handles::OgrGeometry(geometry);
}

// The coordinate-system factory over the shipped catalogues.
inline std::shared_ptr<cs::OrvexFactory> shippedOrvexFactory()
{
    static const std::shared_ptr<cs::OrvexFactory> factory = [] {
        auto made = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(newScratchDir()),
                                                       QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(made);
        if (!made->initCoordSystemEnvironment())
            ADD_FAILURE() << "the shipped catalogues do not load";
        return made;
    }();
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    return factory;
}

} // namespace norvia::testing
