// The object panel of kit maps: which groups and rows show for each kind,
// the coordinates, counts and measures in kilometres against GDAL's own
// measures of the stored geometry, the frame in degrees, the sign of the
// kind, an unknown key, and fields that stay read-only.

#include "PanoramaFeatures.h"
#include "PanoramaItemProperties.h"
#include "PanoramaLayer.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ScopedService.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/dp/Feature.h>
#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/gui/MapFeatureItem.h>
#include <norvia/handles/Handles.h>
#include <norvia/render/GeometryStyleClass.h>
#include <norvia/render/MapProperties.h>
#include <norvia/render/StyleService.h>

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

#include <ogr_srs_api.h>

#include <functional>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// Plane metres near which the test geometries lie. In the degrees test they are read as EPSG:28407
// with easting first, so East sits 200 km west of zone 7's meridian, and the map's coordinates run
// to seven digits before the decimal point.
constexpr double East = 7300000, North = 6200000;

// Gives the inside of a WKT coordinate list, such as "7300000.0 6200000.0,7300300.0 6200400.0".
// One decimal is exact here because the offsets in kinds() are whole metres; finer offsets would
// make the stored WKT differ from the geometry that make builds.
QString pointsText(const QPolygonF &points)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts << QStringLiteral("%1 %2").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
    return parts.join(QLatin1Char(','));
}

// Turns small offsets into plane coordinates: {100, 200} becomes 7300100, 6200200.
QPolygonF at(std::initializer_list<QPointF> offsets)
{
    QPolygonF points;
    for (const QPointF &offset : offsets)
        points << QPointF(East, North) + offset;
    return points;
}

// The corner is an offset, not a plane coordinate, because at() adds the base; an absolute corner
// would have it added twice. The first point is repeated at the end, as a WKT polygon ring must be
// closed.
QPolygonF rectangle(QPointF corner, double width, double height)
{
    return at({corner, corner + QPointF(width, 0), corner + QPointF(width, height), corner + QPointF(0, height),
               corner});
}

using MakeGeometry = std::function<geometry::GeometryPtr(const cs::CoordSystemPtr &)>;

// One row of the table behind these tests. The same shape is held twice: wkt is what gets stored
// in the kit file, make builds the geometry handed to the panel, and the two must describe the
// same points.
struct Kind
{
    const char *name;
    // key identifies the object in the kit file and also sets its lower scale. local is the
    // localization code: 0 for lines, 1 areas, 2 points, 3 texts, 4 vectors, 5 mixed; single and
    // multiple lines share a code, as do polygons.
    int key, local;
    QString wkt;
    MakeGeometry make;
    // What shows.
    bool bounds, measure, area, secondPoint;
    // UTF-8 captions. A null lenText or collectionText leaves that caption unchecked, and a null
    // collectionText also means the collection row must be hidden.
    const char *centreTitle, *x1Text, *lenText, *collectionText;
    // Expected field texts, not numbers. An empty segments means the segment row must be hidden.
    QString collection, segments;
    // Plane metres for the kinds whose coordinates come from the geometry.
    QPointF first, last;
};

// Two sides of a 3-4-5 triangle, each 500 m, so the length is exactly 1000 m over two segments.
QPolygonF lineA() { return at({{0, 0}, {300, 400}, {600, 0}}); }
QPolygonF lineB() { return at({{1000, 0}, {1000, 600}}); }

