// Editing a vector map: every commit, deletion and undeletion is on disk
// at once, as GDAL's ogrinfo (its own process) reads the file.

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/KitPeer.h>
#include <norvia/testing/TestSupport.h>

#include <kitlite/mapapi.h>

#include <QDir>
#include <QFile>
#include <QTextCodec>

#include <gtest/gtest.h>

namespace kit = norvia::testing::kit;

namespace {

// South-west corner of the fixture's frame. Tests give offsets from it, so the offset (300, 400)
// is stored as 7300300 6200400.
constexpr double East = 7300000, North = 6200000;

// A scratch map open for writing while a test runs. It starts with one object, key 7, and two
// classifier entries: code 100 on layer 0 for local 1, and code 300 on layer 1 for local 3. The
// destructor closes the map, so objects and selections made from it have to be freed inside the
// test.
struct EditedMap
{
    EditedMap()
    {
        kit::VectorMap fixture;
        fixture.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
        fixture.layers = QStringList{QStringLiteral("Гидрография"), QStringLiteral("Подписи")};
        fixture.classifier = {{0, 100, 1, QStringLiteral("Озеро"), -1}, {1, 300, 3, QStringLiteral("Подпись"), -1}};
        fixture.objects = {{QStringLiteral("POINT(%1 %2)").arg(East + 10).arg(North + 10), 7, 1, 0, 100, 2, QString(), {}}};
        path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("правка.map"));
        EXPECT_TRUE(kit::writeVectorMap(path, fixture));
        map = mapOpenData(QFile::encodeName(path).constData(), KIT_ACCESS_WRITE);
        EXPECT_NE(map, 0);
    }
    ~EditedMap() { mapCloseMap(map); }

    // Parts of (easting, northing) offsets from the frame's corner, in metres.
    int commit(int layer, int local, const std::vector<std::vector<std::pair<double, double>>> &parts,
               const QString &text = {}, int code = 0)
    {
        // Each call builds a new object, fills it, commits it and frees it. The result is the key
        // in the file, or 0 if the commit was refused.
        const HOBJ object = mapCreateObject(map, 1, 0x7FFC7FFC, 0);
        EXPECT_TRUE(mapRegisterDrawObject(object, layer, local));
        for (std::size_t k = 0; k < parts.size(); ++k) {
            // Part 0 comes with the object. Each later part has to be created before its points,
            // and the call returns its index, so the second part gives 1.
            if (k > 0) {
                EXPECT_EQ(mapCreateSubject(object), int(k));
            }
            // The kit takes northing before easting, while the pairs hold east first.
            for (const auto &[east, north] : parts[k])
                EXPECT_TRUE(mapAppendPointPlane(object, North + north, East + east, int(k)));
        }
        // The kit takes its texts in Windows-1251, not UTF-8.
        if (!text.isEmpty())
            mapPutText(object, QTextCodec::codecForName("Windows-1251")->fromUnicode(text).constData(), 0);
        // Without a code the object stays undescribed: it keeps the layer it was registered on and
        // is stored with excode 0.
        if (code) {
            EXPECT_TRUE(mapDescribeObject(object, code));
        }
        const int key = mapCommitObject(object);
        mapFreeObject(object);
        return key;
    }

    QString path;
    HMAP map = 0;
};

// A closed ring of five points, the first repeated at the end, running counterclockwise from the
// south-west corner. The expected geometries list the points in this same order, holes included.
std::vector<std::pair<double, double>> square(double east, double north, double side)
{
    return {{east, north}, {east + side, north}, {east + side, north + side}, {east, north + side}, {east, north}};
}

} // namespace

