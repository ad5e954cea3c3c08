// The edit commands over a map's raster layer of objects that keeps its own
// edits (kit maps): Delete, Undo, Redo and Paste reach its extension when no
// table takes them, the table's history first.

#include "DocumentTestSupport.h"

#include <norvia/app/ObjectClipboard.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/Feature.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/EditableLayer.h>
#include <norvia/gui/RasterAsVectorExtension.h>
#include <norvia/render/Map.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

using namespace norvia;
using namespace norvia::testing;

namespace {

class ObjectLayer : public render::Layer
{
    Q_OBJECT
public:
    Layer *clone() const override { return new ObjectLayer; }
    QString defaultName() const override { return QStringLiteral("objects"); }
    cs::CoordSystemPtr coordSystem() const override { return nullptr; }
    QRectF boundingRect() const override { return {}; }

protected:
    void render_impl(const render::MapContext &) const override {}
};

// Counts what the commands ask of it: a selection of two, changes to take back and do again.
class Objects : public gui::RasterAsVectorExtension
{
    Q_OBJECT
public:
    int selectInObject(const QVector<QPointF> &, const cs::CoordSystemPtr &, render::Layer *, int) override { return 0; }
    int selectionCount(render::Layer *) const override { return selected; }
    void clearSelection(render::Layer *) override { selected = 0; }
    // The cast result turns into the answer, so a layer of another class, or a null one, is not
    // supported. It needs Q_OBJECT on ObjectLayer and the moc include at the end of the file.
    bool isLayerSupport(render::Layer *layer) const override { return qobject_cast<ObjectLayer *>(layer); }
    bool isDataObjectSupport(const dp::DataObjectPtr &) const override { return false; }
    // The selected objects: squares named "object 1", "object 2", ...
    dp::CursorPtr selectionAsCursor(render::Layer *) const override
    {
        dp::serializableMetaType();
        // Geometry comes first and Name second; the value list of each feature below must keep
        // this order.
        const dp::TableSchema schema(
            {dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("object"))),
             dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("Name"), QMetaType::QString))});
        QVector<dp::FeaturePtr> features;
        for (int i = 1; i <= selected; ++i) {
            // The left edge equals the number, so object 2 covers x from 2 to 12. The copy test
            // tells the objects apart by this.
            const auto square = std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(QRectF(i, 0, 10, 10)));
            // A variant remembers the static type it was made from, so the polygon pointer is cast
            // to the Serializable pointer first; a pointer to PolygonImpl would be stored as a
            // different type.
            features.append(std::make_shared<dp::Feature>(
                schema, QVariant(i),
                QVector<QVariant>{QVariant::fromValue(std::static_pointer_cast<serialization::Serializable>(square)),
                                  QStringLiteral("object %1").arg(i)}));
        }
        return std::make_unique<dp::InMemorySequence>(std::move(features));
    }
    // One call is one change, however many objects are selected: with two selected, changes goes
    // from 0 to 1. A new edit also drops what could be done again. An empty selection returns
    // false and leaves the counters alone.
    bool deleteSelection(render::Layer *) const override
    {
        if (!selected)
            return false;
        selected = 0;
        ++changes;
        undone = 0;
        return true;
    }
    // The 7 is only a token. insertFeatureList looks for it to prove that this value was handed on
    // to it.
    QVariant getLayerParamInRaster(render::Layer *, const QVector<dp::FeaturePtr> &features, QWidget *) const override
    {
        offered = features.size();
        return 7;
    }
    bool insertFeatureList(const QVector<dp::FeaturePtr> &features, render::Layer *, const QVariant &param) const override
    {
        // A parameter other than 7 gives -1, which no expected count matches.
        inserted = param.toInt() == 7 ? features.size() : -1;
        insertedNames.clear();
        // A feature whose schema has no Name field adds nothing, so this list can be shorter than
        // the number inserted.
        for (const dp::FeaturePtr &feature : features)
            if (const int name = feature->schema().tryIndexOf(QStringLiteral("Name")); name >= 0)
                insertedNames << feature->getAttribute(name).toString();
        ++changes;
        return true;
    }
    quint64 currentChangeIndex(render::Layer *) const override { return quint64(changes); }
    bool canRollForward(render::Layer *) const override { return undone > 0; }
    // Mirrors rollBack_impl: one step moves from undone back to changes and their sum stays the
    // same. It expects undone to be above zero, which canRollForward reports.
    bool rollForward(render::Layer *) override
    {
        --undone;
        ++changes;
        return true;
    }

    // Mutable because const overrides such as deleteSelection and insertFeatureList have to write
    // them.
    mutable int selected = 2, changes = 0, undone = 0, offered = 0, inserted = 0;
    mutable QStringList insertedNames;