// Builds the table afresh on each call. The order matters: tests take the point as kinds()[0] and
// the polygon as kinds()[4], and name keys 3 and 5 directly, so a new kind belongs at the end.
std::vector<Kind> kinds()
{
    using namespace geometry;
    const QPolygonF vector = at({{0, 0}, {300, 400}});
    // Perimeter 2 * (400 + 300) = 1400 m, area 400 * 300 = 120000 square metres.
    const QPolygonF rect = rectangle({0, 0}, 400, 300);
    const QPolygonF squareA = rectangle({0, 0}, 200, 200), squareB = rectangle({1000, 0}, 200, 200);
    // Lies inside squareB with 50 m to spare on each side, so the multi-polygon covers 40000 +
    // 40000 - 10000 = 70000 square metres.
    const QPolygonF holeB = rectangle({1050, 50}, 100, 100);
    // The second point shown for the mixed kind is the end of the first part, offset 50, 60, not
    // the end of the last part.
    const QPolygonF mixedA = at({{10, 20}, {30, 40}, {50, 60}}), mixedB = at({{70, 80}, {90, 100}});
    const QString pointWkt = QStringLiteral("POINT(%1)").arg(pointsText(at({{100, 200}})));
    // The lambdas capture local shapes by value, since make is called after this function has
    // returned and references would dangle.
    return {
        {"point", 1, 2, pointWkt,
         [](const cs::CoordSystemPtr &s) { return std::make_shared<PanoramaPoint>(s, at({{100, 200}}).first()); },
         false, false, false, false, "Координаты", "X:", nullptr, nullptr, {}, {}, at({{100, 200}}).first(), {}},
        {"text", 2, 3, QStringLiteral("POINT(%1)").arg(pointsText(at({{300, 400}}))),
         [](const cs::CoordSystemPtr &s) { return std::make_shared<PanoramaText>(s, QString(), at({{300, 400}}).first()); },
         false, false, false, false, "Координаты", "X:", nullptr, nullptr, {}, {}, at({{300, 400}}).first(), {}},
        {"line", 3, 0, QStringLiteral("LINESTRING(%1)").arg(pointsText(lineA())),
         [](const cs::CoordSystemPtr &s) { return std::make_shared<PanoramaLine>(s, lineA()); }, true, true, false,
         false, "Центр", "X:", "Длина:", "Количество линий:", QStringLiteral("1"), QStringLiteral("2"), {}, {}},
        {"multi-line", 4, 0,
         QStringLiteral("MULTILINESTRING((%1),(%2))").arg(pointsText(lineA()), pointsText(lineB())),
         [](const cs::CoordSystemPtr &s) {
             auto lines = std::make_shared<PanoramaMultiLine>(s);
             lines->addLineString(lineA());
             lines->addLineString(lineB());
             return lines;
         },
         true, true, false, false, "Центр", "X:", "Длина:", "Количество линий:", QStringLiteral("2"),
         QStringLiteral("3"), {}, {}},
        {"polygon", 5, 1, QStringLiteral("POLYGON((%1))").arg(pointsText(rect)),
         [rect](const cs::CoordSystemPtr &s) { return std::make_shared<PanoramaPolygon>(s, rect); }, true, true,
         true, false, "Центр", "X:", "Периметр:", "Количество полигонов:", QStringLiteral("1"), {}, {}, {}},
        {"multi-polygon", 6, 1,
         QStringLiteral("MULTIPOLYGON(((%1)),((%2),(%3)))").arg(pointsText(squareA), pointsText(squareB), pointsText(holeB)),
         [squareA, squareB, holeB](const cs::CoordSystemPtr &s) {
             auto polygons = std::make_shared<PanoramaMultiPolygon>(s);
             polygons->addPolygon(std::make_unique<PolygonImpl>(s, squareA));
             // The hole is added while this pointer still owns the polygon; after the std::move
             // below withHole is null.
             auto withHole = std::make_unique<PolygonImpl>(s, squareB);
             withHole->addInterior(holeB);
             polygons->addPolygon(std::move(withHole));
             return polygons;
         },
         true, true, true, false, "Центр", "X:", "Периметр:", "Количество полигонов:", QStringLiteral("2"), {}, {},
         {}},
        {"vector", 7, 4, QStringLiteral("LINESTRING(%1)").arg(pointsText(vector)),
         [vector](const cs::CoordSystemPtr &s) { return std::make_shared<PanoramaVector>(s, vector); }, false, true,
         false, true, "Координаты", "X1:", "Длина:", nullptr, {}, {}, vector.first(), vector.last()},
        {"mixed", 8, 5, QStringLiteral("MULTILINESTRING((%1),(%2))").arg(pointsText(mixedA), pointsText(mixedB)),
         [mixedA, mixedB](const cs::CoordSystemPtr &s) {
             auto parts = std::make_shared<PanoramaMixed>(s);
             parts->addLineString(mixedA);
             parts->addLineString(mixedB);
             return parts;
         },
         false, false, false, true, "Координаты", "X1:", nullptr, nullptr, {}, {}, mixedA.first(), mixedA.last()},
    };
}

