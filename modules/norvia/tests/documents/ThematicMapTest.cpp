// A thematic map of individual values lands above its layer, and its legend
// goes into a new legend window or below the last legend of the map.

#include "DocumentTestSupport.h"

#include <norvia/core/sql/QueryTable.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/engine/EngineQueryService.h>
#include <norvia/gui/ThematicBuilder.h>
#include <norvia/gui/ThematicDialog.h>
#include <norvia/gui/EditorExtensions.h>
#include <norvia/gui/StyleCollectionEditor.h>
#include <norvia/plugin/ExtensionManager.h>
#include <norvia/gui/MxpConverters.h>
#include <norvia/gui/LayerControl.h>
#include <norvia/gui/Panels.h>
#include <norvia/render/CollectionStyle.h>
#include <norvia/render/CosmeticLayer.h>
#include <norvia/render/PolygonStyle.h>
#include <norvia/render/Legend.h>
#include <norvia/render/MapContext.h>
#include <norvia/render/ThematicLayer.h>

#include <norvia/concurrent/Task.h>
#include <norvia/concurrent/TaskThreadPool.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QComboBox>
#include <typeindex>
#include <condition_variable>
#include <mutex>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSpinBox>
#include <QCheckBox>
#include <QTableWidget>
#include <QTreeWidget>

using namespace norvia;
using namespace norvia::testing;

namespace {

// The tests replace dialogs.answer, which stands in for the user. newThematic() then runs through
// its dialogs at once, and the test looks at the layers and legends it left.
class ThematicMaps : public DocumentWindowTest
{
protected:
    // Communes: "Statut" has two values, "Population" four numbers.
    gui::MapView *openCommunes()
    {
        // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. The cast
        // gives null when the window holds no map view, and callers check for that.
        EXPECT_TRUE(impl()->openFile(dataFile(QStringLiteral("polygon_without_index.tab")), gui::NewWindow));
        settle();
        return qobject_cast<gui::MapView *>(windows()->getContent(windows()->currentSubWindow()));
    }

    static gui::ThematicDialog *thematicDialog()
    {
        // Goes through all widgets of the application and returns the first thematic dialog, so it
        // suits a moment when just one exists. Null means that none is open, and the answers then
        // leave their reply at its default.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<gui::ThematicDialog *>(widget))
                return dialog;
        return nullptr;
    }

    // Picks the named layer, then individual values of the named field in
    // the thematic dialog; a field it does not offer cancels.
    void choose(const QString &field, const QString &layer = QString())
    {
        // Field and layer are captured by value because the function is called long after choose()
        // has returned.
        dialogs.answer = [field, layer](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            // The answer holds the index of the layer in the offered list. If the name is not in
            // the list, the reply keeps its default and no row is picked.
            if (request.kind == gui::DialogRequest::List && request.items.contains(layer))
                reply.rows = {int(request.items.indexOf(layer))};
            if (request.kind == gui::DialogRequest::Modal && request.title == QStringLiteral("Тематическая карта")) {
                gui::ThematicDialog *dialog = thematicDialog();
                if (dialog) {
                    dialog->kindBox()->setCurrentIndex(gui::ThematicDialog::Individual);
                    // chooseField() returning false rejects the dialog. choose(QString(), ...)
                    // uses this to give up: the layer is picked, but an empty field name is not
                    // offered.
                    reply.button = dialog->chooseField(field) ? QDialog::Accepted : QDialog::Rejected;
                }
            }
            return reply;
        };
    }

    // Picks "Выражение..." for individual values and types each text in turn into the expression's dialog.
    void chooseExpression(QStringList texts)
    {
        // The lambda is mutable because it uses up its own copy of the texts. That copy lives on
        // between calls, so each expression dialog gets the next text.
        dialogs.answer = [texts](const gui::DialogRequest &request) mutable {
            gui::DialogAnswer reply;
            if (request.kind != gui::DialogRequest::Modal)
                return reply;
            if (request.title == QStringLiteral("Тематическая карта")) {
                gui::ThematicDialog *dialog = thematicDialog();
                if (dialog) {
                    dialog->kindBox()->setCurrentIndex(gui::ThematicDialog::Individual);
                    // The entry for an expression is the last of the field box, after the fields
                    // themselves.
                    dialog->fieldBox()->setCurrentIndex(dialog->fieldBox()->count() - 1);
                    reply.button = QDialog::Accepted;
                }
            } else if (!texts.isEmpty()) {
                // Any other modal request is taken to be the expression's input dialog. Once the
                // texts are used up the reply stays at its default, so a further question is not
                // accepted.
                for (QWidget *widget : QApplication::allWidgets())
                    if (auto *input = qobject_cast<QInputDialog *>(widget))
                        input->setTextValue(texts.first());
                texts.removeFirst();
                reply.button = QDialog::Accepted;
            }
            return reply;
        };
    }

    static render::IndividualThematicLayer *topThematic(const gui::MapView *view)
    {
        // The list of layers starts with the topmost. Null is returned both for an empty map and
        // for a top layer of another kind, so a non-null result already shows that the thematic
        // layer lies on top.
        const QList<render::Layer *> layers = view->map()->layers();
        return layers.isEmpty() ? nullptr : qobject_cast<render::IndividualThematicLayer *>(layers.first());
    }
};

} // namespace

