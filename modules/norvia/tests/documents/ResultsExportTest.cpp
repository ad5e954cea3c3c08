// Results tables become a selection, layers, table windows and a zoom as
// their flags say; the export writes a TAB copy GDAL reads like the source.

#include "DocumentTestSupport.h"

#include <norvia/testing/GdalPeer.h>

#include <norvia/app/MainDataObjectExporter.h>

#include <norvia/Gui.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/ExportFileAction.h>
#include <norvia/gui/Menus.h>
#include <norvia/render/TableLayer.h>

#include <QAction>
#include <QProcess>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Empty is a spatial table without records, which is not the same as Aspatial: it has geometry but
// nothing to select or zoom to.
enum class Data { Spatial, Aspatial, Empty };

// One call of showResultsTable() and its outcome. The map and layer numbers are differences from
// before the call; the table windows are a total.
struct ResultsCase
{
    const char *name;
    // Bits that may be combined, as the cases use them: 1 shows a table window, 2 zooms, 4 adds a
    // layer, and 3 zooms and shows the table.
    int flags;
    Data data;
    // Whether a map of another table is open and active beforehand. Without it there is nothing to
    // add a layer to or to zoom.
    bool activeMap;
    // Expected.
    int selected;
    int newMaps;
    int layersAddedToActive;
    int tableWindows;
    // When false, the active map's centre has to stay exactly where it was.
    bool zoomed;
};

class ResultsTable : public DocumentWindowTest, public ::testing::WithParamInterface<ResultsCase>
{
};

// Opens a file into the catalog without any window and returns its table, or null if nothing was
// added or the object is not a table. It relies on new entries going to the end of the catalog's
// list.
std::shared_ptr<dp::Table> tableOf(MainWindowImpl &impl, const QString &path)
{
    const int before = impl.dataCatalog()->allDataObjectRefs().size();
    EXPECT_TRUE(impl.openFile(path, gui::CatalogOnly));
    const auto refs = impl.dataCatalog()->allDataObjectRefs();
    // Exactly one new entry: if the file had been in the catalog already, last() could belong to
    // another object.
    EXPECT_EQ(refs.size(), before + 1);
    return refs.isEmpty() ? nullptr : std::dynamic_pointer_cast<dp::Table>(refs.last()->dataObject());
}

// An empty copy of first_table written by GDAL's MapInfo driver.
QString emptyTable(const QString &folder, const QString &source)
{
    const QString target = QDir(folder).filePath(QStringLiteral("empty.tab"));
    // ogr2ogr takes the target before the source. The condition matches no record, so the fields
    // and the geometry type are copied but no rows.
    QProcess::execute(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("MapInfo File"), target, source,
                                                  QStringLiteral("-where"), QStringLiteral("joint_field < 0")});
    return target;
}

} // namespace

TEST_P(ResultsTable, FollowsItsFlags)
{
    const ResultsCase &c = GetParam();
    gui::MapView *active = nullptr;
    // second_table is used here because it is not among the results, so a layer added for the
    // results is a new one.
    if (c.activeMap) {
        ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
        settle();
        active = impl()->widgetManager()->activeWidget<gui::MapView>();
        ASSERT_NE(active, nullptr);
    }
    // The empty table is made on the spot, in the test's own data folder, from the same
    // first_table that the spatial cases use.
    const QString path = c.data == Data::Spatial    ? dataFile(QStringLiteral("first_table.tab"))
                         : c.data == Data::Aspatial ? dataFile(QStringLiteral("aspatial-table.tab"))
                                                    : emptyTable(data.path(), dataFile(QStringLiteral("first_table.tab")));
    const auto table = tableOf(*impl(), path);
    ASSERT_NE(table, nullptr);
    // The state is recorded after the results table has been opened and just before the call, so
    // the differences below come from showResultsTable() alone.
    const QPointF centerBefore = active ? active->mapViewport().center() : QPointF();
    const int mapsBefore = viewsOf<gui::MapView>(*windows()).size();
    const int layersBefore = layerCount(active);

    impl()->showResultsTable(table, gui::SelectionFlags(c.flags));
    settle();

    // All records of the results end up selected whatever the flags say: one for first_table, two
    // for the aspatial table, none for the empty one.
    EXPECT_EQ(gui->selectionManager()->selection(table.get()).size(), c.selected);
    EXPECT_EQ(viewsOf<gui::MapView>(*windows()).size() - mapsBefore, c.newMaps);
    EXPECT_EQ(layerCount(active) - layersBefore, c.layersAddedToActive);
    // No difference is needed here: the other files were opened as a map or into the catalog only,
    // so the count starts at zero.
    EXPECT_EQ(viewsOf<gui::TableWindow>(*windows()).size(), c.tableWindows);
    if (active) {
        const QPointF center = active->mapViewport().center();
        if (c.zoomed) {
            // first_table's one point.
            EXPECT_NEAR(center.x(), 0.99, 0.02);
            EXPECT_NEAR(center.y(), 2.0, 0.02);
        } else {
            // An exact comparison, as a map that was not asked to move must not be shifted even
            // slightly.
            EXPECT_EQ(center, centerBefore);
        }
    }
}

