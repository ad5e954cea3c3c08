// The sheets of a kit map's layer: shown and hidden one by one, and read
// back from a stored "sheets:" text that covers fewer sheets than the map has.

#include "PanoramaLayer.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

QList<bool> shown(const render::PanoramaLayer &layer)
{
    QList<bool> visible;
    for (const PanoramaSheetInfo &sheet : layer.sheets())
        visible << sheet.visible;
    return visible;
}

} // namespace

TEST(KitLayerSheets, OnlyAnExistingSheetChangesAndAsksForARedraw)
{
    norvia::testing::shippedFactory();
    kit::VectorMap map;
    for (int i = 1; i <= 10; ++i)
        map.sheets.append({QStringLiteral("N-37-%1").arg(i), QStringLiteral("Лист %1").arg(i)});
    map.layers = QStringList{QStringLiteral("Гидрография")};
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("листы.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, map));
    PanoramaDataProvider provider;
    const dp::DataSourcePtr source = provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
    const auto object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    QSignalSpy redraws(&layer, &render::MapItem::redrawNeeded);

    layer.showSheet(11, false);
    layer.showSheet(0, false);
    EXPECT_EQ(redraws.size(), 0);
    EXPECT_FALSE(shown(layer).contains(false));
    layer.showSheet(3, false);
    ASSERT_EQ(redraws.size(), 1);
    EXPECT_EQ(redraws.last().at(1).toInt(), int(render::RedrawVisibility));
    EXPECT_FALSE(shown(layer)[2]);

    // One byte covers sheets 1 to 8: it hides the first and shows the third again; 9 and 10 keep theirs.
    layer.showSheet(10, false);
    layer.loadSublayerOverrides(QStringLiteral("sheets:/g;"));
    EXPECT_EQ(shown(layer), (QList<bool>{false, true, true, true, true, true, true, true, true, false}));
    EXPECT_EQ(redraws.size(), 2) << "loading asks for no redraw";
}
