// A layer added to the active map: a system the map cannot carry it into is
// asked about, naming both; one it can is added silently.

#include "DocumentTestSupport.h"

#include <norvia/Gui.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/render/Layer.h>

#include <QMessageBox>

using namespace norvia;
using namespace norvia::testing;

namespace {

// A copy of a table in another system, written by GDAL's ogr2ogr.
QString reprojected(const QString &tab, const QString &target, const QString &srs)
{
    QProcess convert;
    convert.start(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("MapInfo File"), QStringLiteral("-t_srs"),
                                              srs, target, tab});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        ADD_FAILURE() << convert.readAllStandardError().constData();
    return target;
}

struct SystemCase
{
    const char *name;
    const char *mapTable;
    // Empty: polygon_without_index carried into EPSG:4326.
    const char *addedTable;
    int answer;
    // Expected.
    bool asked;
    bool mapTakesTheLayers;
    bool warned;
};

class LayerSystems : public DocumentWindowTest, public ::testing::WithParamInterface<SystemCase>
{
};

} // namespace

TEST_P(LayerSystems, TheQuestionNamesBothSystemsAndNoLeavesTheLayerUndrawn)
{
    const SystemCase &c = GetParam();
    ASSERT_TRUE(impl()->openFile(dataFile(QString::fromLatin1(c.mapTable)), gui::NewWindow));
    settle();
    auto *view = viewsOf<gui::MapView>(*windows()).value(0);
    ASSERT_NE(view, nullptr);
    const cs::CoordSystemPtr before = view->viewport()->coordSystem();
    ASSERT_NE(before, nullptr);
    const QString added = *c.addedTable
                              ? dataFile(QString::fromLatin1(c.addedTable))
                              : reprojected(dataFile(QStringLiteral("polygon_without_index.tab")),
                                            dataFile(QStringLiteral("communes_wgs84.tab")), QStringLiteral("EPSG:4326"));
    dialogs.answer = [&c](const gui::DialogRequest &) {
        gui::DialogAnswer reply;
        reply.button = c.answer;
        return reply;
    };
    NotificationLog notifications;
    ASSERT_TRUE(impl()->openFile(added, gui::ActiveWindow));
    settle();

    ASSERT_EQ(layerCount(view), 2) << "the layer joins the map in every case";
    render::Layer *layer = view->map()->layers().first();
    const auto questions = dialogs.requestsTitled(QStringLiteral("Координатная система"));
    ASSERT_EQ(questions.size(), c.asked ? 1 : 0);
    if (c.asked) {
        EXPECT_TRUE(questions.first().text.contains(layer->coordSystem()->description().isEmpty()
                                                        ? layer->coordSystem()->prjStr()
                                                        : layer->coordSystem()->description()))
            << questions.first().text.toStdString();
        EXPECT_TRUE(questions.first().text.contains(before->description().isEmpty() ? before->prjStr()
                                                                                    : before->description()))
            << questions.first().text.toStdString();
    }
    const cs::CoordSystemPtr shown = view->viewport()->coordSystem();
    EXPECT_EQ(gui::MapView::isTransformable(layer->coordSystem(), shown), c.mapTakesTheLayers || !c.asked);
    EXPECT_EQ(notifications.titled(QStringLiteral("Слой не показан")).size(), c.warned ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, LayerSystems,
    ::testing::Values(
        SystemCase{"EarthIntoNonEarthSwitched", "all_geoms.tab", "polygon_without_index.tab", QMessageBox::Yes, true, true, false},
        SystemCase{"EarthIntoNonEarthKept", "all_geoms.tab", "polygon_without_index.tab", QMessageBox::No, true, false, true},
        SystemCase{"NonEarthIntoEarthKept", "polygon_without_index.tab", "all_geoms.tab", QMessageBox::No, true, false, true},
        SystemCase{"EarthIntoOtherEarth", "polygon_without_index.tab", "", QMessageBox::No, false, true, false}),
    [](const ::testing::TestParamInfo<SystemCase> &param) { return std::string(param.param.name); });
