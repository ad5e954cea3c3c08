// The clipboard of objects and the geometry operations of the main window on
// a TAB table of three squares in Lambert-93 written by GDAL: "A" (a
// kilometre), "B" (200 m inside A) and "C" (far off). Areas are checked with
// GDAL against the plane's formulas, not against GEOS.

#include "DocumentTestSupport.h"

#include <norvia/TypedSettings.h>
#include <norvia/app/GeometryCommands.h>
#include <norvia/app/ObjectClipboard.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/gui/EditableLayer.h>
#include <norvia/render/TableLayer.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTableView>

#include <ogr_srs_api.h>

#include <cmath>
#include <functional>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Origin added to the small coordinates the tests speak in, so a square at (5000, 0) lies at
// 705000, 6600000 in the file. Expected positions read back with GDAL need the same offset; areas
// and lengths do not.
constexpr double X0 = 700000, Y0 = 6600000;

// Takes the lower left corner relative to the origin and returns a closed counterclockwise ring
// whose last node repeats the first. square(400, 400, 200) runs from 700400 6600400 to 700600
// 6600600. The fixed format with three decimals keeps the seven-digit northings whole, to the
// millimetre.
QString square(double x, double y, double side)
{
    return QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
        .arg(X0 + x, 0, 'f', 3)
        .arg(Y0 + y, 0, 'f', 3)
        .arg(X0 + x + side, 0, 'f', 3)
        .arg(Y0 + y + side, 0, 'f', 3);
}

// A file of the driver with the squares, fields "name" and (unless left out) "num".
void writeSquares(const QString &path, const char *driver, const QList<std::pair<QString, QString>> &squares,
                  bool withNumber = true)
{
    // Drivers must be registered before GDALGetDriverByName can find them; repeated calls do no
    // harm.
    GDALAllRegister();
    // Zero size, zero bands and an unknown pixel type ask for a dataset that holds vectors and no
    // raster.
    handles::GdalDataset ds(GDALCreate(GDALGetDriverByName(driver), path.toUtf8().constData(), 0, 0, 0, GDT_Unknown,
                                       nullptr));
    // The ASSERT macros return from the function they stand in, which is why this helper is void.
    // A failure is recorded, but the caller runs on.
    ASSERT_TRUE(ds);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 2154);
    OGRLayerH layer = GDALDatasetCreateLayer(ds.get(), "squares", srs, wkbPolygon, nullptr);
    OSRRelease(srs);
    // The layer takes a copy of each definition, so the definition is destroyed right after use.
    // The order of creation matters: "name" becomes field 0 and "num" field 1, and both the loop
    // below and readRows() address them by index.
    OGRFieldDefnH name = OGR_Fld_Create("name", OFTString);
    OGR_Fld_SetWidth(name, 10);
    OGR_L_CreateField(layer, name, TRUE);
    OGR_Fld_Destroy(name);
    if (withNumber) {
        OGRFieldDefnH num = OGR_Fld_Create("num", OFTInteger);
        OGR_L_CreateField(layer, num, TRUE);
        OGR_Fld_Destroy(num);
    }
    // Numbers follow the order of the list from 1, so the fixture's A, B and C get 1, 2 and 3.
    int row = 0;
    for (const auto &[label, wkt] : squares) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(feature, 0, label.toUtf8().constData());
        if (withNumber)
            OGR_F_SetFieldInteger(feature, 1, ++row);
        // The parser moves the cursor along this buffer, so the bytes must outlive the call. It
        // does not write to them, which is what makes the const_cast below acceptable.
        const QByteArray text = wkt.toLatin1();
        char *cursor = const_cast<char *>(text.constData());
        OGRGeometryH geometry = nullptr;
        ASSERT_EQ(OGR_G_CreateFromWkt(&cursor, nullptr, &geometry), OGRERR_NONE);
        // The feature takes ownership of the geometry, so it is freed with the feature and must
        // not be destroyed separately.
        OGR_F_SetGeometryDirectly(feature, geometry);
        ASSERT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
}

struct Row
{
    QString name;
    QString num;
    // Stays 0, with the type unknown, for a row that has no geometry, such as one inserted in a
    // table window.
    double area = 0;
    OGRwkbGeometryType type = wkbUnknown;
};

// The rows as GDAL reads them, in file order.
QList<Row> readRows(const QString &path)
{
    QList<Row> rows;
    handles::GdalDataset ds(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    // A file that does not open or has no layer gives an empty list, so the tests assert the
    // number of rows before they index into it.
    OGRLayerH layer = ds ? GDALDatasetGetLayer(ds.get(), 0) : nullptr;
    if (!layer)
        return rows;
    OGR_L_ResetReading(layer);
    // The handle is made anew on each pass and frees its feature at the end of it; a null feature
    // ends the loop.
    while (handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
        Row row;
        row.name = QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), 0));
        // The GeoPackage of the paste test is written without "num", so the second field is read
        // only where there is one.
        if (OGR_F_GetFieldCount(feature.get()) > 1)
            row.num = QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), 1));
        // The geometry is borrowed from the feature and must be measured before the feature goes.
        // Flattening drops Z and M from the type, so that it compares with the plain constants.
        if (OGRGeometryH g = OGR_F_GetGeometryRef(feature.get())) {
            row.area = OGR_G_Area(g);
            row.type = wkbFlatten(OGR_G_GetGeometryType(g));
        }
        rows.append(row);
    }
    return rows;
}

