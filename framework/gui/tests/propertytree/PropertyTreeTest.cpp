/*
 * Drives the tree editor of a geometry through a small editor for points, made of four kinds of
 * node. The root creates a group, and the group creates a node for the whole position and one for
 * the separate coordinates, all reaching the editor through one shared helper. An edit enters by
 * the item model, goes to the position node, changes the view geometry and is carried from there
 * to the map geometry. Other tests cover the view unit, the delegate's point editor, and how paths
 * address nodes in a bare tree.
 */
#include "../../../../modules/coordinate-systems/tests/support/ShippedFactory.h"

#include <norvia/gui/CoordinateLineEdit.h>
#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/gui/PointEdit.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>

#include <QAction>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

// The editor of a point: a root whose one group holds the position, and a
// value node with two values (the coordinates one by one).
class PointEditor : public gui::GeometryEditorWidget
{
public:
    // The path each creating node was given, in the order of the calls. One point gives {} from
    // the root, then {0} from the group.
    std::vector<std::deque<unsigned>> createdUnder;

    // Null when the view holds no geometry or one that is not a point.
    std::shared_ptr<geometry::PointImpl> viewPoint() const
    {
        return std::dynamic_pointer_cast<geometry::PointImpl>(viewGeometry());
    }

protected:
    void setupModel() override;
};

class Helper : public gui::GeometryHelper
{
public:
    using gui::GeometryHelper::GeometryHelper;
    // The cast holds because the one helper made here comes from the root node, which accepts
    // nothing but a PointEditor.
    PointEditor *editor() const { return static_cast<PointEditor *>(widget()); }
};

class PositionNode : public gui::GeometryTreeNode
{
public:
    explicit PositionNode(const Helper *helper) : m_helper(helper) {}
    int rowCount() const override { return 1; }
    // Marking itself as a value node puts the position in the value column of its own row in the
    // group, with no rows beneath it. Other keys get an empty variant.
    QVariant nodeProperty(unsigned key) const override
    {
        return key == IsValueNode ? QVariant(true) : QVariant();
    }
    QVariant item(unsigned row) const override
    {
        // Without a point, or for a row other than 0, the value is an empty variant.
        auto point = m_helper->editor()->viewPoint();
        return row == 0 && point ? QVariant(point->point()) : QVariant();
    }
    QString displayText(unsigned row) const override { return m_helper->editor()->toString(item(row).toPointF()); }
    void setValue(unsigned row, const QVariant &value) override
    {
        // Tests the exact type instead of converting: the text "5; 6" and the number 7.0 both end
        // here, with the geometry untouched and no edit announced.
        if (row != 0 || value.userType() != QMetaType::QPointF)
            return;
        // The view geometry has to change first, because the map geometry is then updated from it.
        // With a view in kilometres over metres, (2, 3) set here arrives in the map as (2000,
        // 3000).
        m_helper->editor()->viewPoint()->setPoint(value.toPointF());
        m_helper->editor()->viewToMap();
        m_helper->editor()->dataChanged();
    }
    QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned) const override
    {
        return m_helper->editor()->pointEditor(parent, option);
    }

private:
    const Helper *m_helper;
};

// Not marked as a value node and holding two values, so the model lists x and y as two rows
// beneath the "Координаты" label.
class CoordinatesNode : public gui::GeometryTreeNode
{
public:
    explicit CoordinatesNode(const Helper *helper) : m_helper(helper) {}
    int rowCount() const override { return 2; }
    QString displayText(unsigned row) const override
    {
        const QPointF p = m_helper->editor()->viewPoint()->point();
        return m_helper->editor()->toString(row == 0 ? p.x() : p.y());
    }
    // Holds whatever the state of the model, so these rows stay locked while the position beside
    // them can be edited.
    bool isReadonly(unsigned) const override { return true; }

private:
    const Helper *m_helper;
};

class GroupNode : public gui::GeometryTreeNode
{
public:
    explicit GroupNode(const Helper *helper) : m_helper(helper) {}
    int rowCount() const override { return 2; }
    QString displayText(unsigned row) const override
    {
        return row == 0 ? QStringLiteral("Положение") : row == 1 ? QStringLiteral("Координаты") : QString();
    }
    void createChild(const std::deque<unsigned> &path, gui::GeometryTree &tree) override
    {
        m_helper->editor()->createdUnder.push_back(path);
        // A node added later stands in front of those added before it. The coordinates, meant for
        // row 1, therefore go in first and the position, meant for row 0, goes in last.
        tree.addNode(path, std::make_unique<CoordinatesNode>(m_helper));
        tree.addNode(path, std::make_unique<PositionNode>(m_helper));
    }

private:
    const Helper *m_helper;
};

