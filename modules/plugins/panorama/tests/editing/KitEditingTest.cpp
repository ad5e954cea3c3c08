// Editing a vector kit map through its interface: insertions, deletions
// and their undoing are on disk at once, as GDAL's ogrinfo reads the file,
// and the map reopened shows them.

#include <norvia/panorama/PanoramaInterface.h>

#include <norvia/testing/CapturedMessages.h>
#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/KitPeer.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QDir>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// Changes a scratch map through PanoramaInterface and checks after each step that the file already
// holds the result. EditedMap writes and opens the map and closes it at the end, and its peer()
// reads single objects straight from the file, past the open interface. Insertions and deletions
// add entries to one change history, which rollBack and rollForward walk, so the tests depend on
// the order of their calls. Coordinates are offsets from the origin declared here.
constexpr double East = 7300000, North = 6200000;

// QPolygonF closes a polygon made from a rectangle, so this has five points, starting and ending
// at the corner with the smallest coordinates. squareWkt() lists the corners in the same order.
QPolygonF square(double east, double north, double side)
{
    return QPolygonF(QRectF(East + east, North + north, side, side));
}

QString squareWkt(double east, double north, double side)
{
    const double x = East + east, y = North + north;
    // Format 'f' without decimals is needed because the default would write seven-digit numbers
    // with an exponent. squareWkt(10, 10, 20) gives "(7300010 6200010,7300030 6200010,7300030
    // 6200030,7300010 6200030,7300010 6200010)".
    return QStringLiteral("(%1 %2,%3 %2,%3 %4,%1 %4,%1 %2)")
        .arg(x, 0, 'f', 0)
        .arg(y, 0, 'f', 0)
        .arg(x + side, 0, 'f', 0)
        .arg(y + side, 0, 'f', 0);
}

struct EditedMap
{
    explicit EditedMap(int epsg = 28407)
    {
        norvia::testing::shippedFactory();
        kit::VectorMap fixture;
        fixture.epsg = epsg;
        fixture.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
        fixture.layers = QStringList{QStringLiteral("Гидрография"), QStringLiteral("Подписи")};
        fixture.classifier = {{0, 100, 1, QStringLiteral("Озеро"), -1}, {1, 300, 3, QStringLiteral("Подпись"), -1}};
        // Keys with gaps show that objects are found by key and not by position. The highest is
        // 20, so the first insertion in a test gets 21. A key is also its point's offset: 7 lies
        // at (7300007, 6200007).
        for (int key : {7, 12, 15, 20})
            fixture.objects.push_back({QStringLiteral("POINT(%1 %2)").arg(int(East) + key).arg(int(North) + key), key, 1, 0, 100, 2,
                                       QString(), {}});
        path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("правка.map"));
        EXPECT_TRUE(kit::writeVectorMap(path, fixture));
        EXPECT_TRUE(kitMap.openMapFile(path));
        // The system comes from the map itself, so it can be asked for just after the map is open.
        system = kitMap.coordSystemFromMap();
    }
    ~EditedMap() { kitMap.closeMap(); }

    // What ogrinfo reads of the object: its geometry, or "deleted".
    QString peer(int key) const
    {
        // A key the file lacks gives an empty row and so an empty string, not "deleted".
        const kit::PeerRow row = kit::peerObjects(path).value(key);
        return row.value(QStringLiteral("deleted")) == QLatin1String("1") ? QStringLiteral("deleted")
                                                                          : row.value(QStringLiteral("geometry"));
    }

    QString path;
    PanoramaInterface kitMap;
    std::shared_ptr<cs::CoordSystem> system;
};

} // namespace

