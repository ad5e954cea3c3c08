// A TAB table opened through the TAB provider shows in the window's table
// and map windows as GDAL reads the same file.

#include "../support/WindowTestSupport.h"

#include <norvia/gui/MapView.h>
#include <norvia/gui/TableWindow.h>
#include <norvia/gui/WindowSystem.h>

#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/render/Map.h>
#include <norvia/testing/TestSupport.h>

#include <gdal.h>
#include <ogr_api.h>

#include <QDir>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Reads one TAB file twice, through GDAL's C API into plain strings and through the provider into
// the window, and compares the results. Fields are matched by name, cells as trimmed text and
// extents within a tolerance. GDAL's reading comes first and must hold rows, since the comparison
// loops would otherwise pass without checking a cell.
struct GdalRows
{
    QStringList fields;
    QList<QStringList> rows;
    QRectF extent;
};

// Reads the first layer, each row in the order of `fields`. If the file does not open, the failure
// is recorded and an empty result returned, which the caller's check for rows turns into a stop.
GdalRows readWithGdal(const QString &path)
{
    // The drivers have to be registered before `GDALOpenEx` can recognise a file.
    GDALAllRegister();
    GdalRows read;
    GDALDatasetH ds = GDALOpenEx(path.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    EXPECT_NE(ds, nullptr);
    if (!ds)
        return read;
    OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    for (int i = 0; i < OGR_FD_GetFieldCount(definition); ++i)
        read.fields << QString::fromUtf8(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(definition, i)));
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        QStringList row;
        for (int i = 0; i < read.fields.size(); ++i)
            row << QString::fromUtf8(OGR_F_GetFieldAsString(feature, i));
        read.rows << row;
        // The caller owns each feature that `OGR_L_GetNextFeature` returns, so it is freed once
        // its values are copied.
        OGR_F_Destroy(feature);
    }
    OGREnvelope envelope;
    // TRUE lets GDAL scan the features if the extent is not at hand. The smallest y becomes the
    // rectangle's top, so top and bottom are in map order, not screen order. On failure the extent
    // stays null.
    if (OGR_L_GetExtent(layer, &envelope, TRUE) == OGRERR_NONE)
        read.extent = QRectF(QPointF(envelope.MinX, envelope.MinY), QPointF(envelope.MaxX, envelope.MaxY));
    // The layer and its definition belong to the dataset and end with it; `read` holds copies.
    GDALClose(ds);
    return read;
}

dp::DataObjectPtr openWithProvider(const QString &path)
{
    static const std::shared_ptr<cs::OrvexFactory> factory = [] {
        auto made = std::make_shared<cs::OrvexFactory>(QDir(QStringLiteral(":/CoordSystem")), QDir(newScratchDir()),
                                                       QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(made);
        EXPECT_TRUE(made->initCoordSystemEnvironment());
        return made;
    }();
    // Repeated on each call, so this factory is the default even if another test has replaced it.
    cs::OrvexFactory::setDefaultOrvexFactory(factory);
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly),
                                                  &provider);
    return source->openDataObject(nullptr);
}

} // namespace

TEST_F(MainWindowTest, TabTableShowsInTableAndMapWindowsAsGdalReadsIt)
{
    const QString path = testDataPath(QStringLiteral("tab/first_table.tab"));
    const GdalRows gdal = readWithGdal(path);
    ASSERT_FALSE(gdal.rows.isEmpty());
    // The cast gives null both for a failed open and for an object that is not a table, and the
    // next line catches either.
    auto table = std::dynamic_pointer_cast<dp::Table>(openWithProvider(path));
    ASSERT_NE(table, nullptr);
    gui->dataCatalog()->add(table);

    gui::TableWindow *tableWindow = gui->createTableWindow(table);
    window->windowSystem()->addSubWindow(tableWindow);
    gui::TableModel *model = tableWindow->model();
    ASSERT_EQ(model->rowCount(), gdal.rows.size());
    // Maps GDAL's field number to the model's column, so the window may order its columns
    // differently. A field without a matching header leaves -1 and stops the test.
    QList<int> columns;
    for (const QString &field : gdal.fields) {
        int column = -1;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal).toString().compare(field, Qt::CaseInsensitive) == 0)
                column = c;
        }
        ASSERT_GE(column, 0) << field.toStdString();
        columns << column;
    }
    for (int row = 0; row < gdal.rows.size(); ++row) {
        for (int f = 0; f < columns.size(); ++f) {
            const QString shown = model->data(model->index(row, columns[f])).toString();
            EXPECT_EQ(shown.trimmed(), gdal.rows[row][f].trimmed()) << "row " << row << " field " << f;
        }
    }

    auto *map = new render::Map();
    map->addLayer(gui->createLayerForDataObject(table));
    gui::MapView *mapView = gui->createMapView(map);
    window->windowSystem()->addSubWindow(mapView);
    // Within one cell of the file's integer grid (its NonEarth bounds make cells of about 0.014).
    const QRectF extent = mapView->fullExtent();
    // Slightly more than one cell: an edge off by 0.014 passes, one off by two cells, 0.028,
    // fails.
    const double cell = 0.015;
    EXPECT_NEAR(extent.left(), gdal.extent.left(), cell);
    EXPECT_NEAR(extent.right(), gdal.extent.right(), cell);
    EXPECT_NEAR(extent.top(), gdal.extent.top(), cell);
    EXPECT_NEAR(extent.bottom(), gdal.extent.bottom(), cell);
    EXPECT_EQ(window->windowSystem()->subWindows().size(), 2);
}
