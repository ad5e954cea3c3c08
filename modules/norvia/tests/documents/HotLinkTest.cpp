// The hot-link tool hands a feature's field value to the hot-link service:
// a workspace, a file (relative to the table's folder) or the name of an
// open table, whose layer joins the clicked map; any other value, a shell
// command among them, is only named in a message.

#include "DocumentTestSupport.h"

#include <norvia/Gui.h>
#include <norvia/app/MainWindowImpl.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/dp/Query.h>
#include <norvia/gui/HotLinkInterface.h>
#include <norvia/gui/HotLinkTool.h>
#include <norvia/gui/MapTools.h>
#include <norvia/render/TableLayer.h>

#include <QMouseEvent>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Drives the hot-link tool against maps opened in a real document window, once by handing values
// straight to its static open call and once by sending it a mouse release. The value test opens
// two tables and saves a workspace first, then compares catalog, layer and map-window counts from
// before and after the call with what its case expects. Both tests read the refusal text from the
// recorded dialog requests, so these are cleared shortly before the action under test. The fixture
// supplies the opened map, the service and the table behind a map's first layer.
class HotLinks : public DocumentWindowTest
{
protected:
    gui::MapView *openMap(const QString &file)
    {
        EXPECT_TRUE(impl()->openFile(dataFile(file), gui::NewWindow));
        settle();
        auto *view = qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
        // A failed cast is passed on as null, so the caller's ASSERT_NE ends the test instead of a
        // crash in here.
        if (view)
            view->waitForRender();
        return view;
    }
    gui::HotLinkInterface *service() const
    {
        // The lookup key comes from the interface's own meta-object, so it follows the type if
        // that is renamed.
        return qobject_cast<gui::HotLinkInterface *>(gui->dependencyContainer()->service(
            QString::fromLatin1(gui::HotLinkInterface::staticMetaObject.className())));
    }
    std::shared_ptr<dp::Table> tableOf(gui::MapView *view) const
    {
        // value(0) gives null for a map without layers, and the cast passes null through, so both
        // lead to a null table.
        auto *layer = qobject_cast<render::TableLayer *>(view->map()->layers().value(0));
        return layer ? layer->table() : nullptr;
    }
};

struct ValueCase
{
    const char *name;
    // "$DATA/" is the tables' folder.
    const char *value;
    bool opened;
    int catalogGrowth;
    int layersAdded;
    int mapWindowsAdded;
};

class HotLinkValues : public HotLinks, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(HotLinkValues, GoOnlyToTheServicesThreeOperations)
{
    const ValueCase &c = GetParam();
    // "first_table" is open too: its name is a data object's.
    gui::MapView *other = openMap(QStringLiteral("first_table.tab"));
    ASSERT_NE(other, nullptr);
    // Saved beside the tables and before the second map opens, so the relative value "linked.mws"
    // can be found from the folder of the clicked layer's table.
    impl()->saveWorkspace(dataFile(QStringLiteral("linked.mws")));
    gui::MapView *map = openMap(QStringLiteral("polygon_without_index.tab"));
    ASSERT_NE(map, nullptr);
    ASSERT_NE(service(), nullptr);
    dialogs.requests.clear();
    // The three counts are taken once both tables are open, so the differences below measure the
    // hot link alone.
    const int objects = impl()->dataCatalog()->allDataObjectRefs().size();
    const int layers = map->map()->layers().size();
    const int maps = viewsOf<gui::MapView>(*windows()).size();
    const QString value = QString::fromUtf8(c.value).replace(QStringLiteral("$DATA/"), QDir(data.path()).path() + '/');

