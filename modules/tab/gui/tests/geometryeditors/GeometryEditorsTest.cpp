// The property-tree editors of ellipses, texts, rectangles, rounded
// rectangles and arcs, driven through their own tree view offscreen: the
// rows as the panel shows them, edits typed into the in-place editors, the
// values refused, the editors the rows open, and editors holding nothing.

#include "EditorSupport.h"

#include "../../../../coordinate-systems/tests/support/ShippedFactory.h"

#include <norvia/tabgui/ArcGeometryEditorWidget.h>
#include <norvia/tabgui/EllipseGeometryEditorWidget.h>
#include <norvia/tabgui/RectangleGeometryEditorWidget.h>
#include <norvia/tabgui/RoundRectangleGeometryEditorWidget.h>
#include <norvia/tabgui/TextGeometryEditorWidget.h>

#include <norvia/gui/EditorExtensions.h>
#include <norvia/gui/ItemSelectionModel.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Selects geometry and editor together throughout the tests. A new kind needs a branch in
// kindName(), defaultGeometry(), makeEditor() and measures(), and a place in the lists of kinds
// and cases written out in the tests.
enum class Kind { Ellipse, Text, Rectangle, RoundRectangle, Arc };

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::Ellipse: return "ellipse";
    case Kind::Text: return "text";
    case Kind::Rectangle: return "rectangle";
    case Kind::RoundRectangle: return "rounded rectangle";
    case Kind::Arc: return "arc";
    }
    // Reached only for a value that is no enumerator; the switch returns for each of the five.
    return "";
}

// A text whose base line runs from (0, 0) to (20, 0) with the box 5 high on the side of (0, 5).
std::shared_ptr<geometry::TextImpl> makeText(cs::CoordSystemPtr cs = nullptr)
{
    return std::make_shared<geometry::TextImpl>(
        cs, QVector<QPointF>{QPointF(0, 0), QPointF(20, 0), QPointF(0, 5)}, QStringLiteral("Надпись"));
}

// Returns a new object on each call, so cases never share state. The expected values of many cases
// build on these numbers: the ellipse has its smaller radius first, so that sorting the radii
// would show, and the fillets 20 of 200 and 10 of 100 both come to 10 percent.
geometry::GeometryPtr defaultGeometry(Kind kind)
{
    switch (kind) {
    case Kind::Ellipse: return std::make_shared<geometry::EllipseImpl>(nullptr, QPointF(10, 20), 3, 4);
    case Kind::Text: return makeText();
    case Kind::Rectangle: return std::make_shared<geometry::RectangleImpl>(nullptr, QRectF(0, 0, 10, 5));
    case Kind::RoundRectangle:
        return std::make_shared<geometry::RoundRectangleImpl>(nullptr, QRectF(0, 0, 200, 100), 20, 10);
    case Kind::Arc: return std::make_shared<geometry::ArcImpl>(nullptr, QPointF(0, 0), 2, 1, 0, 45);
    }
    return nullptr;
}

// A new editor of the kind loaded with a copy of the geometry (null: with nothing).
std::unique_ptr<gui::GeometryEditorWidget> makeEditor(Kind kind, const geometry::GeometryPtr &geometry)
{
    // The concrete editor type is needed for its own operator<<, so the loading happens here,
    // before the pointer is turned into one to the base class. A null source loads nothing through
    // the nullptr overload.
    auto load = [&](auto editor, auto *typed) -> std::unique_ptr<gui::GeometryEditorWidget> {
        if (typed)
            *editor << *typed;
        else
            *editor << nullptr;
        return editor;
    };
    // The dynamic casts give null for a null geometry and also for one of another kind, so a
    // mismatch between kind and geometry yields an empty editor instead of an error.
    switch (kind) {
    case Kind::Ellipse:
        return load(std::make_unique<EllipseGeometryEditorWidget>(),
                    dynamic_cast<const geometry::EllipseImpl *>(geometry.get()));
    case Kind::Text:
        return load(std::make_unique<TextGeometryEditorWidget>(), dynamic_cast<const geometry::TextImpl *>(geometry.get()));
    case Kind::Rectangle:
        return load(std::make_unique<RectangleGeometryEditorWidget>(),
                    dynamic_cast<const geometry::RectangleImpl *>(geometry.get()));
    case Kind::RoundRectangle:
        return load(std::make_unique<RoundRectangleGeometryEditorWidget>(),
                    dynamic_cast<const geometry::RoundRectangleImpl *>(geometry.get()));
    case Kind::Arc:
        return load(std::make_unique<ArcGeometryEditorWidget>(), dynamic_cast<const geometry::ArcImpl *>(geometry.get()));
    }
    return nullptr;
}

// The measures of a geometry the cases compare, by kind.
std::vector<double> measures(const geometry::Geometry &g)
{
    // Asked before the plain rectangle, so the radii are kept even if a rounded rectangle also
    // passes for a plain one.
    if (const auto *rr = dynamic_cast<const geometry::RoundRectangleImpl *>(&g)) {
        const QRectF r = rr->rect();
        return {r.x(), r.y(), r.width(), r.height(), rr->xRadius(), rr->yRadius()};
    }
    if (const auto *rect = dynamic_cast<const geometry::RectangleImpl *>(&g)) {
        const QRectF r = rect->rect();
        return {r.x(), r.y(), r.width(), r.height()};
    }
    if (const auto *e = dynamic_cast<const geometry::EllipseImpl *>(&g))
        return {e->center().x(), e->center().y(), e->majorSemiAxis(), e->minorSemiAxis()};
    // An arc must not already match the ellipse cast above: it would lose its two angles there,
    // and the size check in expectMeasures() would fail with four numbers against six.
    if (const auto *a = dynamic_cast<const geometry::ArcImpl *>(&g))
        return {a->center().x(), a->center().y(), a->xRadius(), a->yRadius(), a->startAngle(), a->endAngle()};
    // Nine numbers in the order start point, angle, width, height, callout end and top left
    // corner; the expected lists of the text cases follow it.
    if (const auto *t = dynamic_cast<const geometry::TextImpl *>(&g))
        return {t->startPoint().x(), t->startPoint().y(), t->angle(), t->width(), t->height(),
                t->lineEndPoint().x(), t->lineEndPoint().y(), t->topLeft().x(), t->topLeft().y()};
    // Other kinds give an empty list, and two empty lists compare as equal, so a kind without a
    // branch here is not compared at all.
    return {};
}

