// The geometry we read from MIF files equals what GDAL's "MapInfo File"
// driver reads from the same files.

#include <norvia/geometry/GeometryFactory.h>
#include <norvia/geometry/GeosConvertable.h>
#include <norvia/mif/MifService.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/testing/TestSupport.h>

#include <geos_c.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <norvia/testing/QtPrinters.h>
#include "TestMifExtensions.h"

using namespace norvia::geometry;

namespace {

// The WKT of every feature's geometry, "" for none; false when GDAL cannot open the file.
bool gdalGeometries(const QString &path, QStringList &result)
{
    const auto rows = norvia::testing::readGdalRows(path, norvia::testing::WktForm::Iso);
    if (!rows)
        return false;
    for (const norvia::testing::GdalRow &row : *rows)
        result << row.wkt;
    return true;
}

// Equal kinds and coordinates within 1e-9, whatever the order of rings and points.
::testing::AssertionResult sameGeometry(const QString &gdalWkt, const Geometry *ours)
{
    if (gdalWkt.isEmpty() || !ours)
        return gdalWkt.isEmpty() == !ours ? ::testing::AssertionSuccess()
                                         : ::testing::AssertionFailure() << "one side has no geometry: " << gdalWkt.toStdString();
    GeometryUPtr theirs = GeometryFactory::fromWkt(gdalWkt);
    GeosGeometryPtr a = toGeos(*theirs);
    GeosGeometryPtr b = toGeos(*ours);
    GEOSNormalize_r(geosHandle(), a.get());
    GEOSNormalize_r(geosHandle(), b.get());
    if (GEOSGeomTypeId_r(geosHandle(), a.get()) == GEOSGeomTypeId_r(geosHandle(), b.get())
        && GEOSEqualsExact_r(geosHandle(), a.get(), b.get(), 1e-9) == 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "GDAL " << gdalWkt.toStdString() << " ours "
                                         << GeometryFactory::toWkt(*ours).toStdString();
}

class MifAgainstGdal : public ::testing::Test
{
protected:
    void withStyles()
    {
        styles = miftest::makeStyleExtensions();
        for (const auto &e : styles)
            service.registerExtension(*e);
    }

    // False when GDAL cannot read the file (ours must read it all the same).
    bool expectSameAsGdal(const QString &path)
    {
        const MifDocument doc = service.readFile(path);
        QStringList theirs;
        if (!gdalGeometries(path, theirs))
            return false;
        EXPECT_EQ(int(doc.objects.size()), theirs.size()) << path.toStdString();
        for (int i = 0; i < theirs.size() && i < int(doc.objects.size()); ++i) {
            const auto ours = std::dynamic_pointer_cast<Geometry>(doc.objects[size_t(i)].front());
            EXPECT_TRUE(sameGeometry(theirs[i], ours.get())) << path.toStdString() << " object " << i + 1;
        }
        return int(doc.objects.size()) == theirs.size();
    }

    MifService service;
    std::vector<std::unique_ptr<MifExtension>> styles;
};

// The object clauses of the TAB family come from other subsystems; until
// they are registered, files holding them are refused with a clear error.
const char *familyClauses[] = {"Rect", "RoundRect", "Ellipse", "Arc", "Text"};

TEST_F(MifAgainstGdal, EveryTestFile)
{
    withStyles();
    const QDir dir(norvia::testing::testDataPath(QStringLiteral("tab")));
    const QStringList files = dir.entryList({QStringLiteral("*.mif")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 10);
    int compared = 0;
    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        try {
            if (expectSameAsGdal(path))
                ++compared;
        } catch (const MifParseError &e) {
            bool familyClause = false;
            for (const char *clause : familyClauses)
                familyClause = familyClause
                    || e.message().contains(QStringLiteral("Unknown clause \"%1").arg(QLatin1String(clause)), Qt::CaseInsensitive);
            EXPECT_TRUE(familyClause) << e.what();
            EXPECT_GT(e.line(), 0);
        }
    }
    EXPECT_GE(compared, 10);
}

TEST_F(MifAgainstGdal, EveryPlainClauseOfTheAllGeometriesFile)
{
    // all_geoms.mif without the clauses of the TAB family.
    withStyles();
    const QString path = norvia::testing::newScratchDir() + QStringLiteral("/plain_geoms.mif");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Version 300\nCharset \"Neutral\"\nDelimiter \",\"\nColumns 0\nData\n\n"
               "Point 0 1\n\nPoint 2 3\n  Symbol(\"bla\",0,1,2)\n\nPoint 4 5\n  Symbol(99,1,2,\"foo\",1,30.0)\n\n"
               "Line 0 1 2 3\n\nPline\n  2\n  0 1\n  2 3\n\nPline 2\n  0 1\n  2 3\n\n"
               "PLINE MULTIPLE 2\n  2\n  0 1\n  2 3\n  2\n  3 4\n  5 6\n  Pen(1,2,3)\n  Smooth\n\n"
               "MultiPoint 2\n  0 1\n  2 3\n\nRegion 1\n  4\n  0 1\n  1 1\n  1 0\n  0 1\n\n"
               "Region 3\n 4\n 0 0\n 20 0\n 20 20\n 0 0\n 4\n 10 2\n 18 2\n 18 10\n 10 2\n 3\n 30 30\n 31 30\n 31 31\n"
               "    Pen (1,2,0)\n    Brush (2,16777215,16777215)\n    Center 10 5\n\n"
               "COLLECTION 3\n  Region 1\n    4\n    0 1\n    1 1\n    1 0\n    0 1\n  Line 0 1 2 3\n"
               "  MultiPoint 2\n    0 1\n    2 3\n\nNone\n");
    file.close();
    EXPECT_TRUE(expectSameAsGdal(path));
}

TEST_F(MifAgainstGdal, StyleClausesWithoutTheirExtensionAreRefused)
{
    // No style extensions: the pen clause of the first polyline is unknown.
    try {
        service.readFile(norvia::testing::testDataPath(QStringLiteral("tab/multilinemid.mif")));
        FAIL() << "no error";
    } catch (const MifParseError &e) {
        EXPECT_EQ(e.line(), 16);
        EXPECT_TRUE(e.message().contains(QStringLiteral("Unknown clause \"Pen\""))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("multilinemid.mif"))) << e.what();
    }
    // Files without style clauses read as they are.
    EXPECT_TRUE(expectSameAsGdal(norvia::testing::testDataPath(QStringLiteral("tab/single_field.mif"))));
}

} // namespace
