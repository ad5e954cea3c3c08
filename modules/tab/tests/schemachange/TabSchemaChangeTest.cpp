// Schema and coordinate-system changes of TAB tables, checked by GDAL reading
// the result: fields added, removed, retyped and moved, geometry taken away
// and added, a new coordinate system against GDAL's own reprojection, the
// header's record of the system at reopening, and failures at every file
// operation leaving the old set byte for byte.

#include "../tabread/TabReadSupport.h"

#include <norvia/testing/TestSupport.h>
#include <norvia/testing/GdalPeer.h>
#include <norvia/tab/provider/TabAttributeDefinition.h>
#include <norvia/tab/provider/TorvelTabFileParser.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/TabMetadata.h>
#include <norvia/map/MapReadFile.h>
#include <norvia/map/MapStoreGrid.h>
#include <norvia/utils/FaultInjection.h>

#include <QDirIterator>

#include <functional>

using namespace norvia;
using namespace norvia::testing;

namespace {

// This is the same system as EPSG 32633, which the tests hand to GDAL as their reference. The
// central meridian of 15 degrees lies in the middle of UTM zone 33, so GDAL must report zone 33
// for each table moved to this clause.
const char *const UtmClause = "CoordSys Earth Projection 8, 104, \"m\", 15, 0, 0.9996, 500000, 0";

// Five rows in EPSG 4326: a point, a line, no geometry, a polygon, a point.
QString writeFixture(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("roads.tab"));
    // The handle has to live until the table is written, because spec.srs below holds just the raw
    // pointer taken from it.
    const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
    GdalTableSpec spec;
    spec.layerName = "roads";
    spec.srs = srs.get();
    spec.fields = {{"name", OFTString, 20}, {"num", OFTInteger}, {"val", OFTReal}};
    // A null entry makes a row without geometry. The polygon's ring repeats its first vertex at
    // the end, so it counts as four vertices.
    const char *wkt[] = {"POINT (10 50)", "LINESTRING (10 50,11 51,12 50.5)", nullptr,
                         "POLYGON ((13 52,14 52,14 53,13 52))", "POINT (13.5 52.25)"};
    std::vector<GdalFeatureSpec> features;
    // The values follow from the row number, so a case can compute what it expects: row 2 holds
    // "n2", 6 and 2.5. The multiples of 1.25 are exact in binary and have at most two decimals, so
    // no comparison depends on rounding.
    for (int i = 0; i < 5; ++i)
        features.push_back({{QStringLiteral("n%1").arg(i), QString::number(i * 3), QString::number(i * 1.25)},
                            wkt[i] ? gdalGeometry(QString::fromLatin1(wkt[i])) : nullptr});
    EXPECT_TRUE(writeGdalTable(path, spec, std::move(features)));
    return path;
}

// What GDAL sees in one table, copied out so that it outlives the dataset. rows and geometries run
// in parallel, one entry per feature, and the values within a row follow the order of names.
struct GdalTable
{
    bool opened = false;
    QStringList names;
    QList<OGRFieldType> types;
    QList<QStringList> rows;
    QStringList geometries; // WKT, empty for none
    int utmZone = 0; // of the layer's system, 0 when it is no UTM zone
};

GdalTable readWithGdal(const QString &path)
{
    // A table that GDAL cannot open comes back with opened still false and empty lists. Callers
    // therefore assert on opened, or on the row count, before they index into rows.
    GdalTable result;
    const GdalPeer gdal(path);
    if (!gdal.dataset())
        return result;
    result.opened = true;
    OGRLayerH layer = gdal.layer();
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) {
        OGRFieldDefnH field = OGR_FD_GetFieldDefn(defn, i);
        result.names.append(QString::fromUtf8(OGR_Fld_GetNameRef(field)));
        result.types.append(OGR_Fld_GetType(field));
    }
    if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer)) {
        // The call fills in the hemisphere, but it is dropped: utmZone alone does not tell 33N
        // from 33S.
        int north = 0;
        result.utmZone = OSRGetUTMZone(srs, &north);
    }
    OGR_L_ResetReading(layer);
    // OGR hands over ownership of each feature. The handle in the loop condition frees it after
    // every pass and ends the loop on null, so texts and geometry must be turned into Qt strings
    // inside the body.
    while (const handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
        QStringList values;
        for (int i = 0; i < OGR_F_GetFieldCount(feature.get()); ++i)
            values.append(QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), i)));
        result.rows.append(values);
        result.geometries.append(gdalWkt(OGR_F_GetGeometryRef(feature.get())));
    }
    return result;
}