TEST_F(ThematicMaps, AMapWithoutLegendsGetsALegendWindowOfTheValuesInNumericOrder)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    choose(QStringLiteral("Population"));
    // With neither a view nor a layer given, the command has to find the active view and its table
    // layer by itself.
    impl()->newThematic(nullptr, nullptr);
    settle();

    // One table layer: it is not asked for.
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Выберите слой")).isEmpty());
    ASSERT_EQ(layerCount(view), 2);
    render::IndividualThematicLayer *thematic = topThematic(view);
    ASSERT_NE(thematic, nullptr);
    auto *base = qobject_cast<render::TableLayer *>(view->map()->layers().at(1));
    ASSERT_NE(base, nullptr);
    // The thematic layer shares the table object of its base layer; equal contents in a second
    // table would not pass.
    EXPECT_EQ(thematic->table(), base->table());
    EXPECT_EQ(thematic->attributeName(), QStringLiteral("Population"));

    const auto legends = viewsOf<gui::LegendView>(*windows());
    ASSERT_EQ(legends.size(), 1);
    EXPECT_EQ(legends.first()->mapView(), view);
    // The caption comes first, then the values ordered as numbers. Ordered as text, "1100" and
    // "45800" would stand before "600".
    EXPECT_EQ(legends.first()->entries(),
              (QStringList{thematic->name(), QStringLiteral("600"), QStringLiteral("800"), QStringLiteral("1100"),
                           QStringLiteral("45800")}));
    EXPECT_EQ(view->legendManager()->legends(), QList<render::LegendItemGroup *>{legends.first()->legendItemGroup()});

    // Each value's row shows its class's fill as a sample, each below the last.
    legends.first()->resize(400, 400);
    const QImage shown = legends.first()->grab().toImage();
    // Starts at -1, the same value as "not found". A colour missing from the picture leaves top at
    // -1, which is not greater than above, so the comparison fails for a missing sample as well as
    // for a wrong order.
    int above = -1;
    for (int i = 0; i < 4; ++i) {
        // A value's style is a collection with one style for each geometry class. The communes are
        // areas, so the polygon part holds the colour that the sample shows.
        const auto *collection = dynamic_cast<const render::CollectionStyle *>(thematic->valueStyles()[i].second.get());
        ASSERT_NE(collection, nullptr);
        const auto polygon = std::dynamic_pointer_cast<render::PolygonStyle>(
            collection->style(QString::fromLatin1(render::PolygonalGeometryClass::Id)));
        ASSERT_TRUE(polygon && polygon->areaStyle()) << i;
        int top = -1;
        // Looks for the topmost pixel row with exactly the fill colour. Both loops also test top,
        // so the search ends at the first hit.
        for (int y = 0; y < shown.height() && top < 0; ++y)
            for (int x = 0; x < shown.width() && top < 0; ++x)
                if (shown.pixelColor(x, y).rgb() == polygon->areaStyle()->color().rgb())
                    top = y;
        EXPECT_GT(top, above) << i;
        above = top;
    }
}

TEST_F(ThematicMaps, AMapThatShowsALegendGetsTheThematicBelowItsLastLegend)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    gui::LegendView *legend = impl()->newLegend();
    ASSERT_NE(legend, nullptr);
    auto *base = qobject_cast<render::TableLayer *>(view->map()->layers().first());
    ASSERT_NE(base, nullptr);

    for (const QString &field : {QStringLiteral("Statut"), QStringLiteral("Population")}) {
        render::LegendItemGroup *group = legend->legendItemGroup();
        // Copied before the thematic map is made, because the group grows with the new item and
        // its old bottom edge is needed for the comparison.
        const QRectF before = group->rect();
        choose(field);
        // The second round passes the base layer again although a thematic layer already lies over
        // it, so both maps are made from the same table layer.
        impl()->newThematic(view, base);
        settle();
        ASSERT_EQ(viewsOf<gui::LegendView>(*windows()).size(), 1) << field.toStdString();
        render::LegendItem *added = group->at(group->count() - 1);
        // The new item starts at the left edge of the group and below its former bottom, apart
        // from it by the item's own space.
        EXPECT_EQ(added->pos(), QPointF(before.left(), before.bottom() + added->space())) << field.toStdString();
        EXPECT_EQ(added->caption(), QStringLiteral("polygon_without_index по %1").arg(field));
    }
    // The entry that the legend had from the start, plus one for each of the two fields.
    EXPECT_EQ(legend->legendItemGroup()->count(), 3);
    const QStringList entries = legend->entries();
    EXPECT_TRUE(entries.contains(QStringLiteral("Commune simple"))) << entries.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("45800")));
    EXPECT_EQ(layerCount(view), 3);
}

TEST_F(ThematicMaps, SeveralTableLayersAreAskedForAndGivingUpChangesNothing)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::ActiveWindow));
    // Put in so that the map also has a layer without a table, which is handed to the command
    // further down.
    auto *drawing = new render::CosmeticLayer;
    view->map()->rootGroup()->append(drawing);
    settle();
    const int layers = layerCount(view);

    // The empty field name makes the thematic dialog answer with a rejection, after the layer has
    // been picked.
    choose(QString(), QStringLiteral("polygon_without_index"));
    impl()->newThematic(view, nullptr);
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Выберите слой")).size(), 1);
    const QList<gui::DialogRequest> titled = dialogs.requestsTitled(QStringLiteral("Тематическая карта"));
    // Several kinds of request can carry this title, such as messages and progress dialogs, so the
    // modal ones are counted alone.
    EXPECT_EQ(std::count_if(titled.begin(), titled.end(),
                            [](const gui::DialogRequest &r) { return r.kind == gui::DialogRequest::Modal; }),
              1)
        << "the thematic dialog, given up";
    EXPECT_EQ(layerCount(view), layers);
    EXPECT_TRUE(viewsOf<gui::LegendView>(*windows()).isEmpty());

    // A layer that is no table layer counts as none: the builder asks.
    dialogs.requests.clear();
    choose(QStringLiteral("foo"), QStringLiteral("first_table"));
    impl()->newThematic(view, drawing);
    settle();
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Выберите слой")).size(), 1);
    ASSERT_EQ(layerCount(view), layers + 1);
    ASSERT_NE(topThematic(view), nullptr);
    EXPECT_EQ(topThematic(view)->table()->name(), QStringLiteral("first_table"));
    EXPECT_EQ(viewsOf<gui::LegendView>(*windows()).size(), 1);
}

