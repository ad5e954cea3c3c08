// The information tool on kit maps: the objects under a rectangle, the
// fields of the one opened and the selection it leaves; the height page of
// a height matrix.

#include "PanoramaInformation.h"
#include "PanoramaLayer.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/TypedSettings.h>
#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/cs/ProjectionParamsManager.h>
#include <norvia/dp/SelectionManager.h>

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;
namespace info = norvia::gui::information;

namespace {

// Builds a closed ring, the first corner repeated at the end; %1 to %4 are west, south, east and
// north. The fixed format with one decimal keeps large coordinates out of exponent notation. For
// (7300500, 6200500, 400) the ring runs from 7300100.0 6200100.0 to 7300900.0 6200900.0.
QString square(double east, double north, double half)
{
    return QStringLiteral("POLYGON((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
        .arg(east - half, 0, 'f', 1)
        .arg(north - half, 0, 'f', 1)
        .arg(east + half, 0, 'f', 1)
        .arg(north + half, 0, 'f', 1);
}

constexpr double East = 7300000, North = 6200000;

// Three objects stacked in two layers in drawing order 10, 20, 30; a lone one at 40.
struct StackedLayer
{
    StackedLayer()
    {
        norvia::testing::shippedFactory();
        kit::VectorMap map;
        map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
        map.layers = QStringList{QStringLiteral("Гидрография"), QStringLiteral("Дороги")};
        map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), -1}, {1, 200, 1, QStringLiteral("Площадь"), -1}};
        // The first three squares share a centre and have half sides of 400, 300 and 200, so a
        // small rectangle at the centre meets them all. Object 20 is in the other layer, between
        // 10 and 30, which tells drawing order from layer order. The fourth square covers 1900 to
        // 2100 on both axes and stays clear of them.
        map.objects = {
            {square(East + 500, North + 500, 400), 10, 1, 0, 100, 1, QString(),
             {QStringLiteral("Название=Светлое"), QStringLiteral("Глубина=12")}},
            {square(East + 500, North + 500, 300), 20, 1, 1, 200, 1, QString(), {}},
            {square(East + 500, North + 500, 200), 30, 1, 0, 100, 1, QString(), {}},
            {square(East + 2000, North + 2000, 100), 40, 1, 0, 100, 1, QString(), {}},
        };
        const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("стопка.map"));
        EXPECT_TRUE(kit::writeVectorMap(path, map));
        source = provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
        object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
        layer = std::make_unique<render::PanoramaLayer>(object, nullptr);
        // The extension gets its services by type name and as plain pointers, so the offered names
        // must match and both objects must outlive the extension.
        extension.dependencyManager()->offer(QStringLiteral("norvia::TypedSettings"), &settings);
        extension.dependencyManager()->offer(QStringLiteral("norvia::dp::SelectionManager"), &selection);
    }

    // Asks for the objects in a 10 by 10 rectangle centred on the point. The point is in the map's
    // own system; with another system given, the rectangle is first transformed to it, as if the
    // request came from a window in that system. Null stands for no model and also for more than
    // one.
    std::unique_ptr<gui::PanoramaInformationModel> listAt(const QPointF &point, const cs::CoordSystemPtr &system = nullptr)
    {
        const auto own = object->coordSystem();
        dp::GeoRect rect(QRectF(point - QPointF(5, 5), QSizeF(10, 10)), own);
        if (system)
            rect = rect.transformedToCoordSystem(system);
        gui::InformationModels models = extension.model(rect, layer.get());
        if (models.size() != 1)
            return nullptr;
        // The list owns its models through base pointers, so release() passes the ownership on to
        // the pointer returned here.
        return std::unique_ptr<gui::PanoramaInformationModel>(
            dynamic_cast<gui::PanoramaInformationModel *>(models.front().release()));
    }

    // Asks the kit itself for the selection and not the selection manager, so the tests see what
    // is really highlighted on the map.
    QList<int> selectedKeys() const
    {
        QList<int> keys;
        for (const PanoramaObjectParameter &record : object->panoramaInterface()->getSelectedGeometries(nullptr))
            keys.append(record.key);
        return keys;
    }

    // Members are destroyed from the last to the first: the extension goes before the settings and
    // selection it was offered, and the layer before its object, source and provider.
    PanoramaDataProvider provider;
    dp::DataSourcePtr source;
    std::shared_ptr<PanoramaDataObject> object;
    std::unique_ptr<render::PanoramaLayer> layer;
    TypedSettings settings;
    dp::SelectionManager selection;
    InformationPanoramaToolExtension extension;
};

