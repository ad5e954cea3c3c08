// Features into and out of a vector kit map through the raster-as-vector
// extension: the insert dialog's choice, insertion from another system and
// its undoing, and a kit layer read as a cursor.

#include "PanoramaFeatures.h"
#include "PanoramaLayer.h"

#include <norvia/testing/KitFixtures.h>
#include <norvia/testing/KitPeer.h>
#include <norvia/testing/ScopedService.h>
#include <norvia/testing/ShippedCoordSystems.h>
#include <norvia/testing/TestSupport.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/TableSchema.h>
#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/DialogAnswerer.h>
#include <norvia/gui/GenericDataDialog.h>
#include <norvia/render/StyleService.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace norvia;
namespace kit = norvia::testing::kit;

namespace {

// Writes a small vector map to a scratch folder, passes features through
// PanoramaRasterAsVectorExtension and checks what comes out against expected values, for
// insertions by reading the file itself. The fixture opens the map through the provider and wraps
// the opened object in a layer, while features() packs bare geometries into the form the extension
// takes. Tests hand these to the insert dialog or to insertFeatureList, then look up rows by key
// or read a layer back through layerAsCursor. The fixture's objects have keys 5, 6 and 8, so the
// first inserted object is expected as 9 and the next as 10.
struct KitLayer
{
    explicit KitLayer(int epsg = 28407)
    {
        norvia::testing::shippedFactory();
        kit::VectorMap map;
        map.epsg = epsg;
        // The coordinates have to lie inside the map's frame in its own zone. The array goes
        // northing before easting, lower corner then upper, so the point (500100, 6200100) used
        // with this system falls inside it.
        if (epsg == 32637) {
            const double frame[4] = {6200000, 500000, 6201000, 501000};
            std::copy(frame, frame + 4, map.frame);
        }
        map.sheets = {{QStringLiteral("N-37"), QStringLiteral("Лист")}};
        map.layers = QStringList{QStringLiteral("Гидрография"), QStringLiteral("Здания"), QStringLiteral("Подписи")};
        // An entry starts with its layer, code and kind of geometry: 1 for areas, 0 for lines, 3
        // for texts. Two lakes share a name under codes 100 and 101 so that the dialog test can
        // see them listed once, under 100.
        map.classifier = {{0, 100, 1, QStringLiteral("Озеро"), -1},  {0, 101, 1, QStringLiteral("Озеро"), -1},
                          {0, 110, 0, QStringLiteral("Река"), -1},   {1, 200, 1, QStringLiteral("Дом"), -1},
                          {2, 300, 3, QStringLiteral("Подпись"), -1}};
        // Layer 0 gets the lake 5 and the river 6, layer 1 the house 8, and layer 2 stays empty.
        // The river has two semantics whose names differ just in a space, an underscore and outer
        // blanks, which forces the cursor to make its field names distinct.
        map.objects = {
            {QStringLiteral("POLYGON((7300100 6200100,7300200 6200100,7300200 6200200,7300100 6200100))"), 5, 1, 0, 100, 1,
             QString(), {QStringLiteral("Название=Ладога"), QStringLiteral("Глубина=230")}},
            {QStringLiteral("LINESTRING(7300300 6200300,7300400 6200400)"), 6, 1, 0, 110, 0, QString(),
             {QStringLiteral("Название=Ока"), QStringLiteral("Имя реки=Ока"), QStringLiteral(" Имя_реки =Oka")}},
            {QStringLiteral("POLYGON((7300500 6200500,7300600 6200500,7300600 6200600,7300500 6200500))"), 8, 1, 1, 200, 1,
             QString(), {}},
        };
        path = QDir(norvia::testing::newScratchDir()).filePath(QStringLiteral("объекты.map"));
        // ASSERT needs a function returning void and cannot stand in a constructor, so a failure
        // here is recorded and the lines below still run.
        EXPECT_TRUE(kit::writeVectorMap(path, map));
        const dp::DataSourcePtr source =
            provider.openDataSource(std::make_shared<dp::FileDefinition>(path, dp::Access_ReadOnly));
        object = std::dynamic_pointer_cast<PanoramaDataObject>(source->openDataObject(source->contents().first()));
        EXPECT_TRUE(object);
        layer = std::make_unique<render::PanoramaLayer>(object, nullptr);
    }

