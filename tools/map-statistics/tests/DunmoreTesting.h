#pragma once
// Test-side helpers: MAP files made through GDAL, a capture of Qt's log, runs
// of the program over arguments, and byte patches of crafted files.

#include "Dunmore.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace norvia::dunmore::testing {

// Qt messages of the scope, one line each.
class MessageCapture
{
public:
    MessageCapture() { previous = qInstallMessageHandler(&MessageCapture::handle); active() = this; }
    ~MessageCapture() { qInstallMessageHandler(previous); active() = nullptr; }
    bool contains(const QString &text) const { return lines.join('\n').contains(text); }
    QStringList lines;

private:
    static MessageCapture *&active() { static MessageCapture *c = nullptr; return c; }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &m)
    {
        if (active())
            active()->lines << m;
    }
    QtMessageHandler previous;
};

// A "MapInfo File" dataset of `count` features made by `geometry(i)` (WKT), written by GDAL.
inline QString writeWithGdal(const QString &path, int blockSize, int count, const std::function<QString(int)> &geometry)
{
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("MapInfo File");
    const QByteArray bs = "BLOCKSIZE=" + QByteArray::number(blockSize);
    const char *options[] = {bs.constData(), nullptr};
    GDALDatasetH ds = GDALCreate(driver, path.toUtf8().constData(), 0, 0, 0, GDT_Unknown, const_cast<char **>(options));
    if (!ds)
        return {};
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    const char *layerOptions[] = {"BOUNDS=-180,-90,180,90", nullptr};
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "layer", srs, wkbUnknown, const_cast<char **>(layerOptions));
    OGRFieldDefnH field = OGR_Fld_Create("n", OFTInteger);
    OGR_L_CreateField(layer, field, 1);
    OGR_Fld_Destroy(field);
    for (int i = 0; i < count; ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldInteger(f, 0, i);
        QByteArray wkt = geometry(i).toUtf8();
        char *text = wkt.data();
        OGRGeometryH g = nullptr;
        OGR_G_CreateFromWkt(&text, srs, &g);
        OGR_F_SetGeometryDirectly(f, g);
        EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    OSRDestroySpatialReference(srs);
    GDALClose(ds);
    return path.left(path.size() - 3) + "map";
}

// Random points, lines and regions on a grid of degrees.
inline QString mixedGeometry(int i)
{
    std::mt19937 r(unsigned(i) * 7919u + 1);
    std::uniform_real_distribution<double> x(-170, 170), y(-80, 80), d(0.01, 5);
    const double a = x(r), b = y(r), w = d(r), h = d(r);
    switch (i % 3) {
    case 0: return QStringLiteral("POINT (%1 %2)").arg(a).arg(b);
    case 1: return QStringLiteral("LINESTRING (%1 %2, %3 %4, %5 %6)").arg(a).arg(b).arg(a + w).arg(b).arg(a + w).arg(b + h);
    default:
        return QStringLiteral("POLYGON ((%1 %2, %3 %2, %3 %4, %1 %4, %1 %2))").arg(a).arg(b).arg(a + w).arg(b + h);
    }
}

// Features with a geometry, read through the TAB file beside the MAP file.
inline qint64 gdalFeatureCount(const QString &mapPath)
{
    GDALAllRegister();
    const QString path = mapPath.left(mapPath.size() - 3) + (mapPath.endsWith("MAP") ? "TAB" : "tab");
    GDALDatasetH ds = GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!ds)
        return -1;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    qint64 n = 0;
    OGR_L_ResetReading(layer);
    while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
        if (OGR_F_GetGeometryRef(f))
            ++n;
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return n;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void patchInt32(const QString &path, qint64 offset, qint32 value)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    f.write(reinterpret_cast<const char *>(&value), 4);
}

inline qint32 int32At(const QString &path, qint64 offset)
{
    const QByteArray d = readAll(path);
    qint32 v = 0;
    if (offset + 4 <= d.size())
        std::memcpy(&v, d.constData() + offset, 4);
    return v;
}

// Header fields of a MAP file.
constexpr qint64 RootPointerOffset = 0x130;
constexpr qint64 ToolPointerOffset = 0x138;

// Runs the program object over the arguments; the report goes to `output` (text unless html).
struct RunResult
{
    int status = 0;
    QString report;
    QStringList messages;
};

inline RunResult runDunmore(QStringList arguments)
{
    MessageCapture capture;
    RunResult r;
    Dunmore program;
    program.runWith(arguments);
    r.status = program.exitCode();
    r.messages = capture.lines;
    return r;
}

inline int xmllint(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), arguments);
    p.waitForFinished(20000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace norvia::dunmore::testing