// Without flags a spatial result gets a new map, even an empty one, and an aspatial result gets a
// table window. Flag 4 falls back to a new map when none is active, but adds nothing for an
// aspatial table. A zoom to an empty result, or without a map, changes no window.
INSTANTIATE_TEST_SUITE_P(
    Flags, ResultsTable,
    ::testing::Values(
        ResultsCase{"NoFlagsSpatial", 0, Data::Spatial, true, 1, 1, 0, 0, false},
        ResultsCase{"NoFlagsAspatial", 0, Data::Aspatial, true, 2, 0, 0, 1, false},
        ResultsCase{"AddLayerIntoTheActiveMap", 4, Data::Spatial, true, 1, 0, 1, 0, false},
        ResultsCase{"AddLayerWithoutMap", 4, Data::Spatial, false, 1, 1, 0, 0, false},
        ResultsCase{"AddLayerAspatial", 4, Data::Aspatial, true, 2, 0, 0, 0, false},
        ResultsCase{"ShowTable", 1, Data::Spatial, true, 1, 0, 0, 1, false},
        ResultsCase{"Zoom", 2, Data::Spatial, true, 1, 0, 0, 0, true},
        ResultsCase{"ZoomAndTable", 3, Data::Spatial, true, 1, 0, 0, 1, true},
        ResultsCase{"ZoomEmpty", 2, Data::Empty, true, 0, 0, 0, 0, false},
        ResultsCase{"ZoomWithoutMap", 2, Data::Spatial, false, 1, 0, 0, 0, false},
        ResultsCase{"NoFlagsEmptySpatial", 0, Data::Empty, true, 0, 1, 0, 0, false}),
    [](const ::testing::TestParamInfo<ResultsCase> &param) { return std::string(param.param.name); });

namespace {

class Export : public DocumentWindowTest
{
protected:
    // Answers the save dialog with `target` and the open question with `open`.
    void answerExport(const QString &target, int open)
    {
        // The values are captured by copy, because the dialogs ask long after answerExport() has
        // returned. The reply depends on the kind of request: a path for the save dialog, the
        // first row for a list, and the button for the rest.
        dialogs.answer = [target, open](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            if (request.kind == gui::DialogRequest::SaveFile)
                reply.paths = QStringList{target};
            else if (request.kind == gui::DialogRequest::List)
                reply.rows = {0};
            else
                reply.button = open;
            return reply;
        };
    }
    gui::RecentFilesMenu *recentFiles() const
    {
        // The recent files are the menu attached to this action, so the action must exist before
        // the call.
        return qobject_cast<gui::RecentFilesMenu *>(
            gui->actionManager()->actionByName(QStringLiteral("RecentFilesMenu"))->menu());
    }
};

} // namespace

TEST_F(Export, TheOneTableIsWrittenAsATabCopyGdalReadsLikeTheSource)
{
    const QString source = dataFile(QStringLiteral("second_table.tab"));
    ASSERT_TRUE(impl()->openFile(source, gui::CatalogOnly));
    gui::ExportFileAction *action = impl()->makeExportFileAction();
    // The name is not ASCII on purpose: the path has to survive the export, the question's text,
    // the recent files and GDAL.
    const QString target = dataFile(QStringLiteral("копия.tab"));
    // With No the copy is written but not opened, which is why the catalog still holds one object
    // below.
    answerExport(target, QMessageBox::No);
    action->trigger();

    // With a single exportable object there is nothing to choose, so the list must not appear.
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Выберите таблицу")).isEmpty());
    const auto question = dialogs.requestsTitled(QStringLiteral("Экспорт"));
    ASSERT_EQ(question.size(), 1);
    EXPECT_EQ(question.first().text, QStringLiteral("Открыть полученный файл '%1'?").arg(target));
    // The newest file comes first. value(0) gives an empty string for an empty list, so that case
    // fails the check and does not crash.
    EXPECT_EQ(recentFiles()->files().value(0), target);
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 1);

    // Both files are read by GDAL and not by the application, so an error shared by its reader and
    // writer cannot hide itself.
    const GdalFacts from = gdalFacts(source);
    const GdalFacts to = gdalFacts(target);
    EXPECT_EQ(to.features, from.features);
    EXPECT_NEAR(to.extent.left(), from.extent.left(), 1e-6);
    EXPECT_NEAR(to.extent.bottom(), from.extent.bottom(), 1e-6);
    const auto sourceRows = readGdalRows(source);
    const auto targetRows = readGdalRows(target);
    // Both results are optional and are dereferenced below, so a file that GDAL cannot read ends
    // the test here.
    ASSERT_TRUE(sourceRows && targetRows);
    ASSERT_EQ(targetRows->size(), sourceRows->size());
    for (size_t i = 0; i < sourceRows->size(); ++i) {
        // Rows are compared by position: the copy must keep the order of the records as well as
        // their values and geometry.
        EXPECT_EQ((*targetRows)[i].fields, (*sourceRows)[i].fields) << "row " << i;
        EXPECT_EQ((*targetRows)[i].wkt, (*sourceRows)[i].wkt) << "row " << i;
    }
}

