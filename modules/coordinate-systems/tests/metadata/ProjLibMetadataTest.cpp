/*
 * Queries PROJ's database by authority and code, by PROJ string and by area, and pins down both
 * the answers and the failures. Bad input is expected to throw, with a message that begins with a
 * fixed Russian text naming the request; a cancelled search returns a number instead. Expected
 * values come from the EPSG registry, so a few well-known codes stand for the rest.
 */
#include <norvia/testing/QtPrinters.h>

#include "norvia/cs/Exceptions.h"
#include "norvia/cs/ProjLibMetadata.h"

#include <norvia/concurrent/ProgressHandler.h>

#include <gtest/gtest.h>

using namespace norvia::cs;

namespace {

// Returns the text of the expected exception so that a test can match its beginning. Another
// exception type passes through and fails the test, and a call that doesn't throw gives a text
// that matches none of the expected prefixes.
template <typename Exception, typename F>
QString messageOf(F &&f)
{
    try {
        f();
    } catch (const Exception &e) {
        // The messages hold Cyrillic text, so the bytes are decoded as UTF-8.
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no exception");
}

} // namespace

TEST(ProjLibMetadata, CodeQueries)
{
    // The +type=crs parameter is absent for 3857 but present for 4326, so callers can't count on
    // it either way.
    EXPECT_FALSE(ProjLibMetadata::projStringForCrs(3857, ProjLibMetadata::EPSG).contains(QLatin1String("+type=crs")));
    EXPECT_TRUE(ProjLibMetadata::projStringForCrs(4326, ProjLibMetadata::EPSG).contains(QLatin1String("+type=crs")));
    EXPECT_EQ(ProjLibMetadata::nameCrs(32637, ProjLibMetadata::EPSG), QStringLiteral("WGS 84 / UTM zone 37N"));
    // GEODCRS is a WKT2 keyword; WKT1 would open with GEOGCS.
    EXPECT_TRUE(ProjLibMetadata::wktStringForCrs(4326, ProjLibMetadata::EPSG).startsWith(QLatin1String("GEODCRS[")));
    const QRectF area = ProjLibMetadata::rectWgs84ForCrs(32637, ProjLibMetadata::EPSG);
    // Degrees as x, y, width, height: longitude 36 to 42, latitude 0 to 84.
    EXPECT_EQ(area, QRectF(36, 0, 6, 84));
    EXPECT_TRUE(ProjLibMetadata::authNames().contains(QStringLiteral("ESRI")));
}

TEST(ProjLibMetadata, UnknownCodes)
{
    // Only the part up to the colon is compared; what follows it is left open.
    EXPECT_TRUE(messageOf<ProjException>([] { ProjLibMetadata::nameCrs(999999, ProjLibMetadata::EPSG); })
                    .startsWith(QStringLiteral("Запрос имени для EPSG=999999:")));
    EXPECT_TRUE(messageOf<ProjException>([] { ProjLibMetadata::wktStringForCrs(999999, ProjLibMetadata::EPSG); })
                    .startsWith(QStringLiteral("Запрос wkt строки для EPSG=999999:")));
    EXPECT_TRUE(messageOf<ProjException>([] { ProjLibMetadata::projStringForCrs(999999, ProjLibMetadata::ESRI); })
                    .startsWith(QStringLiteral("Запрос proj строки для ESRI=999999:")));
    EXPECT_TRUE(messageOf<ProjException>([] { ProjLibMetadata::rectWgs84ForCrs(999999, ProjLibMetadata::EPSG); })
                    .startsWith(QStringLiteral("Запрос ограничивающего прямоугольника для EPSG=999999:")));
}

TEST(ProjLibMetadata, EpsgOfProjStrings)
{
    EXPECT_EQ(ProjLibMetadata::epsgForProjString(QStringLiteral("+proj=longlat +datum=WGS84 +no_defs")), 4326);
    // The string is recognised with +type=crs, as the one above is without it.
    EXPECT_EQ(ProjLibMetadata::epsgForProjString(
                  QStringLiteral("+proj=utm +zone=37 +datum=WGS84 +units=m +no_defs +type=crs")),
              32637);
    auto cancelled = std::make_shared<norvia::concurrent::ProgressHandler>();
    cancelled->cancel();
    // Cancelled before anything is made: not even a bad string is looked at.
    EXPECT_EQ(ProjLibMetadata::epsgForProjString(cancelled, QStringLiteral("+proj=nothing")), -2);
    EXPECT_THROW(ProjLibMetadata::epsgForProjString(QStringLiteral("+proj=nothing")), ProjException);
}

TEST(ProjLibMetadata, TransformDefinitions)
{
    EXPECT_TRUE(ProjLibMetadata::transform_definition(QStringLiteral("EPSG:4326"), QStringLiteral("EPSG:3857"))
                    .contains(QLatin1String("webmerc")));
    EXPECT_TRUE(messageOf<CoordSystemException>([] {
                    // The target is no known system, and this failure is caught as
                    // CoordSystemException, not as ProjException like the lookups above.
                    ProjLibMetadata::transform_definition(QStringLiteral("EPSG:4326"), QStringLiteral("nothing"));
                }).startsWith(QStringLiteral("Не могу создать объект трансформации. ")));
}

TEST(ProjLibMetadata, ListsSystemsByArea)
{
    const ProjLibMetadata::ProjectionCatalog catalog = ProjLibMetadata::listProjections(ProjLibMetadata::EPSG);
    int projected = 0, geographic = 0;
    bool found = false;
    for (auto it = catalog.begin(); it != catalog.end(); ++it)
        for (const ProjLibMetadata::ProjectionCatalogItem &item : it.value()) {
            // A comparison adds 0 or 1, so kind 1 is tallied as projected and kind 2 as
            // geographic.
            projected += item.kind == 1;
            geographic += item.kind == 2;
            if (item.id == QLatin1String("EPSG:32637")) {
                found = true;
                EXPECT_EQ(item.name, QStringLiteral("WGS 84 / UTM zone 37N"));
                EXPECT_FALSE(item.deprecated);
            }
        }
    // Without this check the expectations inside the loop would pass unseen if the zone were
    // missing.
    EXPECT_TRUE(found);
    // Lower limits, not exact totals, because the counts change with the PROJ database.
    EXPECT_GT(projected, 1000);
    EXPECT_GT(geographic, 100);
    // An unknown authority throws instead of giving an empty catalog.
    EXPECT_THROW(ProjLibMetadata::listProjections(QStringLiteral("NOBODY")), ProjException);
}