// GDAL's SQLite dialect over the stored geometry of one object: frame,
// length (of an area its perimeter) and area.
struct PeerMeasures
{
    // Member order is fixed by the braced return in peerMeasures(), which fills the fields by
    // position.
    double minX = 0, minY = 0, maxX = 0, maxY = 0, length = 0, area = 0;
};

// Gets expected values from a separate process, so the panel is not checked against its own
// arithmetic. It needs ogrinfo on the search path.
PeerMeasures peerMeasures(const QString &path, int key)
{
    QProcess ogrinfo;
    ogrinfo.start(QStringLiteral("ogrinfo"),
                  {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-dialect"), QStringLiteral("SQLite"),
                   QStringLiteral("-sql"),
                   QStringLiteral("SELECT ST_MinX(geom) AS minx, ST_MinY(geom) AS miny, ST_MaxX(geom) AS maxx, "
                                  "ST_MaxY(geom) AS maxy, CASE WHEN ST_Dimension(geom) = 2 THEN ST_Perimeter(geom) "
                                  "ELSE ST_Length(geom) END AS len, ST_Area(geom) AS area "
                                  "FROM kit_objects WHERE key = %1")
                       .arg(key),
                   path});
    // Also false if the program could not be started. The test goes on with what output there is,
    // so each missing value below is then reported as well.
    EXPECT_TRUE(ogrinfo.waitForFinished(30000));
    const QString out = QString::fromUtf8(ogrinfo.readAllStandardOutput());
    // Picks one column out of lines of the form "minx (Real) = 7300000". A missing column records
    // a failure and yields 0, because an empty capture converts to 0.
    const auto value = [&out](const char *name) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("\\b%1 \\(Real\\) = (\\S+)").arg(QLatin1String(name))).match(out);
        EXPECT_TRUE(match.hasMatch()) << name << " not in: " << out.toStdString();
        return match.captured(1).toDouble();
    };
    return {value("minx"), value("miny"), value("maxx"), value("maxy"), value("len"), value("area")};
}

// conversion is the size of the unit in base units, 1000 for a kilometre or 1e6 for a square
// kilometre. The code is set separately, as the constructor call does not take it.
cs::LinearUnit unit(const char *unitName, double conversion, int code)
{
    cs::LinearUnit result{QLatin1String(unitName), QLatin1String(unitName), conversion};
    result.setUnitCode(code);
    return result;
}

// The kit's colour word of each localization's kind, and that colour.
int signWord(int local) { return (200 << 16) | (100 << 8) | (20 * local); }
// The same colour as signWord() but in Qt's order: the word keeps red in the low byte and blue in
// the third, qRgb takes red first. For local 3 both mean red 60, green 100, blue 200. Changing one
// means changing the other.
QRgb signColour(int local) { return qRgb(20 * local, 100, 200); }