TEST_F(Export, AnsweringYesOpensTheCopy)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::CatalogOnly));
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("aspatial-table.tab")), gui::CatalogOnly));
    const QString target = dataFile(QStringLiteral("opened.tab"));
    // The one answer serves the whole test: row 0 in the list of tables, then the target path,
    // then Yes to the question.
    answerExport(target, QMessageBox::Yes);
    // With two objects in the catalog and none passed in, the user is asked, and the answer picks
    // the first row.
    const auto object = impl()->getDataObjectForExport({});
    // Two exportable objects: the choice names them by catalog name.
    const auto choice = dialogs.requestsTitled(QStringLiteral("Выберите таблицу"));
    ASSERT_EQ(choice.size(), 1);
    // first_table was opened first but is listed second, so the list does not follow the order of
    // opening. The catalog name also has an underscore where the file's name has a hyphen.
    EXPECT_EQ(choice.first().items, (QStringList{QStringLiteral("aspatial_table"), QStringLiteral("first_table")}));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name(), QStringLiteral("aspatial_table"));
    ASSERT_TRUE(impl()->execExportDataObject(impl()->makeExportFileAction(), object));
    // The two tables opened at the start and the copy.
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 3);
    // The copy has no geometry, so opening it gives a table window. The originals were opened into
    // the catalog only and have none.
    EXPECT_EQ(viewsOf<gui::TableWindow>(*windows()).size(), 1);
}

TEST_F(Export, NothingExportableAsksNothingAndTheExporterAnswersByWhatWasWritten)
{
    // Drops requests made earlier, so that the check below is about this one call.
    dialogs.requests.clear();
    EXPECT_EQ(impl()->getDataObjectForExport({}), nullptr);
    EXPECT_TRUE(dialogs.requests.isEmpty());

    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::CatalogOnly));
    const auto table = impl()->dataCatalog()->allDataObjectRefs().first()->dataObject();
    gui::ExportFileAction *action = impl()->makeExportFileAction();
    MainDataObjectExporter exporter(impl(), action);
    answerExport(QString(), QMessageBox::No);
    // Without a path from the save dialog nothing can be written, and the exporter reports that
    // with false, not with an exception.
    EXPECT_FALSE(exporter.exportDataObject(table, false));
    answerExport(dataFile(QStringLiteral("kept.tab")), QMessageBox::No);
    EXPECT_TRUE(exporter.exportDataObject(table, false));
    // Both calls passed false as the second argument, and neither led to the question about
    // opening the file, not even after a successful export.
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Экспорт")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dataFile(QStringLiteral("kept.tab"))));
}

TEST_F(Export, OnlyTheFormatsWhoseProviderAcceptsTheDestinationAreOffered)
{
    gui::ExportFileAction *action = impl()->makeExportFileAction();
    // The action builds its filters from the providers it is given, so they have to be set before
    // filters() is read.
    action->setDataProviders(gui->dataProviders());
    // Each filter is cut down to the part in its last brackets: "Tables (*.tab)" would leave
    // "*.tab".
    QStringList suffixes;
    for (const QString &filter : action->filters())
        suffixes << filter.section(QLatin1Char('('), -1).remove(QLatin1Char(')'));
    // TAB tables and shapefiles: GeoJSON, GeoPackage and rasters have no export side.
    EXPECT_TRUE(suffixes.contains(QStringLiteral("*.tab"))) << suffixes.join(';').toStdString();
    // filter() looks for a part of the string, so this finds the shapefile entry even if it lists
    // more suffixes, and checks that it is offered once.
    EXPECT_TRUE(suffixes.filter(QStringLiteral("*.shp")).size() == 1) << suffixes.join(';').toStdString();
    // The short "json" covers both "*.json" and "*.geojson".
    EXPECT_TRUE(suffixes.filter(QStringLiteral("json")).isEmpty()) << suffixes.join(';').toStdString();
    EXPECT_TRUE(suffixes.filter(QStringLiteral("gpkg")).isEmpty()) << suffixes.join(';').toStdString();
    EXPECT_TRUE(suffixes.filter(QStringLiteral("tif")).isEmpty()) << suffixes.join(';').toStdString();
}