// Every vertex of every geometry, in order, as GDAL reads the file,
// optionally reprojected by GDAL into an EPSG system.
QVector<QPointF> gdalVertices(const QString &path, int targetEpsg = 0)
{
    // An unreadable file gives an empty list, not an error. Callers compare the size with the
    // expected one first, which turns that into a failure.
    QVector<QPointF> points;
    const GdalPeer gdal(path);
    if (!gdal.dataset())
        return points;
    OGRLayerH layer = gdal.layer();
    handles::OgrSpatialReference target;
    handles::OgrTransformation transform;
    // With the default of 0 no transformation is made, and the vertices come back in the file's
    // own system.
    if (targetEpsg) {
        target = gdalEpsg(targetEpsg, true);
        transform.reset(OCTNewCoordinateTransformation(OGR_L_GetSpatialRef(layer), target.get()));
    }
    // A std::function is used because the lambda calls itself by name. A polygon has no points of
    // its own, only its rings as sub-geometries, so the recursion is what reaches its vertices.
    const std::function<void(OGRGeometryH)> collect = [&](OGRGeometryH g) {
        for (int i = 0; i < OGR_G_GetGeometryCount(g); ++i)
            collect(OGR_G_GetGeometryRef(g, i));
        for (int i = 0; i < OGR_G_GetPointCount(g); ++i)
            points.append(QPointF(OGR_G_GetX(g, i), OGR_G_GetY(g, i)));
    };
    while (const handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
        if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature.get())) {
            if (transform) {
                // The transformation changes the feature's geometry in memory, ahead of collect;
                // the file on disk stays as it is.
                EXPECT_EQ(OGR_G_Transform(geometry, transform.get()), OGRERR_NONE);
            }
            collect(geometry);
        }
    }
    return points;
}

// Maps each path relative to dir to the file's bytes. Directories get an entry too, and hidden
// entries are included, so a temporary directory left behind makes two snapshots differ even when
// it is empty.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(dir).relativeFilePath(path), QFileInfo(path).isDir() ? QByteArray("<dir>") : readFile(path));
    }
    return files;
}

// The definition gets no id here. The retyping cases expect such a definition to take over the
// values of the old column with the same name; a case that wants another match sets the id itself.
dp::AttributeDefinitionPtr field(const char *name, dp::TabFieldType type, int length = 254, int precision = 0)
{
    return dp::AttributeDefinitionPtr(new TabSimpleAttributeDefinition(QString::fromLatin1(name), type, length, precision));
}

// The attributes of the schema with those names, in that order.
dp::AttributeList pick(const dp::TableSchema &schema, const QStringList &names)
{
    // The names must exist in the schema, since the index goes on unchecked. Geometry survives
    // only if "object" and "tr$$_rendition" are named as well; leaving them out is how the tests
    // take it away.
    dp::AttributeList list;
    for (const QString &name : names)
        list.append(schema.attributePtr(schema.indexOf(name)));
    return list;
}

// The list describes the whole new schema, not a difference: an old column that is missing from it
// is removed.
dp::ModifiedTableSchema changed(const dp::AttributeList &list) { return dp::ModifiedTableSchema(list, {}); }

// Each test starts with a new directory holding the five-row table. Tests that loop over cases
// call SetUp again by hand, which points m_dir, m_path and m_before at another new set, so that
// one case cannot affect the next.
class TabSchemaChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shippedFactory();
        m_dir = newScratchDir();
        m_path = writeFixture(m_dir);
        m_before = readWithGdal(m_path);
        ASSERT_TRUE(m_before.opened);
        ASSERT_EQ(m_before.rows.size(), 5);
    }

    QString sibling(const char *suffix) const
    {
        return QDir(m_dir).filePath(QStringLiteral("roads.") + QLatin1String(suffix));
    }

    QString m_dir;
    QString m_path;
    // GDAL's reading of the untouched table, the reference for geometries that a change must leave
    // alone.
    GdalTable m_before;
};

// One schema change with the outcome expected from GDAL. names and types leave out the object and
// rendition attributes, since GDAL does not report them as fields.
struct SchemaCase
{
    const char *label;
    std::function<dp::AttributeList(const dp::TableSchema &)> change;
    QStringList names;
    QList<OGRFieldType> types;
    // Per row: the expected text of each field, from the row number.
    std::function<QStringList(int)> row;
    // Whether the table still has geometry afterwards. This decides if the MAP file must be
    // unchanged or if the MAP and ID files must be gone.
    bool spatial;
};