protected:
    // Takes back one change per call and ignores the index it is given.
    bool rollBack_impl(render::Layer *, quint64) override
    {
        --changes;
        ++undone;
        return true;
    }
};

class ObjectLayerEdits : public DocumentWindowTest
{
protected:
    // A disabled action ignores trigger(), so the state is asserted first and a dead command shows
    // up as a failure. The assertions leave only this helper; the calling test goes on.
    void trigger(const QString &id)
    {
        QAction *command = gui->actionManager()->actionByName(id);
        ASSERT_TRUE(command) << id.toStdString();
        ASSERT_TRUE(command->isEnabled()) << id.toStdString();
        command->trigger();
        settle();
    }
    bool enabled(const QString &id) const
    {
        QAction *command = gui->actionManager()->actionByName(id);
        return command && command->isEnabled();
    }
};

} // namespace

TEST_F(ObjectLayerEdits, DeleteUndoRedoAndPasteReachTheLayersExtension)
{
    Objects objects;
    const QString file = dataFile(QStringLiteral("all_geoms.tab"));
    ASSERT_TRUE(impl()->openFile(file, gui::NewWindow));
    const QList<gui::MapView *> views = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(views.size(), 1);
    impl()->setActiveSubWindow(views.front());
    settle();
    render::Map *map = views.front()->map();
    // The extension already reports two selected objects, but the map holds no layer it supports
    // yet.
    EXPECT_FALSE(enabled(QStringLiteral("DeleteSelected")));
    map->addLayer(new ObjectLayer);
    settle();

    // Without an editable table the objects' own edits answer.
    trigger(QStringLiteral("DeleteSelected"));
    EXPECT_EQ(objects.selected, 0);
    EXPECT_EQ(objects.changes, 1);
    trigger(QStringLiteral("Undo"));
    EXPECT_EQ(objects.changes, 0);
    // The change index is back at 0, so nothing is left to take back.
    EXPECT_FALSE(enabled(QStringLiteral("Undo")));
    trigger(QStringLiteral("Redo"));
    EXPECT_EQ(objects.changes, 1);
    EXPECT_FALSE(enabled(QStringLiteral("Redo")));

    const auto square = std::make_shared<geometry::PolygonImpl>(nullptr, QPolygonF(QRectF(0, 0, 10, 10)));
    QApplication::clipboard()->setMimeData(ObjectClipboard::toMime({{square, nullptr, {}}, {square, nullptr, {}}}));
    trigger(QStringLiteral("Paste"));
    EXPECT_EQ(objects.offered, 2);
    EXPECT_EQ(objects.inserted, 2);
    // One change from the redone delete and one from the paste.
    EXPECT_EQ(objects.changes, 2);

    // An editable table's history goes first.
    trigger(QStringLiteral("ToggleEdit"));
    const auto table = gui::editableTableOf(map);
    ASSERT_TRUE(table);
    // Gives the table a change of its own, so both histories now have something to undo.
    ASSERT_TRUE(gui::EditableLayerInsert::insertSafely(map, square, nullptr, nullptr).isValid());
    trigger(QStringLiteral("Undo"));
    EXPECT_FALSE(table->hasChanges());
    // Still 2: the first Undo was spent on the table.
    EXPECT_EQ(objects.changes, 2);
    // The table has no changes left, so this Undo falls through to the extension and takes changes
    // from 2 to 1.
    trigger(QStringLiteral("Undo"));
    EXPECT_EQ(objects.changes, 1);
}

TEST_F(ObjectLayerEdits, CopyTakesTheLayersSelectedObjectsWithTheirFieldsWhichPasteGivesBack)
{
    Objects objects;
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("all_geoms.tab")), gui::NewWindow));
    const QList<gui::MapView *> views = viewsOf<gui::MapView>(*windows());
    ASSERT_EQ(views.size(), 1);
    impl()->setActiveSubWindow(views.front());
    settle();
    views.front()->map()->addLayer(new ObjectLayer);
    settle();
    // Emptied first, so whatever is read below must come from Copy.
    QApplication::clipboard()->clear();

    trigger(QStringLiteral("Copy"));
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    const QList<ClipboardObject> held = ObjectClipboard::fromMime(*copied, nullptr);
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(held[1].attributes.value(QStringLiteral("Name")).toString(), QStringLiteral("object 2"));
    ASSERT_TRUE(held[1].geometry);
    EXPECT_EQ(held[1].geometry->boundingRect(), QRectF(2, 0, 10, 10));

    trigger(QStringLiteral("Paste"));
    EXPECT_EQ(objects.inserted, 2);
    // The names travelled through the clipboard as attributes and came back in selection order.
    EXPECT_EQ(objects.insertedNames, (QStringList{QStringLiteral("object 1"), QStringLiteral("object 2")}));
}

#include "ObjectLayerEditsTest.moc"
