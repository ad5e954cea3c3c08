// Export into a new TAB table through the provider: the table is created
// from the features' schema and filled; GDAL reads every field type and
// every geometry kind back, also after a change of coordinate system.

#include "CreateSupport.h"

#include "../rewrite/RewriteSupport.h"

#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/decimal/QDecNumber.h>
#include <norvia/dp/Json.h>

#include <cmath>

using namespace norvia;
using namespace norvia::testing;

namespace {

// System of the source features. Written without a target system, the table is expected to reach
// GDAL as EPSG 4326.
const char *const LatLon = "CoordSys Earth Projection 1, 104";

// One row for each exported feature. The row's index drives everything else: the feature's key,
// its attribute values and, after the export, the record GDAL should return in that position.
struct Kind
{
    const char *label;
    QString wkt; // empty: one of the TAB family's own kinds
    const char *gdalType;
    QRectF bounds; // the GDAL geometry's envelope for the own kinds
};

// Here index counts the rows of kinds() with an empty wkt, not all rows: 0 is the rectangle,
// though it stands in row 7. The cases must keep the order of those rows. Index 4 and above falls
// to the text, so a further kind needs its own case before the default.
std::shared_ptr<geometry::Geometry> ownKind(int index, const cs::CoordSystemPtr &system)
{
    const QRectF rect(30, 60, 1, 0.5);
    switch (index) {
    case 0: return std::make_shared<geometry::RectangleImpl>(system, rect);
    case 1: return std::make_shared<geometry::RoundRectangleImpl>(system, rect, 0.1, 0.1);
    case 2: return std::make_shared<geometry::EllipseImpl>(system, rect);
    // A quarter of the ellipse inscribed in rect. The centre is (30.5, 60.25) and the radii are
    // 0.5 and 0.25, so 0 to 90 degrees spans x 30.5 to 31 and y 60.25 to 60.5, the bounds given in
    // kinds().
    case 3: return std::make_shared<geometry::ArcImpl>(system, rect, 0, 90);
    default: return std::make_shared<geometry::TextImpl>(system, QStringLiteral("label"), QPointF(30, 60));
    }
}

// Built once and shared by both tests. The order matters: the seven rows with WKT come first,
// because the second test loops over exactly those, and the five without follow in the order of
// ownKind(). The text row has null bounds, so just its GDAL type is checked.
const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> list{
        {"point", QStringLiteral("POINT (30.5 60.25)"), "POINT", {}},
        {"line", QStringLiteral("LINESTRING (30 60,31 61)"), "LINESTRING", {}},
        {"polyline", QStringLiteral("LINESTRING (30 60,31 61,32 60.5)"), "LINESTRING", {}},
        {"multiline", QStringLiteral("MULTILINESTRING ((30 60,31 61),(32 62,33 63,34 62))"), "MULTILINESTRING", {}},
        {"region with hole",
         QStringLiteral("POLYGON ((30 60,32 60,32 62,30 62,30 60),(30.5 60.5,31 60.5,31 61,30.5 60.5))"), "POLYGON", {}},
        {"multipolygon", QStringLiteral("MULTIPOLYGON (((30 60,31 60,31 61,30 60)),((33 63,34 63,34 64,33 63)))"),
         "MULTIPOLYGON", {}},
        {"multipoint", QStringLiteral("MULTIPOINT ((30 60),(31 61),(32 62))"), "MULTIPOINT", {}},
        {"rectangle", QString(), "POLYGON", QRectF(30, 60, 1, 0.5)},
        {"rounded rectangle", QString(), "POLYGON", QRectF(30, 60, 1, 0.5)},
        {"ellipse", QString(), "POLYGON", QRectF(30, 60, 1, 0.5)},
        {"arc", QString(), "LINESTRING", QRectF(30.5, 60.25, 0.5, 0.25)},
        {"text", QString(), "POINT", QRectF()},
    };
    return list;
}