const SchemaCase SchemaCases[] = {
    {"add a field",
     [](const dp::TableSchema &s) {
         auto list = s.attributes();
         // Position 3 is just behind "val" and ahead of the geometry attribute, so the new field
         // is the last one that GDAL lists.
         list.insert(3, field("extra", dp::TabFieldType::Char, 10));
         return list;
     },
     {"name", "num", "val", "extra"},
     {OFTString, OFTInteger, OFTReal, OFTString},
     [](int i) { return QStringList{QStringLiteral("n%1").arg(i), QString::number(i * 3), QString::number(i * 1.25), ""}; },
     true},
    {"remove a field",
     [](const dp::TableSchema &s) { return pick(s, {"name", "val", "object", "tr$$_rendition"}); },
     {"name", "val"},
     {OFTString, OFTReal},
     [](int i) { return QStringList{QStringLiteral("n%1").arg(i), QString::number(i * 1.25)}; },
     true},
    {"retype integer to text and float to decimal",
     [](const dp::TableSchema &s) {
         auto list = s.attributes();
         list[1] = field("num", dp::TabFieldType::Char, 12);
         // With two decimals the text is padded: row 2 reads "2.50" and row 4 reads "5.00", which
         // is why the expected text is formatted with 'f' and 2.
         list[2] = field("val", dp::TabFieldType::Decimal, 10, 2);
         return list;
     },
     {"name", "num", "val"},
     {OFTString, OFTString, OFTReal},
     [](int i) { return QStringList{QStringLiteral("n%1").arg(i), QString::number(i * 3), QString::number(i * 1.25, 'f', 2)}; },
     true},
    {"retype text to integer",
     [](const dp::TableSchema &s) {
         auto list = s.attributes();
         // GDAL reports both integer widths as OFTInteger, so the values have to show that
         // narrowing worked. The largest is 12, well within a small integer.
         list[1] = field("num", dp::TabFieldType::SmallInt);
         list[0] = field("name", dp::TabFieldType::Integer);
         return list;
     },
     {"name", "num", "val"},
     {OFTInteger, OFTInteger, OFTReal},
     // "n0" is no number: the integer field gets 0.
     [](int i) { return QStringList{"0", QString::number(i * 3), QString::number(i * 1.25)}; },
     true},
    {"reorder, names in another letter case",
     [](const dp::TableSchema &s) {
         auto list = pick(s, {"val", "name", "num", "object", "tr$$_rendition"});
         // Only the letter case changes, so this must count as the same column: its values move
         // along to the second place and the new spelling is written.
         list[1]->setName(QStringLiteral("NAME"));
         return list;
     },
     {"val", "NAME", "num"},
     {OFTReal, OFTString, OFTInteger},
     [](int i) { return QStringList{QString::number(i * 1.25), QStringLiteral("n%1").arg(i), QString::number(i * 3)}; },
     true},
    {"rename keeps the values",
     [](const dp::TableSchema &s) {
         auto list = s.attributes();
         // The definition comes from the schema and is only renamed, so it still carries its id.
         // The values must be found through that, as no old column is called "count".
         list[1]->setName(QStringLiteral("count"));
         return list;
     },
     {"name", "count", "val"},
     {OFTString, OFTInteger, OFTReal},
     [](int i) { return QStringList{QStringLiteral("n%1").arg(i), QString::number(i * 3), QString::number(i * 1.25)}; },
     true},
    {"swapped names follow their columns",
     [](const dp::TableSchema &s) {
         auto list = s.attributes();
         // After the swap each name belongs to the other column. Matching by name would put the
         // integers under "num"; the case expects "num" to be the text column with "n0", "n1" and
         // so on, so the id has to win over the name.
         list[0]->setName(QStringLiteral("num"));
         list[1]->setName(QStringLiteral("name"));
         return list;
     },
     {"num", "name", "val"},
     {OFTString, OFTInteger, OFTReal},
     [](int i) { return QStringList{QStringLiteral("n%1").arg(i), QString::number(i * 3), QString::number(i * 1.25)}; },
     true},
    {"renamed and retyped through a plain definition",
     [](const dp::TableSchema &s) {
         auto list = s.attributes();
         auto *total = new dp::SimpleAttributeDefinitionImpl(QStringLiteral("total"), QMetaType::QString, 12);
         // The id must be copied before the next line replaces the old definition. It is the only
         // tie to the old column, because "total" matches no old name and this class is not one of
         // the TAB definitions.
         total->setId(list[2]->id());
         list[2] = dp::AttributeDefinitionPtr(total);
         return list;
     },
     {"name", "num", "total"},
     {OFTString, OFTInteger, OFTString},
     [](int i) { return QStringList{QStringLiteral("n%1").arg(i), QString::number(i * 3), QString::number(i * 1.25)}; },
     true},
    {"a new column under a removed column's name starts empty",
     [](const dp::TableSchema &s) {
         auto list = pick(s, {"name", "val", "object", "tr$$_rendition"});
         dp::AttributeDefinitionPtr num = field("num", dp::TabFieldType::Char, 10);
         // A fresh id marks the column as new. Without it the definition would be taken for the
         // old "num" and inherit its values, as in the retyping cases; here every row must read as
         // empty.
         num->setId(dp::AttributeDefinition::newId());
         list.insert(1, num);
         return list;
     },
     {"name", "num", "val"},
     {OFTString, OFTString, OFTReal},
     [](int i) { return QStringList{QStringLiteral("n%1").arg(i), "", QString::number(i * 1.25)}; },
     true},
    {"geometry taken away",
     [](const dp::TableSchema &s) { return pick(s, {"name", "num", "val"}); },
     {"name", "num", "val"},
     {OFTString, OFTInteger, OFTReal},
     [](int i) { return QStringList{QStringLiteral("n%1").arg(i), QString::number(i * 3), QString::number(i * 1.25)}; },
     false},
};