    // Gives back one feature per geometry, with an empty "Имя" and ids counted from 1:
    // result.size() is read before the append, so the first feature gets 0 + 1. The system
    // describes the geometry column and is not applied to the coordinates, so it has to be the one
    // the geometries were built in.
    QVector<dp::FeaturePtr> features(const QList<std::shared_ptr<geometry::Geometry>> &geometries,
                                     const cs::CoordSystemPtr &system) const
    {
        dp::serializableMetaType();
        const dp::TableSchema schema(
            {dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("Имя"), QMetaType::QString)),
             dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("geometry"), system))});
        QVector<dp::FeaturePtr> result;
        // The variant must hold a pointer to the Serializable base, since a QVariant is read by
        // the exact type stored in it. The kilometre test takes its geometry out by that same base
        // type and casts it down afterwards.
        for (const auto &g : geometries)
            result.append(std::make_shared<dp::Feature>(
                schema, QVariant(result.size() + 1),
                QVector<QVariant>{QString(), QVariant::fromValue(std::static_pointer_cast<serialization::Serializable>(g))}));
        return result;
    }

    // Features carry the style of new objects.
    const norvia::testing::ScopedService<render::StyleService> styles;
    // Members are destroyed in reverse order: the extension and the layer go before the object and
    // the provider, and the style service, declared first, outlives them.
    QString path;
    PanoramaDataProvider provider;
    std::shared_ptr<PanoramaDataObject> object;
    std::unique_ptr<render::PanoramaLayer> layer;
    PanoramaRasterAsVectorExtension extension;
};

// The insert dialog's tree as the answerer finds it.
QTreeWidget *insertTree()
{
    // The dialog is modal and belongs to the code under test, so it can be reached just through
    // the application's list of windows, and just while it is open. Without such a dialog the
    // result is null, which the caller has to check.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<gui::GenericDataDialog *>(widget))
            return dialog->findChild<QTreeWidget *>();
    return nullptr;
}

// Flattens the two levels of the tree into one string per layer, so that a whole dialog compares
// as a list. A layer with a lake and a river gives "0. Гидрография:Озеро/100,Река/110", the name
// coming from column 0 and the code from column 1.
QStringList offered(const QTreeWidget &tree)
{
    QStringList items;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QStringList kinds;
        for (int k = 0; k < tree.topLevelItem(i)->childCount(); ++k)
            kinds << tree.topLevelItem(i)->child(k)->text(0) + QLatin1Char('/') + tree.topLevelItem(i)->child(k)->text(1);
        items << tree.topLevelItem(i)->text(0) + QLatin1Char(':') + kinds.join(QLatin1Char(','));
    }
    return items;
}

} // namespace