TEST_F(ThematicMaps, TheLayerSelectedInTheLayerControlIsTakenWhenItBelongsToTheView)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::ActiveWindow));
    settle();
    auto *control = window->findChild<gui::LayerControlWidget *>();
    ASSERT_NE(control, nullptr);
    control->setMapView(view);
    // The table opened later lies on top at 0, so the communes are at 1. Inserted directly above
    // them, the thematic layer takes position 1 and pushes them to 2, which is where the checks
    // below look.
    render::Layer *communes = view->map()->layers().at(1);
    ASSERT_EQ(communes->name(), QStringLiteral("polygon_without_index"));
    ASSERT_NE(control->rowOf(communes), nullptr);
    // The selection alone names the layer here, as the command gets two null arguments. Without it
    // there would be two table layers to ask about.
    control->rowOf(communes)->setSelected(true);

    choose(QStringLiteral("Statut"));
    impl()->newThematic(nullptr, nullptr);
    settle();
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Выберите слой")).isEmpty());
    ASSERT_EQ(layerCount(view), 3);
    auto *thematic = qobject_cast<render::IndividualThematicLayer *>(view->map()->layers().at(1));
    ASSERT_NE(thematic, nullptr);
    EXPECT_EQ(thematic->table(), qobject_cast<render::TableLayer *>(communes)->table());

    // Selected for another map, the layer is not this view's: the builder takes the view's own.
    gui::MapView *other = openCommunes();
    ASSERT_NE(other, nullptr);
    // Opening the second map may have moved the layer control to it, so it is set back to the
    // first view before the row is selected again.
    control->setMapView(view);
    control->rowOf(communes)->setSelected(true);
    impl()->newThematic(other, nullptr);
    ASSERT_NE(qobject_cast<render::IndividualThematicLayer *>(other->map()->layers().first()), nullptr);
    // The first map keeps its three layers: two tables and the thematic layer made before. A
    // fourth would mean that the foreign selection had been used.
    EXPECT_EQ(layerCount(view), 3);
}

// The layer control's "Тематическая карта" makes the map of the layer it was opened on.
TEST_F(ThematicMaps, TheLayerMenuEntryMakesTheMapOfItsLayer)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    render::MapItem *base = view->map()->rootGroup()->item(0);
    choose(QStringLiteral("Statut"));
    // The entry gets its services from the window's dependency container and is called directly,
    // without opening the menu.
    gui::AddThematicsActionExtension entry(gui->dependencyContainer());
    ASSERT_TRUE(entry.accepts(view, base));
    entry.trigger(view, base);
    settle();
    ASSERT_NE(topThematic(view), nullptr);
    EXPECT_EQ(topThematic(view)->table(), qobject_cast<render::TableLayer *>(base)->table());
    EXPECT_EQ(topThematic(view)->attributeName(), QStringLiteral("Statut"));
}

// The thematic map is kept over its base layer, not dropped and not as a
// second plain copy of it, and comes back with its field and classes.
TEST_F(ThematicMaps, AWorkspaceKeepsTheThematicOverItsBaseLayer)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    choose(QStringLiteral("Population"));
    impl()->newThematic(view, nullptr);
    settle();
    ASSERT_EQ(layerCount(view), 2);
    ASSERT_NE(topThematic(view), nullptr);
    // A copy, not a reference: closeAll() below destroys the layer, while the styles held by the
    // copy stay alive for the comparison.
    const render::IndividualThematicLayer::ValueStyles made = topThematic(view)->valueStyles();
    ASSERT_EQ(made.size(), 4);
    const QString saved = impl()->saveWorkspaceToString();
    // The space after the tag name keeps longer names that begin in the same way out of the count.
    // Two layers are the base and the thematic one; four classes are the four populations.
    EXPECT_EQ(saved.count(QStringLiteral("<Layer ")), 2) << saved.toStdString();
    EXPECT_EQ(saved.count(QStringLiteral("<Class ")), 4) << saved.toStdString();

    ASSERT_TRUE(impl()->closeAll());
    settle();
    impl()->openWorkspaceFromString(saved);
    settle();
    const auto views = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(views.size(), 1);
    ASSERT_EQ(layerCount(views.first()), 2);
    render::IndividualThematicLayer *reopened = topThematic(views.first());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->attributeName(), QStringLiteral("Population"));
    auto *base = qobject_cast<render::TableLayer *>(views.first()->map()->layers().at(1));
    ASSERT_NE(base, nullptr);
    // After loading, both layers must again share one table object and not hold a table each.
    EXPECT_EQ(reopened->table(), base->table());
    ASSERT_EQ(reopened->valueStyles().size(), made.size());
    for (int i = 0; i < made.size(); ++i) {
        EXPECT_EQ(reopened->valueStyles()[i].first, made[i].first) << i;
        ASSERT_TRUE(reopened->valueStyles()[i].second && made[i].second) << i;
        // As the workspace stores them.
        EXPECT_EQ(gui::StyleConverter::convertToMxp(*reopened->valueStyles()[i].second),
                  gui::StyleConverter::convertToMxp(*made[i].second))
            << i;
    }
    // Saving what was loaded gives four classes again, so they are neither lost nor doubled on the
    // way through.
    EXPECT_EQ(impl()->saveWorkspaceToString().count(QStringLiteral("<Class ")), 4);
}

