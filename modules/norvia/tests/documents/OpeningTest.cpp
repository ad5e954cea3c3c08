// Files open through the registered providers into map and table windows
// as the open mode says, with the layer GDAL would read.

#include "DocumentTestSupport.h"

#include <norvia/DefaultSettingsList.h>
#include <norvia/TypedSettings.h>
#include <norvia/gui/ActionManager.h>
#include <norvia/gui/Menus.h>
#include <norvia/render/TableLayer.h>

#include <QAction>
#include <QFile>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Opens files by path and checks where they land: catalog, map windows, table windows and the mode
// stored afterwards. A table of cases feeds one parameterised test, which sets up the windows each
// case starts from, scripts the answer to the question, opens the file and compares the layer with
// what GDAL reads from it. The plain tests below cover refused files, a table opened twice and the
// list of recent files.
enum class Before { Nothing, MapActive, TableActive };
// None also means that no question may appear at all; the other three expect exactly one.
enum class Answer { None, NewWindow, ActiveWindow, Close };

// One row of the case table: the starting state and the scripted answer first, then the expected
// result. The rows are filled by position, so the order of the fields must match them.
struct OpeningCase
{
    const char *name;
    const char *file;
    // A plain number that the test casts to the open mode; a value may combine several flags.
    int mode;
    Before before;
    Answer answer;
    bool applyForAll;
    // Expected afterwards.
    int catalog;
    // Counts windows over the whole workspace, including those opened to set up the case.
    int maps;
    int tables;
    // Layers of the active map window, including the one that was there before; 0 where a table
    // window or nothing is active.
    int layersInActive;
    bool editable;
    // 64 except where an answer was given for all files: 33 and 34 are modes 1 and 2 with 32
    // added, and 96 is 64 with 32 added.
    int storedMode;
};

class Opening : public DocumentWindowTest, public ::testing::WithParamInterface<OpeningCase>
{
};

} // namespace

TEST_P(Opening, LandsWhereTheModeSays)
{
    const OpeningCase &c = GetParam();
    // TableActive passes through here too, so it starts with a map window as well as the table
    // window. That is why its row expects two maps after a new one has opened.
    if (c.before != Before::Nothing) {
        ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
    }
    if (c.before == Before::TableActive) {
        ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("aspatial-table.tab")), gui::TableOnly));
    }
    settle();
    // Taken after the set-up, so the expected catalog number is the increase caused by this one
    // file.
    const int catalogBefore = impl()->dataCatalog()->allDataObjectRefs().size();
    // Drops the requests of the set-up, so that only those of the tested call are counted.
    dialogs.requests.clear();
    dialogs.answer = [&c](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.title == QStringLiteral("Открытие данных")) {
            // Button 1 is a new window, 2 the active one; Close, and also None, gives 0 as the
            // title-bar button does.
            reply.button = c.answer == Answer::NewWindow ? 1 : c.answer == Answer::ActiveWindow ? 2 : 0;
            reply.checked = c.applyForAll;
        }
        return reply;
    };
    const QString path = dataFile(QString::fromUtf8(c.file));
    ASSERT_TRUE(impl()->openFile(path, gui::OpenModeType(c.mode)));
    settle();

    // Where None is set, the mode or the lack of a map to choose has to settle the place without
    // asking.
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Открытие данных")).size(), c.answer == Answer::None ? 0 : 1);
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size() - catalogBefore, c.catalog);
    const auto maps = viewsOf<gui::MapView>(*windows());
    const auto tables = viewsOf<gui::TableWindow>(*windows());
    EXPECT_EQ(maps.size(), c.maps);
    EXPECT_EQ(tables.size(), c.tables);
    EXPECT_EQ(impl()->getTypeShowOpen(), c.storedMode);

    // GDAL reads the same file separately, and its feature count and extent serve as the measure
    // for the layer.
    const GdalFacts gdal = gdalFacts(path);
    auto *active = impl()->widgetManager()->activeWidget<gui::MapView>();
    EXPECT_EQ(layerCount(active), c.layersInActive);
    // The layer of the opened table, wherever it went.
    const auto opened = impl()->dataCatalog()->allDataObjectRefs().last()->dataObject();
    render::TableLayer *layer = nullptr;
    gui::MapView *holder = nullptr;
    // All maps are searched, not just the active one, so a layer that landed in the wrong window
    // is found and then fails the holder check.
    for (gui::MapView *view : maps)
        for (render::Layer *candidate : view->map()->layers())
            if (auto *tableLayer = qobject_cast<render::TableLayer *>(candidate); tableLayer && tableLayer->table() == opened) {
                layer = tableLayer;
                holder = view;
            }
    // A closed question needs its own condition: the active map still has one layer there, but it
    // belongs to second_table. The aspatial table has no layer in any mode.
    const bool layerExpected = c.layersInActive > 0 && c.answer != Answer::Close && opened->isSpatial();
    ASSERT_EQ(layer != nullptr, layerExpected);
    if (layer) {
        EXPECT_EQ(holder, active);
        EXPECT_EQ(qint64(layer->table()->count(dp::QuerySelectAll())), gdal.features);
        // Within one cell of the file's integer grid.
        const QRectF bounds = layer->boundingRect();
        EXPECT_NEAR(bounds.left(), gdal.extent.left(), 0.015);
        EXPECT_NEAR(bounds.right(), gdal.extent.right(), 0.015);
        EXPECT_NEAR(bounds.top(), gdal.extent.top(), 0.015);
        EXPECT_NEAR(bounds.bottom(), gdal.extent.bottom(), 0.015);
        // Checks both directions: the layer must be the editable one where the row says so and
        // must not be elsewhere.
        EXPECT_EQ(active->map()->editableLayer() == layer, c.editable);
        EXPECT_TRUE(active->windowTitle().startsWith(layer->name())) << active->windowTitle().toStdString();
    }
    // Left out for TableActive, because the table window there shows aspatial-table from the
    // set-up and not the file under test.
    if (c.tables > 0 && c.before != Before::TableActive) {
        gui::TableWindow *table = tables.last();
        EXPECT_EQ(qint64(table->model()->rowCount()), gdal.features);
    }
}