// Writes a kit file with one object per kind and opens it through the provider, giving each test
// its own map. Members are destroyed in reverse order, so the layer goes before the data object
// and source, and the provider last.
struct KitMap
{
    KitMap()
    {
        // Called for its effect, before the map is written and opened.
        norvia::testing::shippedFactory();
        kit::VectorMap map;
        map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
        map.layers = QStringList{QStringLiteral("Все")};
        for (const Kind &k : kinds()) {
            // Objects find their classifier entry by code: excode below is the same 100 + local.
            // Line and multi-line therefore share code 100 and one sign colour.
            map.classifier.push_back({0, 100 + k.local, k.local, QString::fromUtf8(k.name), signWord(k.local)});
            kit::VectorObject entry;
            entry.wkt = k.wkt;
            entry.key = k.key;
            entry.excode = 100 + k.local;
            entry.local = k.local;
            // A different lower scale for each object, 1:1000 for the point up to 1:8000 for the
            // mixed one, shows that the panel read the range of the right key. The upper scale is
            // common to them.
            entry.botScale = 1000 * k.key;
            entry.topScale = 50000;
            map.objects.push_back(entry);
        }
        path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("виды.map"));
        // An ASSERT macro returns from the function, which a constructor does not allow, so a
        // failed write is recorded and setup carries on.
        EXPECT_TRUE(kit::writeVectorMap(path, map));
        source = provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
        object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
        layer = std::make_unique<render::PanoramaLayer>(object, nullptr);
    }

    // The page of the object with `key` shown in kilometres (or in the coordinate unit given).
    std::unique_ptr<gui::ItemPropertiesWidget> page(long key, const geometry::GeometryPtr &geometry,
                                                    bool ofKitLayer = true,
                                                    const cs::LinearUnit &coordinates = cs::LinearUnit())
    {
        // Lengths are shown in kilometres and areas in square kilometres, which is why the tests
        // divide metres by 1000 and square metres by 1e6.
        const cs::MapCalcUnits calc(unit("km", 1000, cs::LinearUnit::Kilometers),
                                    unit("sq km", 1e6, cs::LinearUnit::SquareKilometers));
        const render::MapProperties properties(calc, 6);
        // The schema is empty, so the key is what ties the feature to the stored object.
        auto feature = std::make_shared<dp::Feature>(dp::TableSchema(), QVariant(qint64(key)));
        // The item gets a raw pointer to the layer this fixture owns, so a page should not outlive
        // its KitMap. Tests declare the page after the map, which destroys it first.
        auto item = std::make_shared<gui::MapFeatureItem>(feature, geometry, ofKitLayer ? layer.get() : nullptr);
        // The caller owns the page, which is null when the extension declines the item. A default
        // LinearUnit counts as not given and falls back to kilometres.
        return std::unique_ptr<gui::ItemPropertiesWidget>(extension.create(
            item, properties, coordinates.isValid() ? coordinates : calc.distanceUnit(), styles));
    }

    PanoramaDataProvider provider;
    QString path;
    dp::DataSourcePtr source;
    std::shared_ptr<PanoramaDataObject> object;
    std::unique_ptr<render::PanoramaLayer> layer;
    gui::PanoramaItemPropertiesWidgetExtension extension;
    render::GeometryStyleManager styles;
};

template <class T = QWidget>
T *child(QWidget *page, const char *name)
{
    // Searches nested children too. A wrong name or a widget of another type records a failure
    // with the name and gives null.
    T *found = page->findChild<T *>(QLatin1String(name));
    EXPECT_TRUE(found) << name;
    return found;
}

double number(QWidget *page, const char *name)
{
    // Takes the numeric value rather than the text, so number formatting does not enter the
    // comparison.
    return child<gui::CoordinateLineEdit>(page, name)->value();
}

bool shows(QWidget *page, const char *name)
{
    // The page is never shown on screen, so isVisible() would be false throughout. isVisibleTo()
    // tells whether the widget would appear if the page were shown, which also covers a row inside
    // a hidden group.
    return child(page, name)->isVisibleTo(page);
}

} // namespace