const QPointF Centre(East + 500, North + 500);

// Does what the tool does when a row is opened: the row's item carries a function that builds the
// fields model and its delegate. Calling it also sets the selection, which two tests below rely
// on. The delegate is checked to be a child of the model, so the returned pointer frees both.
std::unique_ptr<QAbstractItemModel> openRow(const QAbstractItemModel &list, int row)
{
    const auto item = list.index(row, 0).data(info::ItemRole).value<info::DataItem>();
    if (!item.model)
        return nullptr;
    auto [fields, delegate] = item.model();
    EXPECT_EQ(delegate->parent(), fields);
    return std::unique_ptr<QAbstractItemModel>(fields);
}

} // namespace

TEST(KitInformation, ObjectsUnderTheRectangleTopFirstWithTheirRoles)
{
    StackedLayer f;
    ASSERT_TRUE(f.object);
    EXPECT_TRUE(f.extension.isLayerSupport(f.layer.get()));
    const auto list = f.listAt(Centre);
    ASSERT_TRUE(list);
    const QString name = f.object->name();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->columnCount(), 1);
    // A row reads as the object's key and the name of the table. The keys run against the drawing
    // order 10, 20, 30, so the object drawn last comes first.
    const QStringList expected{QStringLiteral("30 (таблица %1)").arg(name), QStringLiteral("20 (таблица %1)").arg(name),
                               QStringLiteral("10 (таблица %1)").arg(name)};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list->index(row, 0).data().toString(), expected[row]);
        EXPECT_EQ(list->index(row, 0).data(info::DataObjectRole).toLongLong(), qint64(f.object->dataObjectId()));
        EXPECT_EQ(list->index(row, 0).data(info::RowRole).toInt(), row);
    }
    // A role the model does not know gives an invalid value, and a row has no children: the list
    // is flat.
    EXPECT_FALSE(list->index(0, 0).data(Qt::UserRole + 9).isValid());
    EXPECT_EQ(list->rowCount(list->index(0, 0)), 0);
    // Nothing under the rectangle: no model.
    EXPECT_FALSE(f.listAt(Centre + QPointF(1200, 0)));
}

TEST(KitInformation, ARectangleOfAnotherSystemIsSearchedInTheRenderSystem)
{
    StackedLayer f;
    ASSERT_TRUE(f.object);
    // The same 10 m rectangle, expressed in degrees, must find the same three objects. The second
    // rectangle spans 100 to 101 in latitude, past the pole at 90, so it has no place in the map's
    // system.
    const auto wgs84 = cs::OrvexFactory::defaultOrvexFactory()->createFromEpsg(4326);
    const auto list = f.listAt(Centre, wgs84);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rowCount(), 3);
    // A rectangle that cannot be taken into the map's system gives nothing.
    EXPECT_TRUE(f.extension.model(dp::GeoRect(QRectF(10, 100, 1, 1), wgs84), f.layer.get()).empty());
}

