// The centroid row: its one value, its place, its edits and the point
// editor's actions, on the framework's editor holding plain geometries and
// on the family's editors.

#include "EditorSupport.h"

#include <norvia/tabgui/CentroidNode.h>
#include <norvia/tabgui/RectangleGeometryEditorWidget.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/testing/GdalPeer.h>

#include <QAction>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using namespace norvia;
using namespace norvia::testing;

namespace {

// The framework's editor with a tree of nothing but the centroid row.
class CentroidOnlyEditor : public gui::GeometryEditorWidget
{
protected:
    // Replaces the tree of the framework's editor. The tree owns Root through the unique pointer,
    // while Root and the centroid row keep the widget as a plain pointer, so the widget has to
    // outlive its tree.
    void setupModel() override
    {
        class Root : public gui::GeometryTreeNode
        {
        public:
            explicit Root(gui::GeometryEditorWidget *widget) : m_widget(widget) {}
            int rowCount() const override { return 1; }
            QString displayText(unsigned row) const override { return row == 0 ? QStringLiteral("Центроид") : QString(); }
            // The empty path puts the node directly under the root, which is why the tests reach
            // it as node {0}. The path argument is ignored because there is only one child to
            // make.
            void createChild(const std::deque<unsigned> &, gui::GeometryTree &tree) override
            {
                tree.addNode({}, std::make_unique<gui::CentroidNode>(m_widget));
            }

        private:
            gui::GeometryEditorWidget *m_widget;
        };
        nodesModel()->setTree(std::make_unique<gui::GeometryTree>(std::make_unique<Root>(this)));
    }
};

// An L whose centroid (about 2.6, 2.6) lies outside it.
const QPolygonF LShape(QVector<QPointF>{{0, 0}, {10, 0}, {10, 1}, {1, 1}, {1, 10}, {0, 10}, {0, 0}});

// Builds a new polygon on each call, so a centroid set in one test cannot show up in another.
std::shared_ptr<geometry::PolygonImpl> lShape()
{
    return std::make_shared<geometry::PolygonImpl>(nullptr, LShape);
}

class CentroidRow : public ::testing::Test
{
protected:
    // The C locale makes the decimal point a dot, and two decimals turn 0.5 into "0.50"; the
    // expected strings rely on both. The widget is shown because the tests open in-place editors
    // in its view.
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        editor.setPrecision(2);
        editor.resize(400, 300);
        editor.show();
    }
    // The default locale belongs to the whole process, so it is put back for tests that run later.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Dereferences without a check, which holds as long as setupModel() gives the tree a child 0,
    // with or without a geometry loaded.
    gui::GeometryTreeNode &node() const { return *editor.nodesModel()->tree()->node({0}); }
    QModelIndex index() const { return rowAt(editor, {0}); }

    // Opens the row's point editor in the view.
    gui::PointEdit *openEditor()
    {
        editor.treeView()->edit(index());
        // Null stands both for no editor opened and for an editor of another class, so tests
        // expecting one must assert on the result first.
        return qobject_cast<gui::PointEdit *>(editor.treeView()->indexWidget(index()));
    }

    CentroidOnlyEditor editor;
};

// Keeps the order of the actions, so comparing the lists checks the order of the menu too.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *action : actions)
        result << action->text();
    return result;
}

} // namespace