TEST_F(TabSchemaChangeTest, SchemaMatrixAsGdalReadsIt)
{
    for (const SchemaCase &c : SchemaCases) {
        SCOPED_TRACE(c.label);
        // Every case needs the original table, because the one before it has changed its own copy
        // on disk.
        SetUp();
        // The bytes are taken before the change, as the comparison below is with the file in its
        // original state.
        const QByteArray mapBefore = readFile(sibling("map"));
        {
            OpenedTab opened = openTab(m_path);
            ASSERT_TRUE(opened.table);
            opened.table->modifyTableSchema(changed(c.change(opened.table->tableSchema())));
            // The open table must show the new schema at once, without reopening. Only the front
            // of the list is compared, since the geometry attributes follow the plain fields.
            EXPECT_EQ(opened.table->tableSchema().names().mid(0, c.names.size()), c.names);
        }
        const GdalTable after = readWithGdal(m_path);
        ASSERT_TRUE(after.opened);
        EXPECT_EQ(after.names, c.names);
        EXPECT_EQ(after.types, c.types);
        // This stops the test before the loop indexes into rows that may not be there.
        ASSERT_EQ(after.rows.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(after.rows[i], c.row(i)) << "row " << i;
        if (c.spatial) {
            // The same system: the MAP file is not rewritten.
            EXPECT_EQ(readFile(sibling("map")), mapBefore);
            EXPECT_EQ(after.geometries, m_before.geometries);
        } else {
            EXPECT_FALSE(QFileInfo::exists(sibling("map")));
            EXPECT_FALSE(QFileInfo::exists(sibling("id")));
        }
        // Nothing is left beside the table but its own files.
        EXPECT_EQ(QDir(m_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        // Our own reading of the result agrees.
        OpenedTab reopened = openTab(m_path);
        ASSERT_TRUE(reopened.table);
        EXPECT_EQ(reopened.table->isSpatial(), c.spatial);
    }
}

TEST_F(TabSchemaChangeTest, GeometryAddedToATableWithoutGraphics)
{
    {
        OpenedTab opened = openTab(m_path);
        // The table without graphics is made by the change under test itself, then opened anew
        // below, so that the second change starts from what is on disk.
        opened.table->modifyTableSchema(changed(pick(opened.table->tableSchema(), {"name", "num", "val"})));
    }
    ASSERT_FALSE(QFileInfo::exists(sibling("map")));
    {
        OpenedTab opened = openTab(m_path);
        ASSERT_FALSE(opened.table->isSpatial());
        auto list = opened.table->tableSchema().attributes();
        // The geometry attribute carries the system for the new MAP file; there is no old one to
        // take it from.
        list.append(dp::AttributeDefinitionPtr(
            new TabGeometryAttributeDefinition(QStringLiteral("object"), shippedFactory()->createFromPrj(UtmClause))));
        list.append(dp::AttributeDefinitionPtr(new TabRenditionAttributeDefinition()));
        opened.table->modifyTableSchema(changed(list));
    }
    ASSERT_TRUE(QFileInfo::exists(sibling("map")));
    ASSERT_TRUE(QFileInfo::exists(sibling("id")));
    // One empty entry per record, as GDAL writes for rows without geometry.
    EXPECT_EQ(readFile(sibling("id")), QByteArray(5 * 4, '\0'));
    const GdalTable after = readWithGdal(m_path);
    ASSERT_TRUE(after.opened);
    ASSERT_EQ(after.rows.size(), 5);
    EXPECT_EQ(after.geometries, (QStringList{"", "", "", "", ""}));
    OpenedTab reopened = openTab(m_path);
    ASSERT_TRUE(reopened.table->isSpatial());
    EXPECT_TRUE(reopened.table->coordSystem()->isEqual(shippedFactory()->createFromPrj(UtmClause)));
}

// gridScale gives grid units per coordinate unit, so its inverse is the length of one grid step in
// the file's own unit: a scale of 1000 gives steps of 0.001. For the old table that is degrees,
// for a UTM table metres.
std::pair<double, double> gridSteps(const QString &mapPath)
{
    map::MapReadFile map(mapPath);
    map.open();
    const auto scale = map.storeGrid()->gridScale();
    return {1 / scale.first, 1 / scale.second};
}

// The objects in UTM 33N compared with GDAL's reprojection of the old file:
// they may differ by a step of the old grid (in metres) and one of the new.
void expectReprojected(const QString &path, const QVector<QPointF> &expected, std::pair<double, double> oldStepDegrees)
{
    const QVector<QPointF> actual = gdalVertices(path);
    const auto step = gridSteps(QFileInfo(path).absolutePath() + QStringLiteral("/roads.map"));
    // A degree is about 111320 m along the equator. Along a parallel it is shorter, about 71.6 km
    // at 50 degrees north, so using this factor and the larger of the two steps on both axes gives
    // an upper limit. A step of 0.000001 degrees allows about 0.11 m.
    const double oldStep = std::max(oldStepDegrees.first, oldStepDegrees.second) * 111320;
    // The assertion leaves only this function; the calling test goes on with its other checks.
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), oldStep + step.first) << "vertex " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), oldStep + step.second) << "vertex " << i;
    }
}