// Gives each test its own open, editable table of the three squares and a way to name its rows.
// The tests drive commands by trigger() or by calling commands(), then look either at the table's
// change index, where one undoable step counts one, or at the file after "SaveTables".
class ObjectCommands : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        path = dataFile(QStringLiteral("squares.tab"));
        // The order here is the order of rows in the file, and tests rely on it: rows[0] is A,
        // rows[1] is B, rows[2] is C. B spans 400 to 600 on both axes, well inside A, while C
        // starts 4000 m east of A's edge and touches neither.
        writeSquares(path, "MapInfo File",
                     {{QStringLiteral("A"), square(0, 0, 1000)},
                      {QStringLiteral("B"), square(400, 400, 200)},
                      {QStringLiteral("C"), square(5000, 0, 1000)}});
        view = openEditable(path);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use view and
        // table without checking them.
        ASSERT_TRUE(view);
        table = gui::editableTableOf(view->map());
        ASSERT_TRUE(table);
        // The table hands out the ids, so they are looked up by name. A repeated name would
        // overwrite its entry, and the size check below would then fail.
        const dp::CursorPtr cursor = table->select(dp::QuerySelectAll({QStringLiteral("name")}));
        while (cursor->moveNext())
            idOf[cursor->item()->getAttribute(QStringLiteral("name")).toString()] = cursor->item()->id();
        ASSERT_EQ(idOf.size(), 3);
    }

    // The file's map window, active, its layer editable.
    gui::MapView *openEditable(const QString &file)
    {
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value; the
        // callers check the returned pointer instead.
        EXPECT_TRUE(impl()->openFile(file, gui::NewWindow));
        settle();
        auto *active = gui->widgetManagerService()->activeWidget<gui::MapView>();
        if (!active)
            return nullptr;
        trigger(QStringLiteral("ToggleEdit"));
        return active;
    }

    // Runs a command the way a menu would, and insists that it is enabled first, because
    // triggering a disabled QAction does nothing and the test would fail later for a less obvious
    // reason. A failed ASSERT ends this helper, not the test that called it.
    void trigger(const QString &id)
    {
        QAction *command = gui->actionManager()->actionByName(id);
        ASSERT_TRUE(command) << id.toStdString();
        ASSERT_TRUE(command->isEnabled()) << id.toStdString();
        command->trigger();
        settle();
    }

    // Replaces the selection with the named rows. The names resolve through idOf, which is filled
    // from squares.tab, so this works for the fixture's table and not for another one opened
    // later.
    void select(const QStringList &names)
    {
        QList<dp::FeatureId> ids;
        for (const QString &name : names)
            ids.append(idOf.value(name));
        gui->selectionManager()->setSelection(table.get(), ids);
        settle();
    }

    // The area GDAL gives the row's geometry as the table's history leaves it.
    double areaOf(const QString &name) const
    {
        // Reading through the table rather than the file shows edits before they are saved, and
        // their undoing. A missing row, a missing geometry or unreadable WKB gives -1, which no
        // expected area comes near.
        const dp::CursorPtr cursor = table->select(dp::QuerySelectById({idOf.value(name)}, table->tableSchema().names()));
        if (!cursor->moveNext())
            return -1;
        // The layer is asked which attribute holds the geometry, so the name is not fixed here.
        const QString attribute =
            qobject_cast<render::TableLayer *>(view->map()->editableLayer())->geometryAttributeName();
        // The attribute stores a general serializable pointer; the cast yields null if it holds
        // something other than a geometry, and the function then returns -1.
        const auto g = std::dynamic_pointer_cast<geometry::Geometry>(
            cursor->item()->getAttribute(attribute).value<serialization::SerializablePtr>());
        const QByteArray wkb = g ? geometry::GeometryFactory::toWkb(*g) : QByteArray();
        OGRGeometryH ogr = nullptr;
        if (wkb.isEmpty() || OGR_G_CreateFromWkb(wkb.constData(), nullptr, &ogr, int(wkb.size())) != OGRERR_NONE)
            return -1;
        const double area = OGR_G_Area(ogr);
        OGR_G_DestroyGeometry(ogr);
        return area;
    }

    // Lets a test pass a distance, segment count, angle or kind straight to the operation, where
    // trigger() can only start an action.
    GeometryCommands *commands() const { return window->findChild<GeometryCommands *>(); }

    QString path;
    gui::MapView *view = nullptr;
    std::shared_ptr<dp::TransactionalTable> table;
    QMap<QString, dp::FeatureId> idOf;
};

