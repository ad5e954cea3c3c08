// tabdump --export over every TAB file of the shared test data: GDAL reads
// the exported copy with the schema, features, geometries and styles it
// reads from the original.

#include "RewriteSupport.h"

#include <QProcess>

#include <algorithm>
#include <functional>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Two lists of these are compared with EXPECT_EQ, which uses the operator below, so the operator
// decides which differences between the copy and its source count.
struct FieldDefinition
{
    QString name;
    int type;
    int width;
    // Two integer fields of widths 4 and 11 are equal, while two text fields of widths 20 and 30
    // are not. Name and type must match in every case.
    bool operator==(const FieldDefinition &other) const
    {
        // A TAB header gives widths of text and decimal fields only.
        const bool sized = type == OFTString || type == OFTReal;
        return name == other.name && type == other.type && (!sized || width == other.width);
    }
};

// An unopened file gives an empty list and no failure of its own. The export test therefore calls
// gdalOpens on the source first, so that a copy GDAL cannot open shows up as a difference in
// fields.
std::vector<FieldDefinition> gdalFields(const QString &path)
{
    std::vector<FieldDefinition> fields;
    const GdalPeer gdal(path, GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")});
    if (!gdal.dataset())
        return fields;
    // The layer definition and its field definitions belong to the dataset, which closes when this
    // function returns. The names are therefore copied into QString inside the loop.
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(gdal.layer());
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(defn, i);
        fields.push_back({QString::fromUtf8(OGR_Fld_GetNameRef(field)), int(OGR_Fld_GetType(field)), OGR_Fld_GetWidth(field)});
    }
    return fields;
}

bool gdalOpens(const QString &path)
{
    return GdalPeer(path, GdalAccess::ReadOnly, {QStringLiteral("MapInfo File")}).dataset() != nullptr;
}

} // namespace

// All exports are started first, then each is waited for and compared in the order of the sorted
// paths. A file that either the tool or GDAL cannot read goes to the skipped list with its reason
// and does not fail the test.
TEST(TabdumpExport, EveryFileOfTheSharedDataReadsBackInGdalAsItsSource)
{
    QStringList skipped;
    int exported = 0;
    QDirIterator it(testDataPath(QStringLiteral("tab")), {QStringLiteral("*.tab")}, QDir::Files);
    QStringList paths;
    while (it.hasNext())
        paths.append(it.next());
    // The directory iterator promises no order; sorting keeps the runs and the skipped list the
    // same from one machine to another.
    paths.sort();
    // One tool run per file, all at once: each starts a whole application.
    std::vector<std::unique_ptr<QProcess>> runs;
    QStringList targets;
    for (const QString &source : paths) {
        // Each target has a scratch folder of its own, so the tools running at the same time never
        // write beside each other.
        targets.append(QDir(newScratchDir()).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".tab")));
        // QProcess can be neither copied nor moved, so the vector holds pointers.
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->start(QStringLiteral(TABDUMP_PATH), {QStringLiteral("--export"), targets.back(), source});
    }
    // paths, targets and runs were filled together and share one index.
    for (int run = 0; run < paths.size(); ++run) {
        const QString &source = paths[run];
        const QString &target = targets[run];
        SCOPED_TRACE(source.toStdString());
        const QString name = QFileInfo(source).completeBaseName();
        QProcess &tabdump = *runs[size_t(run)];
        // The limit of 60 seconds counts from this wait and not from the start of the process. A
        // timeout ends the whole test.
        ASSERT_TRUE(tabdump.waitForFinished(60000));
        const QString errors = QString::fromUtf8(tabdump.readAllStandardError());
        if (tabdump.exitCode() != 0) {
            // Our reader refuses the file (views of other tables): nothing to export.
            const QString reason = errors.mid(errors.indexOf(QLatin1String("tabdump:"))).trimmed();
            // Log lines may come before the tool's own message, so the reason starts at
            // "tabdump:". Without that text indexOf gives -1, mid returns the whole output and
            // this check fails, so an unexplained exit is not passed off as a refusal.
            EXPECT_TRUE(reason.startsWith(QLatin1String("tabdump:"))) << errors.toStdString();
            skipped.append(name + QStringLiteral(" (") + reason + QLatin1Char(')'));
            continue;
        }
        if (!gdalOpens(source)) {
            skipped.append(name + QStringLiteral(" (GDAL cannot open the source)"));
            continue;
        }
        ++exported;
        EXPECT_EQ(gdalFields(target), gdalFields(source));
        const auto expected = gdalRows(source);
        const auto actual = gdalRows(target);
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(actual[i].fields, expected[i].fields);
            EXPECT_EQ(actual[i].style, expected[i].style);
            EXPECT_EQ(actual[i].wkt.section(QLatin1Char(' '), 0, 0), expected[i].wkt.section(QLatin1Char(' '), 0, 0));
            const auto a = coordinates(actual[i].wkt);
            const auto e = coordinates(expected[i].wkt);
            ASSERT_EQ(a.size(), e.size()) << actual[i].wkt.left(200).toStdString() << " / " << expected[i].wkt.left(200).toStdString();
            // The tolerance is relative for large coordinates and absolute for small ones: 500000
            // allows 0.5, while 0.2 still allows 1e-6. Without the lower bound of 1.0 a coordinate
            // of zero would have to match exactly.
            for (size_t k = 0; k < a.size(); ++k)
                EXPECT_NEAR(a[k], e[k], 1e-6 * std::max(1.0, std::abs(e[k])));
        }
    }
    std::cout << "skipped: " << skipped.join(QStringLiteral("; ")).toStdString() << std::endl;
    // Skipping alone never fails, so this lower limit keeps the test from passing when almost
    // nothing was exported.
    EXPECT_GE(exported, 8);
}