// Row 0 carries the value in each of its forms, and row 1 must answer with the empty form of the
// same type rather than repeat the centroid.
TEST_F(CentroidRow, HasOneValueAtTheCentroidsPlace)
{
    editor.setMapGeometry(lShape());
    // The row number plays no part in the place: a negative one and one past the end give the same
    // index as row 0.
    for (int row : {-1, 0, 3})
        EXPECT_EQ(node().nodeIndex(row), gui::NodeIndex(0, gui::GeomIndex(-2, 0))) << row;
    EXPECT_EQ(node().rowCount(), 1);
    for (unsigned key : {0u, 1u, 2u})
        EXPECT_EQ(node().nodeProperty(key), QVariant(true)) << key;
    EXPECT_EQ(node().nodeProperty(3), QVariant(QStringLiteral("Centroid node")));
    EXPECT_EQ(node().nodeProperty(4), QVariant(false));
    EXPECT_FALSE(node().nodeProperty(5).isValid());

    // The expected value is read from the geometry instead of being written out, so the test
    // checks what the row passes on and not how a centroid is computed.
    const QPointF centroid = editor.viewGeometry()->centroid();
    EXPECT_EQ(node().item(0).toPointF(), centroid);
    EXPECT_EQ(node().mapItem(0).toPointF(), centroid);
    EXPECT_EQ(index().data().toString(), editor.toString(centroid));
    EXPECT_EQ(node().exportItem(0), editor.toValues(centroid));
    EXPECT_EQ(node().displayArray(0), editor.toArray(centroid));
    EXPECT_FALSE(node().item(1).isValid());
    EXPECT_FALSE(node().mapItem(1).isValid());
    EXPECT_EQ(node().displayText(1), QString());
    EXPECT_EQ(node().exportItem(1), QVariantList());
    EXPECT_EQ(node().displayArray(1), QStringList());

    // The cast is part of the check: the row stands for a point geometry, not for the polygon it
    // was computed from.
    const auto point = std::dynamic_pointer_cast<geometry::PointImpl>(node().extract());
    ASSERT_TRUE(point);
    EXPECT_EQ(point->point(), centroid);
}

// Refused values come first, while the centroid is still Computed; one accepted edit then turns it
// to Set.
TEST_F(CentroidRow, AnEditSetsTheCentroidAndIsAnnounced)
{
    editor.setMapGeometry(lShape());
    QSignalSpy edited(&editor, &gui::GeometryEditorWidget::geometryEdited);
    // Three refusals, each for one reason: a right value at a wrong row, a text instead of a
    // point, and a QPoint where a QPointF is required.
    node().setValue(1, QPointF(0.5, 0.5));
    node().setValue(0, QStringLiteral("0.5; 0.5"));
    node().setValue(0, QPoint(1, 1));
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(editor.mapGeometry()->centroidState(), geometry::CentroidState::Computed);

    gui::PointEdit *point = openEditor();
    ASSERT_TRUE(point);
    // The point (0.5, 5) lies in the upright arm of the L, so it differs clearly from the computed
    // centroid. Only Return in the second field commits, hence one signal for two typed fields.
    typeInto(point->xEdit(), QStringLiteral("0.5"));
    typeInto(point->yEdit(), QStringLiteral("5"));
    QTest::keyClick(point->yEdit(), Qt::Key_Return);
    EXPECT_EQ(edited.count(), 1) << "the panel learns of the edit";
    EXPECT_EQ(editor.mapGeometry()->centroidState(), geometry::CentroidState::Set);
    EXPECT_EQ(editor.mapGeometry()->centroid(), QPointF(0.5, 5));
    EXPECT_EQ(index().data().toString(), QStringLiteral("0.50; 5.00"));
}