TEST_F(ObjectCommands, ABufferIsANewRowWithTheSourcesValuesAndTheAreaOfTheGrownSquare)
{
    ASSERT_TRUE(commands());
    for (const char *id : {"BufferZoneItems", "SetTarget", "ClearTarget", "EraseInnerTarget", "EraseOuterTarget",
                           "Copy", "Cut", "Paste"}) {
        QAction *action = gui->actionManager()->actionByName(QString::fromLatin1(id));
        ASSERT_TRUE(action) << id;
        EXPECT_FALSE(action->toolTip().isEmpty()) << id;
        EXPECT_FALSE(action->icon().isNull()) << id;
    }
    select({QStringLiteral("A")});
    const double metres = 100;
    // buffer() expects its distance in the view's own unit. conversion() is metres per unit: with
    // 1000, the 100 m become 0.1. Without a valid unit the metres pass unchanged.
    const cs::LinearUnit unit = view->distanceUnit();
    const double inUnit = unit.isValid() && unit.conversion() > 0 ? metres / unit.conversion() : metres;
    ASSERT_TRUE(commands()->buffer(*view, inUnit, 8));
    EXPECT_EQ(table->currentChangeIndex(), 1);
    // readRows() sees the file and not the table's pending changes, so the save has to come first.
    trigger(QStringLiteral("SaveTables"));

    const QList<Row> rows = readRows(path);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3].name, QStringLiteral("A"));
    EXPECT_EQ(rows[3].num, rows[0].num);
    // The square, four strips and a circle of 32 segments at its corners;
    // the buffer is measured on the ground, a little off the plane's metres.
    const double circle = 0.5 * 32 * metres * metres * std::sin(2 * M_PI / 32);
    // The strips are 4 x 1000 x 100 = 400000 and the four quarter circles, eight segments each,
    // make a 32-sided polygon of about 31214, a little under the true circle's 31416. Together
    // with the square that is about 1431214, and the tolerance of a thousandth allows about 1431.
    const double expected = 1000.0 * 1000 + 4 * 1000 * metres + circle;
    EXPECT_NEAR(rows[3].area, expected, 1e-3 * expected);
    EXPECT_NEAR(rows[0].area, 1e6, 1) << "the source stays";
}