TEST(ObjectPanel, showsEachKindWithTheKitMeasuresInKilometres)
{
    KitMap map;
    const cs::CoordSystemPtr system = map.object->coordSystem();
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        const auto page = map.page(k.key, k.make(system));
        ASSERT_TRUE(page);
        // The pane is reached through the page, so page has to stay alive for the rest of the loop
        // body.
        QWidget *pane = page->pane();
        ASSERT_TRUE(dynamic_cast<gui::PanoramaGeometryInformationWidget *>(pane));

        EXPECT_EQ(shows(pane, "groupBoundingBox"), k.bounds);
        EXPECT_EQ(child<QGroupBox>(pane, "groupCenter")->title(), QString::fromUtf8(k.centreTitle));
        EXPECT_EQ(child<QLabel>(pane, "x1Label")->text(), QLatin1String(k.x1Text));
        EXPECT_EQ(shows(pane, "x2Value"), k.secondPoint);
        EXPECT_EQ(shows(pane, "groupMeasure"), k.measure);
        EXPECT_EQ(shows(pane, "areaValue"), k.area);
        EXPECT_EQ(shows(pane, "collectionSizeValue"), k.collectionText != nullptr);
        EXPECT_EQ(shows(pane, "segmentCountValue"), !k.segments.isEmpty());
        if (k.lenText) {
            EXPECT_EQ(child<QLabel>(pane, "lenLabel")->text(), QString::fromUtf8(k.lenText));
        }
        if (k.collectionText) {
            EXPECT_EQ(child<QLabel>(pane, "collectionSizeLabel")->text(), QString::fromUtf8(k.collectionText));
            EXPECT_EQ(child<QLineEdit>(pane, "collectionSizeValue")->text(), k.collection);
        }
        if (!k.segments.isEmpty()) {
            EXPECT_EQ(child<QLineEdit>(pane, "segmentCountValue")->text(), k.segments);
        }
        EXPECT_EQ(child<QLineEdit>(pane, "rangeLowEdit")->text(), QStringLiteral("1:%1").arg(1000 * k.key));
        EXPECT_EQ(child<QLineEdit>(pane, "rangeHighEdit")->text(), QStringLiteral("1:50000"));

        const PeerMeasures peer = peerMeasures(map.path, k.key);
        if (k.bounds) {
            // Tolerances are in shown units: 1e-6 km is a millimetre.
            EXPECT_NEAR(number(pane, "boundX1"), peer.minX / 1000, 1e-6);
            EXPECT_NEAR(number(pane, "boundY1"), peer.minY / 1000, 1e-6);
            EXPECT_NEAR(number(pane, "boundX2"), peer.maxX / 1000, 1e-6);
            EXPECT_NEAR(number(pane, "boundY2"), peer.maxY / 1000, 1e-6);
            // The centre is the middle of the frame, not a centroid. Dividing by 2000 halves the
            // sum and turns metres into kilometres: (7300000 + 7300400) / 2000 = 7300.2.
            EXPECT_NEAR(number(pane, "x1Value"), (peer.minX + peer.maxX) / 2000, 1e-6);
            EXPECT_NEAR(number(pane, "y1Value"), (peer.minY + peer.maxY) / 2000, 1e-6);
        } else {
            // Without a frame the panel shows the geometry's first point, 7300.1 and 6200.2 km for
            // the point kind.
            EXPECT_NEAR(number(pane, "x1Value"), k.first.x() / 1000, 1e-6);
            EXPECT_NEAR(number(pane, "y1Value"), k.first.y() / 1000, 1e-6);
        }
        if (k.secondPoint) {
            EXPECT_NEAR(number(pane, "x2Value"), k.last.x() / 1000, 1e-6);
            EXPECT_NEAR(number(pane, "y2Value"), k.last.y() / 1000, 1e-6);
        }
        if (k.measure) {
            EXPECT_NEAR(number(pane, "lenValue"), peer.length / 1000, 1e-6);
        }
        if (k.area) {
            // In square kilometres: the polygon's 120000 square metres read as 0.12, and the
            // tolerance is one square metre.
            EXPECT_NEAR(number(pane, "areaValue"), peer.area / 1e6, 1e-6);
        }
    }
}

