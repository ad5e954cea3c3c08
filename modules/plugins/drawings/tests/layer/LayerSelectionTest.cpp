/*
 * Tests selecting drawing entities under a polygon, through the layer itself, through the
 * object-selection interface of the map tools and through the raster-as-vector extension. The
 * expected entities come from GDAL: ogrinfo runs an intersection query on the same DXF file, and
 * its entity handles are compared with the ID attributes of the selected items. The fixture writes
 * and opens a fresh drawing with five entities for each test. One test also checks in the rendered
 * picture where the highlight appears.
 */
#include <norvia/drawings/DwgDgnData.h>
#include <norvia/drawings/DwgDgnLayer.h>

#include "OpenDrawing.h"
#include <norvia/drawings/DwgDgnRasterAsVectorExtension.h>

#include <norvia/dp/Json.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/render/MapContext.h>
#include <norvia/testing/DrawingFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <QDir>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::drawings;
using namespace norvia::testing::drawings;

namespace {

// Five entities: two squares, a line, a point and a text.
QString fiveEntities(const QString &dir)
{
    return ezdxfDrawing(
        QDir(dir).filePath(QStringLiteral("five.dxf")),
        QStringLiteral("msp.add_lwpolyline([(0,0),(40,0),(40,40),(0,40)], close=True, dxfattribs={'color':1})\n"
                       "msp.add_lwpolyline([(60,0),(100,0),(100,40),(60,40)], close=True, dxfattribs={'color':1})\n"
                       "msp.add_line((0,60),(100,60), dxfattribs={'color':5})\n"
                       "msp.add_point((20,80))\n"
                       "msp.add_text('label', dxfattribs={'insert': (70, 80), 'height': 5, 'rotation': 30})\n"));
}


// Four corners without repeating the first, so the polygon is left open. gdalSelection closes the
// ring itself.
QVector<QPointF> box(double x0, double y0, double x1, double y1)
{
    return {QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)};
}

// The entity handles ogrinfo's SQL finds under the polygon, as numbers.
QList<qlonglong> gdalSelection(const QString &drawing, const QVector<QPointF> &polygon)
{
    QStringList corners;
    for (const QPointF &p : polygon)
        corners << QStringLiteral("%1 %2").arg(p.x()).arg(p.y());
    // WKT needs a closed ring, so the first corner is repeated at the end. The list must not be
    // empty here.
    corners << corners.first();
    const QString output =
        run(QStringLiteral("ogrinfo"),
            {QStringLiteral("-q"), QStringLiteral("-dialect"), QStringLiteral("sqlite"), QStringLiteral("-sql"),
             QStringLiteral("SELECT EntityHandle FROM entities WHERE ST_Intersects(geometry, "
                            "ST_GeomFromText('POLYGON((%1))'))")
                 .arg(corners.join(QStringLiteral(", "))),
             drawing});
    // Handles are printed in hexadecimal, while the layer's ID attribute is read as a number: 1F
    // becomes 31. Both sides are sorted so that lists can be compared whatever the order of the
    // results.
    QList<qlonglong> handles;
    const QRegularExpression line(QStringLiteral(R"(EntityHandle \(String\) = ([0-9A-Fa-f]+))"));
    for (auto it = line.globalMatch(output); it.hasNext();)
        handles << it.next().captured(1).toLongLong(nullptr, 16);
    std::sort(handles.begin(), handles.end());
    return handles;
}

QList<qlonglong> selectedIds(const DwgDgnLayer &layer)
{
    QList<qlonglong> ids;
    const dp::CursorPtr cursor = layer.selectionAsCursor();
    // The cursor starts before its first item, so moveNext comes before each read and an empty
    // selection gives an empty list.
    while (cursor->moveNext())
        ids << cursor->item()->getAttribute(QStringLiteral("ID")).toLongLong();
    std::sort(ids.begin(), ids.end());
    return ids;
}

class LayerSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_drawing = fiveEntities(norvia::testing::newScratchDir());
        m_object = openDrawing(m_provider, m_drawing);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // object without checking it.
        ASSERT_TRUE(m_object);
    }

    // Declared before the object and so destroyed after it.
    DwgDgnFileProvider m_provider;
    QString m_drawing;
    std::shared_ptr<DwgDgnDataObject> m_object;
};

TEST_F(LayerSelection, APolygonSelectsWhatGdalFindsUnderIt)
{
    // The squares are closed outlines at x 0 to 40 and 60 to 100, and count only where the polygon
    // meets the outline. The box from x 30 to 70 crosses the edges at 40 and 60 and finds two,
    // while the one from 10 to 20 lies wholly inside and finds none.
    const struct
    {
        const char *name;
        QVector<QPointF> polygon;
        int count;
    } cases[] = {
        {"around the left square", box(-5, -5, 45, 45), 1},
        {"across both squares' edges", box(30, 10, 70, 20), 2},
        {"inside a square, touching nothing", box(10, 10, 20, 20), 0},
        {"over the line and the point", box(10, 55, 30, 85), 2},
        {"everything", box(-10, -10, 120, 120), 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new layer for each case, so no selection is carried over.
        DwgDgnLayer layer(m_object, nullptr);
        layer.addSelectionInRegion(c.polygon, Qt::ReplaceSelection);
        const QList<qlonglong> gdal = gdalSelection(m_drawing, c.polygon);
        // Checks the reference itself against a known number. Without this, two empty lists would
        // agree even if the query had failed.
        EXPECT_EQ(gdal.size(), c.count);
        EXPECT_EQ(selectedIds(layer), gdal);
    }
}

TEST_F(LayerSelection, AddingTogglesReplacingReplacesAndACursorKeepsItsFeatures)
{
    DwgDgnLayer layer(m_object, nullptr);
    const QVector<QPointF> left = box(-5, -5, 45, 45), right = box(55, -5, 105, 45);
    layer.addSelectionInRegion(left, Qt::ReplaceSelection);
    ASSERT_EQ(layer.numSelected(), 1);
    // Taken while only the left square is selected, and walked after the selection has changed
    // several times.
    const dp::CursorPtr before = layer.selectionAsCursor();
    layer.addSelectionInRegion(right, Qt::AddToSelection);
    EXPECT_EQ(layer.numSelected(), 2);
    // Adding what is selected takes it out.
    layer.addSelectionInRegion(left, Qt::AddToSelection);
    // Left was already selected, so adding it again removed it and only the right square remains.
    EXPECT_EQ(selectedIds(layer), gdalSelection(m_drawing, right));
    layer.addSelectionInRegion(left, Qt::ReplaceSelection);
    EXPECT_EQ(selectedIds(layer), gdalSelection(m_drawing, left));
    int walked = 0;
    while (before->moveNext())
        ++walked;
    EXPECT_EQ(walked, 1) << "the cursor taken before walks the old selection";
    layer.clearSelection();
    EXPECT_EQ(layer.numSelected(), 0);
}

// The map's selection tools and information tool reach the layer through its object-selection side.
TEST_F(LayerSelection, TheToolsSelectToggleAndAskWhatLiesUnderAPolygon)
{
    DwgDgnLayer layer(m_object, nullptr);
    // The calls go through the interface the tools use, while the results are read from the layer,
    // so both must work on one selection.
    render::RasterObjectSelection &objects = layer;
    const QVector<QPointF> left = box(-5, -5, 45, 45), right = box(55, -5, 105, 45);
    EXPECT_TRUE(objects.selectInObject(left, render::RasterSelectLayer));
    // Toggling something not yet selected adds it to the left square.
    EXPECT_TRUE(objects.selectInObject(right, render::RasterSelectToggle | render::RasterSelectLayer));
    EXPECT_EQ(layer.numSelected(), 2);
    // The same polygon again takes the right square out. The result is still true because an
    // entity lies there, even though it was deselected.
    EXPECT_TRUE(objects.selectInObject(right, render::RasterSelectToggle));
    EXPECT_EQ(selectedIds(layer), gdalSelection(m_drawing, left));
    // Replacing with nothing found returns false and also empties the selection.
    EXPECT_FALSE(objects.selectInObject(box(10, 10, 20, 20), render::RasterSelectReplace)) << "nothing there";
    EXPECT_FALSE(objects.hasSelection());
    // The box ends at y 65, so it meets the line at y 60 but not the point at y 80, and there is
    // one possible answer.
    const auto under = objects.objectAt(box(10, 55, 30, 65));
    ASSERT_TRUE(under) << "the line";
    EXPECT_EQ(QList<qlonglong>{under->getAttribute(QStringLiteral("ID")).toLongLong()},
              gdalSelection(m_drawing, box(10, 55, 30, 65)));
    EXPECT_FALSE(objects.objectAt(box(10, 10, 20, 20)));
}

TEST_F(LayerSelection, TheSelectedEntityIsHighlightedWhereItIsDrawn)
{
    DwgDgnLayer layer(m_object, nullptr);
    // 120 units on 240 pixels gives 2 pixels a unit. A drawing point (x, y) falls on column (x +
    // 10) * 2 and row (110 - y) * 2.
    const QRectF scene(-10, -10, 120, 120);
    const auto picture = [&] {
        QImage image(240, 240, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const render::MapViewport viewport(QRectF(0, 0, 240, 240), scene, layer.coordSystem());
        EXPECT_TRUE(layer.renderInNativeProjection(render::MapContext(&painter, viewport)));
        return image;
    };
    const auto highlighted = [](const QImage &image) {
        QRect bounds;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Accepts a light blue with little red. White and the red squares have too much
                // red, and the pure blue line has too little green, so an unselected drawing gives
                // no match.
                if (c.red() < 60 && c.green() > 150 && c.blue() > 200)
                    bounds |= QRect(x, y, 1, 1);
            }
        return bounds;
    };
    EXPECT_TRUE(highlighted(picture()).isEmpty());
    layer.addSelectionInRegion(box(-5, -5, 45, 45), Qt::ReplaceSelection);
    // The left square: x 0..40 -> 20..100, y 0..40 -> 220..140 (y up).
    const QRect shown = highlighted(picture());
    // Three pixels of tolerance leave room for the width of the highlight line.
    EXPECT_NEAR(shown.left(), 20, 3);
    EXPECT_NEAR(shown.right(), 100, 3);
    EXPECT_NEAR(shown.top(), 140, 3);
    EXPECT_NEAR(shown.bottom(), 220, 3);
}

TEST_F(LayerSelection, TheExtensionServesDrawingLayersAndCarriesAPolygonIntoTheirSystem)
{
    DwgDgnRasterAsVectorExtension extension;
    DwgDgnLayer layer(m_object, nullptr);
    EXPECT_TRUE(extension.isLayerSupport(&layer));
    EXPECT_TRUE(extension.isDataObjectSupport(m_object));
    EXPECT_FALSE(extension.isLayerSupport(nullptr));
    // The number returned is the size of the selection after the call. The last argument 0
    // replaces the selection, giving 1, and 2 adds the right square to it, giving 2.
    EXPECT_EQ(extension.selectInObject(box(-5, -5, 45, 45), layer.coordSystem(), &layer, 0), 1);
    EXPECT_EQ(extension.selectInObject(box(55, -5, 105, 45), layer.coordSystem(), &layer, 2), 2);
    EXPECT_EQ(extension.selectionCount(&layer), 2);
    EXPECT_EQ(extension.selectInObject(box(55, -5, 105, 45), layer.coordSystem(), &layer, 0), 1);
    extension.clearSelection(&layer);
    EXPECT_EQ(extension.selectionCount(&layer), 0);
    // Without a layer the count is 0 and the cursor is null. Neither call may fail.
    EXPECT_EQ(extension.selectInObject(box(-5, -5, 45, 45), layer.coordSystem(), nullptr, 0), 0);
    EXPECT_EQ(extension.selectionAsCursor(nullptr), nullptr);
}

} // namespace