TEST_F(ObjectCommands, ATargetLosesWhatLiesInsideOrOutsideTheCuttersAndAnEmptyResultIsRefused)
{
    // B covers 200 x 200 = 40000 of A's 1000000. Erasing inside it leaves 960000, erasing outside
    // it leaves 40000. C shares nothing with B, so erasing outside would leave an empty object,
    // and the operation must refuse.
    const struct
    {
        const char *what;
        const char *target;
        bool inner;
        double area; // of the target after; 0: refused
    } cases[] = {
        {"inside", "A", true, 1e6 - 4e4},
        {"outside", "A", false, 4e4},
        {"outside a far target", "C", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.requests.clear();
        select({QString::fromLatin1(c.target)});
        trigger(QStringLiteral("SetTarget"));
        // The target stays in the selection beside the cutter. It must not count as its own
        // cutter: erasing A inside A would leave nothing instead of 960000.
        select({QString::fromLatin1(c.target), QStringLiteral("B")});
        // Taken afresh in each case, so the checks below count the steps of this case alone.
        const int before = table->currentChangeIndex();
        const bool done = commands()->eraseTarget(*view, c.inner);
        EXPECT_EQ(done, c.area > 0);
        if (c.area > 0) {
            EXPECT_EQ(table->currentChangeIndex(), before + 1);
        } else {
            EXPECT_EQ(table->currentChangeIndex(), before) << "nothing changes";
            ASSERT_EQ(dialogs.requests.size(), 1);
            // The message has to name the object that would vanish. C is the target of the one
            // refused case, hence the fixed name.
            EXPECT_TRUE(dialogs.requests.first().text.contains(idOf.value(QStringLiteral("C")).toString()))
                << dialogs.requests.first().text.toStdString();
            // No step was made, so an undo here would have nothing of this case to take back.
            continue;
        }
        EXPECT_NEAR(areaOf(QString::fromLatin1(c.target)), c.area, 1);
        EXPECT_NEAR(areaOf(QStringLiteral("B")), 4e4, 1) << "the cutter stays";
        // Restores the whole square, since the next case erases from the same A and expects its
        // full 1000000 to start with.
        table->undo();
        EXPECT_NEAR(areaOf(QString::fromLatin1(c.target)), 1e6, 1);
        trigger(QStringLiteral("ClearTarget"));
    }
}

TEST(GeometryChanges, EachOperationGivesTheKindAndAreaGdalFinds)
{
    using Change = GeometryCommands::Change;
    // The bow tie crosses itself at (5, 5) into two triangles of 25 each. The node at (5, 0.1)
    // lies 0.1 off its side, within the tolerance of 1; dropping it lifts the area from 99.5 to
    // 100. The closed line bounds half of a 10 by 10 square, 50, and as a ring its outline is 10 +
    // 10 + 14.14 long. The open line ends at (10, 10), away from its start.
    const struct
    {
        const char *what;
        const char *wkt;
        Change kind;
        double tolerance;
        OGRwkbGeometryType type; // wkbNone: refused, nothing left
        double measure;          // the area, of a line its length
    } cases[] = {
        {"a bow tie made valid keeps both halves", "POLYGON ((0 0,10 10,10 0,0 10,0 0))", Change::MakeValid, 0,
         wkbMultiPolygon, 50},
        {"a simplified near-straight side", "POLYGON ((0 0,5 0.1,10 0,10 10,0 10,0 0))", Change::Simplify, 1,
         wkbPolygon, 100},
        {"a closed line becomes an area", "LINESTRING (0 0,10 0,10 10,0 0)", Change::ToPolygon, 0, wkbPolygon, 50},
        {"an open line makes no area", "LINESTRING (0 0,10 0,10 10)", Change::ToPolygon, 0, wkbNone, 0},
        {"a ring becomes a line", "POLYGON ((0 0,10 0,10 10,0 0))", Change::ToPolyline, 0, wkbLineString,
         20 + 10 * M_SQRT2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const geometry::GeometryUPtr g = geometry::GeometryFactory::fromWkt(QString::fromLatin1(c.wkt));
        const geometry::GeometryUPtr result = GeometryCommands::changed(*g, c.kind, c.tolerance);
        // Refusal is a null result, so it must be handled before the result is dereferenced.
        if (c.type == wkbNone) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        const QByteArray wkb = geometry::GeometryFactory::toWkb(*result);
        OGRGeometryH ogr = nullptr;
        ASSERT_EQ(OGR_G_CreateFromWkb(wkb.constData(), nullptr, &ogr, int(wkb.size())), OGRERR_NONE);
        EXPECT_EQ(wkbFlatten(OGR_G_GetGeometryType(ogr)), c.type);
        // A line has no area, so its length is compared instead.
        EXPECT_NEAR(c.type == wkbLineString ? OGR_G_Length(ogr) : OGR_G_Area(ogr), c.measure, 1e-6);
        if (c.kind == Change::Simplify) {
            // Ring 0 is the outer ring. Its count includes the closing node: four corners and the
            // repeat make 5, where the source had 6.
            EXPECT_EQ(OGR_G_GetPointCount(OGR_G_GetGeometryRef(ogr, 0)), 5) << "the middle node of the side goes";
        }
        OGR_G_DestroyGeometry(ogr);
    }
}

TEST_F(ObjectCommands, AChangeOfKindChangesTheSelectedRowsInOneStep)
{
    select({QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_TRUE(gui->actionManager()->actionByName(QStringLiteral("ConvertToPolyline"))->isEnabled());
    // Two rows are changed by one call, and the index below must still rise by one, so that a
    // single undo takes both back.
    ASSERT_TRUE(commands()->change(*view, GeometryCommands::Change::ToPolyline));
    EXPECT_EQ(table->currentChangeIndex(), 1);
    trigger(QStringLiteral("SaveTables"));
    const QList<Row> rows = readRows(path);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].type, wkbLineString);
    EXPECT_EQ(rows[1].type, wkbLineString);
    EXPECT_EQ(rows[2].type, wkbPolygon) << "the unselected square stays";
}

TEST_F(ObjectCommands, CopiedObjectsPasteWithTheirValuesAndWktTextPastesToo)
{
    select({QStringLiteral("A")});
    trigger(QStringLiteral("Copy"));
    // The clipboard owns this object and may replace it at the next change, so it is examined
    // before anything else is copied.
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->hasFormat(ObjectClipboard::MimeType));
    EXPECT_TRUE(copied->text().startsWith(QStringLiteral("POLYGON"))) << copied->text().toStdString();
    trigger(QStringLiteral("Paste"));
    EXPECT_EQ(table->currentChangeIndex(), 1) << "one step";

    // Each line of the text is read as a geometry of its own. The middle one does not parse and is
    // passed over without spoiling its neighbours.
    QApplication::clipboard()->setText(square(2000, 0, 10) + QStringLiteral("\nno geometry\n") + square(2100, 0, 10));
    trigger(QStringLiteral("Paste"));
    EXPECT_EQ(table->currentChangeIndex(), 2) << "both lines in one step";
    // With no line that parses there is nothing to insert: the index stays at 2 and the user gets
    // a message.
    QApplication::clipboard()->setText(QStringLiteral("no geometry"));
    trigger(QStringLiteral("Paste"));
    EXPECT_EQ(table->currentChangeIndex(), 2);
    EXPECT_FALSE(dialogs.requests.isEmpty()) << "the empty clipboard is told";

    select({QStringLiteral("C")});
    trigger(QStringLiteral("Cut"));
    EXPECT_EQ(table->currentChangeIndex(), 3);
    trigger(QStringLiteral("SaveTables"));
    // Three squares, the pasted A and two small squares make six rows, less the cut C gives five.
    // With C gone the pasted A moves up to rows[2], and the 10 m squares, 100 each, follow in the
    // order of their lines.
    const QList<Row> rows = readRows(path);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[2].name, QStringLiteral("A"));
    EXPECT_EQ(rows[2].num, rows[0].num);
    EXPECT_NEAR(rows[2].area, 1e6, 1);
    EXPECT_NEAR(rows[3].area, 100, 1e-3);
    EXPECT_NEAR(rows[4].area, 100, 1e-3);
}