void expectMeasures(const std::vector<double> &actual, const std::vector<double> &expected)
{
    // Guards the indexing below. An ASSERT leaves only this helper, so the calling test goes on
    // after a size mismatch.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "measure " << i;
}

// Builds on the fixture of the coordinate system tests for its factory(), which supplies the
// system used where the extracted geometries are checked.
class GeometryEditors : public cs::testing::ShippedFactoryTest
{
protected:
    void SetUp() override
    {
        cs::testing::ShippedFactoryTest::SetUp();
        // Set after the base fixture's own preparation. Typed numbers and expected texts use a dot
        // as the decimal point, which the C locale guarantees.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // To be called after the geometry is loaded, as expandAll() opens the rows the model has at
    // that moment. Without it, rows such as {0, 0, 1} would stay folded in the view the in-place
    // editors open in.
    static void prepare(gui::GeometryEditorWidget &editor, bool inversion)
    {
        editor.setPrecision(2);
        editor.nodesModel()->setVerticalInversion(inversion);
        editor.resize(500, 400);
        editor.show();
        editor.treeView()->expandAll();
    }
};

// A row as the panel shows it: its path and label, and for a row that
// stands for a node its internal name and whether its rows are values.
struct Row
{
    // Row numbers from the top level down: {0, 0, 1} is the second row under the first row of row
    // 0.
    std::deque<int> path;
    QString label;
    QString name;  // empty: a value row of the node above
    // Left false for a value row, since the property belongs to the node above it.
    bool valueNode = false;
};

// Lets whole trees be compared as vectors, so a missing, extra or misplaced row fails as well as a
// wrong label.
bool operator==(const Row &a, const Row &b)
{
    return a.path == b.path && a.label == b.label && a.name == b.name && a.valueNode == b.valueNode;
}

// GoogleTest finds this by argument-dependent lookup and prints rows readably when a comparison
// fails.
void PrintTo(const Row &row, std::ostream *os)
{
    *os << "{";
    for (int r : row.path)
        *os << r << " ";
    *os << "\"" << row.label.toStdString() << "\" \"" << row.name.toStdString() << "\" " << row.valueNode << "}";
}

// Every row of the view from top to bottom; a group's label past its last row must be empty.
void walk(const gui::GeometryEditorWidget &editor, const QModelIndex &parent, std::deque<int> path,
          std::vector<Row> &rows)
{
    const QAbstractItemModel *model = editor.nodesModel();
    const gui::GeometryTree *tree = editor.nodesModel()->tree();
    // Depth first: a row is recorded before the rows under it, so the result reads {0}, {0, 0},
    // {0, 0, 0}, {0, 1} as on the panel.
    for (int r = 0; r < model->rowCount(parent); ++r) {
        std::deque<int> here = path;
        here.push_back(r);
        const QModelIndex index = model->index(r, 0, parent);
        // The tree takes unsigned paths where the model works with int rows; the numbers are the
        // same.
        const std::deque<unsigned> nodePath(here.begin(), here.end());
        const gui::GeometryTree::Entry *entry = tree->entry(nodePath);
        // A node without children showing several values has them as rows.
        const bool isValueRow = !parent.isValid() ? false : !tree->entry({path.begin(), path.end()})->children.size();
        Row row{here, index.data().toString(), QString(), false};
        // Name and kind are read only for rows that stand for a node. The rectangle node {0} has
        // no child nodes but two rows, so {0, 0} and {0, 1} keep just their labels "1" and "2".
        if (entry && !isValueRow) {
            row.name = entry->node->nodeProperty(gui::GeometryTreeNode::InternalName).toString();
            row.valueNode = entry->node->nodeProperty(gui::GeometryTreeNode::IsValueNode).toBool();
            if (!entry->children.empty()) {
                // Labels are asked for by row number from 0, so the number of children is the
                // first row past the end.
                EXPECT_EQ(entry->node->displayText(unsigned(entry->children.size())), QString())
                    << "a label past the last row of " << row.label.toStdString();
            }
        }
        rows.push_back(row);
        walk(editor, index, here, rows);
    }
}

} // namespace

