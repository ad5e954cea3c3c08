#pragma once
// A user's drawing session: an offscreen map view in UTM zone 33N over an
// editable TAB layer our provider made in a scratch folder; the objects the
// tools hand over are saved into that table, which GDAL and our reader then open.

#include "../../../tests/create/CreateSupport.h"
#include "../../../tests/rewrite/RewriteSupport.h"

#include <norvia/gui/MapView.h>
#include <norvia/gui/Tool.h>
#include <norvia/render/Map.h>
#include <norvia/render/TableLayer.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace norvia::testing {

inline geometry::GeometryPtr geometryOf(const dp::FeaturePtr &feature)
{
    return std::dynamic_pointer_cast<geometry::Geometry>(
        feature->getAttribute(QStringLiteral("object")).value<std::shared_ptr<serialization::Serializable>>());
}

// A point carried by PROJ's cs2cs (EPSG:4326 comes latitude first).
inline std::optional<QPointF> cs2cs(const QPointF &point, const QString &from, const QString &to)
{
    QProcess process;
    process.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.10f"), from, QStringLiteral("+to"), to});
    if (!process.waitForStarted(10000))
        return std::nullopt;
    const bool latFirst = from == QLatin1String("EPSG:4326");
    const QPointF in = latFirst ? QPointF(point.y(), point.x()) : point;
    process.write(QStringLiteral("%1 %2\n").arg(in.x(), 0, 'f', 10).arg(in.y(), 0, 'f', 10).toLatin1());
    process.closeWriteChannel();
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return std::nullopt;
    const QStringList parts = QString::fromLatin1(process.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
    if (parts.size() < 2)
        return std::nullopt;
    bool okX = false, okY = false;
    const QPointF out(parts[0].toDouble(&okX), parts[1].toDouble(&okY));
    if (!okX || !okY)
        return std::nullopt;
    return to == QLatin1String("EPSG:4326") ? QPointF(out.y(), out.x()) : out;
}

// Saves each geometry as a new row of the table.
inline void saveAsNewRows(TabTable &table, const QList<geometry::GeometryPtr> &geometries)
{
    QList<dp::FeaturePtr> inserted;
    for (const geometry::GeometryPtr &g : geometries) {
        auto feature = newFeature(table, {});
        feature->setAttribute(QStringLiteral("object"), QVariant::fromValue(std::shared_ptr<serialization::Serializable>(g)),
                              true);
        inserted.append(feature);
    }
    dp::SaveInfo info;
    info.snapshot = snapshotOf({}, inserted);
    table.save(info);
}

// A read-only layer of one point at the scene point, added to the map: the
// node a snapping tool lands on. The point as the file stores it.
inline std::optional<QPointF> addNodeLayer(render::Map &map, const QPointF &node)
{
    const QString path = QDir(newScratchDir()).filePath(QStringLiteral("nodes.tab"));
    {
        CreatedTab points = createTab(path, tabSchema({tabField("name", dp::TabFieldType::Char, 20)},
                                                      shippedFactory()->createFromEpsg(32633)));
        if (!points.table)
            return std::nullopt;
        auto feature = newFeature(*points.table, {},
                                  QStringLiteral("POINT (%1 %2)").arg(node.x(), 0, 'f', 3).arg(node.y(), 0, 'f', 3));
        dp::SaveInfo info;
        info.snapshot = snapshotOf({}, {feature});
        points.table->save(info);
    }
    const OpenedTab points = openTab(path, dp::Access_ReadOnly);
    if (!points.table)
        return std::nullopt;
    map.addLayer(new render::TableLayer(points.table));
    return geometryOf(storedFeature(*points.table, 0))->boundingRect().topLeft();
}

struct DrawingSession
{
    QString path;
    CreatedTab created;
    // The view owns the map.
    render::Map *map = new render::Map;
    std::unique_ptr<gui::MapView> view;
    render::TableLayer *layer = nullptr;

    // The table's system is the layer's; the map is in UTM 33N.
    explicit DrawingSession(int layerEpsg)
    {
        path = QDir(newScratchDir()).filePath(QStringLiteral("drawn.tab"));
        created = createTab(path, tabSchema({tabField("name", dp::TabFieldType::Char, 20)},
                                            shippedFactory()->createFromEpsg(layerEpsg)));
        map->setCoordSystem(shippedFactory()->createFromEpsg(32633));
        if (created.table) {
            layer = new render::TableLayer(created.table);
            map->addLayer(layer);
            map->setEditableLayer(layer);
        }
        view = std::make_unique<gui::MapView>(map);
        view->resize(400, 300);
        view->showRect(QRectF(500000, 5000000, 4000, 3000)); // 10 m per pixel
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    QPointF scene(const QPoint &pixel) const { return view->mapToScene(QPointF(pixel)); }

    void drag(const QPoint &press, const QPoint &release, Qt::KeyboardModifiers modifiers,
              const std::function<void()> &during = {})
    {
        QTest::mousePress(view.get(), Qt::LeftButton, modifiers, press);
        // QTest's moves only move the cursor offscreen: the view gets them as events.
        for (const QPoint &at : {(press + release) / 2, release}) {
            QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
            QApplication::sendEvent(view.get(), &move);
        }
        if (during)
            during();
        QTest::mouseRelease(view.get(), Qt::LeftButton, modifiers, release);
    }

    // Saves the geometries as new rows of the table and closes it.
    void save(const QList<geometry::GeometryPtr> &geometries)
    {
        saveAsNewRows(*created.table, geometries);
        map->setEditableLayer(nullptr);
        view.reset();
        map = nullptr;
        created = {};
    }

    // Our reader's geometries of the saved file, in row order.
    QList<geometry::GeometryPtr> reopened() const
    {
        QList<geometry::GeometryPtr> geometries;
        const OpenedTab opened = openTab(path, dp::Access_ReadOnly);
        if (!opened.table)
            return geometries;
        const int records = int(opened.table->count(dp::QuerySelectAll(QStringList())));
        for (int id = 0; id < records; ++id)
            if (const dp::FeaturePtr feature = storedFeature(*opened.table, id))
                geometries.append(geometryOf(feature));
        return geometries;
    }
};

} // namespace norvia::testing