TEST_F(ObjectCommands, PasteAttributesWritesTheFirstCopiedValuesIntoTheSelectedObjects)
{
    select({QStringLiteral("A")});
    trigger(QStringLiteral("Copy"));
    // Changing the selection after the copy is the point: the clipboard supplies the values and
    // the present selection receives them.
    select({QStringLiteral("B"), QStringLiteral("C")});
    trigger(QStringLiteral("PasteAttributes"));
    EXPECT_EQ(table->currentChangeIndex(), 1) << "one step";
    trigger(QStringLiteral("SaveTables"));
    const QList<Row> rows = readRows(path);
    ASSERT_EQ(rows.size(), 3);
    // Starts at 1 because row 0 is the source the others are compared with.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(rows[i].name, QStringLiteral("A")) << i;
        EXPECT_EQ(rows[i].num, rows[0].num) << i;
    }
    EXPECT_NEAR(rows[1].area, 4e4, 1) << "the geometry stays";
}

TEST_F(ObjectCommands, ATableWindowInsertsAnEmptyRowAndRemovesTheSelectedRows)
{
    gui::TableWindow *rows = gui->createTableWindow(table);
    windows()->addSubWindow(rows);
    impl()->setActiveSubWindow(rows);
    settle();
    // SetUp left the map window active, so the switch to the table window is confirmed before the
    // row commands run.
    ASSERT_EQ(gui->widgetManagerService()->activeWidget(), rows);
    trigger(QStringLiteral("InsertRow"));
    EXPECT_EQ(table->count(dp::QuerySelectAll()), 4u);
    // Row 0 of the view is A. Its removal leaves B, C and the inserted row, which was added at the
    // end.
    rows->tableView()->selectRow(0);
    trigger(QStringLiteral("RemoveRow"));
    EXPECT_EQ(table->count(dp::QuerySelectAll()), 3u);
    EXPECT_EQ(table->currentChangeIndex(), 2);
    trigger(QStringLiteral("SaveTables"));
    const QList<Row> saved = readRows(path);
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].name, QStringLiteral("B"));
    EXPECT_EQ(saved[2].name, QString()) << "the new row is empty";
}

TEST_F(ObjectCommands, APasteIntoAGeoPackageNamesTheFieldsItLacks)
{
    if (!GDALGetDriverByName("GPKG"))
        GTEST_SKIP() << "GDAL has no GeoPackage driver";
    // The copy is made before the second file opens, while the squares are still the active table.
    select({QStringLiteral("A")});
    trigger(QStringLiteral("Copy"));
    const QString package = dataFile(QStringLiteral("squares.gpkg"));
    writeSquares(package, "GPKG", {}, false);
    gui::MapView *other = openEditable(package);
    ASSERT_TRUE(other);
    // Were the same window returned, the paste would go back into the squares and prove nothing
    // about missing fields.
    ASSERT_NE(other, view);
    // Emptied so that the one request counted below is the paste's own.
    dialogs.requests.clear();
    trigger(QStringLiteral("Paste"));
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_TRUE(dialogs.requests.first().text.contains(QStringLiteral("num")))
        << dialogs.requests.first().text.toStdString();
    trigger(QStringLiteral("SaveTables"));
    // The missing field costs its value, not the object: the row arrives with its name and full
    // area.
    const QList<Row> rows = readRows(package);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, QStringLiteral("A"));
    EXPECT_NEAR(rows[0].area, 1e6, 1);
}

// GDAL's area of a geometry, of a line its length, and its node count.
struct Gauged
{
    OGRwkbGeometryType type = wkbUnknown;
    // The defaults of -1 here and in dimension remain when the WKB cannot be read, and match no
    // real area, length or dimension.
    double measure = -1;
    // Closing nodes are counted too, so a plain square has 5.
    int nodes = 0;
    int dimension = -1;
    bool valid = false;
};