TEST_F(TabSchemaChangeTest, NewCoordinateSystemTransformsEveryObjectAsGdalDoes)
{
    // The reference and the old grid step must be read now, because the change replaces the MAP
    // file they come from.
    const QVector<QPointF> expected = gdalVertices(m_path, 32633);
    const auto oldStep = gridSteps(sibling("map"));
    // Point, line, ring with its closing vertex, point. The row without geometry adds nothing. The
    // check also catches a failed reading, which would give an empty list.
    ASSERT_EQ(expected.size(), 1 + 3 + 4 + 1);
    const cs::CoordSystemPtr utm = shippedFactory()->createFromPrj(UtmClause);
    {
        OpenedTab opened = openTab(m_path);
        auto list = opened.table->tableSchema().attributes();
        list.insert(2, field("extra", dp::TabFieldType::Integer));
        // The index comes from the table's old schema, while the list already has "extra" at place
        // 2. Everything behind that moved up by one, so object goes from 3 to 4.
        const int at = opened.table->tableSchema().indexOf(QStringLiteral("object")) + 1;
        list[at] = dp::AttributeDefinitionPtr(new TabGeometryAttributeDefinition(QStringLiteral("object"), utm));
        opened.table->modifyTableSchema(changed(list));
        EXPECT_TRUE(opened.table->coordSystem()->isEqual(utm));
    }
    expectReprojected(m_path, expected, oldStep);
    const GdalTable after = readWithGdal(m_path);
    EXPECT_EQ(after.utmZone, 33);
    EXPECT_EQ(after.names, (QStringList{"name", "num", "extra", "val"}));
    // A new integer field has no empty state in this reading: it shows as "0", unlike a new text
    // field, which shows as an empty string.
    EXPECT_EQ(after.rows[2], (QStringList{"n2", "6", "0", "2.5"}));
    EXPECT_TRUE(after.geometries[2].isEmpty());
    // Row 2 has no object, yet the ID file keeps one entry per record.
    EXPECT_EQ(QFileInfo(sibling("id")).size(), 5 * 4);
    OpenedTab reopened = openTab(m_path);
    EXPECT_TRUE(reopened.table->coordSystem()->isEqual(utm));
}