dp::AttributeDefinitionPtr simple(const char *name, int type, int length = 254, int precision = 0)
{
    return dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QString::fromLatin1(name), type, length, precision));
}

dp::TableSchema sourceSchema(const cs::CoordSystemPtr &system)
{
    // The raw pointer is kept so that the bounds can be set on the derived class before
    // AttributeDefinitionPtr takes the object over in the list below.
    auto *geometry = new dp::GeometryAttributeDefinitionImpl(QStringLiteral("object"), system);
    // Covers x 20 to 40 and y 50 to 70 in degrees, leaving room around the features, which lie
    // within x 30 to 34 and y 60 to 64.
    geometry->setBoundingRectF(QRectF(20, 50, 20, 20));
    return dp::TableSchema({simple("name", QMetaType::QString, 20), simple("count", QMetaType::Int),
                            simple("small", QMetaType::Short), simple("ratio", QMetaType::Double),
                            simple("price", qMetaTypeId<QDecNumber>(), 12, 2), simple("day", QMetaType::QDate),
                            simple("flag", QMetaType::Bool), simple("at", QMetaType::QTime),
                            simple("moment", QMetaType::QDateTime), dp::AttributeDefinitionPtr(geometry)});
}

// Derives each value from the row number, so rows that are swapped or lost show up and the first
// test can recompute what it expects. With twelve rows, the days stay within May and the seconds
// below 60.
QVector<dp::FeaturePtr> sourceFeatures(const dp::TableSchema &schema, const cs::CoordSystemPtr &system)
{
    QVector<dp::FeaturePtr> features;
    // Position among the kinds without WKT. It advances just when the conditional below takes the
    // ownKind() branch, as the other branch is then not evaluated.
    int own = 0;
    for (int i = 0; i < int(kinds().size()); ++i) {
        auto feature = std::make_shared<dp::Feature>(schema, QVariant(i));
        feature->setAttribute(QStringLiteral("name"), QStringLiteral("f%1").arg(i));
        feature->setAttribute(QStringLiteral("count"), i * 1000);
        // Negation promotes to int, so the value is cast back; the variant then holds a short like
        // the field's declared type.
        feature->setAttribute(QStringLiteral("small"), QVariant::fromValue<short>(short(-i)));
        feature->setAttribute(QStringLiteral("ratio"), i + 0.25);
        // Made from text, since 1.05 has no exact binary form and a double could bring a rounding
        // error into the decimal.
        feature->setAttribute(QStringLiteral("price"), QVariant::fromValue(QDecNumber::fromString(QStringLiteral("%1.05").arg(i))));
        feature->setAttribute(QStringLiteral("day"), QDate(2024, 5, 1 + i));
        feature->setAttribute(QStringLiteral("flag"), i % 2 == 1);
        feature->setAttribute(QStringLiteral("at"), QTime(13, 45, i));
        feature->setAttribute(QStringLiteral("moment"), QDateTime(QDate(2023, 12, 31), QTime(23, 59, i)));
        const Kind &kind = kinds()[size_t(i)];
        // A QVariant remembers the static type it was given, so the geometry is converted to a
        // pointer to Serializable before it is wrapped.
        feature->setAttribute(QStringLiteral("object"),
                              kind.wkt.isEmpty()
                                  ? QVariant::fromValue(std::shared_ptr<serialization::Serializable>(ownKind(own++, system)))
                                  : wktValue(kind.wkt, system));
        features.append(feature);
    }
    return features;
}

// Runs the export as a caller would, with the target path and system passed as JSON. One schema
// describes the features, the cursor and the context. The folder of path must exist; callers check
// the result for null.
dp::EditableTablePtr exportInto(const QString &path, const QString &prj, const cs::CoordSystemPtr &system)
{
    const dp::TableSchema schema = sourceSchema(system);
    dp::InMemorySequence cursor(sourceFeatures(schema, system));
    dp::ProviderExportContext context;
    context.sourceSchema = schema;
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, path);
    // With an empty prj the key is left out, and the table stays in the system of its features.
    if (!prj.isEmpty())
        dp::JsonController::setPrj(json, prj);
    quint64 count = quint64(kinds().size());
    return tabProvider().exportFeatures(cursor, context, json, count);
}