TEST(KitInformation, AnOpenedRowShowsItsFieldsAndSemantics)
{
    StackedLayer f;
    ASSERT_TRUE(f.object);
    const auto list = f.listAt(Centre);
    ASSERT_TRUE(list);
    // Row 2 is the lowest object, 10, and the one written with semantics: five fixed fields and
    // two semantics make seven rows.
    const auto lake = openRow(*list, 2);
    ASSERT_TRUE(lake);
    ASSERT_EQ(lake->rowCount(), 7);
    const QStringList headers{QStringLiteral("Номер"), QStringLiteral("Код"), QStringLiteral("Ключ"),
                              QStringLiteral("Слой"), QStringLiteral("Имя"), QStringLiteral("Название"),
                              QStringLiteral("Глубина")};
    // The key field pads the code to seven digits after a letter, so 100 becomes S0000100. The
    // semantics were written as "name=value"; the name has become the row's header and the value
    // its text.
    const QVariantList values{10, 100, QStringLiteral("S0000100"), QStringLiteral("Гидрография"),
                              QStringLiteral("Озеро"), QStringLiteral("Светлое"), QStringLiteral("12")};
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(lake->headerData(row, Qt::Vertical, Qt::DisplayRole).toString(), headers[row]);
        EXPECT_EQ(lake->index(row, 0).data().toString(), values[row].toString());
        EXPECT_EQ(lake->index(row, 0).data(Qt::EditRole), lake->index(row, 0).data());
    }
    // The loop compares texts and would not notice a changed type, so the type of the number is
    // checked apart.
    EXPECT_EQ(lake->index(0, 0).data().userType(), int(QMetaType::Long));
    EXPECT_FALSE(lake->headerData(7, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_FALSE(lake->headerData(0, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(lake->index(0, 0).data(Qt::ToolTipRole).isValid());
    // Without semantics: exactly the five fields.
    const auto road = openRow(*list, 1);
    ASSERT_TRUE(road);
    EXPECT_EQ(road->rowCount(), 5);
    // Row 3 is the layer field, and object 20 lies in layer 1.
    EXPECT_EQ(road->index(3, 0).data().toString(), QStringLiteral("Дороги"));
}

TEST(KitInformation, OpeningARowSelectsItOnlyWhenTheSettingAsks)
{
    struct Case
    {
        const char *name;
        QVariant setting;
        QList<int> selected;
    };
    // Before each opening object 40 alone is selected: the selection kept to go back to.
    const Case cases[] = {{"true", true, {20}}, {"false", false, {40}}, {"unset", QVariant(), {40}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case keeps the selection of one case out of the next.
        StackedLayer f;
        ASSERT_TRUE(f.object);
        PanoramaInterface *kitMap = f.object->panoramaInterface();
        // The unset case removes the stored value, by the key's number as text, so that nothing
        // set earlier can stand in for the default.
        if (c.setting.isValid())
            f.settings.setValue(TypedSettings::Key::SelectByInformationTool, c.setting);
        else
            f.settings.remove(QString::number(int(TypedSettings::Key::SelectByInformationTool)));
        const QPointF lone(East + 2000, North + 2000);
        const QVector<QPointF> around{lone - QPointF(5, 5), lone + QPointF(5, -5), lone + QPointF(5, 5), lone + QPointF(-5, 5)};
        // Selects object 40 with a small ring inside it, then saves that selection. Without the
        // save there would be nothing to return to when the setting is off.
        kitMap->selectionInObject(around, render::RasterSelectReplace, false);
        kitMap->saveCurrentSelection();
        const auto list = f.listAt(Centre);
        ASSERT_TRUE(list);
        // QSignalSpy can record an argument only if its type is known to the meta-type system, so
        // this comes before the spies.
        qRegisterMetaType<render::RedrawReason>("norvia::render::RedrawReason");
        // The spies start after the preparing selection, so its signals are not counted.
        QSignalSpy redraws(kitMap, &PanoramaInterface::needRedrawLayer);
        QSignalSpy announced(&f.selection, &dp::SelectionManager::selectionChanged);
        // Row 1 is object 20. The fields model is dropped at the end of this statement, and the
        // selection checked next has to outlast it.
        ASSERT_TRUE(openRow(*list, 1));
        EXPECT_EQ(f.selectedKeys(), c.selected);
        // One redraw and one announcement are due in all three cases, also where the saved
        // selection is brought back.
        ASSERT_EQ(redraws.size(), 1);
        EXPECT_EQ(redraws.first().first().value<render::RedrawReason>(), render::RedrawReason(render::RedrawSelection));
        EXPECT_EQ(announced.size(), 1);
    }
}

TEST(KitInformation, AFreshMapHighlightsTheOpenedObject)
{
    StackedLayer f;
    ASSERT_TRUE(f.object);
    // Unlike the test above, no selection has been made or saved before the row is opened. Row 0
    // is the topmost object, 30.
    f.settings.setValue(TypedSettings::Key::SelectByInformationTool, true);
    const auto list = f.listAt(Centre);
    ASSERT_TRUE(list);
    ASSERT_TRUE(openRow(*list, 0));
    EXPECT_EQ(f.selectedKeys(), QList<int>{30});
}

TEST(KitInformation, RenamingRefreshesTheRowsAndClosingEmptiesTheList)
{
    StackedLayer f;
    ASSERT_TRUE(f.object);
    const auto list = f.listAt(Centre);
    ASSERT_TRUE(list);
    QSignalSpy changed(list.get(), &QAbstractItemModel::dataChanged);
    f.object->setName(QStringLiteral("Водоёмы"));
    // One signal covers rows 0 to 2, as the table's name stands in the text of each.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex(), list->index(0, 0));
    EXPECT_EQ(changed.first().at(1).toModelIndex(), list->index(2, 0));
    EXPECT_EQ(list->index(1, 0).data().toString(), QStringLiteral("20 (таблица Водоёмы)"));

    const auto item = list->index(0, 0).data(info::ItemRole).value<info::DataItem>();
    // The fields are left open on purpose. The guarded pointer becomes null when closing the map
    // object destroys them.
    QPointer<QAbstractItemModel> fields = item.model().first;
    QSignalSpy removed(list.get(), &QAbstractItemModel::rowsRemoved);
    emit f.object->closeRequested();
    EXPECT_EQ(list->rowCount(), 0);
    ASSERT_EQ(removed.size(), 1);
    // The third argument of rowsRemoved is the last row: all three rows go in one step.
    EXPECT_EQ(removed.first().at(2).toInt(), 2);
    // No event loop runs here, so deletions put off with deleteLater have to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fields.isNull());
    // Nothing left to remove a second time.
    emit f.object->closeRequested();
    EXPECT_EQ(removed.size(), 1);
}

TEST(KitInformation, AHeightMatrixGivesTheHeightAtTheCentreInMetres)
{
    norvia::testing::shippedFactory();
    kit::Grid grid;
    // A map in degrees keeps the unit of the heights apart from the unit of the plane; on a map in
    // metres a mix-up would pass unnoticed.
    grid.epsg = 4326;
    grid.west = 37.0;
    grid.north = 56.0;
    grid.cell = 0.01;
    const QString path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("рельеф.mtw"));
    ASSERT_TRUE(kit::writeRmf(path, grid, true));
    PanoramaDataProvider provider;
    const dp::DataSourcePtr source =
        provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
    const auto object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
    ASSERT_TRUE(object);
    render::PanoramaLayer layer(object, nullptr);
    InformationPanoramaToolExtension extension;
    ASSERT_TRUE(extension.isLayerSupport(&layer));
    // The centre of cell (3, 2).
    const QRectF rect(37.0 + 0.03, 56.0 - 0.03, 0.01, 0.01);
    // The rectangle runs from 37.03 to 37.04 and from 55.97 to 55.98. With cells of 0.01 counted
    // from the north-west corner (37, 56) that is column 3 and row 2, and its centre is 37.035,
    // 55.975.
    gui::InformationModels models = extension.model(dp::GeoRect(rect, object->coordSystem()), &layer);
    ASSERT_EQ(models.size(), 1u);
    // A height comes as an item with a page to build, where an object's row has a fields model.
    const auto item = models.front()->index(0, 0).data(info::ItemRole).value<info::DataItem>();
    ASSERT_TRUE(item.widget);
    QWidget parent;
    auto *page = qobject_cast<gui::zCoordDialog *>(item.widget(&parent));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->parent(), &parent);
    const QString text = page->heightLabel()->text();
    // The label is a number, a space and the unit. It is split at the first space, and the number
    // is read in the default locale, whose decimal sign may be a comma.
    EXPECT_EQ(QLocale().toDouble(text.section(QLatin1Char(' '), 0, 0)), kit::cellValue(3, 2));
    const auto *metre = cs::OrvexFactory::defaultOrvexFactory()->projectionParamsManager()->unitByID(7, std::nothrow);
    ASSERT_TRUE(metre);
    EXPECT_EQ(text.section(QLatin1Char(' '), 1), metre->localizedName());
    EXPECT_NE(text.section(QLatin1Char(' '), 1), object->coordSystem()->unit().localizedName());
    // Off the matrix: no height, no page.
    EXPECT_TRUE(extension.model(dp::GeoRect(rect.translated(5, 5), object->coordSystem()), &layer).empty());
}