// A target named with another letter case keeps its name; the companions
// follow the case of its suffix, and the export reports success.
TEST(TabdumpExport, TargetNameKeepsItsLetterCase)
{
    struct Case
    {
        const char *target;
        // Sorted by name, because it is compared with a sorted listing of the folder.
        QStringList files;
        bool gdalFindsCompanions; // GDAL tries the all-lower and all-upper names only
    };
    const Case cases[] = {
        {"DST.TAB", {"DST.DAT", "DST.ID", "DST.MAP", "DST.TAB"}, true},
        {"Dst.Tab", {"Dst.Dat", "Dst.Id", "Dst.Map", "Dst.Tab"}, false},
        {"dst.tab", {"dst.dat", "dst.id", "dst.map", "dst.tab"}, true},
    };
    const QString source = writePointTable(newScratchDir(), QStringLiteral("src"), 25, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        // A new folder for each case keeps names that differ only in letter case from meeting on a
        // file system that ignores it.
        const QDir dir(newScratchDir());
        QProcess tabdump;
        tabdump.start(QStringLiteral(TABDUMP_PATH), {QStringLiteral("--export"), dir.filePath(QLatin1String(c.target)), source});
        ASSERT_TRUE(tabdump.waitForFinished(60000));
        const QString out = QString::fromUtf8(tabdump.readAllStandardOutput());
        EXPECT_EQ(tabdump.exitCode(), 0) << tabdump.readAllStandardError().toStdString();
        EXPECT_EQ(out.trimmed(), QStringLiteral("exported=25 failed=0"));
        // The whole listing is compared, so a missing companion, one in the wrong case or a
        // leftover file all fail here.
        EXPECT_EQ(dir.entryList(QDir::Files, QDir::Name), c.files);
        // GDAL would not find the mixed-case companions, so that case ends with the file names and
        // the reported count.
        if (!c.gdalFindsCompanions)
            continue;
        const auto expected = gdalRows(source);
        const auto actual = gdalRows(dir.filePath(QLatin1String(c.target)));
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].fields, expected[i].fields);
            EXPECT_EQ(actual[i].wkt, expected[i].wkt);
        }
    }
}