// Spatial first_table.tab (one point) and aspatial-table.tab by every mode.
INSTANTIATE_TEST_SUITE_P(
    Modes, Opening,
    ::testing::Values(
        OpeningCase{"NewWindow", "first_table.tab", 1, Before::Nothing, Answer::None, false, 1, 1, 0, 1, false, 64},
        OpeningCase{"NewWindowBesideAMap", "first_table.tab", 1, Before::MapActive, Answer::None, false, 1, 2, 0, 1, false, 64},
        OpeningCase{"ActiveWindow", "first_table.tab", 2, Before::MapActive, Answer::None, false, 1, 1, 0, 2, false, 64},
        OpeningCase{"ActiveWindowWithoutMap", "first_table.tab", 2, Before::Nothing, Answer::None, false, 1, 1, 0, 1, false, 64},
        OpeningCase{"TableOnly", "first_table.tab", 8, Before::Nothing, Answer::None, false, 1, 0, 1, 0, false, 64},
        OpeningCase{"CatalogOnly", "first_table.tab", 16, Before::Nothing, Answer::None, false, 1, 0, 0, 0, false, 64},
        OpeningCase{"CatalogOnlyForAll", "first_table.tab", 48, Before::Nothing, Answer::None, false, 1, 0, 0, 0, false, 64},
        OpeningCase{"AskEditableWithoutMaps", "first_table.tab", 192, Before::Nothing, Answer::None, false, 1, 1, 0, 1, true, 64},
        OpeningCase{"AskWithoutMaps", "first_table.tab", 64, Before::Nothing, Answer::None, false, 1, 1, 0, 1, false, 64},
        OpeningCase{"AskWhileATableIsActive", "first_table.tab", 64, Before::TableActive, Answer::None, false, 1, 2, 1, 1, false, 64},
        OpeningCase{"AskAnsweredNew", "first_table.tab", 64, Before::MapActive, Answer::NewWindow, false, 1, 2, 0, 1, false, 64},
        OpeningCase{"AskAnsweredActive", "first_table.tab", 64, Before::MapActive, Answer::ActiveWindow, false, 1, 1, 0, 2, false, 64},
        OpeningCase{"AskAnsweredActiveForAll", "first_table.tab", 64, Before::MapActive, Answer::ActiveWindow, true, 1, 1, 0, 2, false, 34},
        OpeningCase{"AskAnsweredNewForAll", "first_table.tab", 64, Before::MapActive, Answer::NewWindow, true, 1, 2, 0, 1, false, 33},
        OpeningCase{"AskClosed", "first_table.tab", 64, Before::MapActive, Answer::Close, false, 1, 1, 0, 1, false, 64},
        OpeningCase{"AskClosedForAll", "first_table.tab", 64, Before::MapActive, Answer::Close, true, 1, 1, 0, 1, false, 96},
        OpeningCase{"AspatialNewWindow", "aspatial-table.tab", 1, Before::Nothing, Answer::None, false, 1, 0, 1, 0, false, 64},
        OpeningCase{"AspatialAsk", "aspatial-table.tab", 64, Before::MapActive, Answer::None, false, 1, 1, 1, 0, false, 64},
        OpeningCase{"AspatialCatalogOnly", "aspatial-table.tab", 16, Before::Nothing, Answer::None, false, 1, 0, 0, 0, false, 64}),
    [](const ::testing::TestParamInfo<OpeningCase> &param) { return std::string(param.param.name); });