// With the query service running, a thematic map takes an expression of the
// dialect in place of a field; one that does not evaluate is said and asked again.
TEST_F(ThematicMaps, AnExpressionGivesEachFeatureItsValueAndABadOneIsAskedAgain)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    // Started before the command, since expressions are offered and evaluated with this service
    // running.
    ASSERT_NE(engine::EngineQueryService::start(gui.get(), impl()->dataCatalog()), nullptr);
    const QString expression = QStringLiteral("Population > 1000");
    // The first text lacks its right-hand side and must be refused; the second is correct. Two
    // expression dialogs are therefore expected, with a message in between.
    chooseExpression({QStringLiteral("Population >"), expression});
    impl()->newThematic(nullptr, nullptr);
    settle();

    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Выражение")).size(), 2);
    const QList<gui::DialogRequest> titled = dialogs.requestsTitled(QStringLiteral("Тематическая карта"));
    EXPECT_TRUE(std::any_of(titled.begin(), titled.end(),
                            [](const gui::DialogRequest &r) { return r.kind == gui::DialogRequest::Message; }))
        << "the bad expression is said";
    render::IndividualThematicLayer *thematic = topThematic(view);
    ASSERT_NE(thematic, nullptr);
    EXPECT_EQ(thematic->expression(), expression);
    // A layer takes its values from either a field or an expression, so the attribute name stays
    // empty here.
    EXPECT_EQ(thematic->attributeName(), QString());
    EXPECT_EQ(thematic->name(), QStringLiteral("polygon_without_index по %1").arg(expression));
    // Population 600, 800, 1100, 45800: two communes each way.
    const auto legends = viewsOf<gui::LegendView>(*windows());
    ASSERT_EQ(legends.size(), 1);
    // The comparison yields 0 and 1: 600 and 800 are not above 1000, while 1100 and 45800 are.
    EXPECT_EQ(legends.first()->entries(), (QStringList{thematic->name(), QStringLiteral("0"), QStringLiteral("1")}));
}

// A table of many rows is read on a task's thread while its values are
// computed where the engine runs: every feature gets its own value.
TEST_F(ThematicMaps, EveryFeatureOfALongTableGetsItsExpressionsValue)
{
    engine::EngineQueryService *service = engine::EngineQueryService::start(gui.get(), impl()->dataCatalog());
    ASSERT_NE(service, nullptr);
    QVector<QVector<QVariant>> rows;
    // One column with the numbers 0 to 1299. Each value is different, so a value given to the
    // wrong feature cannot go unnoticed.
    for (int n = 0; n < 1300; ++n)
        rows.append({QVariant(qlonglong(n))});
    const dp::TableSchema schema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("n"), QMetaType::LongLong))});
    const auto table = std::make_shared<sql::QueryTable>(QStringLiteral("numbers"), schema, rows, sql::DialectQuery{}, QStringList());
    const render::TableLayer layer(table);
    // The result maps feature ids to values, which makes the check independent of the order in
    // which the rows were computed.
    const auto values = gui::ThematicBuilder::expressionValues(layer, QStringLiteral("n * 3 + 1"), *service);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 1300u);
    const dp::CursorPtr features = table->select(dp::QuerySelectAll({QStringLiteral("n")}));
    while (features->moveNext()) {
        const auto found = values->find(features->item()->id());
        ASSERT_NE(found, values->end());
        // Recomputed from the feature's own number: n = 0 gives 1, n = 1299 gives 3898.
        EXPECT_EQ(found->second.toLongLong(), features->item()->getAttribute(0).toLongLong() * 3 + 1);
    }
    // An expression that cannot be evaluated is reported by an exception and not by an empty
    // result.
    EXPECT_THROW(gui::ThematicBuilder::expressionValues(layer, QStringLiteral("no_such_column + 1"), *service),
                 std::runtime_error);
}

