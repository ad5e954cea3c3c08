#pragma once
// TAB tables for the view tests: opened through the TAB provider, drawn by
// the TAB feature layer, and written by GDAL where a test needs its own.

#include <norvia/testing/TestSupport.h>

#include <norvia/Render.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/Definitions.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/render/LayerExtension.h>
#include <norvia/style/Torvel3SymbolStyle.h>
#include <norvia/style/TorvelPatternManager.h>
#include <norvia/tab/layer/TorvelFeatureLayer.h>
#include <norvia/tab/provider/TabDataProvider.h>
#include <norvia/tab/provider/TabDataSource.h>
#include <norvia/tab/provider/TabTable.h>

#include <QDir>

#include <gdal.h>
#include <ogr_api.h>

#include <gtest/gtest.h>

#include <memory>

namespace norvia::testing {

// The coordinate-system catalogues and TAB styles the application loads at start.
inline void loadTabEnvironment()
{
    static const bool loaded = [] {
        static const auto factory = std::make_shared<cs::OrvexFactory>(
            QDir(QStringLiteral(":/CoordSystem")), QDir(newScratchDir()), QStringLiteral("en"));
        cs::OrvexFactory::setDefaultOrvexFactory(factory);
        EXPECT_TRUE(factory->initCoordSystemEnvironment());
        TorvelPatternManager::instance().reloadPatterns(QDir(QStringLiteral(":/TorvelStyles/Pen")));
        Torvel3SymbolManager::instance().loadSymbols(QDir(QStringLiteral(":/TorvelStyles/V3Compatible")));
        GDALAllRegister();
        return true;
    }();
    (void)loaded;
}

struct OpenedTable
{
    std::shared_ptr<TabDataSource> source;
    std::shared_ptr<TabTable> table;
};

inline OpenedTable openTabTable(const QString &path, dp::AccessMode access = dp::Access_ReadOnly)
{
    loadTabEnvironment();
    static TabDataProvider provider;
    auto source = std::make_shared<TabDataSource>(std::make_shared<dp::FileDefinition>(path, access), &provider);
    return {source, std::dynamic_pointer_cast<TabTable>(source->openDataObject(nullptr))};
}

// TAB tables draw with their own styles once the layer kind is known.
inline void registerTabLayers(Render &render)
{
    render.extensionManager()->addExtension(new render::TableLayerExtensionTemplate<TabTable, TorvelFeatureLayer>);
}

struct GdalFeature
{
    const char *wkt;
    const char *style;
    const char *name;
};

// A TAB table written by GDAL with a text field "name" and an integer "num" (the row number).
inline QString writeGdalTab(const QString &dir, const QString &baseName, const QList<GdalFeature> &features)
{
    loadTabEnvironment();
    const QString path = QDir(dir).filePath(baseName + QStringLiteral(".tab"));
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MapInfo File"), path.toUtf8().constData(), 0, 0, 0,
                                 GDT_Unknown, nullptr);
    OGRLayerH layer = GDALDatasetCreateLayer(ds, baseName.toUtf8().constData(), nullptr, wkbUnknown, nullptr);
    OGRFieldDefnH name = OGR_Fld_Create("name", OFTString);
    OGR_Fld_SetWidth(name, 30);
    OGR_L_CreateField(layer, name, TRUE);
    OGR_Fld_Destroy(name);
    OGRFieldDefnH num = OGR_Fld_Create("num", OFTInteger);
    OGR_L_CreateField(layer, num, TRUE);
    OGR_Fld_Destroy(num);
    int row = 0;
    for (const GdalFeature &f : features) {
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetFieldString(feature, 0, f.name);
        OGR_F_SetFieldInteger(feature, 1, row++);
        OGRGeometryH geometry = nullptr;
        char *wkt = const_cast<char *>(f.wkt);
        EXPECT_EQ(OGR_G_CreateFromWkt(&wkt, nullptr, &geometry), OGRERR_NONE);
        OGR_F_SetGeometryDirectly(feature, geometry);
        OGR_F_SetStyleString(feature, f.style);
        EXPECT_EQ(OGR_L_CreateFeature(layer, feature), OGRERR_NONE);
        OGR_F_Destroy(feature);
    }
    GDALClose(ds);
    return path;
}

} // namespace norvia::testing