// A command-line program prints warnings and errors only unless the logging
// rules of the environment ask for more.
TEST(TabdumpExport, ConsoleShowsTraceLinesOnlyWhenAsked)
{
    const QString source = writePointTable(newScratchDir(), QStringLiteral("src"), 3);
    struct Case
    {
        const char *rules;
        bool traced;
    };
    for (const Case &c : {Case{nullptr, false}, Case{"norvia.trace.debug=true", true}}) {
        SCOPED_TRACE(c.rules ? c.rules : "(none)");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both variables are removed so that the settings of the developer's shell cannot decide
        // the result. The change is made to a copy and reaches only the child process.
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.remove(QStringLiteral("QT_LOGGING_CONF"));
        if (c.rules)
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), QLatin1String(c.rules));
        QProcess tabdump;
        tabdump.setProcessEnvironment(environment);
        tabdump.start(QStringLiteral(TABDUMP_PATH), {QStringLiteral("--count"), source});
        ASSERT_TRUE(tabdump.waitForFinished(60000));
        EXPECT_EQ(tabdump.exitCode(), 0);
        // The output is the same in both cases: trace lines go to standard error and must not mix
        // with the result.
        EXPECT_EQ(QString::fromUtf8(tabdump.readAllStandardOutput()).trimmed(), QStringLiteral("features=3 points=3"));
        const QString errors = QString::fromUtf8(tabdump.readAllStandardError());
        // Comparing with c.traced checks both directions: the lines appear when asked for and are
        // absent otherwise.
        EXPECT_EQ(errors.contains(QLatin1String("norvia.trace:")), c.traced) << errors.toStdString();
        if (!c.traced) {
            EXPECT_FALSE(errors.contains(QLatin1String("norvia:"))) << errors.toStdString();
        }
    }
}

// --count totals every vertex of every shape, ring ends included, as GDAL
// counts them: regions and polylines are counted from their rings, other
// shapes and degenerate rings from their WKT.
TEST(TabdumpExport, CountTotalsThePointsGdalReads)
{
    const QString source = QDir(newScratchDir()).filePath(QStringLiteral("shapes.tab"));
    GdalTableSpec spec;
    spec.fields = {{"num", OFTInteger}};
    std::vector<GdalFeatureSpec> features;
    for (const char *wkt : {"POLYGON ((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1))",
                            "MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 6,5 5),(5.2 5.2,5.4 5.2,5.4 5.4,5.2 5.2)))",
                            "LINESTRING (0 0,1 1,2 0)", "MULTILINESTRING ((0 0,1 1),(2 2,3 3,4 2))", "POINT (1 2)",
                            "MULTIPOINT ((1 1),(2 2),(3 3))", "POLYGON ((0 0,1 1,0 0))"})
        features.push_back({{QStringLiteral("1")}, gdalGeometry(QLatin1String(wkt))});
    ASSERT_TRUE(writeGdalTable(source, spec, std::move(features)));

    // The expected numbers come from reading the table back and not from the shapes above, because
    // GDAL writes a multipoint as points and the row count need not be seven.
    const GdalPeer gdal(source);
    ASSERT_TRUE(gdal.isOpen());
    long long expected = 0;
    // The lambda calls itself for nested parts, so it needs a named std::function captured by
    // reference. The first polygon goes down to its rings and adds 5 + 4 = 9; the multipolygon
    // goes down two levels and adds 4 + 5 + 4 = 13.
    const std::function<void(OGRGeometryH)> add = [&](OGRGeometryH g) {
        if (OGR_G_GetGeometryCount(g) > 0) {
            for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
                add(OGR_G_GetGeometryRef(g, i));
            return;
        }
        // A geometry without parts counts as at least one point, even where GDAL reports none for
        // it.
        expected += std::max(OGR_G_GetPointCount(g), 1);
    };
    long long rows = 0;
    OGR_L_ResetReading(gdal.layer());
    while (OGRFeatureH f = OGR_L_GetNextFeature(gdal.layer())) {
        // The geometry is borrowed from the feature, so it is counted before the feature is
        // destroyed.
        add(OGR_F_GetGeometryRef(f));
        OGR_F_Destroy(f);
        ++rows;
    }

    QProcess tabdump;
    tabdump.start(QStringLiteral(TABDUMP_PATH), {QStringLiteral("--count"), source});
    ASSERT_TRUE(tabdump.waitForFinished(60000));
    EXPECT_EQ(tabdump.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(tabdump.readAllStandardOutput()).trimmed(),
              QStringLiteral("features=%1 points=%2").arg(rows).arg(expected));
}