TEST(ObjectPanel, theKitsObjectsReadAsFeaturesAreTheKindsThePanelServes)
{
    // Declared before the map so that the service outlives it.
    const norvia::testing::ScopedService<render::StyleService> styles;
    KitMap map;
    PanoramaInterface *kit = map.object->panoramaInterface();
    const cs::CoordSystemPtr system = map.object->coordSystem();
    for (const Kind &k : kinds()) {
        // The stand-in keeps a text as its point, which the reader drops: the kit's texts have a baseline.
        if (k.local == 3)
            continue;
        SCOPED_TRACE(k.name);
        // The reading below works on the selection, so this must come first. Exactly one feature
        // afterwards also shows that earlier keys have not piled up in the selection.
        ASSERT_EQ(kit->selectObjectByKey(k.key, false), 1);
        // A read that gives no value becomes an empty list and fails the size check, instead of
        // throwing.
        const QVector<dp::FeaturePtr> features =
            kitFeatures(kit->getSelectedGeometries(system), system).value_or(QVector<dp::FeaturePtr>());
        ASSERT_EQ(features.size(), 1);
        // Attribute 0 holds the geometry behind a general serializable pointer; the cast is null
        // if it holds something else.
        const auto read = std::dynamic_pointer_cast<geometry::Geometry>(
            features.first()->getAttribute(0).value<serialization::SerializablePtr>());
        ASSERT_TRUE(read);
        const geometry::GeometryPtr made = k.make(system);
        // Compares the dynamic types behind the base pointers. Line and vector are both stored as
        // LINESTRING, so the class is what tells them apart.
        EXPECT_EQ(std::type_index(typeid(*read)), std::type_index(typeid(*made)));
        // The stored parts, a multi-polygon's holes in their own polygons.
        EXPECT_EQ(geometry::GeometryFactory::toWkt(*read), geometry::GeometryFactory::toWkt(*made));
        if (k.collectionText) {
            // Uses the geometry read back from the kit, so the part count is checked on what the
            // reader delivers, not on the hand-built shape.
            const auto page = map.page(k.key, read);
            ASSERT_TRUE(page);
            EXPECT_EQ(child<QLineEdit>(page->pane(), "collectionSizeValue")->text(), k.collection);
        }
    }
}

TEST(ObjectPanel, measuresOfTheStandInAreTheStoredGeometrysInMetres)
{
    KitMap map;
    PanoramaInterface *kit = map.object->panoramaInterface();
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        const PeerMeasures peer = peerMeasures(map.path, k.key);
        const QRectF bounds = kit->objectBoundingRect(k.key);
        EXPECT_NEAR(bounds.left(), peer.minX, 1e-6);
        // QRectF names its edges for a downward y axis, while y here grows northwards: top() is
        // the smallest y and bottom() the largest.
        EXPECT_NEAR(bounds.top(), peer.minY, 1e-6);
        EXPECT_NEAR(bounds.right(), peer.maxX, 1e-6);
        EXPECT_NEAR(bounds.bottom(), peer.maxY, 1e-6);
        // A label or a template has no length, only an area has an area.
        EXPECT_NEAR(kit->objectLength(k.key), k.local == 3 || k.local == 5 ? 0.0 : peer.length, 1e-6);
        EXPECT_NEAR(kit->objectArea(k.key), k.local == 1 ? peer.area : 0.0, 1e-6);
    }
    // Lengths the cases were drawn with: a polygon's is its perimeter.
    EXPECT_NEAR(kit->objectLength(3), 1000, 1e-9);
    EXPECT_NEAR(kit->objectLength(5), 1400, 1e-9);
    EXPECT_NEAR(kit->objectArea(5), 120000, 1e-6);
}