// Expects x and y in turn and at least one pair; at() throws on an empty list. The loop condition
// i + 1 < size keeps a lone last number from being read as a pair.
QRectF envelopeOf(const QString &wkt)
{
    const std::vector<double> values = coordinates(wkt);
    double minX = values.at(0), maxX = values.at(0), minY = values.at(1), maxY = values.at(1);
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
        minX = std::min(minX, values[i]);
        maxX = std::max(maxX, values[i]);
        minY = std::min(minY, values[i + 1]);
        maxY = std::max(maxY, values[i + 1]);
    }
    // The smaller y becomes top() and the larger bottom(), which matches bounds such as QRectF(30,
    // 60, 1, 0.5) with top 60 and bottom 60.5.
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// The limit itself counts as near, and a NaN on either side gives false.
bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

} // namespace

TEST(TabExportCreation, EveryFieldTypeAndGeometryKindReadsBackInGdal)
{
    const cs::CoordSystemPtr latLon = clauseSystem(LatLon);
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("kinds.tab"));
    // The table object lives to the end of the test, so the export must have its data on disk by
    // the time it returns for GDAL to read it.
    const auto table = std::dynamic_pointer_cast<TabTable>(exportInto(path, QString(), latLon));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count(dp::QuerySelectAll()), kinds().size());

    const GdalTab gdal(path);
    ASSERT_NE(gdal.layer(), nullptr);
    EXPECT_TRUE(gdalSrsIsEpsg(gdal.layer(), 4326)) << gdalSrsWkt(gdal.layer());
    EXPECT_EQ(gdalFields(gdal.layer()), gdalFieldsOfEveryType(20));

    const std::vector<GdalRow> rows = gdalRows(path);
    ASSERT_EQ(rows.size(), kinds().size());
    for (int i = 0; i < int(rows.size()); ++i) {
        const Kind &kind = kinds()[size_t(i)];
        SCOPED_TRACE(kind.label);
        const GdalRow &row = rows[size_t(i)];
        // The source keys start at 0 but GDAL numbers the records from 1, so row 0 has fid 1.
        EXPECT_EQ(row.fid, i + 1);
        // GDAL's text form of each value. Row 3 reads f3, 3000, -3, 3.25, 3.05, 2024/05/04, T,
        // 13:45:03 and 2023/12/31 23:59:03; the arg() calls pad day and seconds to two digits.
        const QMap<QString, QString> expected{
            {"name", QStringLiteral("f%1").arg(i)},
            {"count", QString::number(i * 1000)},
            {"small", QString::number(-i)},
            {"ratio", QString::number(i + 0.25)},
            {"price", QStringLiteral("%1.05").arg(i)},
            {"day", QStringLiteral("2024/05/%1").arg(1 + i, 2, 10, QLatin1Char('0'))},
            {"flag", i % 2 == 1 ? QStringLiteral("T") : QStringLiteral("F")},
            {"at", QStringLiteral("13:45:%1").arg(i, 2, 10, QLatin1Char('0'))},
            {"moment", QStringLiteral("2023/12/31 23:59:%1").arg(i, 2, 10, QLatin1Char('0'))}};
        EXPECT_EQ(row.fields, expected);
        // The blank after the name makes it match as a whole word.
        EXPECT_TRUE(row.wkt.startsWith(QLatin1String(kind.gdalType) + QLatin1Char(' '))) << row.wkt.toStdString();
        if (!kind.wkt.isEmpty()) {
            const std::vector<double> ours = coordinates(kind.wkt);
            const std::vector<double> theirs = coordinates(row.wkt);
            // Stops before the loop could read past the shorter list, and catches a dropped point
            // or ring. Points are then compared in order, so a ring stored in the opposite
            // direction fails as well.
            ASSERT_EQ(ours.size(), theirs.size()) << row.wkt.toStdString();
            for (size_t k = 0; k < ours.size(); ++k)
                EXPECT_TRUE(near(ours[k], theirs[k], 1e-6)) << row.wkt.toStdString();
        } else if (!kind.bounds.isNull()) {
            // GDAL draws curves through points a degree apart.
            const QRectF box = envelopeOf(row.wkt);
            // If an extreme falls midway between two drawn points, the envelope is short by 0.5 *
            // (1 - cos 0.5°), about 0.00002, well within the tolerance of 0.0001.
            for (const auto &pair : {std::make_pair(box.left(), kind.bounds.left()), std::make_pair(box.right(), kind.bounds.right()),
                                     std::make_pair(box.top(), kind.bounds.top()),
                                     std::make_pair(box.bottom(), kind.bounds.bottom())})
                EXPECT_TRUE(near(pair.first, pair.second, 1e-4)) << row.wkt.left(80).toStdString();
        }
    }
}