TEST(KitEditing, CommittedObjectsAreStoredAtOnce)
{
    EditedMap m;
    // `layer` and `local` are what the object is registered with; the stored values are what the
    // file must hold afterwards. They differ for the text: it is registered on layer 0, but
    // describing it with code 300 moves it to layer 1, where the classifier has that code.
    struct Case
    {
        const char *what;
        int layer, local;
        std::vector<std::vector<std::pair<double, double>>> parts;
        QString text;
        bool describe;
        QString geometry, subjects;
        int excode, storedLayer, storedLocal;
    };
    // Nothing passed to commit() says which part is a hole; that follows from position. In
    // `subjects` an outer part has -1 and a hole has the index of the part around it. In the third
    // case part 2 spans 250 to 260 and lies within part 1, 200 to 300, which gives "-1,-1,1".
    const Case cases[] = {
        {"a line", 0, 0, {{{0, 0}, {300, 400}}}, {}, false, "LINESTRING (7300000 6200000,7300300 6200400)", "", 0, 0, 0},
        {"an area with a hole inside it", 0, 1, {square(0, 0, 100), square(10, 10, 20)}, {}, true,
         "POLYGON ((7300000 6200000,7300100 6200000,7300100 6200100,7300000 6200100,7300000 6200000),"
         "(7300010 6200010,7300030 6200010,7300030 6200030,7300010 6200030,7300010 6200010))",
         "-1,0", 100, 0, 1},
        {"two outer contours, the second with a hole", 0, 1,
         {square(0, 0, 10), square(200, 200, 100), square(250, 250, 10)}, {}, false,
         "MULTIPOLYGON (((7300000 6200000,7300010 6200000,7300010 6200010,7300000 6200010,7300000 6200000)),"
         "((7300200 6200200,7300300 6200200,7300300 6200300,7300200 6200300,7300200 6200200),"
         "(7300250 6200250,7300260 6200250,7300260 6200260,7300250 6200260,7300250 6200250)))",
         "-1,-1,1", 0, 0, 1},
        {"a text, Cyrillic", 0, 3, {{{5, 5}}}, QStringLiteral("Река Ока"), true, "POINT (7300005 6200005)", "", 300, 1, 3},
    };
    // The fixture's object holds key 7: new keys follow it.
    int expectedKey = 8;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The classifier is searched by excode and local together, and the code it returns is what
        // commit() hands to mapDescribeObject.
        const int code = c.describe ? mapRscObjectCode(m.map, c.excode, c.storedLocal) : 0;
        const int key = m.commit(c.layer, c.local, c.parts, c.text, code);
        // Keys run 8, 9, 10, 11 in the order of the cases. The read-back below relies on this, so
        // a case added before the third one would shift its key.
        ASSERT_EQ(key, expectedKey++);
        const kit::PeerRow row = kit::peerObjects(m.path).value(key);
        EXPECT_EQ(row.value("geometry").toStdString(), c.geometry.toStdString());
        EXPECT_EQ(row.value("subjects").toStdString(), c.subjects.toStdString());
        EXPECT_EQ(row.value("excode").toInt(), c.excode);
        EXPECT_EQ(row.value("layer").toInt(), c.storedLayer);
        EXPECT_EQ(row.value("local").toInt(), c.storedLocal);
        EXPECT_EQ(row.value("text").toStdString(), c.text.toStdString());
        EXPECT_EQ(row.value("deleted").toStdString(), "0");
        // The kit's measures are those of the stored geometry.
        const kit::PeerRow measures = kit::peerQuery(
            m.path, QStringLiteral("SELECT CASE WHEN ST_Dimension(geom) = 2 THEN ST_Perimeter(geom) ELSE ST_Length(geom) END "
                                   "AS len, ST_Area(geom) AS area FROM kit_objects WHERE key = %1")
                        .arg(key))
                                           .value(0);
        // For the line of 300 by 400 m this is 500 m.
        EXPECT_NEAR(mapObjectLengthByKey(m.map, key), measures.value("len").toDouble(), 1e-6);
        // The hole is taken off: 100 x 100 less 20 x 20 leaves 9600 square metres in the second
        // case.
        EXPECT_NEAR(mapObjectSquareByKey(m.map, key), measures.value("area").toDouble(), 1e-6);
    }

    // Read back: the parts and their flags as they were committed.
    const HSELECT all = mapCreateMapSelectContext(m.map);
    const HOBJ read = mapCreateObject(m.map, 1, 0x7FFD7FFD, 0);
    // Key 10 is the third case, the two contours with a hole.
    mapSelectObject(all, 10, 1);
    ASSERT_TRUE(mapSeekSelectObject(m.map, read, all, KIT_SEEK_FIRST));
    EXPECT_EQ(mapObjectKey(read), 10);
    ASSERT_EQ(mapPolyCount(read), 3);
    EXPECT_TRUE(mapIsMultiPolygon(read));
    EXPECT_EQ(mapGetSubjectMultiFlag(read, 0), -1);
    EXPECT_EQ(mapGetSubjectMultiFlag(read, 1), -1);
    EXPECT_EQ(mapGetSubjectMultiFlag(read, 2), 1);
    // Points count from 1 and parts from 0, so this is the first point of the hole. X is the
    // northing and Y the easting.
    EXPECT_EQ(mapXPlane(read, 1, 2), North + 250);
    EXPECT_EQ(mapYPlane(read, 1, 2), East + 250);
    mapFreeObject(read);
    mapDeleteSelectContext(all);
}

// A refused commit returns 0, sets an error code and writes no row. An object with no points and a
// line with a single point are both refused.
TEST(KitEditing, ObjectsWithoutPointsAreRefused)
{
    EditedMap m;
    const HOBJ empty = mapCreateObject(m.map, 1, 0x7FFC7FFC, 0);
    ASSERT_TRUE(mapRegisterDrawObject(empty, 0, 0));
    EXPECT_EQ(mapCommitObject(empty), 0);
    EXPECT_EQ(mapGetAccessError(), KIT_OBJECT_STRUCTURE);
    mapFreeObject(empty);
    EXPECT_EQ(m.commit(0, 0, {{{0, 0}}}), 0) << "a line of one point";
    const HOBJ other = mapCreateObject(m.map, 1, 0x7FFC7FFC, 0);
    // The fixture has layers 0 and 1 only, so registering fails before there is anything to
    // commit.
    EXPECT_FALSE(mapRegisterDrawObject(other, 2, 0)) << "no layer 2";
    mapFreeObject(other);
    // Only the fixture's own object is left, so none of the refusals reached the file.
    const QList<int> keys = kit::peerObjects(m.path).keys();
    EXPECT_EQ(std::vector<int>(keys.begin(), keys.end()), std::vector<int>{7});
}