namespace {

// What the user sets in the thematic dialog, and what the made map must hold.
struct KindCase
{
    const char *name;
    // Runs while the dialog is open, just before it is accepted.
    std::function<void(gui::ThematicDialog &)> set;
    // Runs twice, first on the layer just made and then on the one loaded from the workspace, so
    // it may use nothing but the layer itself. An ASSERT that fails in it ends the check, not the
    // test.
    std::function<void(render::Layer *)> check;
    int legendRows;
};

// Ticks the chart field with this text. A name that is not in the list ticks nothing and reports
// nothing, so the checks of the case have to reveal a misspelling.
void checkField(gui::ThematicDialog &dialog, const QString &name)
{
    for (int i = 0; i < dialog.chartFields()->count(); ++i)
        if (dialog.chartFields()->item(i)->text() == name)
            dialog.chartFields()->item(i)->setCheckState(Qt::Checked);
}

// Draws a layer alone on a white picture of fixed size, fitted to the layer's own bounds. Two
// layers with the same extent and styles therefore give equal pictures, whatever the size of their
// windows.
QImage drawn(const render::Layer &layer)
{
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const render::MapContext ctx(&painter, render::MapViewport(QRectF(0, 0, 300, 200), layer.boundingRect()));
    layer.render(ctx);
    return image;
}

const QList<KindCase> &kindCases()
{
    using Dialog = gui::ThematicDialog;
    // Built at the first call and kept until the program ends, so references to the cases, such as
    // the one captured in the test's answer, stay valid.
    static const QList<KindCase> cases = {
        {"ranges",
         [](Dialog &d) {
             d.kindBox()->setCurrentIndex(Dialog::Ranges);
             d.chooseField(QStringLiteral("Population"));
             d.rangesBox()->setValue(3);
             d.colourModeBox()->setCurrentIndex(Dialog::ThreeColours);
         },
         [](render::Layer *layer) {
             auto *ranges = qobject_cast<render::RangeThematicLayer *>(layer);
             ASSERT_NE(ranges, nullptr);
             // Equal steps: (45800 - 600) / 3 is about 15066.67, so the first range runs from 600
             // to about 15666.67 and the third ends at 45800.
             const render::RangeThematicStyleProvider &provider = ranges->styleProvider();
             ASSERT_EQ(provider.rangesCount(), 3);
             EXPECT_EQ(provider.thematicStyleParam(0).low.toDouble(), 600);
             EXPECT_NEAR(provider.thematicStyleParam(0).high.toDouble(), 15666.67, 0.01);
             EXPECT_EQ(provider.thematicStyleParam(2).high.toDouble(), 45800);
             EXPECT_EQ(provider.source().attributeName(), QStringLiteral("Population"));
         },
         3},
        {"ranges by hand",
         [](Dialog &d) {
             d.kindBox()->setCurrentIndex(Dialog::Ranges);
             d.chooseField(QStringLiteral("Population"));
             d.rangesBox()->setValue(2);
             // The upper limit of the first range and the lower limit of the second are set to the
             // same number, so the ranges meet at 1000 without a gap. Typing limits must also turn
             // the splitting into ByHand.
             d.classTable()->item(0, 1)->setText(QStringLiteral("1000"));
             d.classTable()->item(1, 0)->setText(QStringLiteral("1000"));
         },
         [](render::Layer *layer) {
             auto *ranges = qobject_cast<render::RangeThematicLayer *>(layer);
             ASSERT_NE(ranges, nullptr);
             const render::RangeThematicStyleProvider &provider = ranges->styleProvider();
             EXPECT_EQ(provider.typeSplitting(), render::RangeThematicStyleProvider::ByHand);
             ASSERT_EQ(provider.rangesCount(), 2);
             EXPECT_EQ(provider.thematicStyleParam(0).high.toDouble(), 1000);
             // 800 lies below the common limit of 1000 and 1100 above it, so they fall into the
             // first and the second range.
             EXPECT_EQ(provider.rangeOf(800), 0);
             EXPECT_EQ(provider.rangeOf(1100), 1);
         },
         2},
        {"individual grey",
         [](Dialog &d) {
             d.kindBox()->setCurrentIndex(Dialog::Individual);
             d.chooseField(QStringLiteral("Statut"));
             d.colourModeBox()->setCurrentIndex(Dialog::Grey);
         },
         [](render::Layer *layer) {
             auto *individual = qobject_cast<render::IndividualThematicLayer *>(layer);
             ASSERT_NE(individual, nullptr);
             ASSERT_EQ(individual->valueStyles().size(), 2);
             const QImage sample = render::styleSample(individual->valueStyles()[0].second, QSize(20, 10));
             // The middle of the 20 by 10 sample lies inside the fill and away from an outline.
             // Equal red, green and blue parts are what makes a colour grey.
             const QColor middle = sample.pixelColor(10, 5);
             EXPECT_EQ(middle.red(), middle.green());
             EXPECT_EQ(middle.green(), middle.blue());
         },
         2},
        {"pies",
         [](Dialog &d) {
             d.kindBox()->setCurrentIndex(Dialog::Pie);
             checkField(d, QStringLiteral("Population"));
             checkField(d, QStringLiteral("Superficie"));
             d.chartSizeBox()->setValue(40);
         },
         [](render::Layer *layer) {
             auto *pies = qobject_cast<render::PieThematicLayer *>(layer);
             ASSERT_NE(pies, nullptr);
             ASSERT_EQ(pies->styleProvider().expressions().size(), 2);
             EXPECT_EQ(pies->styleProvider().size(), 40);
             // The largest population is 45800, so a greater maximum shows that the second field
             // counts in it as well. The legend has one row for each of the two fields.
             EXPECT_GT(pies->styleProvider().maximum(), 45800);
         },
         2},
        {"stacked bars",
         [](Dialog &d) {
             d.kindBox()->setCurrentIndex(Dialog::Bar);
             checkField(d, QStringLiteral("Population"));
             checkField(d, QStringLiteral("Superficie"));
             d.stackedBox()->setChecked(true);
         },
         [](render::Layer *layer) {
             auto *bars = qobject_cast<render::BarThematicLayer *>(layer);
             ASSERT_NE(bars, nullptr);
             EXPECT_TRUE(bars->styleProvider().isStacked());
             // As with the pies, a maximum above 45800 cannot come from the population alone.
             EXPECT_GT(bars->styleProvider().maximum(), 45800);
         },
         2},
        {"graduated symbols",
         [](Dialog &d) {
             d.kindBox()->setCurrentIndex(Dialog::Symbols);
             d.chooseField(QStringLiteral("Population"));
             d.minHeightBox()->setValue(5);
             d.maxHeightBox()->setValue(30);
         },
         [](render::Layer *layer) {
             auto *symbols = qobject_cast<render::SymbolThematicLayer *>(layer);
             ASSERT_NE(symbols, nullptr);
             // The smallest and largest value get the two heights set in the dialog: 600 is drawn
             // at 5 and 45800 at 30.
             EXPECT_EQ(symbols->styleProvider().limitsValues(), std::make_pair(600.0, 45800.0));
             EXPECT_EQ(symbols->styleProvider().heightOf(45800), 30);
             EXPECT_EQ(symbols->styleProvider().heightOf(600), 5);
         },
         3},
        {"dot density",
         [](Dialog &d) {
             d.kindBox()->setCurrentIndex(Dialog::Density);
             d.chooseField(QStringLiteral("Population"));
         },
         [](render::Layer *layer) {
             auto *dots = qobject_cast<render::DensityThematicLayer *>(layer);
             ASSERT_NE(dots, nullptr);
             // The dialog's setting is left alone here. With 100 dots for 45800, one dot stands
             // for 458.
             EXPECT_EQ(dots->styleProvider().densitySizeParam().pointsForMaximum, 100) << "the default";
             EXPECT_EQ(dots->styleProvider().densitySizeParam().maximum.toDouble(), 45800);
         },
         1},
    };
    return cases;
}

} // namespace