// Compares each kind's complete tree with a written-out list. Internal names need not be unique,
// as both fillets are "Fillet node", so the path is what identifies a row.
TEST_F(GeometryEditors, TreesShowTheirRowsInOrder)
{
    const QString centroid = QStringLiteral("Центроид");
    const char *centroidName = "Centroid node";
    struct Case
    {
        Kind kind;
        QString rootName;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {Kind::Ellipse, "Ellipse root",
         {{{0}, "Эллипс", "Ellipse node", false},
          {{0, 0}, "Центр", "Ellipse center node", true},
          {{0, 1}, "Радиусы", "Ellipse radius node", true},
          {{1}, centroid, centroidName, true}}},
        {Kind::Text, "Text root",
         {{{0}, "Текст", "Text top node", true},
          {{1}, "Начальная точка", "Start point node", true},
          {{2}, "Угол поворота", "Text angle node", true},
          {{3}, "Высота", "Text height node", true},
          {{4}, "Ширина", "Text width node", true},
          {{5}, "Выноска", "Callout node", true},
          {{6}, centroid, centroidName, true},
          {{7}, "Текст", "Text bottom node", true}}},
        {Kind::Rectangle, "Rectangle root",
         {{{0}, "Прямоугольник", "Rectangle node", true},
          {{0, 0}, "1", "", false},
          {{0, 1}, "2", "", false},
          {{1}, centroid, centroidName, true}}},
        {Kind::RoundRectangle, "Rounded rectangle root",
         {{{0}, "Скругленный прямоугольник", "Rounded rectangle node", false},
          {{0, 0}, "Прямоугольник", "Rounded rectangle node", true},
          {{0, 0, 0}, "1", "", false},
          {{0, 0, 1}, "2", "", false},
          {{0, 1}, "Скругление по горизонтали", "Fillet node", true},
          {{0, 2}, "Скругление по вертикали", "Fillet node", true},
          {{1}, centroid, centroidName, true}}},
        {Kind::Arc, "Arc root",
         {{{0}, "Дуга", "Arc parameters node", false},
          {{0, 0}, "Эллипс", "Ellipse node of the arc", false},
          {{0, 0, 0}, "Центр", "Ellipse center node of the arc", true},
          {{0, 0, 1}, "Радиусы", "Ellipse radius node of the arc", true},
          {{0, 1}, "Начальный угол", "Angle node", true},
          {{0, 2}, "Конечный угол", "Angle node", true},
          {{1}, centroid, centroidName, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        auto editor = makeEditor(c.kind, defaultGeometry(c.kind));
        // Expected labels and names are for the tree without inversion.
        prepare(*editor, false);
        std::vector<Row> rows;
        walk(*editor, QModelIndex(), {}, rows);
        EXPECT_EQ(rows, c.rows);

        // The root is no row of the view, so walk() never meets it and its properties are checked
        // here.
        const gui::GeometryTreeNode *root = editor->nodesModel()->tree()->root();
        EXPECT_EQ(root->nodeProperty(gui::GeometryTreeNode::InternalName).toString(), c.rootName);
        EXPECT_EQ(root->nodeProperty(gui::GeometryTreeNode::IsValueNode), QVariant(false));
        EXPECT_EQ(root->displayText(unsigned(root->rowCount())), QString()) << "past the last row";
        for (unsigned key : {0u, 1u, 4u})
            EXPECT_EQ(root->nodeProperty(key), QVariant(false)) << key;
        EXPECT_FALSE(root->nodeProperty(5).isValid());
        // Compares pointers: the root hands out the view geometry itself, not a copy of it.
        EXPECT_EQ(root->extract(), editor->viewGeometry()) << "the root stands for the edited geometry itself";
    }
}

namespace {

// Only the callout end differs from makeText(), so the nine measures of the cases stay easy to
// follow.
std::shared_ptr<geometry::TextImpl> textWithCallout(const QPointF &end)
{
    auto text = makeText();
    text->setLineEndPoint(end);
    return text;
}

// The text box spans 0 to 20 by 0 to 5, so this end lies inside it and the other one outside.
// Moving the start point takes along only the inner end.
const QPointF InnerEnd(5, 2);
const QPointF OuterEnd(30, 30);

} // namespace

// Each case types into one row and compares every measure of the geometry, so a change to a
// neighbouring value fails as well as a wrong result.
TEST_F(GeometryEditors, TypedValuesReachTheGeometryOnce)
{
    // With equal sides the inverted and plain cases can be set side by side. Typing (2, 3) as the
    // first corner leaves (10, 10) in place and gives 8 by 7; inverted, (10, 0) stays and the
    // result is 8 by 3 from (2, 0).
    const auto square = [] { return std::make_shared<geometry::RectangleImpl>(nullptr, QRectF(0, 0, 10, 10)); };
    struct Case
    {
        const char *name;
        Kind kind;
        std::function<geometry::GeometryPtr()> make;
        std::deque<int> row;
        // Inversion changes which y a corner row stands for. The first corner of the 10 by 5
        // rectangle is (0, 0) without it and (0, 5) with it, so typing (2, 4) inverted keeps (10,
        // 0) and gives {2, 0, 8, 4}.
        bool inversion;
        // Has to fit the editor the row opens: a QPointF for a point editor, a string for the
        // others. The wrong alternative makes std::get throw.
        Typed input;
        // In the order measures() lists them for the kind.
        std::vector<double> expected;
    };
    // Returns a maker and not a geometry, so that each case builds its own.
    const auto standard = [](Kind kind) { return [kind] { return defaultGeometry(kind); }; };
    const auto outer = [] { return textWithCallout(OuterEnd); };
    const auto inner = [] { return textWithCallout(InnerEnd); };
    // Fillets are typed in percent of a side: 25 of 200 is 50, and 80 stops at 50 percent, a
    // radius of 100. Text angles without inversion are stored as 360 minus the entry, so 90
    // becomes 270 and -90 becomes 450, that is 90. A text height of 10 keeps the top at 5 and
    // moves the start down to -5. Arc angles are limited by the editor first and then brought into
    // a turn: 500 stops at 360 and is stored as 0, -200 stops at -180 and is stored as 180.
    const Case cases[] = {
        {"radii are stored in their order", Kind::Ellipse, standard(Kind::Ellipse), {0, 1}, false, QPointF(5, 10), {10, 20, 5, 10}},
        {"a new centre keeps the radii", Kind::Ellipse, standard(Kind::Ellipse), {0, 0}, true, QPointF(1, 2), {1, 2, 3, 4}},

        {"first corner", Kind::Rectangle, standard(Kind::Rectangle), {0, 0}, false, QPointF(2, 1), {2, 1, 8, 4}},
        {"second corner", Kind::Rectangle, standard(Kind::Rectangle), {0, 1}, false, QPointF(4, 3), {0, 0, 4, 3}},
        {"first corner, inverted", Kind::Rectangle, standard(Kind::Rectangle), {0, 0}, true, QPointF(2, 4), {2, 0, 8, 4}},
        {"first corner past the second", Kind::Rectangle, standard(Kind::Rectangle), {0, 0}, false, QPointF(12, 7), {10, 5, 2, 2}},
        {"first corner of a square", Kind::Rectangle, square, {0, 0}, false, QPointF(2, 3), {2, 3, 8, 7}},
        {"first corner of a square, inverted", Kind::Rectangle, square, {0, 0}, true, QPointF(2, 3), {2, 0, 8, 3}},
        {"second corner of a square", Kind::Rectangle, square, {0, 1}, false, QPointF(4, 5), {0, 0, 4, 5}},
        {"second corner of a square, inverted", Kind::Rectangle, square, {0, 1}, true, QPointF(4, 5), {0, 5, 4, 5}},

        {"horizontal fillet in percent of the width", Kind::RoundRectangle, standard(Kind::RoundRectangle), {0, 1}, false, QStringLiteral("25"), {0, 0, 200, 100, 50, 10}},
        {"vertical fillet in percent of the height", Kind::RoundRectangle, standard(Kind::RoundRectangle), {0, 2}, true, QStringLiteral("30"), {0, 0, 200, 100, 20, 30}},
        {"the fillet editor stops at 50", Kind::RoundRectangle, standard(Kind::RoundRectangle), {0, 1}, false, QStringLiteral("80"), {0, 0, 200, 100, 100, 10}},
        {"a corner keeps both radii", Kind::RoundRectangle, standard(Kind::RoundRectangle), {0, 0, 1}, false, QPointF(100, 50), {0, 0, 100, 50, 20, 10}},

        {"90 without inversion turns to 270", Kind::Text, outer, {2}, false, QStringLiteral("90"), {0, 0, 270, 20, 5, 30, 30, 5, 0}},
        {"-90 without inversion is 450, the direction of 90", Kind::Text, outer, {2}, false, QStringLiteral("-90"), {0, 0, 90, 20, 5, 30, 30, -5, 0}},
        {"90 with inversion is 90", Kind::Text, outer, {2}, true, QStringLiteral("90"), {0, 0, 90, 20, 5, 30, 30, -5, 0}},
        {"width keeps the start point and the height", Kind::Text, outer, {4}, false, QStringLiteral("40"), {0, 0, 0, 40, 5, 30, 30, 0, 5}},
        {"height keeps the top edge and the width", Kind::Text, outer, {3}, false, QStringLiteral("10"), {0, -5, 0, 20, 10, 30, 30, 0, 5}},
        {"start point moves an inner callout", Kind::Text, inner, {1}, false, QPointF(100, 100), {100, 100, 0, 20, 5, 105, 102, 100, 105}},
        {"start point leaves an outer callout", Kind::Text, outer, {1}, false, QPointF(100, 100), {100, 100, 0, 20, 5, 30, 30, 100, 105}},
        {"callout end alone", Kind::Text, outer, {5}, false, QPointF(7, 8), {0, 0, 0, 20, 5, 7, 8, 0, 5}},

        {"arc radii", Kind::Arc, standard(Kind::Arc), {0, 0, 1}, false, QPointF(4, 2), {0, 0, 4, 2, 0, 45}},
        {"arc centre", Kind::Arc, standard(Kind::Arc), {0, 0, 0}, false, QPointF(3, 4), {3, 4, 2, 1, 0, 45}},
        {"start angle as entered", Kind::Arc, standard(Kind::Arc), {0, 1}, false, QStringLiteral("200"), {0, 0, 2, 1, 200, 45}},
        {"start angle as entered, inverted", Kind::Arc, standard(Kind::Arc), {0, 1}, true, QStringLiteral("200"), {0, 0, 2, 1, 200, 45}},
        {"a negative end angle is brought into a turn", Kind::Arc, standard(Kind::Arc), {0, 2}, false, QStringLiteral("-90"), {0, 0, 2, 1, 0, 270}},
        {"the angle editor stops at 360", Kind::Arc, standard(Kind::Arc), {0, 1}, false, QStringLiteral("500"), {0, 0, 2, 1, 0, 45}},
        {"the angle editor stops at -180", Kind::Arc, standard(Kind::Arc), {0, 2}, false, QStringLiteral("-200"), {0, 0, 2, 1, 0, 180}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const geometry::GeometryPtr original = c.make();
        // Kept to show at the end that the editor worked on its own copy.
        const std::vector<double> before = measures(*original);
        auto editor = makeEditor(c.kind, original);
        prepare(*editor, c.inversion);
        // Held from before the edit, so that the comparison below can tell a change in place from
        // a replaced object.
        const geometry::GeometryPtr map = editor->mapGeometry();
        // Created after loading and showing, so that only the typed edit is counted.
        QSignalSpy edited(editor.get(), &gui::GeometryEditorWidget::geometryEdited);

        const QModelIndex index = rowAt(*editor, c.row);
        ASSERT_TRUE(index.isValid());
        ASSERT_TRUE(typeIntoRow(*editor, index, c.input));
        // One commit means one signal, also where a point editor had two fields filled in.
        EXPECT_EQ(edited.count(), 1);
        // The view and the map geometry are separate accessors and both must follow the edit. No
        // case has a coordinate system, so the same numbers hold for both.
        expectMeasures(measures(*editor->viewGeometry()), c.expected);
        expectMeasures(measures(*editor->mapGeometry()), c.expected);
        EXPECT_EQ(editor->mapGeometry(), map) << "the map geometry is changed in place";
        expectMeasures(measures(*original), before);
        // The other rows read the changed geometry.
        const int centroidRow = c.kind == Kind::Text ? 6 : 1;
        // The centroid row was never touched, so a matching text shows that it reads the geometry
        // anew. It is row 6 in the text's tree and row 1 in the others.
        EXPECT_EQ(rowAt(*editor, {centroidRow}).data().toString(),
                  editor->toString(editor->viewGeometry()->centroid()));
    }
}

// Values go straight to the model here, past the in-place editors, so the refusal has to come from
// the rows themselves.
TEST_F(GeometryEditors, RefusedValuesChangeAndAnnounceNothing)
{
    const double nan = std::nan("");
    struct Case
    {
        const char *name;
        Kind kind;
        std::deque<int> row;
        // The type matters as much as the number: QVariant could convert a QPoint to a QPointF,
        // yet the point rows accept only a real QPointF.
        QVariant value;
    };
    // Widths and heights must be finite and above zero, which is why zero, negative, NaN and
    // infinite values are listed next to the wrong types.
    const Case cases[] = {
        {"a text on a point row", Kind::Ellipse, {0, 0}, QStringLiteral("5; 6")},
        {"a number on a point row", Kind::Ellipse, {0, 0}, 7.0},
        {"a QPoint on a point row", Kind::Ellipse, {0, 1}, QPoint(5, 6)},
        {"no value on a point row", Kind::Ellipse, {0, 1}, QVariant()},
        {"a text on the centroid", Kind::Ellipse, {1}, QStringLiteral("1; 2")},
        {"a QPoint on the centroid", Kind::Rectangle, {1}, QPoint(1, 2)},
        {"a text on a corner", Kind::Rectangle, {0, 0}, QStringLiteral("1; 2")},
        {"a number on a corner", Kind::Rectangle, {0, 1}, 3.0},
        {"a non-number on a fillet", Kind::RoundRectangle, {0, 1}, QStringLiteral("abc")},
        {"a point on a fillet", Kind::RoundRectangle, {0, 2}, QPointF(1, 1)},
        {"a non-number on the text angle", Kind::Text, {2}, QStringLiteral("abc")},
        {"a text on the start point", Kind::Text, {1}, QStringLiteral("1; 2")},
        {"a QPoint on the callout", Kind::Text, {5}, QPoint(1, 2)},
        {"a zero width", Kind::Text, {4}, 0.0},
        {"a negative width", Kind::Text, {4}, -20.0},
        {"a width that is not a number", Kind::Text, {4}, nan},
        {"an infinite width", Kind::Text, {4}, std::numeric_limits<double>::infinity()},
        {"a non-number width", Kind::Text, {4}, QStringLiteral("abc")},
        {"a zero height", Kind::Text, {3}, 0.0},
        {"a negative height", Kind::Text, {3}, -1.0},
        {"no value for the text", Kind::Text, {7}, QVariant()},
        {"a non-number on an arc angle", Kind::Arc, {0, 1}, QStringLiteral("abc")},
        {"a text on the arc's radii", Kind::Arc, {0, 0, 1}, QStringLiteral("4; 2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = makeEditor(c.kind, defaultGeometry(c.kind));
        prepare(*editor, false);
        const std::vector<double> before = measures(*editor->mapGeometry());
        const QPointF centroid = editor->mapGeometry()->centroid();
        // The string is not among the measures, so for texts it is remembered separately and
        // compared at the end.
        const QString text = c.kind == Kind::Text ? rowAt(*editor, {7}).data().toString() : QString();
        QSignalSpy edited(editor.get(), &gui::GeometryEditorWidget::geometryEdited);

        editor->nodesModel()->setData(rowAt(*editor, c.row), c.value);
        EXPECT_EQ(edited.count(), 0);
        expectMeasures(measures(*editor->viewGeometry()), before);
        expectMeasures(measures(*editor->mapGeometry()), before);
        EXPECT_EQ(editor->mapGeometry()->centroid(), centroid);
        // A refused value must not mark the centroid as set by the user, even if its position
        // stayed the same.
        EXPECT_EQ(editor->mapGeometry()->centroidState(), geometry::CentroidState::Computed);
        if (c.kind == Kind::Text) {
            EXPECT_EQ(rowAt(*editor, {7}).data().toString(), text);
        }
    }
}

// Unlike the other rows, the string row takes a value of another type in its string form: the
// number 42 becomes "42". Only an invalid value is refused, as the test above shows.
TEST_F(GeometryEditors, TheTextStringTakesEveryValue)
{
    struct Case
    {
        const char *name;
        Typed typed;
        // Left invalid to have the case typed into the in-place editor; otherwise it goes to the
        // model directly and the typed field is not used.
        QVariant value;
        QString expected;
    };
    const Case cases[] = {
        {"typed", QStringLiteral("New label"), QVariant(), QStringLiteral("New label")},
        {"a number in its string form", QString(), 42, QStringLiteral("42")},
        {"an empty string", QString(), QString(QLatin1String("")), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = makeEditor(Kind::Text, makeText());
        prepare(*editor, false);
        QSignalSpy edited(editor.get(), &gui::GeometryEditorWidget::geometryEdited);
        if (c.value.isValid() || c.value.userType() == QMetaType::QString)
            editor->nodesModel()->setData(rowAt(*editor, {7}), c.value);
        else
            ASSERT_TRUE(typeIntoRow(*editor, rowAt(*editor, {7}), c.typed));
        EXPECT_EQ(edited.count(), 1);
        // Reads the string from the map geometry, while the next check reads it from the row, so
        // storing and showing are tested apart.
        EXPECT_EQ(std::dynamic_pointer_cast<geometry::TextImpl>(editor->mapGeometry())->text(), c.expected);
        EXPECT_EQ(rowAt(*editor, {7}).data().toString(), c.expected);
    }
}

TEST_F(GeometryEditors, RowsShowAnglesFilletsAndIncorrectPoints)
{
    // Two nested lambdas: the outer one takes the angle, the inner one is the maker that the case
    // calls later.
    const auto textAt = [](double angle) {
        return [angle] {
            auto text = makeText();
            text->setAngle(angle, geometry::TextImpl::KeepCallout);
            return geometry::GeometryPtr(text);
        };
    };
    // The radii go in through the setters after construction with zero radii. This also builds the
    // rectangle of zero width that still has a radius of 20.
    const auto roundRect = [](QRectF rect, double xr, double yr) {
        return [=] {
            auto g = std::make_shared<geometry::RoundRectangleImpl>(nullptr, rect, 0, 0);
            g->setXRadius(xr);
            g->setYRadius(yr);
            return geometry::GeometryPtr(g);
        };
    };
    // One NaN coordinate is enough to make the centre incorrect; the radii stay valid.
    const auto noCentre = [] {
        return std::make_shared<geometry::EllipseImpl>(nullptr, QPointF(std::nan(""), 1), 3, 4);
    };
    struct Case
    {
        const char *name;
        Kind kind;
        std::function<geometry::GeometryPtr()> make;
        std::deque<int> row;
        bool inversion;
        QString shown;
        bool hasValue;
    };
    // Without inversion a text angle is shown as 360 minus the stored one, so 30 reads 330° and 0
    // reads 360°, while arc angles read the same both ways. A fillet is the radius over its side,
    // 20 of 200 being 10%; a zero width leaves nothing to divide by, so that row has no value.
    const Case cases[] = {
        {"text angle with inversion", Kind::Text, textAt(30), {2}, true, QStringLiteral("30°"), true},
        {"text angle without inversion", Kind::Text, textAt(30), {2}, false, QStringLiteral("330°"), true},
        {"a text at 0 without inversion", Kind::Text, textAt(0), {2}, false, QStringLiteral("360°"), true},
        {"text angle with two decimals", Kind::Text, textAt(12.345678), {2}, true, QStringLiteral("12.35°"), true},
        {"the text top row has no value", Kind::Text, textAt(0), {0}, false, QString(), false},
        {"arc angle without inversion", Kind::Arc, [] { return defaultGeometry(Kind::Arc); }, {0, 2}, false, QStringLiteral("45°"), true},
        {"arc angle with inversion", Kind::Arc, [] { return defaultGeometry(Kind::Arc); }, {0, 2}, true, QStringLiteral("45°"), true},
        {"fillet in percent", Kind::RoundRectangle, roundRect({0, 0, 200, 100}, 20, 10), {0, 1}, false, QStringLiteral("10%"), true},
        {"no fillet of a zero width", Kind::RoundRectangle, roundRect({0, 0, 0, 100}, 20, 10), {0, 1}, false, QString(), false},
        {"an incorrect centre", Kind::Ellipse, noCentre, {0, 0}, false, QString(), false},
        {"corners without inversion", Kind::Rectangle, [] { return defaultGeometry(Kind::Rectangle); }, {0, 1}, false, QStringLiteral("10.00; 5.00"), true},
        {"corners with inversion", Kind::Rectangle, [] { return defaultGeometry(Kind::Rectangle); }, {0, 1}, true, QStringLiteral("10.00; 0.00"), true},
        {"first corner with inversion", Kind::Rectangle, [] { return defaultGeometry(Kind::Rectangle); }, {0, 0}, true, QStringLiteral("0.00; 5.00"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = makeEditor(c.kind, c.make());
        prepare(*editor, c.inversion);
        const QModelIndex index = rowAt(*editor, c.row);
        EXPECT_EQ(index.data().toString(), c.shown);
        // The edit role is asked as well, because an empty text alone would not tell a missing
        // value from one shown as nothing.
        EXPECT_EQ(index.data(Qt::EditRole).isValid(), c.hasValue);
        // The rest concerns rows that lack a value because of their geometry. The top row of a
        // text has none by design and is left out too.
        if (c.hasValue || c.kind == Kind::Text)
            continue;
        EXPECT_EQ(editor->nodesModel()->tree()->node({c.row.begin(), c.row.end()})->displayArray(0), QStringList());
        // The ellipse with the incorrect centre ends here; only the fillet is also tried for an
        // in-place editor.
        if (c.kind != Kind::RoundRectangle)
            continue;
        editor->treeView()->edit(index);
        EXPECT_EQ(editor->treeView()->indexWidget(index), nullptr) << "no editor for a fillet without a value";
    }
}

// Uses two routes: editors opened through the view, and editors requested from the node directly
// with a parent and a row rectangle of the test's own.
TEST_F(GeometryEditors, RowsOpenTheirInPlaceEditors)
{
    // The arc's angle editor must be the same in both directions of the axis, in contrast to the
    // text's angle.
    for (const bool inversion : {false, true}) {
        SCOPED_TRACE(inversion ? "inverted" : "not inverted");
        auto arc = makeEditor(Kind::Arc, defaultGeometry(Kind::Arc));
        prepare(*arc, inversion);
        arc->treeView()->edit(rowAt(*arc, {0, 2}));
        auto *spin = qobject_cast<gui::DoubleSpinBox *>(arc->treeView()->indexWidget(rowAt(*arc, {0, 2})));
        ASSERT_TRUE(spin);
        EXPECT_EQ(spin->value(), 45.0);
        // Starts below zero so that a negative angle can be entered; the arc brings it into a turn
        // when it is stored.
        EXPECT_EQ(spin->minimum(), -180.0);
        EXPECT_EQ(spin->maximum(), 360.0);
        EXPECT_EQ(spin->decimals(), 2);
        EXPECT_EQ(spin->suffix(), QStringLiteral("°"));
        EXPECT_GE(spin->minimumWidth(), 100);
        EXPECT_GE(spin->minimumHeight(), 30);
    }

    auto text = makeEditor(Kind::Text, makeText());
    prepare(*text, false);
    const gui::GeometryTree *tree = text->nodesModel()->tree();
    QStyleOptionViewItem option;
    option.rect = QRect(10, 20, 150, 22);
    // Declared before the smart pointers below, so it is destroyed after them. Each editor is then
    // deleted once and leaves its parent's children by itself; in the opposite order the parent
    // would delete it first.
    QWidget parent;
    std::unique_ptr<QWidget> angle(tree->node({2})->editor(&parent, option, 0));
    auto *angleSpin = qobject_cast<gui::DoubleSpinBox *>(angle.get());
    ASSERT_TRUE(angleSpin);
    EXPECT_EQ(angleSpin->minimum(), -180.0);
    EXPECT_EQ(angleSpin->maximum(), 360.0);
    // A node called directly has no view to place its editor, so the position has to come from the
    // option's rectangle.
    EXPECT_EQ(angleSpin->geometry().topLeft(), option.rect.topLeft()) << "placed on the row";
    std::unique_ptr<QWidget> width(tree->node({4})->editor(&parent, option, 0));
    EXPECT_TRUE(qobject_cast<gui::CoordinateLineEdit *>(width.get()));
    std::unique_ptr<QWidget> start(tree->node({1})->editor(&parent, option, 0));
    EXPECT_TRUE(qobject_cast<gui::PointEdit *>(start.get()));
    std::unique_ptr<QWidget> string(tree->node({7})->editor(&parent, option, 0));
    auto *plain = qobject_cast<QPlainTextEdit *>(string.get());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("Надпись"));
    EXPECT_EQ(plain->minimumHeight(), 33);
    // Opened in the view, the editor keeps the text the node put in.
    text->treeView()->edit(rowAt(*text, {7}));
    auto *opened = qobject_cast<QPlainTextEdit *>(text->treeView()->indexWidget(rowAt(*text, {7})));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->toPlainText(), QStringLiteral("Надпись"));

    auto rounded = makeEditor(Kind::RoundRectangle, defaultGeometry(Kind::RoundRectangle));
    prepare(*rounded, false);
    // Path {0, 1} is the horizontal fillet; {0, 0} is the rectangle inside the rounded one.
    std::unique_ptr<QWidget> fillet(rounded->nodesModel()->tree()->node({0, 1})->editor(&parent, option, 0));
    auto *filletSpin = qobject_cast<gui::DoubleSpinBox *>(fillet.get());
    ASSERT_TRUE(filletSpin);
    EXPECT_EQ(filletSpin->minimum(), 0.0);
    // The upper end is 50 because a fillet of half the side already meets the one from the
    // opposite corner.
    EXPECT_EQ(filletSpin->maximum(), 50.0);
    EXPECT_EQ(filletSpin->suffix(), QStringLiteral("%"));
}

// Depending on the row, extract() gives a new geometry for a part, the edited geometry itself, or
// null where a value such as a pair of radii is no geometry.
TEST_F(GeometryEditors, NodesExtractWhatTheyStandFor)
{
    auto text = makeEditor(Kind::Text, textWithCallout(OuterEnd));
    const gui::GeometryTree *textTree = text->nodesModel()->tree();
    const auto callout = std::dynamic_pointer_cast<geometry::LineImpl>(textTree->node({5})->extract());
    ASSERT_TRUE(callout);
    const auto view = std::dynamic_pointer_cast<geometry::TextImpl>(text->viewGeometry());
    // The line starts at the centre of the text, not at its start point (0, 0), which the row {1}
    // gives.
    EXPECT_EQ(callout->line(), QLineF(view->center(), OuterEnd)) << "from the text centre";
    const auto start = std::dynamic_pointer_cast<geometry::PointImpl>(textTree->node({1})->extract());
    ASSERT_TRUE(start);
    EXPECT_EQ(start->point(), QPointF(0, 0));

    const cs::CoordSystemPtr wgs = factory().createFromEpsg(4326);
    auto ellipse = makeEditor(Kind::Ellipse, std::make_shared<geometry::EllipseImpl>(wgs, QPointF(10, 20), 3, 4));
    const gui::GeometryTree *ellipseTree = ellipse->nodesModel()->tree();
    const auto centre = std::dynamic_pointer_cast<geometry::PointImpl>(ellipseTree->node({0, 0})->extract());
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->point(), QPointF(10, 20));
    // Compared by orvexEqual() and not by pointer, so the extracted point need only carry an equal
    // system, not the same object.
    EXPECT_TRUE(geometry::Geometry::orvexEqual(centre->coordSystem(), wgs));
    EXPECT_EQ(ellipseTree->node({0, 1})->extract(), nullptr) << "the radii stand for no geometry";
    EXPECT_EQ(ellipseTree->node({0})->extract(), ellipse->viewGeometry());

    auto arc = makeEditor(Kind::Arc, std::make_shared<geometry::ArcImpl>(wgs, QPointF(1, 1), 2, 1, 0, 45));
    // Edited first, so that the extracted ellipse has to come from the current radii and not from
    // those the arc was loaded with.
    arc->nodesModel()->setData(rowAt(*arc, {0, 0, 1}), QPointF(4, 2));
    const auto whole = std::dynamic_pointer_cast<geometry::EllipseImpl>(arc->nodesModel()->tree()->node({0, 0})->extract());
    ASSERT_TRUE(whole);
    // Radii 4 and 2 around (1, 1) span -3 to 5 and -1 to 3. The box is that of the full ellipse,
    // although the arc covers only 0 to 45 degrees.
    EXPECT_EQ(whole->boundingRect(), QRectF(QPointF(-3, -1), QPointF(5, 3)));
    EXPECT_TRUE(geometry::Geometry::orvexEqual(whole->coordSystem(), wgs));
}

// The trees exist without a geometry too, so each node has to cope with having nothing to read or
// change.
TEST_F(GeometryEditors, AnEditorHoldingNothingGivesEmptyRows)
{
    for (Kind kind : {Kind::Ellipse, Kind::Text, Kind::Rectangle, Kind::RoundRectangle, Kind::Arc}) {
        SCOPED_TRACE(kindName(kind));
        auto editor = makeEditor(kind, nullptr);
        prepare(*editor, false);
        EXPECT_EQ(editor->mapGeometry(), nullptr);
        QSignalSpy edited(editor.get(), &gui::GeometryEditorWidget::geometryEdited);
        QWidget parent;
        QStyleOptionViewItem option;
        // A std::function, because the lambda calls itself for the children and needs a name it
        // can capture by reference.
        std::function<void(const gui::GeometryTree::Entry &)> check = [&](const gui::GeometryTree::Entry &entry) {
            const gui::GeometryTreeNode &node = *entry.node;
            EXPECT_EQ(node.extract(), nullptr);
            // Group nodes are checked only for extract(); the values are asked of value nodes
            // alone.
            if (node.nodeProperty(gui::GeometryTreeNode::IsValueNode).toBool()) {
                // At least row 0 is tried, also for a node that reports no rows while nothing is
                // loaded.
                for (unsigned row = 0; row < unsigned(std::max(node.rowCount(), 1)); ++row) {
                    EXPECT_FALSE(node.item(row).isValid());
                    EXPECT_FALSE(node.mapItem(row).isValid());
                    EXPECT_EQ(node.displayText(row), QString());
                    EXPECT_EQ(node.displayArray(row), QStringList());
                    EXPECT_EQ(node.exportItem(row), QVariantList());
                    EXPECT_EQ(node.editor(&parent, option, row), nullptr);
                    // A point, a number and a text between them cover the types the rows accept.
                    // None may raise a signal or create a geometry, which the two checks after the
                    // walk confirm.
                    for (const QVariant &value : {QVariant(QPointF(1, 2)), QVariant(5.0), QVariant(QStringLiteral("x"))})
                        entry.node->setValue(row, value);
                }
            }
            for (const auto &child : entry.children)
                check(*child);
        };
        check(editor->nodesModel()->tree()->rootEntry());
        EXPECT_EQ(edited.count(), 0);
        EXPECT_EQ(editor->mapGeometry(), nullptr);
    }
}

// The limits seen in the typing test belong to the spin boxes. The model takes numbers beyond
// them, and only the geometry's own rules still apply.
TEST_F(GeometryEditors, OnlyTheEditorsLimitValues)
{
    // A value that does not come through a spin box is stored as it is.
    auto rounded = makeEditor(Kind::RoundRectangle, defaultGeometry(Kind::RoundRectangle));
    prepare(*rounded, false);
    // 75 is above the editor's limit of 50 and is stored as 75 percent of 200, a radius of 150;
    // the row then shows it unchanged.
    rounded->nodesModel()->setData(rowAt(*rounded, {0, 1}), 75.0);
    EXPECT_EQ(std::dynamic_pointer_cast<geometry::RoundRectangleImpl>(rounded->mapGeometry())->xRadius(), 150.0);
    EXPECT_EQ(rowAt(*rounded, {0, 1}).data().toString(), QStringLiteral("75%"));

    auto ellipse = makeEditor(Kind::Ellipse, defaultGeometry(Kind::Ellipse));
    // Negative and zero radii are kept as given, unlike the text's width and height, which must be
    // above zero.
    ellipse->nodesModel()->setData(rowAt(*ellipse, {0, 1}), QPointF(-2, 0));
    expectMeasures(measures(*ellipse->mapGeometry()), {10, 20, -2, 0});

    auto arc = makeEditor(Kind::Arc, defaultGeometry(Kind::Arc));
    // The angle is reduced by a full turn, 400 - 360 = 40, and not cut off at 360 as in the
    // editor.
    arc->nodesModel()->setData(rowAt(*arc, {0, 1}), 400.0);
    EXPECT_EQ(std::dynamic_pointer_cast<geometry::ArcImpl>(arc->mapGeometry())->startAngle(), 40.0)
        << "the arc itself brings the angle into a turn";
}

// There is nothing to compare at the end: the test passes if destroying the editor with an open
// field does not crash.
TEST_F(GeometryEditors, AnEditorGoesWithAnInPlaceEditorOpen)
{
    // The open editor's view read the rows while the geometries were already gone.
    for (Kind kind : {Kind::Ellipse, Kind::Text}) {
        SCOPED_TRACE(kindName(kind));
        auto editor = makeEditor(kind, defaultGeometry(kind));
        prepare(*editor, false);
        const QModelIndex centroid = rowAt(*editor, {kind == Kind::Text ? 6 : 1});
        editor->treeView()->edit(centroid);
        // Makes sure that a field is really open; otherwise the destruction below would not
        // exercise this case.
        ASSERT_TRUE(editor->treeView()->indexWidget(centroid));
        // Destroys the editor explicitly while the field is open, without committing or closing it
        // first.
        editor.reset();
    }
}

namespace {

// The geometry-widget extension of one kind: its editor for an item with a
// geometry of the kind, of another kind and with none.
template <class G, class W>
void checkExtension(Kind kind)
{
    // Names the kind in failures, since the same checks run for five pairs of types.
    SCOPED_TRACE(kindName(kind));
    const gui::GeometryWidgetExtensionBase<G, W> extension;
    QWidget parent;
    const geometry::GeometryPtr own = defaultGeometry(kind);
    // The cast verifies that the extension of this kind creates the matching editor class and not
    // merely some geometry editor.
    auto *editor = dynamic_cast<W *>(extension.create(&parent, std::make_shared<gui::Item>(own, nullptr)));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->mapGeometry());
    // Edits change the map geometry in place, so sharing the item's object would alter the item
    // before anything is applied.
    EXPECT_NE(editor->mapGeometry(), own) << "a copy";
    const auto other = std::make_shared<geometry::PointImpl>(nullptr, 1, 2);
    // An item without a geometry, one with a geometry of another kind, and no item at all. The
    // first update has to clear the loaded geometry; the next two run on an editor that is already
    // empty and must leave it so.
    for (const gui::ItemPtr &item : {std::make_shared<gui::Item>(), std::make_shared<gui::Item>(other, nullptr),
                                     gui::ItemPtr()}) {
        extension.update(editor, item);
        EXPECT_EQ(editor->mapGeometry(), nullptr);
        EXPECT_EQ(editor->viewGeometry(), nullptr);
        // The tree must let go of the geometry as well, or its rows would go on showing the
        // previous item.
        EXPECT_EQ(editor->nodesModel()->tree()->root()->extract(), nullptr);
    }
}

} // namespace

// Each line pairs a geometry class with its editor and the kind whose default geometry it loads;
// the three must belong together, or the first load gives an empty editor and the helper stops.
TEST_F(GeometryEditors, ExtensionsLoadNothingForItemsWithoutTheirKind)
{
    checkExtension<geometry::EllipseImpl, EllipseGeometryEditorWidget>(Kind::Ellipse);
    checkExtension<geometry::TextImpl, TextGeometryEditorWidget>(Kind::Text);
    checkExtension<geometry::RectangleImpl, RectangleGeometryEditorWidget>(Kind::Rectangle);
    checkExtension<geometry::RoundRectangleImpl, RoundRectangleGeometryEditorWidget>(Kind::RoundRectangle);
    checkExtension<geometry::ArcImpl, ArcGeometryEditorWidget>(Kind::Arc);
}