TEST(KitMapEditing, InsertedGeometriesAreStoredReadBackAndTakenBack)
{
    EditedMap m;
    auto holed = std::make_shared<geometry::PolygonImpl>(m.system, square(0, 0, 100));
    holed->addInterior(square(10, 10, 20));
    auto three = std::make_shared<geometry::MultiPolygonImpl>(m.system);
    for (int i = 0; i < 3; ++i)
        three->addPolygon(std::make_unique<geometry::PolygonImpl>(m.system, square(200 * i, 300, 50)));
    // The null and the empty multipoint are passed over without failing the call or using up a
    // key, so the two polygons get 21 and 22. Just the multipoint is reported as unsupported.
    const QList<std::shared_ptr<geometry::Geometry>> areas{
        holed, nullptr, std::make_shared<geometry::MultiPointImpl>(m.system), three};
    norvia::testing::CapturedMessages messages;
    ASSERT_TRUE(m.kitMap.insertGeometries(areas, 0, 100));
    EXPECT_EQ(messages.count(QStringLiteral("Вставлены: 21,22")), 1) << messages.all().join('\n').toStdString();
    EXPECT_EQ(messages.count(QStringLiteral("Неподдерживаемый тип объекта")), 1) << "the empty multipoint";
    // One call is one change, however many objects it inserts.
    EXPECT_EQ(m.kitMap.currentChangeIndex(), 1);

    const auto text = std::make_shared<geometry::TextImpl>(m.system, QStringLiteral("Озеро Светлое"),
                                                           QPointF(East + 40, North + 60));
    ASSERT_TRUE(m.kitMap.insertGeometries({text}, 1, 300));
    EXPECT_EQ(m.kitMap.currentChangeIndex(), 2);

    // The hole is a subject of its polygon; three polygons are one object of three parts.
    EXPECT_EQ(m.peer(21), QStringLiteral("POLYGON (%1,%2)").arg(squareWkt(0, 0, 100), squareWkt(10, 10, 20)));
    // The outline has -1 and the hole 0, while the three separate polygons of object 22 have -1
    // throughout; this is what tells a hole from a further part.
    EXPECT_EQ(kit::peerObjects(m.path).value(21).value("subjects").toStdString(), "-1,0");
    EXPECT_EQ(m.peer(22), QStringLiteral("MULTIPOLYGON ((%1),(%2),(%3))")
                              .arg(squareWkt(0, 300, 50), squareWkt(200, 300, 50), squareWkt(400, 300, 50)));
    const kit::PeerRow label = kit::peerObjects(m.path).value(23);
    EXPECT_EQ(label.value("geometry").toStdString(), "POINT (7300040 6200060)");
    EXPECT_EQ(label.value("text"), QStringLiteral("Озеро Светлое"));
    EXPECT_EQ(label.value("layer").toInt(), 1);
    EXPECT_EQ(label.value("local").toInt(), 3);
    EXPECT_EQ(label.value("excode").toInt(), 300);
    // The kit's measures are those GDAL takes of the stored geometry.
    const kit::PeerRow measures = kit::peerQuery(
        m.path, QStringLiteral("SELECT ST_Perimeter(geom) AS len, ST_Area(geom) AS area FROM kit_objects WHERE key = 21")).value(0);
    // The hole counts: the area is 100 x 100 less 20 x 20, that is 9600.
    EXPECT_NEAR(m.kitMap.objectLength(21), measures.value("len").toDouble(), 1e-6);
    EXPECT_NEAR(m.kitMap.objectArea(21), measures.value("area").toDouble(), 1e-6);

    {
        // Read back by another interface over the file.
        PanoramaInterface reopened;
        // m.kitMap is still open, so what this second interface finds must have reached the file
        // without a close.
        ASSERT_TRUE(reopened.openMapFile(m.path));
        const PanoramaObjectParameterList lakes = reopened.getObjectsFromLayerRequest(0, m.system);
        // Four points from the fixture and the two new objects, which come last: index 4 is key
        // 21, index 5 key 22.
        ASSERT_EQ(lakes.size(), 6);
        EXPECT_EQ(lakes[4].key, 21);
        EXPECT_EQ(lakes[4].parts.size(), 2);
        EXPECT_FALSE(lakes[4].multiPolygon);
        EXPECT_TRUE(lakes[5].multiPolygon);
        EXPECT_EQ(lakes[5].subjectFlags, (QVector<qint32>{-1, -1, -1}));
        const PanoramaObjectParameterList labels = reopened.getObjectsFromLayerRequest(1, m.system);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0].text, QStringLiteral("Озеро Светлое"));
        EXPECT_TRUE(reopened.getObjectsFromLayerRequest(2, m.system).isEmpty());
        reopened.closeMap();
    }

    // Taken back newest first; done again in the other order.
    ASSERT_TRUE(m.kitMap.rollBack());
    EXPECT_EQ(m.peer(23), QStringLiteral("deleted"));
    EXPECT_NE(m.peer(21), QStringLiteral("deleted"));
    ASSERT_TRUE(m.kitMap.rollBack());
    EXPECT_EQ(m.peer(21), QStringLiteral("deleted"));
    EXPECT_EQ(m.peer(22), QStringLiteral("deleted"));
    EXPECT_EQ(m.kitMap.currentChangeIndex(), 0);
    EXPECT_FALSE(m.kitMap.rollBack()) << "an empty history";
    // Deleted objects stay in the file but are no longer returned, which leaves the fixture's
    // four.
    EXPECT_EQ(m.kitMap.getObjectsFromLayerRequest(0, m.system).size(), 4);
    // Redoes the change undone last, so the polygons return while the label, still to be redone,
    // stays deleted.
    ASSERT_TRUE(m.kitMap.rollForward());
    EXPECT_NE(m.peer(21), QStringLiteral("deleted"));
    EXPECT_EQ(m.peer(23), QStringLiteral("deleted"));
    EXPECT_EQ(m.kitMap.currentChangeIndex(), 1);
    // A new change forgets what was taken back.
    ASSERT_TRUE(m.kitMap.insertGeometries({std::make_shared<geometry::PointImpl>(m.system, QPointF(East + 1, North + 1))}, 0, 0));
    EXPECT_FALSE(m.kitMap.canRollForward());
    EXPECT_FALSE(m.kitMap.rollForward());
}