// Each case opens the dialog through getLayerParamInRaster; the answerer runs inside that call,
// notes what the tree shows and picks a row. The returned parameter must then name the layer and
// code of that row.
TEST(KitFeatureEditing, TheInsertDialogOffersTheKindsThatTakeTheFeatures)
{
    KitLayer k;
    const cs::CoordSystemPtr system = k.object->coordSystem();
    using GeometryPtr = std::shared_ptr<geometry::Geometry>;
    const GeometryPtr area = std::make_shared<geometry::PolygonImpl>(system, QPolygonF(QRectF(7300000, 6200000, 10, 10)));
    const GeometryPtr line =
        std::make_shared<geometry::LineStringImpl>(system, QPolygonF(QVector<QPointF>{{7300000, 6200000}, {7300010, 6200010}}));
    const GeometryPtr text = std::make_shared<geometry::TextImpl>(system, QStringLiteral("Ока"), QPointF(7300000, 6200000));
    const GeometryPtr point = std::make_shared<geometry::PointImpl>(system, QPointF(7300000, 6200000));
    struct Case
    {
        const char *what;
        QList<std::shared_ptr<geometry::Geometry>> geometries;
        QStringList offered;
        // Chosen: the layer's row and the kind's row in it (-1: the layer itself).
        int layerRow, kindRow;
        // Accepts by a double click on the chosen kind instead of by the dialog's button.
        bool doubleClick;
        // What the returned parameter must hold. A layer chosen without a kind gives code 0.
        int layerNum, excode;
    };
    // Rows count just the layers on offer, not the layers of the map. For texts the tree has a
    // single layer, so row 0 there is layer 2. In the mixed case the kinds for lines and for areas
    // are offered together, and kind row 1 is the river, code 110.
    const Case cases[] = {
        {"areas: equal names once", {area}, {"0. Гидрография:Озеро/100", "1. Здания:Дом/200"}, 0, 0, false, 0, 100},
        {"a layer alone", {area}, {"0. Гидрография:Озеро/100", "1. Здания:Дом/200"}, 1, -1, false, 1, 0},
        {"lines", {line}, {"0. Гидрография:Река/110"}, 0, 0, true, 0, 110},
        {"texts are not taken for areas", {text}, {"2. Подписи:Подпись/300"}, 0, 0, false, 2, 300},
        {"areas and lines", {line, area}, {"0. Гидрография:Озеро/100,Река/110", "1. Здания:Дом/200"}, 0, 1, false, 0, 110},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList shown;
        QString title;
        // Starts as true so that the check after the call also fails if the answerer never got as
        // far as the double click.
        bool layerDoubleClickAccepted = true;
        gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &request) {
            title = request.title;
            QTreeWidget *tree = insertTree();
            auto *dialog = tree ? qobject_cast<gui::GenericDataDialog *>(tree->window()) : nullptr;
            // With no dialog found the default answer goes back and shown stays empty, so the case
            // fails on the comparison below instead of on a null pointer.
            if (!dialog)
                return gui::DialogAnswer{};
            shown = offered(*tree);
            EXPECT_FALSE(dialog->canAccept()) << "nothing chosen yet";
            // A double click on a layer closes nothing.
            tree->topLevelItem(0)->setSelected(true);
            emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
            layerDoubleClickAccepted = dialog->result() == QDialog::Accepted;
            // Drops the layer selected for the double click, so that canAccept() and the returned
            // parameter depend on the case's own row alone.
            tree->clearSelection();
            QTreeWidgetItem *layer = tree->topLevelItem(c.layerRow);
            QTreeWidgetItem *chosen = c.kindRow < 0 ? layer : layer->child(c.kindRow);
            chosen->setSelected(true);
            EXPECT_TRUE(dialog->canAccept());
            gui::DialogAnswer answer;
            answer.button = QDialog::Accepted;
            if (c.doubleClick) {
                emit tree->itemDoubleClicked(chosen, 0);
                // Takes the answer from the dialog itself: a fresh QDialog has the result
                // Rejected, so this is Accepted just when the double click on the kind has closed
                // it.
                answer.button = dialog->result();
            }
            return answer;
        });
        const QVariant param = k.extension.getLayerParamInRaster(k.layer.get(), k.features(c.geometries, system), nullptr);
        EXPECT_EQ(title, QStringLiteral("Выбор слоя и оформления"));
        EXPECT_EQ(shown, c.offered);
        EXPECT_FALSE(layerDoubleClickAccepted);
        // Stops the test here, because value() on a variant of another type would quietly give a
        // default parameter to the checks below.
        ASSERT_TRUE(param.canConvert<PanoramaLayerParam>());
        EXPECT_EQ(param.value<PanoramaLayerParam>().layerNum, c.layerNum);
        EXPECT_EQ(param.value<PanoramaLayerParam>().excode, c.excode);
    }

    // No kind takes points: no dialog; a cancelled one gives nothing either.
    bool asked = false;
    {
        gui::ScopedDialogAnswerer answerer([&](const gui::DialogRequest &) {
            asked = true;
            return gui::DialogAnswer{};
        });
        // The order matters: asked must still be false after the points, and the area that follows
        // shows that the same answerer does get called when there is something to choose.
        EXPECT_FALSE(k.extension.getLayerParamInRaster(k.layer.get(), k.features({point}, system), nullptr).isValid());
        EXPECT_FALSE(asked);
        EXPECT_FALSE(k.extension.getLayerParamInRaster(k.layer.get(), k.features({area}, system), nullptr).isValid());
        EXPECT_TRUE(asked);
    }
    // A MultiGeometryImpl, here with no members, is refused with an exception, unlike the points
    // above, which give an invalid variant.
    const auto mixed = std::make_shared<geometry::MultiGeometryImpl>(system);
    EXPECT_THROW(k.extension.getLayerParamInRaster(k.layer.get(), k.features({mixed}, system), nullptr), std::logic_error);
}