TEST(TabExportCreation, TargetCoordinateSystemOfTheJsonTransformsTheFeatures)
{
    const cs::CoordSystemPtr latLon = clauseSystem(LatLon);
    struct Case
    {
        const char *label;
        QString prj;
        int epsg;
        QString record; // the header's metadata item 1
    };
    // Both cases name the same projection, so GDAL must find the same system and points. They
    // differ in what the header records about it.
    for (const Case &c : {Case{"clause", QStringLiteral("CoordSys Earth Projection 10, 104, \"m\", 0"), 3395, QString()},
                          Case{"tagged EPSG code", QStringLiteral("EPSG:3395"), 3395, QStringLiteral("epsg")}}) {
        SCOPED_TRACE(c.label);
        const QString path = QDir(newScratchDir()).filePath(QStringLiteral("projected.tab"));
        ASSERT_NE(exportInto(path, c.prj, latLon), nullptr);
        TorvelTabFileParser header;
        ASSERT_TRUE(header.parse(path));
        // For the clause an empty item is expected; a null QString compares equal to an empty one.
        EXPECT_EQ(header.readMetadata(dp::TabMetaKey::CoordSysType), c.record);
        const GdalTab gdal(path);
        ASSERT_NE(gdal.layer(), nullptr);
        EXPECT_TRUE(gdalSrsIsEpsg(gdal.layer(), c.epsg)) << gdalSrsWkt(gdal.layer());

        // GDAL's own reprojection of the source points is where they must be.
        const handles::OgrSpatialReference from = gdalEpsg(4326, true);
        const handles::OgrSpatialReference to = gdalEpsg(c.epsg, true);
        const handles::OgrTransformation transform(OCTNewCoordinateTransformation(from.get(), to.get()));
        const std::vector<GdalRow> rows = gdalRows(path);
        ASSERT_EQ(rows.size(), kinds().size());
        // Stops after the seven kinds that have WKT; the others have no source coordinates to
        // reproject.
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(kinds()[size_t(i)].label);
            const std::vector<double> source = coordinates(kinds()[size_t(i)].wkt);
            const std::vector<double> theirs = coordinates(rows[size_t(i)].wkt);
            ASSERT_EQ(source.size(), theirs.size()) << rows[size_t(i)].wkt.toStdString();
            for (size_t k = 0; k + 1 < source.size(); k += 2) {
                // Copies, because OCTTransform overwrites its arguments with the result.
                double x = source[k], y = source[k + 1];
                ASSERT_TRUE(OCTTransform(transform.get(), 1, &x, &y, nullptr));
                // The target is in metres, so this allows five centimetres on each axis.
                EXPECT_TRUE(near(theirs[k], x, 0.05) && near(theirs[k + 1], y, 0.05))
                    << theirs[k] << " " << theirs[k + 1] << " vs " << x << " " << y;
            }
        }
    }
}