Gauged gauge(const geometry::Geometry &g)
{
    Gauged gauged;
    const QByteArray wkb = geometry::GeometryFactory::toWkb(g);
    OGRGeometryH ogr = nullptr;
    if (OGR_G_CreateFromWkb(wkb.constData(), nullptr, &ogr, int(wkb.size())) != OGRERR_NONE)
        return gauged;
    gauged.type = wkbFlatten(OGR_G_GetGeometryType(ogr));
    // Dimension 1 is a line and is measured by length; areas, and points with their 0, go by area.
    gauged.measure = OGR_G_GetDimension(ogr) == 1 ? OGR_G_Length(ogr) : OGR_G_Area(ogr);
    gauged.valid = OGR_G_IsValid(ogr);
    gauged.dimension = OGR_G_GetDimension(ogr);
    // Polygons hold rings and collections hold parts, so the count descends until a geometry has
    // no children and then takes its points. A square with a square hole gives 5 + 5 = 10. A
    // std::function is used because a lambda cannot otherwise call itself by name.
    const std::function<int(OGRGeometryH)> count = [&count](OGRGeometryH each) {
        if (OGR_G_GetGeometryCount(each) == 0)
            return OGR_G_GetPointCount(each);
        int total = 0;
        for (int i = 0; i < OGR_G_GetGeometryCount(each); ++i)
            total += count(OGR_G_GetGeometryRef(each, i));
        return total;
    };
    gauged.nodes = count(ogr);
    OGR_G_DestroyGeometry(ogr);
    return gauged;
}

// Turns the factory's unique pointer into the shared kind that the lists of cutters and sources
// take.
geometry::GeometryPtr fromWkt(const char *wkt)
{
    return geometry::GeometryPtr(geometry::GeometryFactory::fromWkt(QString::fromLatin1(wkt)));
}

const char *const Square = "POLYGON ((0 0,10 0,10 10,0 10,0 0))";

