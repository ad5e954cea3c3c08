// The table window's column commands on a TAB table in Lambert-93 written by
// GDAL: three rows without geometry, a name of five characters, a count and
// two numbers holding degrees. GDAL reads what "SaveTables" wrote; the
// points are compared with OGR's own transformation of the degrees.

#include "DocumentTestSupport.h"

#include <norvia/app/TableCommands.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/OrvexButton.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/render/TableLayer.h>
#include <norvia/cs/OrvexFactory.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

#include <ogr_srs_api.h>

#include <cmath>

using namespace norvia;
using namespace norvia::testing;

namespace {

// One row to write. A longitude or latitude left out leaves its field unset in the feature, which
// is not the same as writing 0.
struct Source
{
    const char *name;
    int count;
    std::optional<double> lon, lat;
};

// Returns void because the ASSERT macros of gtest need a void function. The field order name,
// count, lon, lat fixes the indices 0 to 3 used below, and readSaved() relies on the first two.
void writeRows(const QString &path, const QList<Source> &rows)
{
    GDALAllRegister();
    handles::GdalDataset ds(GDALCreate(GDALGetDriverByName("MapInfo File"), path.toUtf8().constData(), 0, 0, 0,
                                       GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 2154);
    // wkbUnknown declares no particular geometry type, so the rows can be written without geometry
    // here and still be given points later by createPoints().
    OGRLayerH layer = GDALDatasetCreateLayer(ds.get(), "rows", srs, wkbUnknown, nullptr);
    // OSRRelease() gives back this function's reference; the layer does not depend on it.
    OSRRelease(srs);
    const struct
    {
        const char *name;
        OGRFieldType type;
        int width;
    } fields[] = {{"name", OFTString, 5}, {"count", OFTInteger, 0}, {"lon", OFTReal, 0}, {"lat", OFTReal, 0}};
    for (const auto &field : fields) {
        OGRFieldDefnH definition = OGR_Fld_Create(field.name, field.type);
        // The width 5 is what the refusal of a long text rests on: "three" just fits, "sixsix"
        // with six characters does not. A width of 0 sets no limit of its own.
        OGR_Fld_SetWidth(definition, field.width);
        OGR_L_CreateField(layer, definition, TRUE);
        // OGR_L_CreateField() works from a copy of the definition, so the caller still has to free
        // its own.
        OGR_Fld_Destroy(definition);
    }
    for (const Source &row : rows) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(feature, 0, row.name);
        OGR_F_SetFieldInteger(feature, 1, row.count);
        if (row.lon)
            OGR_F_SetFieldDouble(feature, 2, *row.lon);
        if (row.lat)
            OGR_F_SetFieldDouble(feature, 3, *row.lat);
        ASSERT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
}

// A row as GDAL reads it back. The count is kept as text so that it can be compared directly with
// the strings of the test cases; the point is empty for a row without point geometry.
struct Saved
{
    QString name;
    QString count;
    std::optional<QPointF> point;
};

// A file that does not open, or has no layer, gives an empty list instead of a failure. Callers
// must therefore check the size before they index the rows.
QList<Saved> readSaved(const QString &path)
{
    QList<Saved> rows;
    handles::GdalDataset ds(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    OGRLayerH layer = ds ? GDALDatasetGetLayer(ds.get(), 0) : nullptr;
    if (!layer)
        return rows;
    // The handle is declared in the loop condition, so a null feature, which OGR returns after the
    // last row, ends the loop.
    while (handles::OgrFeature feature{OGR_L_GetNextFeature(layer)}) {
        Saved row{QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), 0)),
                  QString::fromUtf8(OGR_F_GetFieldAsString(feature.get(), 1)), std::nullopt};
        // wkbFlatten() drops the Z and M flags from the type, so a point with a height counts as a
        // point as well. A missing geometry or one of another type leaves the point empty.
        if (OGRGeometryH g = OGR_F_GetGeometryRef(feature.get()); g && wkbFlatten(OGR_G_GetGeometryType(g)) == wkbPoint)
            row.point = QPointF(OGR_G_GetX(g, 0), OGR_G_GetY(g, 0));
        rows.append(row);
    }
    return rows;
}