// A program that never chooses a pen catalogue still knows the standard pens:
// an export keeps each line's pen number, as GDAL reads it, and says nothing.
TEST(TabdumpExport, LinePensKeepTheirNumbers)
{
    const QString dir = newScratchDir();
    const QString source = QDir(dir).filePath(QStringLiteral("pens.tab"));
    GdalTableSpec spec;
    spec.fields = {{"num", OFTInteger}};
    std::vector<GdalFeatureSpec> features;
    for (const char *pen : {"mapinfo-pen-2", "mapinfo-pen-5", "mapinfo-pen-7", "mapinfo-pen-118"}) {
        const QString style = QStringLiteral("PEN(w:2px,c:#ff0000,id:\"%1,ogr-pen-0\")").arg(QLatin1String(pen));
        features.push_back({{QStringLiteral("1")}, gdalGeometry(QStringLiteral("LINESTRING (0 0,1 1)")), style});
    }
    // The last row is a region, so a border pen and a brush are checked along with the pens of the
    // lines.
    features.push_back({{QStringLiteral("2")}, gdalGeometry(QStringLiteral("POLYGON ((0 0,1 1,1 0,0 0))")),
                        QStringLiteral("BRUSH(fc:#00ff00,id:\"mapinfo-brush-5\");PEN(w:1px,c:#000000,id:\"mapinfo-pen-9\")")});
    ASSERT_TRUE(writeGdalTable(source, spec, std::move(features)));

    const QString target = QDir(newScratchDir()).filePath(QStringLiteral("copy.tab"));
    QProcess tabdump;
    tabdump.start(QStringLiteral(TABDUMP_PATH), {QStringLiteral("--export"), target, source});
    ASSERT_TRUE(tabdump.waitForFinished(60000));
    EXPECT_EQ(tabdump.exitCode(), 0);
    const QString errors = QString::fromUtf8(tabdump.readAllStandardError());
    // The styles could match while the tool still complained about an unknown pen, so its error
    // output is checked separately.
    EXPECT_FALSE(errors.contains(QLatin1String("norvia:"))) << errors.toStdString();
    // The expected styles are what GDAL reads from the source, not the strings written above,
    // since GDAL may word a style differently when it reads it back.
    const auto expected = gdalRows(source);
    const auto actual = gdalRows(target);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i].style.toStdString(), expected[i].style.toStdString());
}