// Each kind made in the dialog: the map the settings ask for, its legend
// rows with their styles, and a workspace that gives back the same map:
// saved again it reads the same, and it draws the same pixels.
TEST_F(ThematicMaps, EachKindIsMadeInTheDialogAndAWorkspaceKeepsIt)
{
    for (const KindCase &c : kindCases()) {
        SCOPED_TRACE(c.name);
        gui::MapView *view = openCommunes();
        ASSERT_NE(view, nullptr);
        // Captures the case by reference, which is sound because the list of cases is static. Each
        // round replaces the answer of the round before.
        dialogs.answer = [&c](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            if (request.kind == gui::DialogRequest::Modal && request.title == QStringLiteral("Тематическая карта"))
                if (gui::ThematicDialog *dialog = thematicDialog()) {
                    c.set(*dialog);
                    reply.button = QDialog::Accepted;
                }
            return reply;
        };
        impl()->newThematic(view, nullptr);
        settle();
        ASSERT_EQ(layerCount(view), 2);
        render::Layer *made = view->map()->layers().first();
        c.check(made);
        ASSERT_FALSE(view->legendManager()->isEmpty());
        // The new map's entry is the last item of the last legend, so it is found from the end,
        // whatever stands before it.
        render::LegendItemGroup *group = view->legendManager()->legends().last();
        const render::LegendItem *legend = group->at(group->count() - 1);
        ASSERT_EQ(legend->styleItems().size(), c.legendRows);
        // A row without a style would have a description but no sample to show.
        for (const render::LegendItemComponent &row : legend->styleItems())
            EXPECT_TRUE(row.style) << row.description.toStdString();
        // Picture and name are taken as copies, since closeAll() destroys the layer before they
        // are compared.
        const QImage before = drawn(*made);
        const QString name = made->name();

        const QString saved = impl()->saveWorkspaceToString();
        ASSERT_TRUE(impl()->closeAll());
        settle();
        impl()->openWorkspaceFromString(saved);
        settle();
        const auto views = viewsOf<gui::MapView>(*windows());
        ASSERT_EQ(views.size(), 1);
        ASSERT_EQ(layerCount(views.first()), 2) << saved.toStdString();
        render::Layer *reopened = views.first()->map()->layers().first();
        // The same check as before saving, so the settings have to come back and not just a layer
        // of the right kind.
        c.check(reopened);
        EXPECT_EQ(reopened->name(), name);
        // The legend window comes back with the thematic's rows.
        ASSERT_FALSE(views.first()->legendManager()->isEmpty());
        render::LegendItemGroup *reopenedGroup = views.first()->legendManager()->legends().last();
        ASSERT_GT(reopenedGroup->count(), 0);
        const render::LegendItem *reopenedLegend = reopenedGroup->at(reopenedGroup->count() - 1);
        EXPECT_EQ(reopenedLegend->caption(), name);
        EXPECT_EQ(reopenedLegend->styleItems().size(), c.legendRows);
        // Compares pixel by pixel, which also catches differences in styles that the check of the
        // case does not look at.
        EXPECT_EQ(drawn(*reopened), before);
        // The text must be identical, so loading and saving again may neither add, drop nor
        // reorder anything.
        EXPECT_EQ(impl()->saveWorkspaceToString(), saved);
        // The next case starts without windows. Left open, these would spoil its count of exactly
        // one map view after loading.
        ASSERT_TRUE(impl()->closeAll());
        settle();
    }
}

// The layer menu removes a thematic map, and its legend rows go with it;
// the base layer has no such entry.
TEST_F(ThematicMaps, TheLayerMenuRemovesAThematicMapAndItsLegend)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    choose(QStringLiteral("Statut"));
    impl()->newThematic(view, nullptr);
    settle();
    ASSERT_EQ(layerCount(view), 2);
    // The group belongs to the legend window, which stays open after the removal, so the pointer
    // can still be asked for its count below.
    render::LegendItemGroup *group = view->legendManager()->legends().last();
    ASSERT_EQ(group->count(), 1);

    gui::RemoveThematicActionExtension entry;
    // Position 1 is the base layer below the thematic one. Refusing it is what keeps the removal
    // entry away from ordinary layers.
    EXPECT_FALSE(entry.accepts(view, view->map()->layers().at(1)));
    ASSERT_TRUE(entry.accepts(view, view->map()->layers().first()));
    entry.trigger(view, view->map()->layers().first());
    settle();
    EXPECT_EQ(layerCount(view), 1);
    EXPECT_EQ(group->count(), 0);
    const auto legends = viewsOf<gui::LegendView>(*windows());
    // The window itself stays, with no entries left; removing the map takes away the rows but does
    // not close the legend.
    ASSERT_EQ(legends.size(), 1);
    EXPECT_TRUE(legends.first()->entries().isEmpty());
}