namespace {

// Where cs2cs puts a longitude and latitude of WGS 84 in UTM zone 37N: easting, northing.
QPointF utm37(double longitude, double latitude)
{
    // PROJ's own command line tool serves as an independent reference, so it has to be on the PATH
    // of the machine running the tests. Four decimals are a tenth of a millimetre, well below the
    // centimetre the test allows.
    QProcess cs2cs;
    cs2cs.start(QStringLiteral("cs2cs"), {QStringLiteral("-d"), QStringLiteral("4"), QStringLiteral("EPSG:4326"),
                                          QStringLiteral("EPSG:32637")});
    // EPSG:4326 puts latitude first, so the arguments change places here: utm37(39.002, 55.9505)
    // writes "55.95050000 39.00200000".
    cs2cs.write(QStringLiteral("%1 %2\n").arg(latitude, 0, 'f', 8).arg(longitude, 0, 'f', 8).toLatin1());
    // cs2cs reads until its input ends; with the channel left open it would wait for more lines
    // and the call below would run into its 30 seconds.
    cs2cs.closeWriteChannel();
    EXPECT_TRUE(cs2cs.waitForFinished(30000));
    const QStringList values = QString::fromLatin1(cs2cs.readAllStandardOutput()).split(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    EXPECT_GE(values.size(), 2);
    // value() gives an empty string past the end of the list, so a failed run returns (0, 0) after
    // the failed EXPECT instead of crashing.
    return {values.value(0).toDouble(), values.value(1).toDouble()};
}

} // namespace

TEST(KitFeatureEditing, FeaturesOfAnotherSystemGoWhereCs2csPutsThemAndAreUndone)
{
    KitLayer k(32637);
    const cs::CoordSystemPtr wgs84 = norvia::testing::shippedFactory()->createFromEpsg(4326);
    ASSERT_TRUE(wgs84);
    const QPointF where = utm37(39.002, 55.9505);
    // The rectangle's first corner is its smallest longitude and latitude, the very point given to
    // utm37, so the first vertex stored can be compared with it.
    const auto area = std::make_shared<geometry::PolygonImpl>(wgs84, QPolygonF(QRectF(39.002, 55.9505, 0.001, 0.001)));
    const PanoramaLayerParam lake{0, 100};
    ASSERT_TRUE(k.extension.insertFeatureList(k.features({area}, wgs84), k.layer.get(), QVariant::fromValue(lake)));
    const kit::PeerRow row = kit::peerObjects(k.path).value(9);
    // The first corner of "POLYGON ((x y,...".
    const QStringList xy = row.value("geometry").section(QLatin1Char(','), 0, 0).mid(10).split(QLatin1Char(' '));
    ASSERT_EQ(xy.size(), 2) << row.value("geometry").toStdString();
    EXPECT_NEAR(xy[0].toDouble(), where.x(), 0.01);
    EXPECT_NEAR(xy[1].toDouble(), where.y(), 0.01);
    EXPECT_EQ(row.value("excode").toInt(), 100);
    // The change index counts insertions, not map edits of other kinds seen so far: one successful
    // insertFeatureList makes it 1.
    EXPECT_EQ(k.extension.currentChangeIndex(k.layer.get()), 1u);

    // A choice that is none inserts into layer 0 without a kind.
    const auto own = std::make_shared<geometry::PointImpl>(k.object->coordSystem(), QPointF(500100, 6200100));
    ASSERT_TRUE(k.extension.insertFeatureList(k.features({own}, k.object->coordSystem()), k.layer.get(), QVariant()));
    EXPECT_EQ(kit::peerObjects(k.path).value(10).value("excode").toInt(), 0);
    EXPECT_EQ(kit::peerObjects(k.path).value(10).value("layer").toInt(), 0);
    EXPECT_EQ(kit::peerObjects(k.path).value(10).value("geometry").toStdString(), "POINT (500100 6200100)");

    // rollBack takes the index of the change to undo, and the newest must go first: 2 is the
    // point, 1 the polygon. An undone insertion keeps its row in the file with "deleted" set to 1,
    // which is why key 9 can still be looked up.
    ASSERT_TRUE(k.extension.rollBack(k.layer.get(), 2));
    ASSERT_TRUE(k.extension.rollBack(k.layer.get(), 1));
    EXPECT_EQ(kit::peerObjects(k.path).value(9).value("deleted").toStdString(), "1");
    EXPECT_EQ(k.extension.currentChangeIndex(k.layer.get()), 0u);
    // Index 0 means there is nothing left to undo, and an empty list of features inserts nothing;
    // both are reported as false.
    EXPECT_FALSE(k.extension.rollBack(k.layer.get(), 0));
    EXPECT_FALSE(k.extension.insertFeatureList({}, k.layer.get(), QVariant()));
}

TEST(KitFeatureEditing, AMapInKilometresTakesKilometres)
{
    KitLayer k;
    // The same map in a system of kilometres.
    QString clause = k.object->coordSystem()->prjStr();
    // The quotes are part of the match, so just a whole unit name "m" is replaced and not the
    // letter inside other words.
    clause.replace(QStringLiteral("\"m\""), QStringLiteral("\"km\""));
    const auto km = cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(clause);
    ASSERT_TRUE(km);
    // Shares the open kit map of k.object and differs in the coordinate system alone, so what is
    // inserted through it still shows up in the file at k.path.
    const auto kilometres =
        std::make_shared<PanoramaDataObject>(k.object->panoramaInterface(), k.object->definition(), k.object->originalSource(), km);
    render::PanoramaLayer layer(kilometres, nullptr);
    const auto area = std::make_shared<geometry::PolygonImpl>(km, QPolygonF(QRectF(7300.6, 6200.4, 0.2, 0.2)));
    ASSERT_TRUE(k.extension.insertFeatureList(k.features({area}, km), &layer, QVariant::fromValue(PanoramaLayerParam{1, 200})));
    const QString stored = kit::peerObjects(k.path).value(9).value("geometry");
    // Metres, as x and y in turn, with the first corner repeated to close the ring: 7300.6 km
    // becomes 7300600, and a side of 0.2 km becomes 200.
    const QVector<double> expected{7300600, 6200400, 7300800, 6200400, 7300800, 6200600, 7300600, 6200600, 7300600, 6200400};
    const QStringList numbers = QString(stored).remove(QRegularExpression(QStringLiteral("[A-Z()]"))).split(
        QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts);
    ASSERT_EQ(numbers.size(), expected.size()) << stored.toStdString();
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(numbers[i].toDouble(), expected[i], 1e-6) << i;
    // And reads them back in kilometres.
    dp::TableSchema schema;
    // Layer 1 already holds the house with key 8, so the second moveNext() is the one that reaches
    // the inserted area.
    dp::CursorPtr cursor = k.extension.layerAsCursor(kilometres, 1, schema, nullptr);
    ASSERT_TRUE(cursor && cursor->moveNext() && cursor->moveNext());
    const auto back = std::dynamic_pointer_cast<geometry::Geometry>(
        cursor->item()->getAttribute(QStringLiteral("object")).value<serialization::SerializablePtr>());
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->boundingRect().left(), 7300.6, 1e-9);
    EXPECT_NEAR(back->boundingRect().width(), 0.2, 1e-9);
}