// Lambert-93 of the degrees, as OGR gives it.
QPointF lambert(double lon, double lat)
{
    OGRSpatialReferenceH wgs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(wgs, 4326);
    // EPSG defines 4326 with latitude first. The traditional order makes OGR take x as longitude
    // and y as latitude; without it 2.35, 48.85 would be read as latitude 2.35.
    OSRSetAxisMappingStrategy(wgs, OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReferenceH l93 = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(l93, 2154);
    OSRSetAxisMappingStrategy(l93, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(wgs, l93);
    double x = lon, y = lat;
    // Transforms in place: x and y go in as degrees and come out as metres.
    OCTTransform(transform, 1, &x, &y, nullptr);
    OCTDestroyCoordinateTransformation(transform);
    OSRRelease(wgs);
    OSRRelease(l93);
    return {x, y};
}

// Each test calls open() to get a file, its table and an active table window. It then works on the
// table directly or through trigger(), and reads the saved file back with readSaved().
class TableCommandsTest : public DocumentWindowTest
{
protected:
    // The rows in a new file, shown in a table window of their own, active.
    void open(const QList<Source> &rows, const QString &name = QStringLiteral("rows.tab"))
    {
        path = dataFile(name);
        writeRows(path, rows);
        ASSERT_TRUE(impl()->openFile(path, gui::NewWindow));
        settle();
        // What openFile() activated may be a map or a table window, so the table is taken from
        // whichever is there. value(0) gives null for a map without layers, where at(0) would not
        // be allowed.
        auto *map = gui->widgetManagerService()->activeWidget<gui::MapView>();
        auto *layer = map ? qobject_cast<render::TableLayer *>(map->map()->layers().value(0)) : nullptr;
        auto *shown = gui->widgetManagerService()->activeWidget<gui::TableWindow>();
        // The cast gives null for a table that is not transactional, and the assertion below then
        // stops the set-up.
        table = std::dynamic_pointer_cast<dp::TransactionalTable>(layer ? layer->table()
                                                                         : shown ? shown->table() : nullptr);
        ASSERT_TRUE(table);
        // The window shows the same table object that the test holds, so commands run on the
        // window and calls made through the member "table" change the same data.
        rowsWindow = gui->createTableWindow(table);
        windows()->addSubWindow(rowsWindow);
        impl()->setActiveSubWindow(rowsWindow);
        settle();
        ASSERT_EQ(gui->widgetManagerService()->activeWidget(), rowsWindow);
    }

    // Runs a command as a menu would. Triggering a disabled QAction does nothing and reports
    // nothing, so being enabled is asserted first.
    void trigger(const QString &id)
    {
        QAction *command = gui->actionManager()->actionByName(id);
        ASSERT_TRUE(command) << id.toStdString();
        ASSERT_TRUE(command->isEnabled()) << id.toStdString();
        EXPECT_FALSE(command->toolTip().isEmpty());
        EXPECT_FALSE(command->icon().isNull());
        command->trigger();
        settle();
    }

    // The ids come in cursor order. The column test takes the first two as the first two rows
    // written, so it relies on the cursor keeping the order of the file.
    QList<dp::FeatureId> ids() const
    {
        QList<dp::FeatureId> all;
        const dp::CursorPtr cursor = table->select(dp::QuerySelectAll({QStringLiteral("name")}));
        while (cursor->moveNext())
            all.append(cursor->item()->id());
        return all;
    }

    QString path;
    gui::TableWindow *rowsWindow = nullptr;
    std::shared_ptr<dp::TransactionalTable> table;
};

// "three" fills the five characters of the name field exactly, so one character more is already
// too long.
const QList<Source> Three = {{"one", 1, 2.35, 48.85}, {"two", 2, 5.37, 43.3}, {"three", 3, -1.55, 47.2}};

TEST_F(TableCommandsTest, AColumnTakesAValueOrAnotherColumnAndAValueThatDoesNotFitChangesNothing)
{
    // In the source the first member is a literal value and the second the name of a column to
    // copy from; with both empty the field is cleared. Empty lists of names and counts mark a case
    // that must be refused.
    const struct
    {
        const char *what;
        const char *column;
        TableCommands::ColumnSource source;
        bool selectedOnly; // the first two rows
        QStringList names, counts; // empty: refused
    } cases[] = {
        {"a number for all rows", "count", {QStringLiteral("7"), {}}, false, {"one", "two", "three"}, {"7", "7", "7"}},
        {"another column for the chosen rows", "name", {{}, QStringLiteral("count")}, true, {"1", "2", "three"},
         {"1", "2", "3"}},
        {"no value clears", "count", {{}, {}}, false, {"one", "two", "three"}, {"0", "0", "0"}},
        {"a word into a number", "count", {QStringLiteral("many"), {}}, false, {}, {}},
        {"a text longer than the field", "name", {QStringLiteral("sixsix"), {}}, false, {}, {}},
        {"an integer too large", "count", {QStringLiteral("5000000000"), {}}, false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The pointer difference is the index of the case, so the files are called rows0.tab to
        // rows5.tab and no case writes over the file of an earlier one, whose window is still
        // open.
        open(Three, QStringLiteral("rows%1.tab").arg(&c - cases));
        const QList<dp::FeatureId> all = ids();
        ASSERT_EQ(all.size(), 3);
        const int before = table->currentChangeIndex();
        bool refused = false;
        try {
            // An empty list of ids stands for all rows; the chosen rows are the first two.
            // Refusals arrive as std::invalid_argument and must name the column. "5000000000" is
            // one because it lies above 2147483647, the largest 32-bit integer.
            TableCommands::updateColumn(*table, c.selectedOnly ? all.mid(0, 2) : QList<dp::FeatureId>(),
                                        QString::fromLatin1(c.column), c.source);
        } catch (const std::invalid_argument &error) {
            refused = true;
            EXPECT_TRUE(QString::fromStdString(error.what()).contains(QString::fromLatin1(c.column))) << error.what();
        }
        EXPECT_EQ(refused, c.names.isEmpty());
        // A refused case is not saved, so the file alone could not show a half-made change in
        // memory. The change index can: it moves by one for an update of three rows, and by
        // nothing for a refusal.
        EXPECT_EQ(table->currentChangeIndex(), before + (refused ? 0 : 1)) << "one step or none";
        if (!refused)
            trigger(QStringLiteral("SaveTables"));
        const QList<Saved> saved = readSaved(path);
        ASSERT_EQ(saved.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(saved[i].name, refused ? QString::fromLatin1(Three[i].name) : c.names[i]) << i;
            EXPECT_EQ(saved[i].count, refused ? QString::number(Three[i].count) : c.counts[i]) << i;
        }
    }
}

TEST_F(TableCommandsTest, TheDialogUpdatesTheSelectedRowsOfTheWindow)
{
    open(Three);
    // The second row, index 1. The dialog is expected to notice the selection and to start with
    // "selectedRows" checked, which the answer below verifies without setting it.
    rowsWindow->tableView()->selectRow(1);
    // Called while the dialog is open, which is why its fields can be found and filled here.
    // Requests of another kind get the default answer.
    dialogs.answer = [this](const gui::DialogRequest &request) {
        gui::DialogAnswer answer;
        auto *dialog = window->findChild<QDialog *>(QStringLiteral("ColumnUpdateDialog"));
        if (request.kind != gui::DialogRequest::Modal || !dialog)
            return answer;
        dialog->findChild<QComboBox *>(QStringLiteral("column"))->setCurrentText(QStringLiteral("count"));
        EXPECT_TRUE(dialog->findChild<QRadioButton *>(QStringLiteral("selectedRows"))->isChecked());
        dialog->findChild<QLineEdit *>(QStringLiteral("value"))->setText(QStringLiteral("42"));
        answer.button = QDialog::Accepted;
        return answer;
    };
    trigger(QStringLiteral("ColumnUpdate"));
    trigger(QStringLiteral("SaveTables"));
    const QList<Saved> saved = readSaved(path);
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].count, QStringLiteral("1"));
    EXPECT_EQ(saved[1].count, QStringLiteral("42"));
    EXPECT_EQ(saved[2].count, QStringLiteral("3"));
}

TEST_F(TableCommandsTest, EachRowGetsAPointOfItsDegreesAndTheRowsWithoutOneAreCounted)
{
    // A TAB file keeps no empty numbers: the rows skipped lie beyond the poles.
    open({{"one", 1, 2.35, 48.85}, {"south", 2, 5.37, -91}, {"three", 3, -1.55, 47.2}, {"north", 4, 2, 95}});
    const cs::CoordSystemPtr degrees = cs::OrvexFactory::defaultOrvexFactory()->LatLongCoordSystem();
    // Latitudes -91 and 95 lie outside -90 to 90, so two of the four rows get a point and two are
    // skipped; the counts must add up to the rows. All points together make one change step.
    const TableCommands::PointsMade made =
        TableCommands::createPoints(*table, QStringLiteral("lon"), QStringLiteral("lat"), degrees, nullptr);
    EXPECT_EQ(made.made, 2);
    EXPECT_EQ(made.skipped, 2);
    EXPECT_EQ(table->currentChangeIndex(), 1);
    trigger(QStringLiteral("SaveTables"));
    const QList<Saved> saved = readSaved(path);
    ASSERT_EQ(saved.size(), 4);
    const struct
    {
        int row;
        double lon, lat;
    } points[] = {{0, 2.35, 48.85}, {2, -1.55, 47.2}};
    // The rows with valid degrees are 0 and 2, so a point put on the wrong row would show here as
    // well as a wrong coordinate.
    for (const auto &p : points) {
        SCOPED_TRACE(p.row);
        ASSERT_TRUE(saved[p.row].point);
        const QPointF expected = lambert(p.lon, p.lat);
        // The MAP file's grid keeps coordinates to a few millimetres here.
        EXPECT_NEAR(saved[p.row].point->x(), expected.x(), 0.05);
        EXPECT_NEAR(saved[p.row].point->y(), expected.y(), 0.05);
    }
    EXPECT_FALSE(saved[1].point);
    EXPECT_FALSE(saved[3].point);
}

TEST_F(TableCommandsTest, PointsNeedTwoNumberColumns)
{
    open(Three);
    // Wrong twice over: "name" holds text and "nothing" is no column. The index checked afterwards
    // shows that no change step was left behind by the failed call.
    EXPECT_THROW(TableCommands::createPoints(*table, QStringLiteral("name"), QStringLiteral("nothing"), nullptr, nullptr),
                 std::invalid_argument);
    EXPECT_EQ(table->currentChangeIndex(), 0);
}

} // namespace