class RootNode : public gui::GeometryTreeNode
{
public:
    explicit RootNode(PointEditor *editor) : m_helper(editor) {}
    int rowCount() const override { return 1; }
    QString displayText(unsigned row) const override { return row == 0 ? QStringLiteral("Точка") : QString(); }
    void createChild(const std::deque<unsigned> &path, gui::GeometryTree &tree) override
    {
        m_helper.editor()->createdUnder.push_back(path);
        // The root's own path is the empty one. The group and its children keep the address of the
        // helper inside this root, so the root must live as long as they do.
        tree.addNode({}, std::make_unique<GroupNode>(&m_helper));
    }

private:
    Helper m_helper;
};

// Stands below the node classes because it needs the full root type. Only the root is made here;
// the rest of the tree comes from the createChild calls.
void PointEditor::setupModel()
{
    nodesModel()->setTree(std::make_unique<gui::GeometryTree>(std::make_unique<RootNode>(this)));
}

class PropertyTree : public cs::testing::ShippedFactoryTest
{
protected:
    void SetUp() override
    {
        // The base class goes first. The fixed locale and precision after it make the expected
        // texts, such as "1.00; 2.00", the same on every machine.
        cs::testing::ShippedFactoryTest::SetUp();
        editor.setLocale(QLocale::c());
        QLocale::setDefault(QLocale::c());
        editor.setPrecision(2);
    }

    // Looked up afresh on each call, so it stays right after the geometry or its value changes.
    // The path is the top row, then row 0 beneath it, in the value column.
    QModelIndex position() const
    {
        const gui::ItemNodesModel *model = editor.nodesModel();
        return model->index(0, gui::ItemNodesModel::ValueColumn, model->index(0, 0));
    }

    PointEditor editor;
};

} // namespace