TEST(KitFeatureEditing, AKitLayerReadsAsACursorOfItsObjects)
{
    KitLayer k;
    dp::TableSchema schema;
    // A value the layer cannot give, so a count left unwritten is noticed.
    quint64 count = 99;
    dp::CursorPtr cursor = k.extension.layerAsCursor(k.object, 0, schema, &count);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(count, 2u);
    // Names that are the same field name apart.
    EXPECT_EQ(schema.names(),
              (QStringList{"object", "tr$$_rendition", "Название", "Глубина", "Имя_реки", "Имя_реки_2"}));
    // The geometry and the rendition take the first two places, and the semantics follow in the
    // order they first turn up: two from the lake, then the river's own. "Имя реки" becomes
    // "Имя_реки", and the trimmed second name, now equal to it, gets the suffix _2.
    EXPECT_TRUE(dynamic_cast<const dp::GeometryAttributeDefinition *>(&schema.attribute(0)));
    EXPECT_TRUE(dynamic_cast<const dp::RenditionAttributeDefinition *>(&schema.attribute(1)));
    const auto *name = dynamic_cast<const dp::SimpleAttributeDefinition *>(&schema.attribute(2));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->length(), 6) << "the longest name, Ладога";
    QList<int> keys;
    while (cursor->moveNext())
        keys << cursor->item()->id().toInt();
    EXPECT_EQ(keys, (QList<int>{5, 6}));

    // A layer number the map lacks is no error: the cursor is there but empty, and the count is
    // overwritten with 0.
    cursor = k.extension.layerAsCursor(k.object, 7, schema, &count);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(cursor->moveNext());
    EXPECT_EQ(k.extension.simpleListLayers(k.object).size(), 3);
    EXPECT_EQ(k.extension.simpleListLayers(k.object).value(2).second, QStringLiteral("Подписи"));
}