// Deleting sets a mark and keeps the row, which is why the object can be brought back. Plain
// searches and counts pass over marked objects.
TEST(KitEditing, DeletionMarksAreStoredAndFoundWithTheDeletedFlag)
{
    EditedMap m;
    const HSELECT chosen = mapCreateMapSelectContext(m.map);
    mapSelectObject(chosen, 7, 1);
    const HOBJ object = mapCreateObject(m.map, 1, 0x7FFC7FFC, 0);
    ASSERT_TRUE(mapSeekSelectObject(m.map, object, chosen, KIT_SEEK_FIRST));
    ASSERT_TRUE(mapDeleteObject(object));
    EXPECT_EQ(kit::peerObjects(m.path).value(7).value("deleted").toStdString(), "1");
    // Repeating a deletion reports failure, which tells a caller that nothing was changed.
    EXPECT_FALSE(mapDeleteObject(object)) << "deleted already";
    EXPECT_EQ(mapSeekSelectObjectCount(m.map, chosen), 0);
    EXPECT_FALSE(mapSeekSelectObject(m.map, object, chosen, KIT_SEEK_FIRST));
    // The same selection finds the marked object once the flag is added, and undeleting works on
    // the object found this way.
    ASSERT_TRUE(mapSeekSelectObject(m.map, object, chosen, KIT_SEEK_FIRST | KIT_SEEK_DELETED));
    ASSERT_TRUE(mapUndeleteObject(object));
    EXPECT_EQ(kit::peerObjects(m.path).value(7).value("deleted").toStdString(), "0");
    EXPECT_FALSE(mapUndeleteObject(object)) << "not deleted";
    EXPECT_EQ(mapSeekSelectObjectCount(m.map, chosen), 1);
    mapFreeObject(object);
    mapDeleteSelectContext(chosen);
}

// Semantics are added to the object before the commit and stored with it as lines of name=value.
TEST(KitEditing, SemanticsGoWithTheCommittedObjectByName)
{
    EditedMap m;
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    const HOBJ object = mapCreateObject(m.map, 1, 0x7FFC7FFC, 0);
    // Registered with local 2, the object is accepted with a single point.
    ASSERT_TRUE(mapRegisterDrawObject(object, 0, 2));
    ASSERT_TRUE(mapAppendPointPlane(object, North + 1, East + 1, 0));
    // The result is the number of the new semantic, counted from 1.
    EXPECT_EQ(mapAppendNamedSemantic(object, codec->fromUnicode(QStringLiteral("Название")).constData(),
                                     codec->fromUnicode(QStringLiteral("Ключ")).constData()),
              1);
    EXPECT_EQ(mapAppendNamedSemantic(object, "Note", "two\nlines"), 2) << "the break becomes a blank";
    struct Refused
    {
        const char *what;
        const char *name;
    };
    // '=' parts a name from its value and a line break parts one pair from the next, so a name
    // holding either could not be split again.
    for (const Refused &r : {Refused{"empty", ""}, Refused{"with '='", "a=b"}, Refused{"with a break", "a\nb"}}) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(mapAppendNamedSemantic(object, r.name, "x"), 0);
        EXPECT_EQ(mapGetAccessError(), KIT_PARAMETERS);
    }
    const int key = mapCommitObject(object);
    mapFreeObject(object);
    // The query below names key 8 literally, so any other key has to stop the test here.
    ASSERT_EQ(key, 8);
    const kit::PeerRow row = kit::peerQuery(m.path, QStringLiteral("SELECT replace(semantics, char(10), '|') AS s "
                                                                   "FROM kit_objects WHERE key = 8"))
                                 .value(0);
    EXPECT_EQ(row.value("s").toStdString(), "Название=Ключ|Note=two lines");

    // Read back as the kit gives them, in Windows-1251.
    const HSELECT chosen = mapCreateMapSelectContext(m.map);
    mapSelectObject(chosen, key, 1);
    const HOBJ read = mapCreateObject(m.map, 1, 0x7FFD7FFD, 0);
    ASSERT_TRUE(mapSeekSelectObject(m.map, read, chosen, KIT_SEEK_FIRST));
    ASSERT_EQ(mapSemanticAmount(read), 2);
    // Semantics are read by the same numbers, from 1 to the amount.
    EXPECT_EQ(codec->toUnicode(mapSemanticName(read, 1)), QStringLiteral("Название"));
    EXPECT_EQ(codec->toUnicode(mapSemanticValue(read, 1)), QStringLiteral("Ключ"));
    mapFreeObject(read);
    mapDeleteSelectContext(chosen);
}