namespace {

// The bytes of every file of a folder, by name.
std::map<QString, QByteArray> folderBytes(const QString &dir)
{
    std::map<QString, QByteArray> bytes;
    for (const QFileInfo &file : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
        bytes[file.fileName()] = readFile(file.absoluteFilePath());
    return bytes;
}

// True when the folder's file system takes names in any letter case.
bool ignoresCase(const QString &dir)
{
    // Writes a file in small letters and looks for it in capitals. The probe is removed again, so
    // a listing taken before the call still holds afterwards.
    writeFile(QDir(dir).filePath(QStringLiteral("probe")), "x");
    const bool ignores = QFileInfo::exists(QDir(dir).filePath(QStringLiteral("PROBE")));
    QFile::remove(QDir(dir).filePath(QStringLiteral("probe")));
    return ignores;
}

} // namespace

// Each case works on a fresh copy of the table and reaches it, or nearly reaches it, by a
// different path. A refusal must name both files and leave the folder untouched; an accepted
// export must leave the source files as they were beside the new ones.
TEST(TabdumpExport, ontoItsOwnSourceIsRefusedAndTheSourceStaysAsItWas)
{
    struct Case
    {
        const char *name;
        // The target's path for the source folder; may make links.
        std::function<QString(const QString &dir)> target;
        bool refused;
    };
    const Case cases[] = {
        {"the same path", [](const QString &dir) { return QDir(dir).filePath(QStringLiteral("second_table.tab")); }, true},
        {"the same file through a link to its folder",
         [](const QString &dir) {
             // The path through the link shares no folder name with the source path, so comparing
             // the two paths as text would not find the match.
             const QString link = newScratchDir() + QStringLiteral("/linked");
             EXPECT_TRUE(QFile::link(dir, link));
             return link + QStringLiteral("/second_table.tab");
         },
         true},
        {"the same file through a link to the TAB file only",
         [](const QString &dir) {
             // Only the TAB file is linked here. The target's folder is a different one, so
             // comparing folders would not find the match either.
             const QString other = newScratchDir();
             EXPECT_TRUE(QFile::link(QDir(dir).filePath(QStringLiteral("second_table.tab")),
                                     other + QStringLiteral("/second_table.tab")));
             return other + QStringLiteral("/second_table.tab");
         },
         true},
        // The name in other letters is the same file only where the file system ignores case.
        {"the name in other letters", [](const QString &dir) { return QDir(dir).filePath(QStringLiteral("Second_Table.tab")); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = newScratchDir();
        copyTestDataSet(QStringLiteral("tab"), QStringLiteral("second_table"), dir);
        const QString source = QDir(dir).filePath(QStringLiteral("second_table.tab"));
        const auto before = folderBytes(dir);
        const QString target = c.target(dir);
        // The last case is refused or accepted depending on the file system, so the expectation is
        // settled at run time by probing the folder.
        const bool refused = c.refused || ignoresCase(dir);
        QProcess tabdump;
        tabdump.start(QStringLiteral(TABDUMP_PATH), {QStringLiteral("--export"), target, source});
        ASSERT_TRUE(tabdump.waitForFinished(60000));
        const QString errors = QString::fromUtf8(tabdump.readAllStandardError());
        if (refused) {
            EXPECT_NE(tabdump.exitCode(), 0);
            // The message names the file by the target's own path: absolutePath does not resolve
            // links, so a linked folder appears as it was given.
            const QString member = QFileInfo(QFileInfo(target).absolutePath() + QStringLiteral("/")
                                             + QFileInfo(target).completeBaseName() + QStringLiteral(".tab"))
                                       .absoluteFilePath();
            // The arg call with two values fills both places in one pass, so a percent sign in the
            // first path cannot be taken for a placeholder.
            EXPECT_TRUE(errors.contains(QStringLiteral("tabdump: Файл '%1' принадлежит исходной таблице '%2': таблица не "
                                                       "может быть записана поверх самой себя")
                                            .arg(member, source)))
                << errors.toStdString();
            EXPECT_EQ(folderBytes(dir), before);
        } else {
            EXPECT_EQ(tabdump.exitCode(), 0) << errors.toStdString();
            // The accepted export puts its files in the source's folder, so the folder as a whole
            // has changed. Only the files that were there before are compared, one by one.
            for (const auto &[name, bytes] : before)
                EXPECT_EQ(readFile(QDir(dir).filePath(name)), bytes) << name.toStdString();
            EXPECT_EQ(gdalRows(target).size(), gdalRows(source).size());
        }
    }
}
