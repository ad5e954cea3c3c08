#pragma once
// Test-side helpers: MAP files made through GDAL, a capture of Qt's log, runs
// of the program over arguments, and byte patches of crafted files.

#include "Dunmore.h"

#include <norvia/testing/GdalPeer.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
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
    // Start-up logs from the threads that load the catalogues.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &m)
    {
        static std::mutex linesMutex;
        const std::lock_guard<std::mutex> lock(linesMutex);
        if (active())
            active()->lines << m;
    }
    QtMessageHandler previous;
};

// A "MapInfo File" dataset of `count` features made by `geometry(i)` (WKT), written by GDAL.
inline QString writeWithGdal(const QString &path, int blockSize, int count, const std::function<QString(int)> &geometry)
{
    const handles::OgrSpatialReference srs = norvia::testing::gdalEpsg(4326);
    norvia::testing::GdalTableSpec spec;
    spec.srs = srs.get();
    spec.datasetOptions << QStringLiteral("BLOCKSIZE=%1").arg(blockSize);
    spec.layerOptions << QStringLiteral("BOUNDS=-180,-90,180,90");
    spec.fields = {{"n", OFTInteger}};
    std::vector<norvia::testing::GdalFeatureSpec> features;
    for (int i = 0; i < count; ++i)
        features.push_back({{QString::number(i)}, norvia::testing::gdalGeometry(geometry(i))});
    if (!norvia::testing::writeGdalTable(path, spec, std::move(features))) {
        ADD_FAILURE() << "GDAL did not write " << path.toStdString();
        return {};
    }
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
    const QString path = mapPath.left(mapPath.size() - 3) + (mapPath.endsWith("MAP") ? "TAB" : "tab");
    const norvia::testing::GdalPeer gdal(path);
    if (!gdal.dataset())
        return -1;
    qint64 n = 0;
    for (const norvia::testing::GdalRow &row : gdal.rows())
        n += row.hasGeometry() ? 1 : 0;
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