TEST_F(TabSchemaChangeTest, ChangeOfSystemAloneReplacesMapAndKeepsTheRest)
{
    const QVector<QPointF> expected = gdalVertices(m_path, 32633);
    const auto oldStep = gridSteps(sibling("map"));
    const QByteArray dat = readFile(sibling("dat"));
    const cs::CoordSystemPtr utm = shippedFactory()->createFromPrj(UtmClause);
    {
        OpenedTab opened = openTab(m_path);
        const QByteArray map = readFile(sibling("map"));
        // The system the table already has changes nothing.
        opened.table->changeGeometryCoordsystem(opened.table->boundingRect());
        EXPECT_EQ(readFile(sibling("map")), map);
        // Only the system of the argument matters here; the rectangle itself is empty.
        opened.table->changeGeometryCoordsystem(dp::GeoRect(QRectF(), utm));
        EXPECT_TRUE(opened.table->coordSystem()->isEqual(utm));
    }
    // Byte equality shows that the attribute data is not rewritten when only the system changes.
    EXPECT_EQ(readFile(sibling("dat")), dat);
    expectReprojected(m_path, expected, oldStep);
    EXPECT_EQ(QDir(m_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(TabSchemaChangeTest, ReopeningTakesTheNewSystemOverTheHeadersOldRecord)
{
    // A header that records its system as EPSG 4326 in metadata items 0-2.
    {
        TorvelTabFileParser parser;
        ASSERT_TRUE(parser.parse(m_path));
        parser.initSchema();
        const cs::CoordSystemPtr wgs = shippedFactory()->createFromEpsg(4326);
        ASSERT_EQ(wgs->sourceData().type, cs::CoordSystem::Epsg);
        // The return value says whether the record changed: true when the system is first written,
        // false when the same one is set again.
        EXPECT_TRUE(parser.setCoordSystemRecord(wgs));
        EXPECT_FALSE(parser.setCoordSystemRecord(wgs));
        parser.save(parser.tableSchema(), QFileInfo(m_path), true);
    }
    // The new system as a clause (the MAP file's own form, no record) and as
    // an EPSG code (recorded, so that reopening rebuilds it from the code).
    const cs::CoordSystemPtr targets[] = {shippedFactory()->createFromPrj(UtmClause),
                                          shippedFactory()->createFromEpsg(32633)};
    const struct
    {
        const char *label;
        std::function<void(TabTable &, const cs::CoordSystemPtr &)> change;
    } ways[] = {
        {"schema change", [](TabTable &t, const cs::CoordSystemPtr &target) {
             auto list = t.tableSchema().attributes();
             const int at = t.tableSchema().indexOf(QStringLiteral("object"));
             list[at] = dp::AttributeDefinitionPtr(new TabGeometryAttributeDefinition(QStringLiteral("object"), target));
             t.modifyTableSchema(changed(list));
         }},
        {"coordinate-system change",
         [](TabTable &t, const cs::CoordSystemPtr &target) { t.changeGeometryCoordsystem(dp::GeoRect(QRectF(), target)); }},
    };
    // Taken after the header was given its EPSG record, so each restore below brings that record
    // back as well.
    const auto files = snapshot(m_dir);
    for (const auto &way : ways) {
        for (const cs::CoordSystemPtr &target : targets) {
            const bool recorded = target->sourceData().type == cs::CoordSystem::Epsg;
            SCOPED_TRACE(std::string(way.label) + (recorded ? ", EPSG" : ", clause"));
            // All combinations run in the same directory, so the files are written back before
            // each one. This relies on the snapshot holding plain files only, as a "<dir>" entry
            // would be written as a file.
            for (auto it = files.begin(); it != files.end(); ++it)
                writeFile(QDir(m_dir).filePath(it.key()), it.value());
            {
                OpenedTab opened = openTab(m_path);
                // Confirms the premise: the table takes its system from the header's record, so a
                // stale record would show up at reopening.
                ASSERT_EQ(opened.table->coordSystem()->sourceData().type, cs::CoordSystem::Epsg);
                way.change(*opened.table, target);
            }
            TorvelTabFileParser parser;
            ASSERT_TRUE(parser.parse(m_path));
            if (recorded) {
                EXPECT_EQ(parser.readMetadata(dp::TabMetaKey::CoordSysType), QStringLiteral("epsg"));
                EXPECT_EQ(parser.readMetadata(dp::TabMetaKey::CoordSysText), target->sourceData().text.trimmed());
            } else {
                // With a clause as target the old record has to disappear entirely. If one of the
                // items stayed, reopening could go back to the former system.
                for (auto key : {dp::TabMetaKey::CoordSysText, dp::TabMetaKey::CoordSysType,
                                 dp::TabMetaKey::CoordSysDescription})
                    EXPECT_TRUE(parser.readMetadata(key).isNull()) << dp::tabMetaName(key).toStdString();
            }
            OpenedTab reopened = openTab(m_path);
            EXPECT_TRUE(reopened.table->coordSystem()->isEqual(target));
            // GDAL reads the system independently of our parser, so both readings must agree on
            // the new one.
            EXPECT_EQ(readWithGdal(m_path).utmZone, 33);
        }
    }
}

TEST_F(TabSchemaChangeTest, DbfBackedTableKeepsItsValues)
{
    const QString dir = newScratchDir();
    copyTestDataSet(QStringLiteral("tab"), QStringLiteral("tab_with_dbf_with_delete_column"), dir);
    const QString path = QDir(dir).filePath(QStringLiteral("tab_with_dbf_with_delete_column.tab"));
    {
        OpenedTab opened = openTab(path);
        auto list = pick(opened.table->tableSchema(), {"str", "id", "object", "tr$$_rendition"});
        list.insert(2, field("extra", dp::TabFieldType::Char, 5));
        opened.table->modifyTableSchema(changed(list));
    }
    // The table must stay backed by its DBF file and not be turned into one with a DAT file.
    EXPECT_FALSE(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("tab_with_dbf_with_delete_column.dat"))));
    const GdalTable after = readWithGdal(path);
    ASSERT_TRUE(after.opened);
    EXPECT_EQ(after.names, (QStringList{"str", "id", "extra"}));
    EXPECT_EQ(after.types, (QList<OGRFieldType>{OFTString, OFTInteger, OFTString}));
    ASSERT_EQ(after.rows.size(), 1);
    EXPECT_EQ(after.rows[0], (QStringList{"foo", "1", ""}));
}

TEST_F(TabSchemaChangeTest, EmptyMapThatCannotBeMadeFailsTheChange)
{
    {
        OpenedTab opened = openTab(m_path);
        opened.table->modifyTableSchema(changed(pick(opened.table->tableSchema(), {"name", "num", "val"})));
    }
    // The reference is the table without graphics, not the fixture's first state.
    const auto before = snapshot(m_dir);
    {
        OpenedTab opened = openTab(m_path);
        auto list = opened.table->tableSchema().attributes();
        // No coordinate system: the MAP file cannot be opened for writing.
        list.append(dp::AttributeDefinitionPtr(new TabGeometryAttributeDefinition(QStringLiteral("object"))));
        list.append(dp::AttributeDefinitionPtr(new TabRenditionAttributeDefinition()));
        EXPECT_THROW(opened.table->modifyTableSchema(changed(list)), std::runtime_error);
    }
    EXPECT_EQ(snapshot(m_dir), before);
    EXPECT_FALSE(openTab(m_path).table->isSpatial());
}

struct ErrorCase
{
    const char *label;
    std::function<void(TabTable &)> change;
    const char *message; // the start of the outermost message
    // Tells std::logic_error from std::runtime_error, so a case fixes the kind of exception as
    // well as its text.
    bool logicError;
};

TEST_F(TabSchemaChangeTest, RefusedChangesNameTheirCauseAndLeaveNoTemporaryDirectory)
{
    const ErrorCase cases[] = {
        {"no attribute at all", [](TabTable &t) { t.modifyTableSchema(changed({})); },
         "Необходимо наличие хотя бы одного атрибута.", true},
        {"DAT file gone",
         [this](TabTable &t) {
             // The file goes away after the table was opened, so the change itself has to notice.
             // The lambda holds this and works out the path when called, which gives the directory
             // of the latest SetUp.
             QFile::remove(sibling("dat"));
             t.modifyTableSchema(changed(pick(t.tableSchema(), {"name", "object", "tr$$_rendition"})));
         },
         "DAT-файл '", true},
        {"no target system", [](TabTable &t) { t.changeGeometryCoordsystem(dp::GeoRect()); },
         "Не удалось установить координатную систему (null) для TAB-файла roads", false},
        {"table without geometry",
         [](TabTable &t) {
             // The first change succeeds and leaves the table without geometry; the expected
             // message belongs to the second call.
             t.modifyTableSchema(changed(pick(t.tableSchema(), {"name", "num", "val"})));
             t.changeGeometryCoordsystem(dp::GeoRect(QRectF(), shippedFactory()->createFromPrj(UtmClause)));
         },
         "Не удалось установить координатную систему UTM", false},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        OpenedTab opened = openTab(m_path);
        // If nothing is thrown the message stays empty, and the prefix check fails, since no
        // expected prefix is empty. An exception outside both caught families ends the test as a
        // failure.
        QString message;
        bool logic = false;
        try {
            c.change(*opened.table);
        } catch (const std::logic_error &e) {
            message = QString::fromUtf8(e.what());
            logic = true;
        } catch (const std::runtime_error &e) {
            message = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_EQ(logic, c.logicError);
        EXPECT_EQ(QDir(m_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

struct FaultCase
{
    const char *label;
    std::function<void(TabTable &)> change;
    QStringList names;
    // The fixture is in EPSG 4326, which is no UTM zone, so 0 stands for an unchanged system.
    int utmZone;
};

TEST_F(TabSchemaChangeTest, FailureAtAnyFileOperationLeavesTheOldSet)
{
    const cs::CoordSystemPtr utm = shippedFactory()->createFromPrj(UtmClause);
    const FaultCase cases[] = {
        {"remove a field",
         [](TabTable &t) { t.modifyTableSchema(changed(pick(t.tableSchema(), {"name", "val", "object", "tr$$_rendition"}))); },
         {"name", "val"},
         0},
        {"geometry taken away",
         [](TabTable &t) { t.modifyTableSchema(changed(pick(t.tableSchema(), {"name", "num", "val"}))); },
         {"name", "num", "val"},
         0},
        {"new coordinate system", [&](TabTable &t) { t.changeGeometryCoordsystem(dp::GeoRect(QRectF(), utm)); },
         {"name", "num", "val"},
         33},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        int operations = 0;
        {
            OpenedTab opened = openTab(m_path);
            // A dry run: armed with 0, the change must go through, and the counter then tells how
            // many file operations it makes. The table is opened before arming, so its own reading
            // is not counted; the loop below keeps the same order.
            utils::fault::arm(0, utils::fault::Mode::Error);
            c.change(*opened.table);
            operations = utils::fault::count();
            utils::fault::disarm();
        }
        ASSERT_GT(operations, 2);
        int failures = 0;
        // Each pass fails another operation, from the first to the last, on a new copy of the
        // table. k is in the trace, so a failing pass can be repeated alone.
        for (int k = 1; k <= operations; ++k) {
            SCOPED_TRACE(k);
            SetUp();
            const auto before = snapshot(m_dir);
            bool failed = false;
            {
                OpenedTab opened = openTab(m_path);
                utils::fault::arm(k, utils::fault::Mode::Error);
                try {
                    c.change(*opened.table);
                } catch (const std::exception &) {
                    failed = true;
                }
                // The failure must have been reached even when the change reports success;
                // otherwise the pass would have tested nothing.
                EXPECT_TRUE(utils::fault::fired());
                utils::fault::disarm();
            }
            if (failed) {
                ++failures;
                // There are just two valid outcomes: an exception with the old files untouched,
                // or, if the failure did not matter to the result, the complete new table.
                // Anything in between is caught by one of the branches.
                EXPECT_EQ(snapshot(m_dir), before);
            } else {
                const GdalTable after = readWithGdal(m_path);
                EXPECT_EQ(after.names, c.names);
                EXPECT_EQ(after.utmZone, c.utmZone);
            }
        }
        // Guards against a change that swallows all errors, which would never enter the comparison
        // with the old set.
        EXPECT_GT(failures, 0);
    }
}

} // namespace

TEST(TabSchemaChangeFarObjects, ObjectsFarOutsideTheNewSystemsBoundsKeepTheirPlace)
{
    // UTM zone 37N covers 36°E..42°E; the other points lie zones away from
    // it. Points have boxes without area, which must widen the bounds too.
    shippedFactory();
    const auto factory = shippedFactory();
    // Functions instead of finished systems, so each run below builds its own target.
    const std::function<cs::CoordSystemPtr()> targets[] = {
        [&] { return factory->createFromPrj("CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0"); },
        // The zone's own extent, as catalogue entries give it.
        [&] { return factory->createFromPrj("CoordSys Earth Projection 8, 104, \"m\", 39, 0, 0.9996, 500000, 0 "
                                            "Bounds (166021.4431, 0) (833978.5569, 9329005.1825)"); },
        [&] { return factory->createFromEpsg(32637); },
    };
    // The first point lies on the zone's central meridian. The second comes out near x = 1146000
    // and the third near x = 14000, both outside the 166021..833978 range of the bounded target.
    // Cut off at the bounds, the second would land about 312 km from its place.
    const char *wkt[] = {"POINT (39 55)", "POINT (49.1 55)", "POINT (30.31 59.9)"};
    const struct
    {
        const char *label;
        std::function<void(TabTable &, const cs::CoordSystemPtr &)> change;
    } ways[] = {
        {"schema change", [](TabTable &t, const cs::CoordSystemPtr &target) {
             auto list = t.tableSchema().attributes();
             const int at = t.tableSchema().indexOf(QStringLiteral("object"));
             list[at] = dp::AttributeDefinitionPtr(new TabGeometryAttributeDefinition(QStringLiteral("object"), target));
             t.modifyTableSchema(changed(list));
         }},
        {"coordinate-system change",
         [](TabTable &t, const cs::CoordSystemPtr &target) { t.changeGeometryCoordsystem(dp::GeoRect(QRectF(), target)); }},
    };
    for (const auto &way : ways)
      for (size_t target = 0; target < std::size(targets); ++target) {
        SCOPED_TRACE(std::string(way.label) + " " + std::to_string(target));
        const QString dir = newScratchDir();
        const QString path = QDir(dir).filePath(QStringLiteral("roads.tab"));
        const handles::OgrSpatialReference srs = gdalEpsg(4326, true);
        GdalTableSpec spec;
        spec.layerName = "roads";
        spec.srs = srs.get();
        spec.fields = {{"name", OFTString, 20}};
        std::vector<GdalFeatureSpec> features;
        for (const char *text : wkt)
            features.push_back({{QString::fromLatin1(text)}, gdalGeometry(QString::fromLatin1(text))});
        ASSERT_TRUE(writeGdalTable(path, spec, std::move(features)));
        // GDAL reprojects the old file here, before the change below overwrites it.
        const QVector<QPointF> expected = gdalVertices(path, 32637);
        const auto oldStep = gridSteps(QDir(dir).filePath(QStringLiteral("roads.map")));
        {
            OpenedTab opened = openTab(path);
            way.change(*opened.table, targets[target]());
        }
        const QVector<QPointF> actual = gdalVertices(path);
        const auto step = gridSteps(QDir(dir).filePath(QStringLiteral("roads.map")));
        // One step of the old grid, turned from degrees into metres, plus one of the new. The new
        // step is read from the result, since the widened bounds decide how coarse that grid is.
        const double tolerance = std::max(oldStep.first, oldStep.second) * 111320 + std::max(step.first, step.second);
        ASSERT_EQ(actual.size(), expected.size());
        for (int i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].x(), expected[i].x(), tolerance) << "vertex " << i;
            EXPECT_NEAR(actual[i].y(), expected[i].y(), tolerance) << "vertex " << i;
        }
    }
}

namespace {

// Latin-1 turns every byte into one character, so the ASCII keywords are found whatever code page
// the rest of the header uses.
QString headerOf(const QString &path) { return QString::fromLatin1(readFile(path)); }

} // namespace

// The header keeps the code page as it names it, and an attribute index
// stays with its mark while its field keeps its values; a change that makes
// it stale takes the index file away.
TEST(TabSchemaChangeOfIndexedTable, CharsetAndIndexesFollowTheChange)
{
    struct Case
    {
        const char *label;
        std::function<dp::AttributeList(const dp::TableSchema &)> change;
        // Expected for both the index mark in the header and the IND file: they stay or go
        // together.
        bool indexKept;
    };
    const Case cases[] = {
        {"add a field",
         [](const dp::TableSchema &s) {
             auto list = s.attributes();
             list.insert(2, field("extra", dp::TabFieldType::Char, 10));
             return list;
         },
         true},
        {"remove the other field", [](const dp::TableSchema &s) { return pick(s, {"joint_field", "object", "tr$$_rendition"}); },
         true},
        {"retype the indexed field",
         [](const dp::TableSchema &s) {
             auto list = s.attributes();
             // The name is the same but the type is not. The index was built for integer values,
             // so it no longer fits the text column and has to go.
             list[s.indexOf(QStringLiteral("joint_field"))] = field("joint_field", dp::TabFieldType::Char, 12);
             return list;
         },
         false},
        {"remove the indexed field", [](const dp::TableSchema &s) { return pick(s, {"foo", "object", "tr$$_rendition"}); },
         false},
    };
    shippedFactory();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = norvia::testing::sampleTabCopy(QStringLiteral("first_table"));
        const QString ind = QFileInfo(path).absolutePath() + QStringLiteral("/first_table.ind");
        // Without this check, the cases that expect the index file to disappear would pass on a
        // sample that never had one.
        ASSERT_TRUE(QFileInfo::exists(ind));
        {
            OpenedTab opened = openTab(path);
            ASSERT_TRUE(opened.table);
            // The cases pick this attribute by name, so it must be in the schema before the change
            // is built.
            ASSERT_TRUE(opened.table->tableSchema().names().contains(QStringLiteral("tr$$_rendition")))
                << opened.table->tableSchema().names().join(' ').toStdString();
            opened.table->modifyTableSchema(changed(c.change(opened.table->tableSchema())));
        }
        const QString header = headerOf(path);
        EXPECT_TRUE(header.contains(QStringLiteral("Charset \"Neutral\""))) << header.toStdString();
        EXPECT_TRUE(header.contains(QStringLiteral("!charset Neutral"))) << header.toStdString();
        // The mark is searched for together with its field and type, and must be there exactly
        // when the index is kept. The next check covers the file itself, as either one alone would
        // leave the table inconsistent.
        EXPECT_EQ(header.contains(QStringLiteral("joint_field Integer Index 1")), c.indexKept) << header.toStdString();
        EXPECT_EQ(QFileInfo::exists(ind), c.indexKept);
        EXPECT_TRUE(readWithGdal(path).opened);
    }
}
