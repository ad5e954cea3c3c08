/*
 * Imports exchange files into maps and checks the result against GDAL's independent reading of the
 * same files. Each test writes a fresh exchange file and classifier into a scratch directory, runs
 * the import on them and then examines the return value, the access error and the files left
 * behind. Progress reaches the tests through a callback registered for a window number, and the
 * callback's answer can stop the import. A return of 0 covers both failure and a stop; the access
 * error tells them apart.
 */
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/SxfFixtures.h>
#include <norvia/testing/TestSupport.h>

#include <kitlite/mapapi.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace sxf = norvia::testing::sxf;
using norvia::handles::GdalDataset;
using norvia::handles::OgrFeature;
using norvia::handles::OgrGeometry;

namespace {

struct Files
{
    QString dir, sxf, rsc, map;
};

// Writes the exchange file and the classifier but only names the map, so no map exists until an
// import makes one. The checks are EXPECT because the fatal ASSERT macros cannot be used in a
// function that returns a value.
Files sampleFiles(const sxf::Exchange &exchange = sxf::sampleExchange())
{
    Files f;
    f.dir = norvia::testing::newScratchDir();
    f.sxf = QDir(f.dir).filePath(QStringLiteral("sheet.sxf"));
    f.rsc = QDir(f.dir).filePath(QStringLiteral("classes.rsc"));
    f.map = QDir(f.dir).filePath(QStringLiteral("sheet.map"));
    EXPECT_TRUE(sxf::writeExchange(f.sxf, exchange));
    EXPECT_TRUE(sxf::writeClassifier(f.rsc, sxf::sampleClassifier()));
    return f;
}

// The returned bytes are a temporary: a constData() pointer taken from them directly lasts only to
// the end of the full expression, which is long enough for a call's arguments.
QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

// The classifier is passed by path, so the one named inside the exchange file need not exist. A
// window of 0 is used where no progress is followed.
int import(const Files &f, std::int64_t window = 0)
{
    return ImportFromAnySxf(0, local(f.sxf).constData(), local(f.rsc).constData(), local(f.map).constData(), nullptr,
                            window, 0);
}

// GDAL's own reading of the exchange file: layer name, class code, geometry (2D) and semantics per feature.
struct GdalObject
{
    QString layer;
    int excode = 0;
    OgrGeometry geometry;
    QString semantics;
};

// Returns an empty list when GDAL cannot open the file, which the caller's check of the size then
// reports.
std::vector<GdalObject> gdalObjects(const Files &f)
{
    // Kept in a variable because the options array holds a pointer into it until the dataset is
    // open.
    const QByteArray rsc = "SXF_RSC_FILENAME=" + local(f.rsc);
    const char *options[] = {rsc.constData(), "SXF_LAYER_FULLNAME=YES", nullptr};
    const char *drivers[] = {"SXF", nullptr};
    GdalDataset dataset(GDALOpenEx(local(f.sxf).constData(), GDAL_OF_VECTOR, drivers, options, nullptr));
    std::vector<GdalObject> objects;
    if (!dataset)
        return objects;
    for (int i = 0; i < GDALDatasetGetLayerCount(dataset.get()); ++i) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset.get(), i);
        while (OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
            OGRFeatureH h = feature.get();
            // The feature owns its geometry and frees it at the end of this pass, so the list
            // needs a clone of its own.
            OgrGeometry geometry(OGR_G_Clone(OGR_F_GetGeometryRef(h)));
            OGR_G_FlattenTo2D(geometry.get());
            // The field index is negative in a layer without this semantic. A value that is
            // present becomes "9=" and its text, the form in which the map stores it.
            const int semantic = OGR_F_GetFieldIndex(h, "SC_9");
            objects.push_back({QString::fromUtf8(OGR_L_GetName(layer)),
                               OGR_F_GetFieldAsInteger(h, OGR_F_GetFieldIndex(h, "CLCODE")), std::move(geometry),
                               semantic >= 0 && OGR_F_IsFieldSetAndNotNull(h, semantic)
                                   ? QStringLiteral("9=") + QString::fromUtf8(OGR_F_GetFieldAsString(h, semantic))
                                   : QString()});
        }
    }
    return objects;
}

