// Cosmetic objects of map windows are offered for export beside the open
// tables and written as a TAB file of their own; table windows are never
// offered for them.

#include "DocumentTestSupport.h"

#include <norvia/testing/GdalPeer.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/DataCatalog.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/ExportFileAction.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/CosmeticTable.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/SimpleStyles.h>

#include <QFile>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Gives the tests a map window opened from a file, a hand-made cosmetic layer and a plan system.
// The tests put such layers into maps, or wrap one as a CosmeticTable, then ask the window which
// objects it offers. A scripted dialogs.answer stands in for the user, so it must be set before
// the call that opens a dialog.
class CosmeticObjects : public DocumentWindowTest
{
protected:
    gui::MapView *openMap(const QString &file)
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
        // After a failed open the method goes on and returns whatever the current window holds, or
        // null if that is no map view, so callers check the result.
        EXPECT_TRUE(impl()->openFile(dataFile(file), gui::NewWindow));
        settle();
        return qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
    }

    // A point and a square in a plan system whose own range is far wider.
    static render::CosmeticLayer *drawing(const cs::CoordSystemPtr &system)
    {
        // Returned as a raw pointer that the caller must place: two tests pass it on to a map, the
        // last one keeps it in a unique_ptr.
        auto *layer = new render::CosmeticLayer(system);
        layer->addFeature({std::make_shared<geometry::PointImpl>(system, 120, 340),
                           std::make_shared<render::PointStyleImpl>(QColor(200, 10, 20))});
        // The rectangle is x, y, width, height, so the square covers x 100 to 150 and y 300 to
        // 360. The point (120, 340) lies inside it, which makes the square's box the box of the
        // whole layer.
        layer->addFeature({std::make_shared<geometry::PolygonImpl>(system, QPolygonF(QRectF(100, 300, 50, 60))),
                           std::make_shared<render::PolygonStyleImpl>()});
        return layer;
    }

    static cs::CoordSystemPtr planSystem()
    {
        return cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(
            QStringLiteral("CoordSys NonEarth Units \"m\" Bounds (-100000, -100000) (100000, 100000)"));
    }
};

} // namespace

TEST_F(CosmeticObjects, AreOfferedByLayerAndWindowAndExportedWithTheirBoundsLeavingTheMapsSystemAlone)
{
    gui::MapView *drawn = openMap(QStringLiteral("first_table.tab"));
    gui::MapView *blank = openMap(QStringLiteral("second_table.tab"));
    ASSERT_TRUE(drawn && blank);
    const cs::CoordSystemPtr system = planSystem();
    ASSERT_TRUE(system && system->isNonEarth());
    // Taken before the export, because the layer shares this system with the map and the check
    // after the export needs the untouched range.
    const QRectF planRange = system->rectNumericOrvex();
    drawn->map()->rootGroup()->append(drawing(system));
    // A cosmetic layer without features has nothing to export.
    blank->map()->rootGroup()->append(new render::CosmeticLayer(system));
    settle();
    // The title has parentheses of its own, so the offered name must nest them: "Косметический
    // слой (План (1))".
    windows()->setWindowTitle(drawn, QStringLiteral("План (1)"));

    const QString target = dataFile(QStringLiteral("косметика.tab"));
    // One answer serves both steps: row 0 for the table list, the target path for the save dialog,
    // and No for whatever else is asked. The path is captured by value, as the function stays
    // stored in dialogs.
    dialogs.answer = [target](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::SaveFile)
            reply.paths = QStringList{target};
        else if (request.kind == gui::DialogRequest::List)
            reply.rows = {0};
        else
            reply.button = QMessageBox::No;
        return reply;
    };
    const dp::DataObjectPtr chosen = impl()->getDataObjectForExport({});
    const auto choice = dialogs.requestsTitled(QStringLiteral("Выберите таблицу"));
    ASSERT_EQ(choice.size(), 1);
    // Two maps are open but one cosmetic entry is expected, since the blank map's layer has no
    // features. It stands ahead of the tables, which is why row 0 picks it.
    EXPECT_EQ(choice.first().items,
              (QStringList{QStringLiteral("Косметический слой (План (1))"), QStringLiteral("first_table"),
                           QStringLiteral("second_table")}));
    ASSERT_TRUE(qobject_cast<dp::CosmeticTable *>(chosen.get()));

    ASSERT_TRUE(impl()->execExportDataObject(impl()->makeExportFileAction(), chosen));
    // The written file gets narrow bounds; had they been set on the shared system, the map's own
    // range would have shrunk from ±100000 to the drawing's box.
    EXPECT_EQ(system->rectNumericOrvex(), planRange);

    const auto rows = readGdalRows(target);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // The file keeps coordinates on its grid: equal up to its resolution.
    const auto sameShape = [](const QString &written, const char *expected) {
        const handles::OgrGeometry a = gdalGeometry(written);
        const handles::OgrGeometry b = gdalGeometry(QString::fromLatin1(expected));
        // A geometry that fails to parse or has another type counts as different, before the
        // measures below are taken.
        if (!a || !b || OGR_G_GetGeometryType(a.get()) != OGR_G_GetGeometryType(b.get()))
            return false;
        const handles::OgrGeometry difference(OGR_G_SymDifference(a.get(), b.get()));
        // The two measures complement each other. Points have no area, so distance tells them
        // apart; overlapping polygons are at distance 0, so the area of their symmetric difference
        // has to.
        return OGR_G_Distance(a.get(), b.get()) < 1e-6 && (!difference || OGR_G_Area(difference.get()) < 1e-6);
    };
    EXPECT_TRUE(sameShape((*rows)[0].wkt, "POINT (120 340)")) << (*rows)[0].wkt.toStdString();
    // Compared as a shape, so the ring may start at another corner or run the other way round.
    EXPECT_TRUE(sameShape((*rows)[1].wkt, "POLYGON ((100 300,100 360,150 360,150 300,100 300))"))
        << (*rows)[1].wkt.toStdString();
    QFile tab(target);
    ASSERT_TRUE(tab.open(QIODevice::ReadOnly));
    // The box of the two features, not the ±100000 the system was created with.
    EXPECT_TRUE(QString::fromLatin1(tab.readAll()).contains(QStringLiteral("Bounds (100, 300) (150, 360)")));
}