// "Тематическая карта" on a thematic map changes it: the dialog starts from
// its kind, field, classes and styles, and the new map takes its place.
TEST_F(ThematicMaps, TheLayerMenuEntryOnAThematicMapChangesIt)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    // Kept as a shared pointer, so the checks below can ask for this very style object and not
    // just for one that looks alike.
    const render::StylePtr own = render::IndividualThematicLayer::colourStyle(Qt::green);
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::Modal && request.title == QStringLiteral("Тематическая карта"))
            if (gui::ThematicDialog *dialog = thematicDialog()) {
                // The kind is not set here; the cast further down shows that the dialog starts
                // with ranges.
                dialog->chooseField(QStringLiteral("Population"));
                dialog->rangesBox()->setValue(3);
                dialog->setClassStyle(0, own);
                reply.button = QDialog::Accepted;
            }
        return reply;
    };
    impl()->newThematic(view, nullptr);
    settle();
    auto *made = qobject_cast<render::RangeThematicLayer *>(view->map()->layers().first());
    ASSERT_NE(made, nullptr);
    // A QPointer turns null when its object is deleted, so it can tell afterwards whether the
    // replaced layer is gone. The plain pointer could not be asked.
    const QPointer<render::RangeThematicLayer> old = made;

    int shownRanges = 0;
    QString shownField;
    render::StylePtr shownStyle;
    // Replaces the first answer. It notes what the dialog shows before it changes anything, so the
    // values come from the existing map, and then changes just the number of ranges from 3 to 4.
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::Modal && request.title == QStringLiteral("Тематическая карта"))
            if (gui::ThematicDialog *dialog = thematicDialog()) {
                shownRanges = dialog->rangesBox()->value();
                shownField = dialog->fieldBox()->currentText();
                shownStyle = dialog->classStyle(0);
                dialog->rangesBox()->setValue(4);
                reply.button = QDialog::Accepted;
            }
        return reply;
    };
    gui::AddThematicsActionExtension entry(gui->dependencyContainer());
    entry.trigger(view, made);
    settle();
    EXPECT_EQ(shownRanges, 3);
    EXPECT_EQ(shownField, QStringLiteral("Population"));
    // Compares the pointers: the dialog must offer the same style object, not a newly made one.
    EXPECT_EQ(shownStyle, own) << "a style given by hand is offered again";
    EXPECT_TRUE(old.isNull()) << "the changed map takes the old one's place";
    ASSERT_EQ(layerCount(view), 2);
    auto *changed = qobject_cast<render::RangeThematicLayer *>(view->map()->layers().first());
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->styleProvider().rangesCount(), 4);
    // The hand-set style stays on the first class although the number of ranges has changed from 3
    // to 4.
    EXPECT_EQ(changed->styleProvider().thematicStyleParam(0).style, own);
    render::LegendItemGroup *group = view->legendManager()->legends().last();
    ASSERT_EQ(group->count(), 1) << "the old map's legend went with it";
    // One row for each of the four new ranges; three would be the legend of the replaced map.
    EXPECT_EQ(group->at(0)->styleItems().size(), 4);
}

// Every value gets a class however many there are; the dialog lists the
// first ones and says how many it shows.
TEST_F(ThematicMaps, ManyValuesAllGetAClassAndTheDialogSaysHowManyItShows)
{
    QVector<QVector<QVariant>> rows;
    for (int n = 0; n < 1300; ++n)
        rows.append({QVariant(qlonglong(n))});
    const dp::TableSchema schema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("n"), QMetaType::LongLong))});
    const auto table = std::make_shared<sql::QueryTable>(QStringLiteral("numbers"), schema, rows, sql::DialectQuery{}, QStringList());
    const render::TableLayer layer(table);
    // The dialog asks this function for the values of a field when it needs them. It returns
    // nullopt if the values could not be had. The layer is captured by reference and must outlive
    // the dialog.
    gui::ThematicDialog dialog(layer, false, [&](const QString &attribute) -> std::optional<gui::ThematicDialog::Values> {
        auto values = gui::ThematicBuilder::attributeValues(layer, attribute);
        if (!values)
            return std::nullopt;
        return gui::ThematicDialog::Values{render::ThematicValueSource(attribute), *values};
    });
    // The dialog is neither shown nor run: changing its boxes is enough to make it build its
    // classes.
    dialog.kindBox()->setCurrentIndex(gui::ThematicDialog::Individual);
    EXPECT_EQ(dialog.classTable()->rowCount(), gui::ThematicDialog::MaxShownClasses);
    const QLabel *note = dialog.findChild<QLabel *>(QStringLiteral("shownClasses"));
    ASSERT_NE(note, nullptr);
    // The dialog is never shown, so isVisible() would be false for any of its widgets. isHidden()
    // tells whether the note itself has been hidden.
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().contains(QStringLiteral("1300"))) << note->text().toStdString();
    // The caller owns the layer, and the pointer cast from it is valid as long as this one lives.
    const std::unique_ptr<render::ThematicLayer> made = dialog.createLayer();
    auto *individual = qobject_cast<render::IndividualThematicLayer *>(made.get());
    ASSERT_NE(individual, nullptr);
    // The limit applies to the rows of the table on screen, not to the map: all 1300 values have a
    // class.
    EXPECT_EQ(individual->valueStyles().size(), 1300);

    // Five ranges of the same numbers: all shown, no note.
    dialog.kindBox()->setCurrentIndex(gui::ThematicDialog::Ranges);
    EXPECT_EQ(dialog.classTable()->rowCount(), 5);
    EXPECT_TRUE(note->isHidden());
}