// Compares the point sets, not the vertex lists: another starting vertex, or a MULTIPOINT holding
// the same single point as a POINT, still counts as equal. A failed difference is null and counts
// as unequal.
bool sameShape(OGRGeometryH a, OGRGeometryH b)
{
    OgrGeometry difference(OGR_G_SymDifference(a, b));
    return difference && OGR_G_IsEmpty(difference.get());
}

struct Progress
{
    std::vector<int> percents;
    // Percents end at 100, so the default of 1000 never stops an import.
    int stopAt = 1000; // the percent at which the window answers "stop"
};

// The context is the pointer handed over at registration. Answering a progress message with
// KIT_MESSAGE_PROGRESS asks for a stop, and 0 lets the import go on. The percent is recorded
// before the answer is chosen, so the one that caused the stop is in the list too.
std::intptr_t recordProgress(void *context, std::uint32_t message, std::intptr_t wparam, std::intptr_t)
{
    auto *progress = static_cast<Progress *>(context);
    if (message != KIT_MESSAGE_PROGRESS)
        return 0;
    progress->percents.push_back(int(wparam));
    return wparam >= progress->stopAt ? KIT_MESSAGE_PROGRESS : 0;
}

} // namespace

TEST(KitSxfImport, TheMapHoldsTheObjectsGdalReadsInTheirLayersAndKinds)
{
    const Files f = sampleFiles();
    const auto expected = gdalObjects(f);
    // The fixture as GDAL reads it: two layers of the classifier, the easting first.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0].layer, QStringLiteral("Гидрография"));
    EXPECT_EQ(expected[2].layer, QStringLiteral("Дороги"));
    EXPECT_EQ(norvia::testing::gdalWkt(expected[2].geometry.get()), QStringLiteral("MULTIPOINT (7300200 6200800)"));

    ASSERT_EQ(import(f), 1) << mapGetAccessError();
    // The import's working file beside the map must be gone once it has succeeded.
    EXPECT_FALSE(QFileInfo::exists(f.map + QStringLiteral(".importing")));
    const HMAP map = mapOpenData(local(f.map).constData(), KIT_ACCESS_READ);
    ASSERT_NE(map, 0) << mapGetAccessError();
    QTextCodec *cp1251 = QTextCodec::codecForName("Windows-1251");
    ASSERT_EQ(mapGetLayerCount(map), 2);
    EXPECT_EQ(cp1251->toUnicode(mapGetLayerName(map, 0)), QStringLiteral("Гидрография"));
    EXPECT_EQ(cp1251->toUnicode(mapGetLayerName(map, 1)), QStringLiteral("Дороги"));
    EXPECT_EQ(mapRscObjectCountInLayer(map, 0), 2);
    EXPECT_EQ(cp1251->toUnicode(mapRscObjectNameInLayer(map, 1, 1)), QStringLiteral("Столб"));
    EXPECT_NE(mapRscObjectCode(map, 31120000, 1), 0);
    // The class exists as an area only, so the same excode as a line has no code.
    EXPECT_EQ(mapRscObjectCode(map, 31120000, 0), 0);
    ASSERT_EQ(mapGetListCount(map), 1);
    char16_t sheet[64];
    ASSERT_TRUE(mapGetListNameUn(map, 1, sheet, 64));
    EXPECT_EQ(QString::fromUtf16(sheet), QStringLiteral("N-37-001"));
    DFRAME frame{};
    ASSERT_TRUE(mapGetTotalBorder(map, &frame, 3));
    EXPECT_DOUBLE_EQ(frame.X1, 6200000);
    EXPECT_DOUBLE_EQ(frame.Y1, 7300000);
    EXPECT_DOUBLE_EQ(frame.X2, 6201000);
    EXPECT_DOUBLE_EQ(frame.Y2, 7301000);
    mapCloseMap(map);

    // The stored objects against GDAL's reading, in order: kind, localization, shape, semantics.
    GdalDataset written(GDALOpenEx(local(f.map).constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(written);
    OGRLayerH objects = GDALDatasetGetLayerByName(written.get(), "kit_objects");
    ASSERT_NE(objects, nullptr);
    // The fixture's objects are, in order, a line, an area and a point.
    const int locals[] = {0, 1, 2};
    std::size_t n = 0;
    while (OgrFeature feature{OGR_L_GetNextFeature(objects)}) {
        // Guards the indexing of expected and locals if the map holds more objects than GDAL read;
        // the count after the loop catches fewer.
        ASSERT_LT(n, expected.size());
        OGRFeatureH h = feature.get();
        const auto integer = [h](const char *name) { return OGR_F_GetFieldAsInteger(h, OGR_F_GetFieldIndex(h, name)); };
        EXPECT_EQ(integer("key"), int(n + 1));
        EXPECT_EQ(integer("excode"), expected[n].excode);
        EXPECT_EQ(integer("local"), locals[n]);
        EXPECT_EQ(integer("layer"), expected[n].layer == QStringLiteral("Дороги") ? 1 : 0);
        EXPECT_TRUE(sameShape(OGR_F_GetGeometryRef(h), expected[n].geometry.get()))
            << norvia::testing::gdalWkt(OGR_F_GetGeometryRef(h)).toStdString();
        const QString semantics = QString::fromUtf8(OGR_F_GetFieldAsString(h, OGR_F_GetFieldIndex(h, "semantics")));
        // Only the first line is compared, as GDAL's reading was reduced to one semantic.
        // Splitting an empty text still gives one empty part, so first() is valid for an object
        // without semantics.
        EXPECT_EQ(semantics.split(QLatin1Char('\n')).first(), expected[n].semantics);
        ++n;
    }
    EXPECT_EQ(n, expected.size());
}

// A sheet with a nomenclature is reported as kind 1, one without as kind 2. The classifier's name
// is returned as written, including a relative path with Cyrillic letters.
TEST(KitSxfImport, InformationTellsMapsFromSitesAndTheClassifierNamed)
{
    const struct
    {
        QString nomenclature, classifier;
        int kind;
    } cases[] = {{QStringLiteral("N-37-001"), QStringLiteral("classes.rsc"), 1},
                 {QString(), QStringLiteral("../классы/карта.rsc"), 2},
                 {QStringLiteral("N-37-002"), QString(), 1}};
    for (const auto &c : cases) {
        sxf::Exchange exchange = sxf::sampleExchange();
        exchange.nomenclature = c.nomenclature;
        exchange.classifier = c.classifier;
        const Files f = sampleFiles(exchange);
        SXFINFO info{};
        ASSERT_EQ(GetInfoSxf(local(f.sxf).constData(), &info), 1) << c.kind;
        EXPECT_EQ(info.MapKind, c.kind);
        EXPECT_EQ(info.RecordCount, 3);
        EXPECT_EQ(info.Scale, 10000);
        EXPECT_STREQ(info.Nomenclature, c.nomenclature.toLatin1().constData());
        char rsc[256] = {};
        // An exchange file that names no classifier also answers 0, but leaves the access error at
        // 0. That separates it from the failure with the small buffer below.
        EXPECT_EQ(GetRscNameFromSxf(local(f.sxf).constData(), rsc, 256), c.classifier.isEmpty() ? 0 : 1);
        EXPECT_EQ(mapGetAccessError(), 0);
        EXPECT_EQ(QTextCodec::codecForName("Windows-1251")->toUnicode(rsc), c.classifier);
        // A site imports as one too.
        ASSERT_EQ(import(f), 1);
    }
    // Too small a buffer for the name.
    sxf::Exchange exchange = sxf::sampleExchange();
    exchange.classifier = QStringLiteral("classes.rsc");
    const Files f = sampleFiles(exchange);
    char small[4] = {};
    // "classes.rsc" needs 11 bytes and a terminator, so 4 are too few and the call fails instead
    // of cutting the name short.
    EXPECT_EQ(GetRscNameFromSxf(local(f.sxf).constData(), small, 4), 0);
    EXPECT_EQ(mapGetAccessError(), KIT_PARAMETERS);
}

TEST(KitSxfImport, ProgressRisesToTheEndAndAStopLeavesTheFormerMap)
{
    // The number only links the callback to the import: registration, import and removal have to
    // use the same one.
    const std::int64_t window = 0x4711;
    {
        const Files f = sampleFiles();
        Progress progress;
        kitRegisterWindow(window, &recordProgress, &progress);
        ASSERT_EQ(import(f, window), 1);
        // The registration holds the address of progress, so it is removed before that variable
        // goes out of scope.
        kitUnregisterWindow(window);
        ASSERT_GE(progress.percents.size(), 3u);
        EXPECT_EQ(progress.percents.front(), 0);
        EXPECT_EQ(progress.percents.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    }
    // 0 stops at the very first report, 50 at the first one that reaches the middle.
    for (const int stopAt : {0, 50}) {
        const Files f = sampleFiles();
        {
            QFile former(f.map);
            ASSERT_TRUE(former.open(QIODevice::WriteOnly));
            // The content is easily recognised, so the check below shows whether the import
            // replaced or shortened the file.
            former.write("former");
        }
        Progress progress;
        progress.stopAt = stopAt;
        kitRegisterWindow(window, &recordProgress, &progress);
        EXPECT_EQ(import(f, window), 0) << stopAt;
        kitUnregisterWindow(window);
        // A stop is no error: the import answers 0 while the access error stays 0.
        EXPECT_EQ(mapGetAccessError(), 0);
        EXPECT_LT(progress.percents.back(), 100);
        QFile former(f.map);
        ASSERT_TRUE(former.open(QIODevice::ReadOnly));
        EXPECT_EQ(former.readAll(), QByteArray("former"));
        // The exchange file, the classifier and the former map make three; a working file left by
        // the stopped import would be a fourth.
        EXPECT_EQ(QDir(f.dir).entryList(QDir::Files).size(), 3) << QDir(f.dir).entryList().join(' ').toStdString();
    }
    // An unregistered window hears nothing.
    EXPECT_EQ(kitSendMessage(window, KIT_MESSAGE_PROGRESS, 1, 0), 0);
}

// The cases share one set of files and run in order. Each changes one argument of an otherwise
// working import, so the error code can be tied to that argument.
TEST(KitSxfImport, FailuresNameTheirCauseAndWriteNoMap)
{
    const Files f = sampleFiles();
    const QString text = QDir(f.dir).filePath(QStringLiteral("note.sxf"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(600, 'x'));
    }
    const QString txf = QDir(f.dir).filePath(QStringLiteral("sheet.txf"));
    {
        QFile file(txf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(".SIT MAP\n.END\n");
    }
    const struct
    {
        QString sxf, rsc;
        HMAP into;
        int code;
    } cases[] = {{QDir(f.dir).filePath(QStringLiteral("none.sxf")), f.rsc, 0, KIT_OPEN},
                 {text, f.rsc, 0, KIT_STRUCTURE},
                 {txf, f.rsc, 0, KIT_STRUCTURE},
                 {f.sxf, QDir(f.dir).filePath(QStringLiteral("none.rsc")), 0, KIT_NOT_FOUND},
                 {f.sxf, f.rsc, 1, KIT_PARAMETERS}};
    for (const auto &c : cases) {
        EXPECT_EQ(ImportFromAnySxf(c.into, local(c.sxf).constData(), local(c.rsc).constData(), local(f.map).constData(),
                                   nullptr, 0, 0),
                  0)
            << c.sxf.toStdString();
        EXPECT_EQ(mapGetAccessError(), c.code) << c.sxf.toStdString();
        // Checked after each case, so a map left by one failure is not blamed on the next.
        EXPECT_FALSE(QFileInfo::exists(f.map));
    }
    SXFINFO info{};
    EXPECT_EQ(GetInfoSxf(local(text).constData(), &info), 0);
    EXPECT_EQ(mapGetAccessError(), KIT_STRUCTURE);
}