    EXPECT_EQ(gui::HotLinkTool::open(value, *tableOf(map), *map, *service()), c.opened);
    settle();
    EXPECT_EQ(impl()->dataCatalog()->allDataObjectRefs().size() - objects, c.catalogGrowth);
    EXPECT_EQ(map->map()->layers().size() - layers, c.layersAdded);
    // A lower bound, unlike the two exact counts above: the Workspace case needs at least one more
    // map window than before.
    EXPECT_GE(viewsOf<gui::MapView>(*windows()).size() - maps, c.mapWindowsAdded);
    const auto messages = dialogs.requestsTitled(QStringLiteral("Гиперссылка"));
    EXPECT_EQ(messages.size(), c.opened ? 0 : 1);
    if (!c.opened) {
        // On an empty list value(0) yields a default request, so a missing message fails the
        // comparison rather than crashing. The text carries the trimmed value: the two blanks of
        // the Empty case appear as ''.
        EXPECT_EQ(messages.value(0).text,
                  QStringLiteral("Значение '%1' не называет ни файл, ни открытую таблицу").arg(value.trimmed()));
    }
    // This is the file the Shell case's value would create if a shell ever ran it.
    EXPECT_FALSE(QFileInfo::exists(dataFile(QStringLiteral("pwned"))));
}

// RelativeTab and AbsoluteTab name the same file, one with blanks around it, and each adds one
// object to the catalog. OpenTable adds a layer but no object, since first_table is already open.
// The names become part of the test names, so they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Values, HotLinkValues,
    ::testing::Values(ValueCase{"RelativeTab", " second_table.tab ", true, 1, 0, 0},
                      ValueCase{"AbsoluteTab", "$DATA/second_table.tab", true, 1, 0, 0},
                      ValueCase{"Workspace", "linked.mws", true, 0, 0, 1},
                      ValueCase{"OpenTable", "first_table", true, 0, 1, 0},
                      ValueCase{"Unknown", "no_such_thing", false, 0, 0, 0},
                      ValueCase{"MissingFile", "$DATA/missing.tab", false, 0, 0, 0},
                      ValueCase{"Shell", "; touch $DATA/pwned", false, 0, 0, 0},
                      ValueCase{"Url", "file:///etc/passwd", false, 0, 0, 0},
                      ValueCase{"Empty", "  ", false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ValueCase> &param) { return std::string(param.param.name); });

// A click with the tool reads the layer's hot-link field of the feature under it.
TEST_F(HotLinks, AClickOpensTheFeaturesFieldAndALayerWithoutOneSaysSo)
{
    gui::MapView *map = openMap(QStringLiteral("polygon_without_index.tab"));
    ASSERT_NE(map, nullptr);
    auto *layer = qobject_cast<render::TableLayer *>(map->map()->layers().value(0));
    ASSERT_NE(layer, nullptr);
    // A point on a feature, as the widget sees it.
    QPoint inside;
    // Tries every third pixel, row by row, and both loops stop at the first hit. QPoint(0, 0)
    // counts as null, so a hit at the very corner does not end the scan.
    for (int y = 0; y < map->height() && inside.isNull(); y += 3)
        for (int x = 0; x < map->width() && inside.isNull(); x += 3)
            if (!gui::featuresAt(*map, QPoint(x, y), 1).isEmpty())
                inside = QPoint(x, y);
    ASSERT_FALSE(inside.isNull());
    gui::HotLinkTool tool(map, service());
    QMouseEvent release(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);

    dialogs.requests.clear();
    // No hot-link field is set yet; the release still counts as handled although it leads only to
    // a message.
    EXPECT_TRUE(tool.mouseReleaseEvent(&release));
    ASSERT_EQ(dialogs.requestsTitled(QStringLiteral("Гиперссылка")).size(), 1);
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Гиперссылка")).first().text,
              QStringLiteral("У слоя 'polygon_without_index' нет гиперссылки"));

    // The first field: its value names no file or table.
    layer->setHotLink(layer->table()->tableSchema().names().first());
    dialogs.requests.clear();
    // The same tool gets the same event again: the field was set after the tool was made, so it
    // has to be read from the layer at the click.
    EXPECT_TRUE(tool.mouseReleaseEvent(&release));
    const auto named = dialogs.requestsTitled(QStringLiteral("Гиперссылка"));
    ASSERT_EQ(named.size(), 1);
    // Just the start is compared, because the quoted value depends on which feature the scan
    // found.
    EXPECT_TRUE(named.first().text.startsWith(QStringLiteral("Значение '"))) << named.first().text.toStdString();
}

} // namespace