TEST_F(CosmeticObjects, OneOfAnEarthSystemIsExportedWithoutAChoiceWhenNothingElseIsOpen)
{
    const cs::CoordSystemPtr earth =
        cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(QStringLiteral("CoordSys Earth Projection 1, 104"));
    ASSERT_TRUE(earth && !earth->isNonEarth());
    ASSERT_NE(impl()->createMapViewForLayerList({drawing(earth)}, QStringLiteral("Рисунок")), nullptr);
    settle();
    // With no table in the catalog the drawing is the sole candidate, so the export must return it
    // without showing the list.
    ASSERT_TRUE(impl()->dataCatalog()->allDataObjectRefs().isEmpty());

    const dp::DataObjectPtr chosen = impl()->getDataObjectForExport({});
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Выберите таблицу")).isEmpty());
    auto table = std::dynamic_pointer_cast<dp::CosmeticTable>(chosen);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->name(), render::CosmeticLayer::defaultNameText());
    EXPECT_EQ(table->coordSystem(), earth);
    // The point and the square.
    EXPECT_EQ(table->count(dp::QuerySelectAll()), 2u);
}

namespace {

// A table over a cosmetic table that adds a text column, as a wrapper of
// the cosmetic table would.
class LabelledDrawing : public dp::Table, public dp::TableImpl<LabelledDrawing, dp::QuerySelectAll>
{
public:
    // The parameter is moved from in the first initializer, so the schema has to read m_drawing.
    // That works because m_drawing is declared before m_schema; swapping the two members would
    // read an empty pointer.
    explicit LabelledDrawing(std::shared_ptr<dp::CosmeticTable> drawing)
        : m_drawing(std::move(drawing)),
          m_schema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("label", QMetaType::QString, 20)),
                    m_drawing->tableSchema().attributePtr(m_drawing->geometryIndex())})
    {
        setName(QStringLiteral("labelled"));
    }

    dp::TableSchema tableSchema() const override { return m_schema; }
    // Leads from the wrapper back to the cosmetic table, so that a caller can tell what lies
    // beneath it.
    dp::DataObject *originalObject() override { return m_drawing.get(); }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const
    {
        // No rows are needed, as the test looks at the schema and the origin; count_impl agrees by
        // returning 0.
        return std::make_unique<dp::InMemorySequence>();
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return 0; }

private:
    std::shared_ptr<dp::CosmeticTable> m_drawing;
    dp::TableSchema m_schema;
};

} // namespace

TEST_F(CosmeticObjects, NoTableWindowIsOfferedForThemNorForATableOfGeometriesOnly)
{
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::CatalogOnly));
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("aspatial-table.tab")), gui::CatalogOnly));
    // No map takes this layer, so the test owns it.
    const std::unique_ptr<render::CosmeticLayer> layer(drawing(planSystem()));
    auto cosmetic = std::make_shared<dp::CosmeticTable>(*layer);
    impl()->dataCatalog()->add(cosmetic);
    impl()->dataCatalog()->add(std::make_shared<LabelledDrawing>(cosmetic));
    // Two files, the cosmetic table and its wrapper: all four are in the catalog, so an entry
    // absent from the list below was left out by the choice itself.
    ASSERT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 4);

    dialogs.answer = [](const gui::DialogRequest &) {
        gui::DialogAnswer reply;
        // Row 1 is first_table: the list puts aspatial_table ahead of it, although that file was
        // opened second.
        reply.rows = {1};
        return reply;
    };
    const auto shown = impl()->newBrowser();
    const auto choice = dialogs.requestsTitled(QStringLiteral("Выберите таблицу"));
    ASSERT_EQ(choice.size(), 1);
    // The wrapper has a text column, so its absence can't be put down to a schema of geometries
    // only.
    EXPECT_EQ(choice.first().items, (QStringList{QStringLiteral("aspatial_table"), QStringLiteral("first_table")}));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->table()->name(), QStringLiteral("first_table"));
}