TEST(ObjectPanel, aKeyNamingNoObjectShowsZeros)
{
    KitMap map;
    // The geometry is a full polygon, yet zeros are expected: for this kind the panel takes frame,
    // measures and scales from the map by key, not from the geometry passed in.
    const auto page = map.page(99, kinds()[4].make(map.object->coordSystem()));
    ASSERT_TRUE(page);
    QWidget *pane = page->pane();
    EXPECT_EQ(child<QLineEdit>(pane, "rangeLowEdit")->text(), QStringLiteral("1:0"));
    EXPECT_EQ(child<QLineEdit>(pane, "rangeHighEdit")->text(), QStringLiteral("1:0"));
    for (const char *name : {"boundX1", "boundY1", "boundX2", "boundY2", "x1Value", "y1Value", "lenValue", "areaValue"})
        EXPECT_EQ(number(pane, name), 0.0) << name;
}

TEST(ObjectPanel, everyFieldStaysReadOnly)
{
    KitMap map;
    const auto page = map.page(5, kinds()[4].make(map.object->coordSystem()));
    ASSERT_TRUE(page);
    auto *pane = static_cast<gui::PanoramaGeometryInformationWidget *>(page->pane());
    // Asks for editing first, as the fields must stay read-only even then.
    pane->setEditable(true);
    const QList<QLineEdit *> fields = pane->findChildren<QLineEdit *>();
    // Keeps the loop from passing on an empty list. Fourteen is the number of value fields the
    // tests here name, and findChildren() also returns those hidden for a polygon, such as
    // x2Value.
    EXPECT_GE(fields.size(), 14);
    for (QLineEdit *field : fields)
        EXPECT_TRUE(field->isReadOnly()) << field->objectName().toStdString();
}

TEST(ObjectPanel, servesExactlyTheKitKindsOfKitLayers)
{
    KitMap map;
    using namespace geometry;
    const gui::PanoramaItemPropertiesWidgetExtension &extension = map.extension;
    for (const std::type_index &type :
         {std::type_index(typeid(PanoramaGeometry)), std::type_index(typeid(PanoramaPoint)),
          std::type_index(typeid(PanoramaPolygon)), std::type_index(typeid(PanoramaMultiPolygon)),
          std::type_index(typeid(PanoramaLine)), std::type_index(typeid(PanoramaMultiLine)),
          std::type_index(typeid(PanoramaVector)), std::type_index(typeid(PanoramaMixed)),
          std::type_index(typeid(PanoramaText))})
        EXPECT_TRUE(extension.supports(type)) << type.name();
    // Plain library geometries are refused, although PolygonImpl serves as a part inside
    // PanoramaMultiPolygon.
    for (const std::type_index &type : {std::type_index(typeid(PointImpl)), std::type_index(typeid(PolygonImpl)),
                                        std::type_index(typeid(LineStringImpl))})
        EXPECT_FALSE(extension.supports(type)) << type.name();

    // An item of no kit layer gets no page.
    EXPECT_FALSE(map.page(1, kinds()[0].make(map.object->coordSystem()), false));
}

TEST(ObjectPanel, showsTheSignOfEachKindInItsColourOverATransparentBackground)
{
    KitMap map;
    PanoramaInterface *kit = map.object->panoramaInterface();
    for (const Kind &k : kinds()) {
        SCOPED_TRACE(k.name);
        // ARGB32 stores colours without premultiplied alpha, so pixels can be compared with plain
        // colour words.
        const QImage sign = kit->getObjectIcon(k.key, 64).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(sign.size(), QSize(64, 64));
        // An area's sign may fill the square: the background shows nowhere opaque.
        const QRgb background = kit->getBackColor().rgb() | 0xFF000000u;
        int coloured = 0, opaqueBackground = 0;
        for (int y = 0; y < sign.height(); ++y)
            for (int x = 0; x < sign.width(); ++x) {
                // An exact match, so blended edge pixels are not counted; more than 20 of the 4096
                // pixels must have the pure sign colour.
                coloured += sign.pixel(x, y) == (signColour(k.local) | 0xFF000000u) ? 1 : 0;
                opaqueBackground += sign.pixel(x, y) == background ? 1 : 0;
            }
        EXPECT_GT(coloured, 20);
        EXPECT_EQ(opaqueBackground, 0) << "the map's background is left out";

        const auto page = map.page(k.key, k.make(map.object->coordSystem()));
        ASSERT_TRUE(page);
        const QPixmap shown = child<QLabel>(page->pane(), "imgExample")->pixmap(Qt::ReturnByValue);
        EXPECT_EQ(shown.height(), child<QLabel>(page->pane(), "imgExample")->height());
        // The reference icon is requested at the label's pixmap height, so both are drawn at the
        // same size. The mask drops alpha and compares colour alone at one pixel, which must exist
        // in both images.
        EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32).pixel(32, 32) & 0xFFFFFFu,
                  kit->getObjectIcon(k.key, shown.height()).toImage().convertToFormat(QImage::Format_ARGB32).pixel(32, 32)
                      & 0xFFFFFFu);
    }
    EXPECT_TRUE(kit->getObjectIcon(99, 64).isNull()) << "no object has the key";
}