TEST(KitFeatureEditing, ObjectsReadAsFeaturesGoBackWithTheirFieldsAsSemantics)
{
    KitLayer k;
    dp::TableSchema schema;
    const dp::CursorPtr cursor = k.extension.layerAsCursor(k.object, 0, schema, nullptr);
    ASSERT_TRUE(cursor);
    QVector<dp::FeaturePtr> copied;
    while (cursor->moveNext())
        copied.append(cursor->item());
    ASSERT_EQ(copied.size(), 2);
    // Code 0 asks for layer 1 without a kind. The lake and the river are inserted as new objects 9
    // and 10, and their originals stay in layer 0.
    ASSERT_TRUE(k.extension.insertFeatureList(copied, k.layer.get(), QVariant::fromValue(PanoramaLayerParam{1, 0})));
    // Fields by name, in schema order; the semantics an object lacked stay off it.
    const QList<kit::PeerRow> rows = kit::peerQuery(
        k.path, QStringLiteral("SELECT key, layer, replace(semantics, char(10), '|') AS s FROM kit_objects "
                               "WHERE key > 8 ORDER BY key"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("layer").toInt(), 1);
    EXPECT_EQ(rows[0].value("s").toStdString(), "Название=Ладога|Глубина=230");
    EXPECT_EQ(rows[1].value("s").toStdString(), "Название=Ока|Имя_реки=Ока|Имя_реки_2=Oka");

    // And they read back as the same fields.
    const dp::CursorPtr again = k.extension.layerAsCursor(k.object, 1, schema, nullptr);
    ASSERT_TRUE(again);
    QStringList values;
    // Layer 1 also holds the house with key 8, which the key filter leaves out.
    while (again->moveNext())
        if (again->item()->id().toInt() > 8)
            values << again->item()->getAttribute(QStringLiteral("Название")).toString();
    EXPECT_EQ(values, (QStringList{"Ладога", "Ока"}));
}