TEST(GeometrySplits, EachPieceOfTheTargetIsMeasuredByGdal)
{
    // The inner area takes 2 x 2 = 4 of 100. The one over the edge covers x from 8 to 10, thus 20.
    // The line at x = 5 halves the square if it passes right through, but one that stops at (5, 5)
    // separates nothing. The crossed line breaks at x = 4 into 4 and 6.
    const struct
    {
        const char *what;
        const char *target;
        const char *cutter;
        bool byLines;
        QList<double> measures; // sorted; a single piece: not cut
    } cases[] = {
        {"an area inside", Square, "POLYGON ((2 2,4 2,4 4,2 4,2 2))", false, {4, 96}},
        {"an area over the edge", Square, "POLYGON ((8 -5,20 -5,20 20,8 20,8 -5))", false, {20, 80}},
        {"a far area", Square, "POLYGON ((20 0,30 0,30 10,20 10,20 0))", false, {100}},
        {"a line across", Square, "LINESTRING (5 -1,5 11)", true, {50, 50}},
        {"a line half way in", Square, "LINESTRING (5 -1,5 5)", true, {100}},
        {"a line across a line", "LINESTRING (0 0,10 0)", "LINESTRING (4 -1,4 1)", true, {4, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<geometry::GeometryPtr> pieces = GeometryCommands::split(*fromWkt(c.target), {fromWkt(c.cutter)},
                                                                            c.byLines);
        QList<double> measures;
        for (const geometry::GeometryPtr &piece : pieces) {
            const Gauged gauged = gauge(*piece);
            EXPECT_TRUE(gauged.valid);
            measures.append(gauged.measure);
        }
        // The order of the pieces is not part of what is tested; the expected lists are written in
        // ascending order to match.
        std::sort(measures.begin(), measures.end());
        // Must be fatal, as the loop below indexes both lists by the same position.
        ASSERT_EQ(measures.size(), c.measures.size());
        for (int i = 0; i < measures.size(); ++i)
            EXPECT_NEAR(measures[i], c.measures[i], 1e-9) << i;
    }
}

TEST(GeometryEdits, CrossingsSnapsAndSmallPartsAsGdalMeasures)
{
    // A square of 100 with a hole of 4, so 96, and a separate unit square of area 1. The
    // thresholds 2, 5 and 200 below fall on either side of these sizes.
    const char *parts = "MULTIPOLYGON (((0 0,10 0,10 10,0 10,0 0),(1 1,3 1,3 3,1 3,1 1)),((20 20,21 20,21 21,20 21,20 20)))";
    const struct
    {
        const char *what;
        // A function rather than a ready result, so that each call runs inside the loop, under its
        // own trace.
        std::function<geometry::GeometryUPtr()> run;
        OGRwkbGeometryType type; // wkbNone: nothing left
        double area;
        int nodes;
    } cases[] = {
        {"a node at each crossing",
         [] { return GeometryCommands::noded(*fromWkt(Square), {fromWkt("LINESTRING (5 -1,5 11)")}); }, wkbPolygon, 100,
         7},
        {"no crossing, no node",
         [] { return GeometryCommands::noded(*fromWkt(Square), {fromWkt("LINESTRING (20 -1,20 11)")}); }, wkbPolygon,
         100, 5},
        {"nodes within the tolerance move",
         [] {
             // The neighbour's edge is 0.3 from the square's right side. Within 0.5 the two right
             // corners move to x = 10.3, and the area becomes 10.3 x 10 = 103.
             return GeometryCommands::snapped(*fromWkt(Square), {fromWkt("POLYGON ((10.3 0,20 0,20 10,10.3 10,10.3 0))")},
                                              0.5);
         },
         wkbPolygon, 103, 5},
        {"nodes beyond it stay",
         [] {
             // The same 0.3 gap exceeds a tolerance of 0.1, so the square keeps its 100.
             return GeometryCommands::snapped(*fromWkt(Square), {fromWkt("POLYGON ((10.3 0,20 0,20 10,10.3 10,10.3 0))")},
                                              0.1);
         },
         wkbPolygon, 100, 5},
        {"the small part goes, the hole stays",
         [parts] { return GeometryCommands::changed(*fromWkt(parts), GeometryCommands::Change::SmallParts, 2); },
         wkbPolygon, 96, 10},
        {"the hole goes too",
         [parts] { return GeometryCommands::changed(*fromWkt(parts), GeometryCommands::Change::SmallParts, 5); },
         wkbPolygon, 100, 5},
        {"nothing is big enough",
         [parts] { return GeometryCommands::changed(*fromWkt(parts), GeometryCommands::Change::SmallParts, 200); },
         wkbNone, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const geometry::GeometryUPtr result = c.run();
        if (c.type == wkbNone) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        const Gauged gauged = gauge(*result);
        // When one part of the multipolygon survives, the result has to be a plain polygon, not a
        // collection of one.
        EXPECT_EQ(gauged.type, c.type);
        EXPECT_TRUE(gauged.valid);
        EXPECT_NEAR(gauged.measure, c.area, 1e-9);
        EXPECT_EQ(gauged.nodes, c.nodes);
    }
}

TEST(GeometryGeneralization, ASharedZigzagBorderStaysSharedAndALineStaysALine)
{
    // The first two outlines follow the same zigzag in opposite directions, straying 0.1 to either
    // side of x = 5, and together fill a 10 by 10 square. Generalizing them separately could open
    // gaps or overlaps, so they are passed in one call.
    const QList<geometry::GeometryPtr> sources = {
        fromWkt("POLYGON ((0 0,5 0,5.1 2,4.9 4,5.1 6,4.9 8,5 10,0 10,0 0))"),
        fromWkt("POLYGON ((5 0,10 0,10 10,5 10,4.9 8,5.1 6,4.9 4,5.1 2,5 0))"),
        fromWkt("LINESTRING (20 0,20.1 5,20 10)"),
    };
    const QList<geometry::GeometryPtr> results = GeometryCommands::generalized(sources, 0.5);
    ASSERT_EQ(results.size(), 3);
    // One result per source in the same order, each of which could be null, so all are checked
    // before use.
    ASSERT_TRUE(results[0] && results[1] && results[2]);
    const Gauged west = gauge(*results[0]), east = gauge(*results[1]), line = gauge(*results[2]);
    EXPECT_EQ(west.type, wkbPolygon);
    EXPECT_EQ(east.type, wkbPolygon);
    EXPECT_NEAR(west.measure + east.measure, 100, 1e-9) << "no gap";
    EXPECT_EQ(west.nodes, 5) << "the border is straight";
    EXPECT_EQ(east.nodes, 5);
    // With false the part outside the cutter is erased, which leaves the intersection of the two
    // results.
    const geometry::GeometryUPtr overlap =
        GeometryCommands::erased(*results[0], {results[1]}, false);
    // Neighbours that meet cleanly may yield null or the shared border as a line. The dimension is
    // tested before the measure, because such a line would measure its length of 10 and look like
    // an overlap.
    EXPECT_TRUE(!overlap || gauge(*overlap).dimension < 2 || gauge(*overlap).measure < 1e-9)
        << "they share their border, no area";
    EXPECT_EQ(line.type, wkbLineString);
    EXPECT_EQ(line.nodes, 2);
}

TEST_F(ObjectCommands, ATargetSplitByAnAreaBecomesTwoRowsWithItsValues)
{
    select({QStringLiteral("A")});
    trigger(QStringLiteral("SetTarget"));
    select({QStringLiteral("A"), QStringLiteral("B")});
    trigger(QStringLiteral("SplitTarget"));
    EXPECT_EQ(table->currentChangeIndex(), 1) << "one step";
    EXPECT_TRUE(commands()->target().isEmpty()) << "the target is gone";
    trigger(QStringLiteral("SaveTables"));
    QList<Row> rows = readRows(path);
    ASSERT_EQ(rows.size(), 4);
    // The piece of A and the cutter B both measure about 40000. Rounding to whole square metres
    // makes them equal despite small differences from the file, and the name then settles the
    // order: A, B, the rest of A, C.
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return std::lround(a.area) != std::lround(b.area) ? a.area < b.area : a.name < b.name;
    });
    EXPECT_EQ(rows[0].name, QStringLiteral("A")) << "the piece inside the cutter";
    EXPECT_NEAR(rows[0].area, 4e4, 1);
    EXPECT_EQ(rows[1].name, QStringLiteral("B"));
    EXPECT_EQ(rows[2].name, QStringLiteral("A"));
    EXPECT_NEAR(rows[2].area, 1e6 - 4e4, 1);
    EXPECT_EQ(rows[3].name, QStringLiteral("C"));
    // Both pieces must carry the target's number as well as its name.
    EXPECT_EQ(rows[0].num, rows[2].num);
}

TEST_F(ObjectCommands, TheSharedNodesCommandAndItsSettingFollowEachOther)
{
    QAction *shared = gui->actionManager()->actionByName(QStringLiteral("ToggleNearlyGeometriesTopology"));
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->isCheckable());
    EXPECT_FALSE(shared->toolTip().isEmpty());
    EXPECT_FALSE(shared->icon().isNull());
    TypedSettings *settings = gui->settings();
    ASSERT_TRUE(settings);
    // Setting both states makes the action change at least once, whatever it was at the start.
    for (bool on : {true, false}) {
        shared->setChecked(on);
        EXPECT_EQ(settings->value(TypedSettings::Key::NearlyGeometriesTopology).toBool(), on);
    }
    // Now the other direction: the setting is written and the action has to follow without being
    // touched.
    settings->setValue(TypedSettings::Key::NearlyGeometriesTopology, true);
    EXPECT_TRUE(shared->isChecked()) << "as the preferences write it";
    settings->setValue(TypedSettings::Key::NearlyGeometriesTopology, false);
    EXPECT_FALSE(shared->isChecked());
}

