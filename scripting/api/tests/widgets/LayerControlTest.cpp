// The layer controls scripts make share the program's eight commands, made
// once for the process, and follow the current map view.

#include <norvia/Gui.h>
#include <norvia/gui/LayerControl.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MapViewManager.h>
#include <norvia/gui/Panels.h>
#include <norvia/python/gui/ShadowGui.h>
#include <norvia/python/gui/ShadowWidgets.h>
#include <norvia/render/Map.h>

#include <gtest/gtest.h>

#include <memory>

using norvia::python::gui::ShadowGui;
using norvia::python::gui::ShadowLayerControlWidget;

TEST(ScriptLayerControl, ControlsShareTheEightCommandsMadeOnce)
{
    norvia::Gui gui;
    const ShadowGui shadow(&gui);
    ShadowLayerControlWidget first(&shadow);
    ShadowLayerControlWidget second(&shadow);
    const auto &actions = first.widget()->actionExtensions();
    ASSERT_TRUE(actions);
    // Compares the pointers, not the contents: both widgets must hold the same list, and two equal
    // copies would fail.
    EXPECT_EQ(actions, second.widget()->actionExtensions());
    QStringList ids;
    for (const auto &action : *actions)
        ids << action->actionId();
    EXPECT_EQ(ids.size(), 8);
    // removeDuplicates returns how many entries it removed, so 0 means that the eight ids all
    // differ.
    EXPECT_EQ(ids.removeDuplicates(), 0);

    int activated = 0;
    // Connected before the view becomes current, or the signal would be missed and the count stay
    // 0.
    QObject::connect(&first, &ShadowLayerControlWidget::mapViewActivated, &first, [&activated] { ++activated; });
    // Declared after the Gui and the widgets, so the view is destroyed before them.
    std::unique_ptr<norvia::gui::MapView> view(gui.createMapView(new norvia::render::Map));
    gui.mapViewManager()->setCurrentMapView(view.get());
    EXPECT_EQ(first.widget()->mapView(), view.get());
    EXPECT_EQ(activated, 1);

    const ShadowGui none(nullptr);
    // Without a Gui the constructor itself must throw, so no half-made control is left.
    EXPECT_THROW(ShadowLayerControlWidget{&none}, std::invalid_argument);
}