TEST_F(PropertyTree, RowsFollowTheNodesAndTheirLabels)
{
    // With no coordinate system given, the numbers show as they are: 1 and 2, not converted to a
    // view unit.
    editor.setMapGeometry(std::make_shared<geometry::PointImpl>(nullptr, 1, 2));
    const gui::ItemNodesModel *model = editor.nodesModel();
    EXPECT_EQ(editor.createdUnder, (std::vector<std::deque<unsigned>>{{}, {0}})) << "each node is asked under its own path";

    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex group = model->index(0, 0);
    EXPECT_EQ(group.data().toString(), QStringLiteral("Точка"));
    ASSERT_EQ(model->rowCount(group), 2);
    // Added last to first, the children stand in row order.
    EXPECT_EQ(model->index(0, 0, group).data().toString(), QStringLiteral("Положение"));
    EXPECT_EQ(model->index(1, 0, group).data().toString(), QStringLiteral("Координаты"));
    EXPECT_EQ(position().data().toString(), QStringLiteral("1.00; 2.00"));
    EXPECT_EQ(position().data(Qt::EditRole).toPointF(), QPointF(1, 2));
    EXPECT_EQ(model->parent(position()), group);
    EXPECT_EQ(model->parent(group), QModelIndex());

    const QModelIndex coordinates = model->index(1, 0, group);
    ASSERT_EQ(model->rowCount(coordinates), 2) << "a node of several values shows each in a row";
    // Row 1 is y, the 2 of the point (1, 2).
    EXPECT_EQ(model->index(1, 1, coordinates).data().toString(), QStringLiteral("2.00"));
    EXPECT_FALSE(model->flags(model->index(1, 1, coordinates)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(position()) & Qt::ItemIsEditable);
    EXPECT_EQ(model->parent(model->index(1, 1, coordinates)), coordinates);
}

TEST_F(PropertyTree, AnEditReachesTheMapGeometryButNotTheCallersOne)
{
    const auto original = std::make_shared<geometry::PointImpl>(nullptr, 1, 2);
    // The editor gets a clone and the test keeps the source, so the check on the source at the end
    // shows whether an edit strayed beyond the object handed over.
    editor.setMapGeometry(geometry::GeometryPtr(original->clone()));
    // Held to prove that an edit changes this very object in place and does not put a new one in
    // the editor.
    const geometry::GeometryPtr map = editor.mapGeometry();
    QSignalSpy edited(&editor, &gui::GeometryEditorWidget::geometryEdited);

    gui::ItemNodesModel *model = editor.nodesModel();
    model->setData(position(), QStringLiteral("5; 6")); // a text is no point
    model->setData(position(), 7.0);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(editor.viewPoint()->point(), QPointF(1, 2));

    EXPECT_TRUE(model->setData(position(), QPointF(5, 6)));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(editor.mapGeometry(), map) << "the map geometry object stays";
    EXPECT_EQ(std::dynamic_pointer_cast<geometry::PointImpl>(map)->point(), QPointF(5, 6));
    EXPECT_EQ(original->point(), QPointF(1, 2));
    EXPECT_EQ(position().data().toString(), QStringLiteral("5.00; 6.00"));

    // Locks the whole model, including the position that took an edit a moment ago.
    model->setReadOnly(true);
    EXPECT_FALSE(model->setData(position(), QPointF(8, 8)));
    EXPECT_FALSE(model->flags(position()) & Qt::ItemIsEditable);
}

TEST_F(PropertyTree, ValuesShowInTheViewUnit)
{
    const cs::CoordSystemPtr mercator = factory().createFromEpsg(3857);
    ASSERT_TRUE(mercator);
    editor.setViewUnit(cs::LinearUnitValue(1, cs::LinearUnit::Kilometers).unit());
    // EPSG 3857 counts in metres, so 1500 and -2500 show as 1.5 and -2.5 kilometres. The edit
    // below takes the way back, and the coordinate system must survive it.
    editor.setMapGeometry(std::make_shared<geometry::PointImpl>(mercator, 1500, -2500));
    EXPECT_EQ(position().data(Qt::EditRole).toPointF(), QPointF(1.5, -2.5));
    editor.nodesModel()->setData(position(), QPointF(2, 3));
    EXPECT_EQ(std::dynamic_pointer_cast<geometry::PointImpl>(editor.mapGeometry())->point(), QPointF(2000, 3000));
    EXPECT_EQ(editor.mapGeometry()->coordSystem(), mercator);
}

TEST_F(PropertyTree, ThePointEditorCommitsWhenItFinishes)
{
    editor.setMapGeometry(std::make_shared<geometry::PointImpl>(nullptr, 1, 2));
    QAbstractItemDelegate *delegate = editor.treeView()->itemDelegate();
    QWidget parent;
    QWidget *widget = delegate->createEditor(&parent, QStyleOptionViewItem(), position());
    auto *pointEdit = qobject_cast<gui::PointEdit *>(widget);
    ASSERT_TRUE(pointEdit);
    delegate->setEditorData(pointEdit, position());
    EXPECT_EQ(pointEdit->value(), QPointF(1, 2));

    // The view did not open this editor itself, so the test does the view's part and writes the
    // committed value into the model.
    QObject::connect(delegate, &QAbstractItemDelegate::commitData, delegate, [&](QWidget *w) {
        delegate->setModelData(w, editor.nodesModel(), position());
    });
    int closed = 0;
    QObject::connect(delegate, &QAbstractItemDelegate::closeEditor, delegate, [&closed] { ++closed; });
    // Only x is typed, so the result (10, 2) also shows that y kept the value loaded from the
    // model.
    pointEdit->xEdit()->setText(QStringLiteral("10"));
    // Has to commit as well as close: the close is counted, and the commit shows in the view's
    // point.
    pointEdit->finish();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(editor.viewPoint()->point(), QPointF(10, 2));

    EXPECT_EQ(delegate->createEditor(&parent, QStyleOptionViewItem(), editor.nodesModel()->index(0, 0)), nullptr)
        << "labels have no editor";
}

TEST(PointEdit, ActionsGoWhereTheyAreAsked)
{
    gui::PointEdit edit;
    auto *menu = new QAction(QStringLiteral("Установка центроида по умолчанию"), &edit);
    auto *trailing = new QAction(QStringLiteral("trailing"), &edit);
    edit.addAction(menu, gui::CoordinateEditImpl::MenuPosition);
    edit.addAction(trailing, gui::CoordinateEditImpl::TrailingPosition);
    EXPECT_EQ(edit.menuActions(), QList<QAction *>{menu});
    QSignalSpy finished(&edit, &gui::CoordinateEditImpl::editingFinished);
    // The action sets the value and then finishes, so one trigger must give one finished signal
    // with the value already in place.
    QObject::connect(menu, &QAction::triggered, &edit, [&edit] {
        edit.setValue(QPointF(3, 4));
        edit.finish();
    });
    menu->trigger();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(edit.value(), QPointF(3, 4));
}

TEST(GeometryTree, AddNodeWithAnUnknownPathDropsTheNode)
{
    struct Leaf : gui::GeometryTreeNode
    {
        int rowCount() const override { return 1; }
    };
    gui::GeometryTree tree(std::make_unique<Leaf>());
    // The root has no children yet, so {3} leads nowhere: the node is dropped and the tree stays
    // empty.
    tree.addNode({3}, std::make_unique<Leaf>());
    EXPECT_TRUE(tree.rootEntry().children.empty());
    tree.addNode({}, std::make_unique<Leaf>());
    tree.addNode({}, std::make_unique<Leaf>());
    // Goes beneath the second child, so the root still has two children and the new node answers
    // to {1, 0}.
    tree.addNode({1}, std::make_unique<Leaf>());
    EXPECT_EQ(tree.rootEntry().children.size(), 2u);
    ASSERT_TRUE(tree.entry({1, 0}));
    EXPECT_EQ(tree.entry({1, 0})->path(), (std::deque<unsigned>{1, 0}));
    // Two children are numbered 0 and 1, so {2} finds nothing and gives null.
    EXPECT_EQ(tree.node({2}), nullptr);
}
