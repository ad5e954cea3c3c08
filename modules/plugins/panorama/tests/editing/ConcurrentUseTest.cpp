// One kit map drawn by two views on threads of their own while the GUI
// thread selects, reads features, deletes and takes the deletion back: the
// map's lock keeps every kit call whole (a -DNORVIA_SANITIZE=thread build
// runs this to find what it misses).

#include "PanoramaFeatures.h"
#include "PanoramaLayer.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/KitPeer.h>
#include <norvia/testing/ScopedService.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/dp/Cursor.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/StyleService.h>

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace norvia;
namespace kit = norvia::testing::kit;

TEST(KitConcurrentUse, TwoViewsDrawWhileTheGuiThreadSelectsReadsAndDeletes)
{
    const norvia::testing::ScopedService<render::StyleService> styles;
    norvia::testing::shippedFactory();
    kit::VectorMap map;
    map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
    map.layers = QStringList{QStringLiteral("Гидрография")};
    map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), 0x00FF0000}};
    // A row of ten lakes, 100 m apart.
    for (int i = 0; i < 10; ++i) {
        const int x = 7300000 + i * 100;
        map.objects.push_back({QStringLiteral("POLYGON((%1 6200000,%2 6200000,%2 6200080,%1 6200080,%1 6200000))")
                                   .arg(x)
                                   .arg(x + 80),
                               i + 1, 1, 0, 100, 1, QString(), {QStringLiteral("Номер=%1").arg(i + 1)}});
    }
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("озёра.map"));
    ASSERT_TRUE(kit::writeVectorMap(path, map));
    PanoramaDataProvider provider;
    const dp::DataSourcePtr source = provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
    const auto object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    ASSERT_TRUE(object);
    render::PanoramaLayer first(object, nullptr), second(object, nullptr);
    PanoramaRasterAsVectorExtension extension;

    std::atomic<bool> done{false};
    std::atomic<int> drawn{0}, failed{0};
    const auto view = [&](const render::PanoramaLayer &layer, const QRectF &scene) {
        while (!done) {
            QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            render::MapViewport viewport(QRectF(0, 0, 200, 100), scene, object->coordSystem());
            render::MapContext context(&painter, viewport);
            (layer.render(context) ? drawn : failed)++;
        }
    };
    std::thread one(view, std::cref(first), QRectF(7300000, 6199950, 1000, 500));
    std::thread two(view, std::cref(second), QRectF(7300200, 6199900, 400, 200));

    // The GUI thread's work, over and over while both views draw: the top
    // lake under the polygon selected, read, deleted and brought back.
    const QVector<QPointF> lakes3to5{{7300210, 6200010}, {7300490, 6200010}, {7300490, 6200070}, {7300210, 6200070}};
    const auto round = [&] {
        if (extension.selectInObject(lakes3to5, object->coordSystem(), &first, gui::RasterAsVectorExtension::Replace) != 1)
            return false;
        const dp::CursorPtr selected = extension.selectionAsCursor(&first);
        if (!selected || !selected->moveNext() || selected->item()->id().toInt() != 5 || selected->moveNext())
            return false;
        if (!extension.deleteSelection(&first))
            return false;
        dp::TableSchema schema;
        quint64 left = 0;
        if (!extension.layerAsCursor(object, 0, schema, &left) || left != 9)
            return false;
        return extension.rollBack(&second, extension.currentChangeIndex(&second));
    };
    int rounds = 0;
    bool sound = true;
    while (sound && (rounds < 20 || drawn < 20) && rounds < 2000) {
        sound = round();
        ++rounds;
    }
    done = true;
    one.join();
    two.join();
    EXPECT_TRUE(sound) << "round " << rounds;
    EXPECT_GE(drawn, 20);
    EXPECT_EQ(failed, 0);
    // Every deletion was taken back, as the file shows.
    const QMap<int, kit::PeerRow> stored = kit::peerObjects(path);
    ASSERT_EQ(stored.size(), 10);
    for (const kit::PeerRow &row : stored)
        EXPECT_EQ(row.value(QStringLiteral("deleted")).toStdString(), "0");
}