TEST_F(DocumentWindowTest, MissingAndUnknownFilesAreRefusedWithTheirBox)
{
    const QString missing = dataFile(QStringLiteral("nowhere.tab"));
    EXPECT_FALSE(impl()->openFile(missing, gui::NewWindow));
    const QString unknown = dataFile(QStringLiteral("notes.nothing"));
    QFile file(unknown);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no provider takes this");
    // Closed before opening, so the text is on disk when the file is examined.
    file.close();
    EXPECT_FALSE(impl()->openFile(unknown, gui::NewWindow));
    // One box for each refused file and nothing more: a single path brings no summary box.
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[0].title, QStringLiteral("Файл не открыт"));
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("Файл не найден %1").arg(missing));
    EXPECT_EQ(dialogs.requests[1].title, QStringLiteral("Файл не открыт"));
    EXPECT_EQ(dialogs.requests[1].text, QStringLiteral("Неизвестный тип файла '%1'").arg(unknown));
    EXPECT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());
}

TEST_F(DocumentWindowTest, ATableOpenedTwiceStaysOneObjectAndIsShownAgain)
{
    NotificationLog notifications;
    const QString path = dataFile(QStringLiteral("first_table.tab"));
    ASSERT_TRUE(impl()->openFile(path, gui::NewWindow));
    ASSERT_TRUE(impl()->openFile(path, gui::NewWindow));
    settle();
    ASSERT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 1);
    const auto again = notifications.titled(QStringLiteral("Повторное открытие данных"));
    // The first opening is silent; only the second finds the table already in the catalog.
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.first().text(), QStringLiteral("Объекты данных из 'first_table.tab' уже открыты"));
    // The object already open is placed again: two windows over one table.
    const auto maps = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(maps.size(), 2);
    const auto table = impl()->dataCatalog()->allDataObjectRefs().first()->dataObject();
    // Comparing the pointers shows that both windows share one table and not two copies with equal
    // content.
    for (gui::MapView *view : maps)
        EXPECT_EQ(qobject_cast<render::TableLayer *>(view->map()->layers().first())->table(), table);
}

TEST_F(DocumentWindowTest, AnOpenedFileReachesTheRecentFilesAndSurvivesARestart)
{
    const QString path = dataFile(QStringLiteral("first_table.tab"));
    ASSERT_TRUE(impl()->openFile(path, gui::NewWindow));
    QAction *action = gui->actionManager()->actionByName(QStringLiteral("RecentFilesMenu"));
    ASSERT_NE(action, nullptr);
    auto *menu = qobject_cast<gui::RecentFilesMenu *>(action->menu());
    ASSERT_NE(menu, nullptr);
    // The newest file stands first. On an empty list value(0) gives an empty string, so the check
    // fails without reading out of range.
    EXPECT_EQ(menu->files().value(0), QFileInfo(path).absoluteFilePath());

    // Plays a restart by taking the whole window down and building it anew within one test.
    // Pointers taken before this must not be used afterwards, so the action is looked up again.
    TearDown();
    SetUp();
    action = gui->actionManager()->actionByName(QStringLiteral("RecentFilesMenu"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(qobject_cast<gui::RecentFilesMenu *>(action->menu())->files().value(0),
              QFileInfo(path).absoluteFilePath());
}