TEST_F(ObjectCommands, TheTargetIsOutlinedInRedUntilItIsCleared)
{
    // Counts pixels in a grab of the view whose red is strong and whose green and blue are weak.
    // Limits are used instead of one exact colour, and each comparison adds 0 or 1.
    const auto redPixels = [this] {
        const QImage shown = view->grab().toImage();
        int red = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
        return red;
    };
    // The size is fixed before the first count, because the counts are compared with one another
    // across grabs.
    view->resize(400, 300);
    settle();
    const int before = redPixels();
    select({QStringLiteral("A")});
    trigger(QStringLiteral("SetTarget"));
    ASSERT_TRUE(view->findChild<QWidget *>(QStringLiteral("targetOverlay")));
    // The count before the target was set is the baseline, so red that the map may already show
    // does not pass for the outline.
    EXPECT_GT(redPixels(), before + 100) << "the square's outline";
    trigger(QStringLiteral("ClearTarget"));
    settle();
    EXPECT_FALSE(view->findChild<QWidget *>(QStringLiteral("targetOverlay")));
    EXPECT_EQ(redPixels(), before);
}

TEST_F(ObjectCommands, MovedAndTurnedObjectsKeepTheirAreaAndLandWhereAsked)
{
    const cs::LinearUnit unit = view->distanceUnit();
    // Units per metre, the inverse of conversion(): with 1000 metres to the unit it is 0.001, and
    // 500 m become 0.5.
    const double perMetre = unit.isValid() && unit.conversion() > 0 ? 1 / unit.conversion() : 1;
    select({QStringLiteral("C")});
    // The angle is a bearing clockwise from north, so 90 means east: x grows by 500 and y stays.
    ASSERT_TRUE(commands()->offset(*view, 500 * perMetre, 90));
    // The turn is about the object's own centre, so the centre checked below is the one the move
    // alone produced.
    ASSERT_TRUE(commands()->rotate(*view, 45));
    EXPECT_EQ(table->currentChangeIndex(), 2);
    trigger(QStringLiteral("SaveTables"));
    handles::GdalDataset ds(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    ASSERT_TRUE(ds);
    OGRLayerH layer = GDALDatasetGetLayer(ds.get(), 0);
    handles::OgrFeature c;
    // Moving the match into c keeps its feature alive after the loop, which g needs as it is
    // borrowed from it. The emptied handle is then refilled with the next feature.
    for (handles::OgrFeature each{OGR_L_GetNextFeature(layer)}; each; each.reset(OGR_L_GetNextFeature(layer)))
        if (QString::fromUtf8(OGR_F_GetFieldAsString(each.get(), 0)) == QStringLiteral("C"))
            c = std::move(each);
    ASSERT_TRUE(c);
    OGRGeometryH g = OGR_F_GetGeometryRef(c.get());
    // The turned corners land on the MAP file's grid.
    EXPECT_NEAR(OGR_G_Area(g), 1e6, 50);
    // Created here for GDAL to fill, so it is also destroyed here, unlike g, which belongs to its
    // feature.
    OGRGeometryH centre = OGR_G_CreateGeometry(wkbPoint);
    ASSERT_EQ(OGR_G_Centroid(g, centre), OGRERR_NONE);
    // East by 500 m of the square's centre at (5500, 500).
    EXPECT_NEAR(OGR_G_GetX(centre, 0), X0 + 6000, 0.5);
    EXPECT_NEAR(OGR_G_GetY(centre, 0), Y0 + 500, 0.5);
    OGR_G_DestroyGeometry(centre);
    OGREnvelope box;
    OGR_G_GetEnvelope(g, &box);
    // A square turned by 45 degrees is as wide as its diagonal, about 1414.2 m; unturned the box
    // would measure 1000.
    EXPECT_NEAR(box.MaxX - box.MinX, 1000 * M_SQRT2, 0.5) << "turned by 45 degrees";
}

} // namespace