// A class's style opens on the collection page; each of its parts is a
// style the plug-ins have a page for, and OK gives the class the edited copy.
TEST_F(ThematicMaps, AClassStyleIsEditedOnThePagesOfItsParts)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    const auto base = qobject_cast<render::TableLayer *>(view->map()->layers().first());
    ASSERT_NE(base, nullptr);
    gui::ThematicDialog dialog(*base, false, [&](const QString &attribute) -> std::optional<gui::ThematicDialog::Values> {
        auto values = gui::ThematicBuilder::attributeValues(*base, attribute);
        if (!values)
            return std::nullopt;
        return gui::ThematicDialog::Values{render::ThematicValueSource(attribute), *values};
    });
    ASSERT_TRUE(dialog.chooseField(QStringLiteral("Population")));
    // Holding the original style here keeps it for comparison after the class has been given
    // another one.
    const auto style = std::dynamic_pointer_cast<render::CollectionStyle>(dialog.classStyle(0));
    ASSERT_NE(style, nullptr);
    // Collects the style types for which an extension offers an editing page. Each extension names
    // its type through createMethod().
    QList<std::type_index> paged;
    for (plugin::Extension *extension : gui->extensionManager()->extensions())
        if (const auto *pages = qobject_cast<const gui::StyleWidgetExtension *>(extension))
            paged.append(pages->createMethod().first);
    ASSERT_EQ(style->classStylePairs().size(), 3);
    // typeid on the dereferenced pointer gives the actual class of the part and not its declared
    // base, which is what the pages are registered for.
    for (const render::ClassStylePair &part : style->classStylePairs())
        EXPECT_TRUE(paged.contains(std::type_index(typeid(*part.second)))) << part.first->name().toStdString();

    const render::StylePtr edited = render::IndividualThematicLayer::colourStyle(Qt::magenta);
    int parts = 0;
    dialogs.answer = [&](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        // Searched below the dialog, as the editor opens as its child. Setting a style on the
        // editor stands for the user's work on the pages.
        if (request.kind == gui::DialogRequest::Modal && request.title == QStringLiteral("Стиль класса"))
            if (auto *editor = dialog.findChild<gui::StyleCollectionEditor *>()) {
                parts = editor->partButtons().size();
                editor->setStyle(edited);
                reply.button = QDialog::Accepted;
            }
        return reply;
    };
    // Returns after the editor has been answered, so parts and the new style can be checked
    // directly. Three buttons match the three parts of the style counted above.
    dialog.editClassStyle(0);
    EXPECT_EQ(parts, 3);
    // Compared by content, because the class holds an edited copy and not the object handed to the
    // editor.
    EXPECT_TRUE(render::style_equal(dialog.classStyle(0), edited));
    // Kept through a recolouring.
    dialog.colourModeBox()->setCurrentIndex(gui::ThematicDialog::Grey);
    // Changing the colour mode gives the classes new colours, but a class whose style was set by
    // hand keeps it.
    EXPECT_TRUE(render::style_equal(dialog.classStyle(0), edited));
    EXPECT_FALSE(render::style_equal(dialog.classStyle(1), style));
}

namespace {

// Keeps every thread of the task pool busy until released (or 30 s), so a
// task started meanwhile waits in the queue.
class PoolHold
{
public:
    // Frees the tasks and waits until all have finished. They use the mutex and the condition of
    // this object, so it must not go before the last of them has left.
    ~PoolHold()
    {
        release();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_busy == 0; });
    }
    void occupyThePool()
    {
        // One task for each processor thread, but at least four, so that a machine with few cores
        // gets enough tasks as well.
        const int threads = std::max(QThread::idealThreadCount(), 4);
        for (int i = 0; i < threads; ++i) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                // Counted before the task is started, not when it begins to run. The destructor
                // therefore also waits for tasks that are still in the queue. The lock is given up
                // before start(), since the task takes it too.
                ++m_busy;
            }
            concurrent::TaskThreadPool::globalInstance()->start(new concurrent::FunctionTask<bool>([this] {
                std::unique_lock<std::mutex> lock(m_mutex);
                // Waits until release() has set m_free, for 30 seconds at most, so a test that
                // never releases cannot block the pool for good. The predicate also covers a
                // release that came before the wait began.
                const bool freed = m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_free; });
                // Decremented and announced under the lock, whether freed or timed out. The
                // waiting destructor can go on only after the lock is given up.
                --m_busy;
                m_changed.notify_all();
                return freed;
            }));
        }
    }
    // May be called more than once, and the test and the destructor both do so. The flag is never
    // set back, so tasks started after a release end at once.
    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_free = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Tasks started and not yet finished; like m_free, it is touched only under m_mutex.
    int m_busy = 0;
    bool m_free = false;
};

} // namespace

// Cancelling the read of a chart's values makes no map and says nothing more.
TEST_F(ThematicMaps, CancellingTheReadOfAChartsValuesMakesNoMap)
{
    gui::MapView *view = openCommunes();
    ASSERT_NE(view, nullptr);
    // Four rows read faster than a loaded machine shows the dialog: the read
    // waits behind busy pool threads until the dialog is up.
    PoolHold hold;
    dialogs.answer = [&hold](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        // The read is recognised by the beginning of its text, because other progress dialogs may
        // appear as well and must not be cancelled.
        if (request.kind == gui::DialogRequest::Progress && request.text.startsWith(QStringLiteral("Чтение значений полей"))) {
            reply.cancel = true;
            // The cancel lands after this answer returns: the read may start only then.
            QTimer::singleShot(0, [&hold] { hold.release(); });
        }
        if (request.kind == gui::DialogRequest::Modal && request.title == QStringLiteral("Тематическая карта"))
            if (gui::ThematicDialog *dialog = thematicDialog()) {
                dialog->kindBox()->setCurrentIndex(gui::ThematicDialog::Pie);
                checkField(*dialog, QStringLiteral("Population"));
                reply.button = QDialog::Accepted;
                // Occupied just before the dialog is accepted, so the pool is blocked when the
                // read of the chart's values is started and free for everything before that.
                hold.occupyThePool();
            }
        return reply;
    };
    impl()->newThematic(view, nullptr);
    // Frees the pool also when the progress dialog never came and its timer was not set. After a
    // normal run this second call changes nothing.
    hold.release();
    settle();
    // The base layer alone: the cancelled map has not been added.
    EXPECT_EQ(layerCount(view), 1);
    const QList<gui::DialogRequest> titled = dialogs.requestsTitled(QStringLiteral("Тематическая карта"));
    // Cancelling is the user's own choice, so no message may follow. The check below makes sure
    // that the progress dialog did appear; without it this test could pass with nothing to cancel.
    EXPECT_TRUE(std::none_of(titled.begin(), titled.end(),
                             [](const gui::DialogRequest &r) { return r.kind == gui::DialogRequest::Message; }));
    EXPECT_TRUE(std::any_of(titled.begin(), titled.end(),
                            [](const gui::DialogRequest &r) { return r.kind == gui::DialogRequest::Progress; }))
        << "the values are read behind a progress dialog";
}