TEST(KitMapEditing, DeletingTheSelectionLogsItsKeysAndUndeletes)
{
    EditedMap m;
    norvia::testing::CapturedMessages messages;
    EXPECT_FALSE(m.kitMap.deleteSelection()) << "nothing selected";
    // With true a key joins those already selected; the test below passes false to select a single
    // object.
    for (int key : {12, 15, 20})
        m.kitMap.selectObjectByKey(key, true);
    ASSERT_TRUE(m.kitMap.deleteSelection());
    EXPECT_EQ(messages.count(QStringLiteral("Удалены: 12,15,20")), 1) << messages.all().join('\n').toStdString();
    for (int key : {12, 15, 20})
        EXPECT_EQ(m.peer(key), QStringLiteral("deleted")) << key;
    EXPECT_EQ(m.peer(7).toStdString(), "POINT (7300007 6200007)");
    // Deleting empties the selection, and the three objects make one change, so a single rollBack
    // brings them back.
    EXPECT_EQ(m.kitMap.selectionCount(), 0);
    EXPECT_EQ(m.kitMap.currentChangeIndex(), 1);

    ASSERT_TRUE(m.kitMap.rollBack());
    for (int key : {12, 15, 20})
        EXPECT_NE(m.peer(key), QStringLiteral("deleted")) << key;
    EXPECT_EQ(m.kitMap.currentChangeIndex(), 0);
    EXPECT_FALSE(m.kitMap.rollBack());
}

TEST(KitMapEditing, AnUndoThatCannotRestoreEveryObjectKeepsItsEntry)
{
    EditedMap m;
    ASSERT_TRUE(m.kitMap.insertGeometries({std::make_shared<geometry::PointImpl>(m.system, QPointF(East + 5, North + 5))}, 0, 0));
    // The new object goes another way (deleted already): taking the insertion back fails.
    m.kitMap.selectObjectByKey(21, false);
    ASSERT_TRUE(m.kitMap.deleteSelection());
    // Has to be a copy, since removeLast() takes the entry out of the history and it is logged
    // again further down.
    PanoramaChangeHistory::Operation deletion = m.kitMap.history().lastOperation();
    m.kitMap.history().removeLast();
    norvia::testing::CapturedMessages messages;
    // The history now holds just the insertion, and undoing it means deleting 21, which is deleted
    // already. The call fails and the index stays at 1, so the entry can be tried again.
    EXPECT_FALSE(m.kitMap.rollBack());
    EXPECT_EQ(messages.count(QStringLiteral("Проблемы в процессе отмены операции")), 1);
    EXPECT_EQ(m.kitMap.currentChangeIndex(), 1);
    // With the deletion back on top, the first rollBack restores 21 and the second can then delete
    // it as the undoing of its insertion.
    m.kitMap.history().log(deletion.type, deletion.keys);
    EXPECT_TRUE(m.kitMap.rollBack());
    EXPECT_TRUE(m.kitMap.rollBack());
    EXPECT_EQ(m.peer(21), QStringLiteral("deleted"));
}

TEST(KitMapEditing, PointsGoInByTheMapsSystem)
{
    // A geographic map takes degrees (the kit gets radians), a plane map metres.
    struct Case
    {
        const char *what;
        int epsg;
        QPointF point;
        const char *stored;
    };
    // Both points are given as x then y, which for degrees means longitude first, and the file
    // must show the same numbers.
    const Case cases[] = {
        {"plane metres", 28407, {East + 250, North + 750}, "POINT (7300250 6200750)"},
        {"degrees", 4326, {37.5, 55.75}, "POINT (37.5 55.75)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new map for each case, so the inserted point has key 21 both times.
        EditedMap m(c.epsg);
        ASSERT_TRUE(m.system);
        ASSERT_TRUE(m.kitMap.insertGeometries({std::make_shared<geometry::PointImpl>(m.system, c.point)}, 0, 0));
        EXPECT_EQ(m.peer(21).toStdString(), c.stored);
    }
}