// One destination and how the export must end. `written` decides all the checks on the results;
// `throws` separates a refused format from a user who cancelled.
struct ShapefileExportCase
{
    const char *name;
    const char *target;
    // The provider's settings dialog: accepted or cancelled.
    int settings;
    bool written;
    // A refusal arrives as an exception, while a cancelled dialog makes execExportDataObject()
    // return false.
    bool throws;
};

// Derives from Export for recentFiles(). It sets its own dialog answers, because the settings
// dialog needs a reply that answerExport() does not give.
class ShapefileExport : public Export, public ::testing::WithParamInterface<ShapefileExportCase>
{
};

// A shapefile needs its encoding first; a cancelled dialog or a refused file
// is no export, and nothing is offered to open or kept as recent.
TEST_P(ShapefileExport, TheSettingsDialogComesFirstAndOnlyWrittenFilesAreOffered)
{
    const ShapefileExportCase &c = GetParam();
    const QString source = dataFile(QStringLiteral("polygon_without_index.tab"));
    ASSERT_TRUE(impl()->openFile(source, gui::CatalogOnly));
    const auto table = impl()->dataCatalog()->allDataObjectRefs().first()->dataObject();
    const QString target = dataFile(QString::fromLatin1(c.target));
    int settingsAsked = 0;
    // Captures by reference, so the counter can grow and the case can be read. That holds because
    // the export runs while the test body and its variables are alive.
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::SaveFile) {
            reply.paths = QStringList{target};
        } else if (request.kind == gui::DialogRequest::Modal) {
            ++settingsAsked;
            reply.button = c.settings;
        } else {
            reply.button = QMessageBox::No;
        }
        return reply;
    };
    gui::ExportFileAction *action = impl()->makeExportFileAction();
    // How often the settings were asked is not checked for a refused format, since the exception
    // may come before or after that dialog.
    if (c.throws) {
        EXPECT_THROW(impl()->execExportDataObject(action, table), std::exception);
    } else {
        EXPECT_EQ(impl()->execExportDataObject(action, table), c.written);
        // Asked once whether accepted or cancelled: a cancelled dialog must not come back a second
        // time.
        EXPECT_EQ(settingsAsked, 1);
    }
    // Also covers the failures: a cancelled or refused export must leave no file at the target.
    EXPECT_EQ(QFileInfo::exists(target), c.written);
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Экспорт")).size(), c.written ? 1 : 0);
    EXPECT_EQ(recentFiles()->files().contains(target), c.written);
    if (c.written) {
        EXPECT_EQ(gdalFacts(target).features, gdalFacts(source).features);
        // The driver is named, so the file has to open as a shapefile and not as some other format
        // GDAL knows.
        const GdalPeer written(target, GdalAccess::ReadOnly, {QStringLiteral("ESRI Shapefile")});
        const auto sourceRows = readGdalRows(source);
        ASSERT_TRUE(written.isOpen() && sourceRows);
        const auto rows = written.rows();
        ASSERT_EQ(rows.size(), sourceRows->size());
        // Shapefile field names are cut to ten letters: the values are compared;
        // the settings page's default encoding (Cyrillic) has no accented letters.
        const auto values = [](const GdalRow &row) {
            // The values come in the order of the field names, and every letter above 127 becomes
            // "?" on both sides: "Préfecture" turns into "Pr?fecture" in the source and the copy
            // alike.
            QStringList all = row.fields.values();
            for (QString &value : all)
                for (QChar &letter : value)
                    if (letter.unicode() > 127)
                        letter = QLatin1Char('?');
            // Shortened names may sort differently from the full ones, so the values are sorted to
            // make the two lists comparable.
            all.sort();
            return all;
        };
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(values(rows[i]), values((*sourceRows)[i])) << "row " << i;
    }
}

// The cases cover three endings: a written file, a cancelled dialog and an exception. In the last
// the dialog would be accepted, so the destination's format alone is to blame.
INSTANTIATE_TEST_SUITE_P(
    Destinations, ShapefileExport,
    ::testing::Values(ShapefileExportCase{"Written", "communes.shp", QDialog::Accepted, true, false},
                      ShapefileExportCase{"SettingsCancelled", "cancelled.shp", QDialog::Rejected, false, false},
                      ShapefileExportCase{"GeoJsonRefused", "refused.geojson", QDialog::Accepted, false, true}),
    [](const ::testing::TestParamInfo<ShapefileExportCase> &param) { return std::string(param.param.name); });