TEST(ObjectPanel, inDegreesShowsTheFrameAndCentreTheMapsGeodeticSystemGives)
{
    KitMap map;
    // A copy, because kinds() returns a temporary and a reference into it would dangle.
    const Kind polygon = kinds()[4];
    // A valid unit, so page() uses it for coordinates in place of kilometres.
    cs::LinearUnit degree = unit("degree", 1, cs::LinearUnit::Degrees);
    degree.setLocalizedName(QString(QChar(0x00B0)));
    const auto page = map.page(polygon.key, polygon.make(map.object->coordSystem()), true, degree);
    ASSERT_TRUE(page);
    QWidget *pane = page->pane();
    // GDAL's own way from the stored frame's corners to the map's geographic system.
    const PeerMeasures peer = peerMeasures(map.path, polygon.key);
    handles::OgrSpatialReference plane(OSRNewSpatialReference(nullptr));
    ASSERT_EQ(OSRImportFromEPSG(plane.get(), 28407), OGRERR_NONE);
    // Taken from the plane system itself, so both share a datum and the transformation just undoes
    // the projection.
    handles::OgrSpatialReference geographic(OSRCloneGeogCS(plane.get()));
    // Puts easting and longitude first in both systems. EPSG axis order would otherwise have x and
    // y swapped against the stored geometry. It is set before the transformation is created from
    // them.
    OSRSetAxisMappingStrategy(plane.get(), OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(geographic.get(), OAMS_TRADITIONAL_GIS_ORDER);
    handles::OgrTransformation toDegrees(OCTNewCoordinateTransformation(plane.get(), geographic.get()));
    ASSERT_TRUE(toDegrees);
    // Lower corner, upper corner and centre, transformed in place by one call. The centre is
    // halved in plane metres and then projected; averaging the corners' degrees would give another
    // point, since the projection is not linear.
    double x[3] = {peer.minX, peer.maxX, (peer.minX + peer.maxX) / 2};
    double y[3] = {peer.minY, peer.maxY, (peer.minY + peer.maxY) / 2};
    ASSERT_TRUE(OCTTransform(toDegrees.get(), 3, x, y, nullptr));
    EXPECT_NEAR(number(pane, "boundX1"), x[0], 1e-9);
    EXPECT_NEAR(number(pane, "boundY1"), y[0], 1e-9);
    EXPECT_NEAR(number(pane, "boundX2"), x[1], 1e-9);
    EXPECT_NEAR(number(pane, "boundY2"), y[1], 1e-9);
    EXPECT_NEAR(number(pane, "x1Value"), x[2], 1e-9);
    EXPECT_NEAR(number(pane, "y1Value"), y[2], 1e-9);
    // An absolute check beside the comparison with the panel: had the axes been swapped, this
    // would be a latitude near 56.
    EXPECT_NEAR(x[2], 35.8, 0.1) << "200 km west of zone 7's meridian at 39 degrees east";
}