// The offer follows the kind of the geometry, not its content or shape: the collection holds a
// single point and still gets the pole, while the closed line through the corners of the L and the
// rectangle do not.
TEST_F(CentroidRow, ThePoleIsOfferedForAreasOfSeveralKinds)
{
    const QString native = QStringLiteral("Установка центроида по умолчанию");
    const QString pole = QStringLiteral("Установка центроида в полюсе недоступности");
    auto multiPolygon = std::make_shared<geometry::MultiPolygonImpl>(nullptr);
    multiPolygon->addPolygon(std::make_unique<geometry::PolygonImpl>(nullptr, LShape));
    auto collection = std::make_shared<geometry::MultiGeometryImpl>(nullptr);
    collection->addGeometry(std::make_unique<geometry::PointImpl>(nullptr, 1, 1));
    struct Case
    {
        const char *name;
        geometry::GeometryPtr geometry;
        QStringList actions;
    };
    const Case cases[] = {
        {"polygon", lShape(), {native, pole}},
        {"multipolygon", multiPolygon, {native, pole}},
        {"collection", collection, {native, pole}},
        {"line", std::make_shared<geometry::LineStringImpl>(nullptr, LShape), {native}},
        {"point", std::make_shared<geometry::PointImpl>(nullptr, 1, 2), {native}},
        {"rectangle", std::make_shared<geometry::RectangleImpl>(nullptr, QRectF(0, 0, 4, 2)), {native}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editor.setMapGeometry(c.geometry);
        gui::PointEdit *point = openEditor();
        ASSERT_TRUE(point);
        const QList<QAction *> actions = point->menuActions();
        EXPECT_EQ(texts(actions), c.actions);
        for (QAction *action : actions)
            EXPECT_EQ(action->parent(), point) << "the actions go with their editor";
        // Takes the editor out of the view before the next case loads its geometry, so that
        // openEditor() finds an editor made for that geometry and not the one left from the
        // previous case.
        editor.treeView()->closePersistentEditor(index());
        editor.treeView()->reset();
    }
}

// Starts from a centroid set by hand, so that the default action has something to replace, then
// applies the pole on top of the default.
TEST_F(CentroidRow, ActionsPutTheDefaultOrThePoleIntoTheEditor)
{
    editor.setMapGeometry(lShape());
    QPointF computed;
    ASSERT_TRUE(editor.viewGeometry()->calcCentroid(computed));
    // The same ring as LShape, built by GDAL so that the position of a point is judged
    // independently of the geometry classes under test. The two must be changed together.
    const handles::OgrGeometry shape = gdalGeometry(QStringLiteral("POLYGON ((0 0,10 0,10 1,1 1,1 10,0 10,0 0))"));
    ASSERT_TRUE(shape);
    // Without this condition the default centroid would pass the final Within check as well, and
    // the test could not tell the pole from it.
    ASSERT_FALSE(OGR_G_Within(gdalPoint(computed.x(), computed.y()).get(), shape.get()))
        << "the fixture's centroid lies outside it";
    // Set before the spy exists, so this edit is not in the counts below.
    editor.nodesModel()->setData(index(), QPointF(7, 7));
    QSignalSpy edited(&editor, &gui::GeometryEditorWidget::geometryEdited);

    gui::PointEdit *point = openEditor();
    ASSERT_TRUE(point);
    ASSERT_EQ(point->menuActions().size(), 2);
    // Actions are taken by position, 0 for the default and 1 for the pole, in the order the
    // previous test fixes.
    point->menuActions().at(0)->trigger();
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(editor.mapGeometry()->centroid(), computed) << "the computed centroid, not the one set";

    // The editor is opened and fetched again, since the pointer from before the first action must
    // not be relied on after its commit.
    point = openEditor();
    ASSERT_TRUE(point);
    point->menuActions().at(1)->trigger();
    EXPECT_EQ(edited.count(), 2);
    const QPointF pole = editor.mapGeometry()->centroid();
    // Within is false for a point on the boundary, so the pole has to lie strictly inside an arm
    // of the L.
    EXPECT_TRUE(OGR_G_Within(gdalPoint(pole.x(), pole.y()).get(), shape.get()))
        << pole.x() << " " << pole.y();
    EXPECT_EQ(editor.mapGeometry()->centroidState(), geometry::CentroidState::Set);
}

// A centroid with a NaN coordinate and a missing geometry both leave the row without an editor,
// yet the row itself stays in the tree and answers with empty values.
TEST_F(CentroidRow, NoEditorForAnIncorrectCentroid)
{
    auto polygon = lShape();
    polygon->setCentroid(QPointF(std::nan(""), 1));
    editor.setMapGeometry(polygon);
    EXPECT_EQ(openEditor(), nullptr);
    editor.setMapGeometry(nullptr);
    EXPECT_EQ(openEditor(), nullptr);
    EXPECT_FALSE(node().item(0).isValid());
    EXPECT_EQ(node().extract(), nullptr);
}

// In a rectangle's tree the centroid is row 1, after the rectangle's own row 0. The value (1, 1)
// differs from the middle (5, 2), so an ignored edit would be noticed.
TEST(CentroidRowOfTheFamily, IsTheLastRowAndEditsTheRectangle)
{
    RectangleGeometryEditorWidget editor;
    editor << geometry::RectangleImpl(nullptr, QRectF(0, 0, 10, 4));
    QSignalSpy edited(&editor, &gui::GeometryEditorWidget::geometryEdited);
    editor.nodesModel()->setData(rowAt(editor, {1}), QPointF(1, 1));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(editor.mapGeometry()->centroid(), QPointF(1, 1));
    EXPECT_EQ(editor.mapGeometry()->centroidState(), geometry::CentroidState::Set);
}
