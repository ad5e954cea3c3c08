/*
 * Shows a text geometry as a tree of editable values. The root supplies eight labelled rows and a
 * child node for each, and the value nodes reach the text through one helper held by the root. A
 * node reads its value from the text as the view shows it, or for some values also as the map
 * stores it. An edit is checked first, then written into the view's text, and the helper's
 * applied() is called last; a refused edit returns before it changes anything. The widget itself
 * clones the geometry it is given and builds the tree.
 */
#include <norvia/tabgui/TextGeometryEditorWidget.h>

#include <norvia/tabgui/CentroidNode.h>
#include <norvia/tabgui/GeometryNodeSupport.h>

#include <norvia/geometry/LineString.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/gui/CoordinateLineEdit.h>

#include <QPlainTextEdit>
#include <QStyleOptionViewItem>

#include <array>
#include <cmath>

namespace norvia {

namespace {

using geometry::TextImpl;

// Holds the helper that the child nodes point to, so the root must outlive its children. The
// nested node classes differ in what they read, how they write it and which editor they offer.
class TextNodeRoot : public gui::GeometryTreeNode
{
public:
    using TextHelper = GeometryKindHelper<TextImpl>;

    // A titled row without a value.
    class TextTopNode : public gui::GeometryTreeNode
    {
    public:
        // With no rows there is nothing to ask for or edit below the title.
        int rowCount() const override { return 0; }
        QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, "Text top node"); }
        QString displayText(unsigned) const override { return QString(); }
    };

    // A value of the text read and written by the node's own operations.
    class ValueNode : public gui::GeometryTreeNode
    {
    public:
        // The helper is borrowed, not owned: it is a member of the root node.
        explicit ValueNode(const TextHelper *helper) : m_helper(helper) { }
        // One row holds the value, which is why the methods below answer only for row 0.
        int rowCount() const override { return 1; }

    protected:
        const TextHelper *m_helper;
    };

    // A stored point of the text: shown as it is (text points are not tested for being usable).
    template <TextImpl::PointIndex Index>
    class PointNode : public ValueNode
    {
    public:
        using ValueNode::ValueNode;

        // The same point in two spaces: this one is what the user sees and edits, while mapItem()
        // gives the point of the map geometry.
        QVariant item(unsigned row) const override { return point(row, GeometrySpace::View); }
        QVariant mapItem(unsigned row) const override { return point(row, GeometrySpace::Map); }
        QString displayText(unsigned row) const override
        {
            // An invalid variant stands for a missing text or a row other than 0, and the caller
            // then gets an empty string; the export and array forms below work the same way.
            const QVariant p = item(row);
            return p.isValid() ? m_helper->widget()->toString(p.toPointF()) : QString();
        }
        QVariantList exportItem(unsigned row) const override
        {
            const QVariant p = item(row);
            return p.isValid() ? m_helper->widget()->toValues(p.toPointF()) : QVariantList();
        }
        QStringList displayArray(unsigned row) const override
        {
            const QVariant p = item(row);
            return p.isValid() ? m_helper->widget()->toArray(p.toPointF()) : QStringList();
        }
        QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned) const override
        {
            // Without a text in the view there is nothing to write to, so no editor is offered.
            return m_helper->view() ? m_helper->widget()->pointEditor(parent, option) : nullptr;
        }

    private:
        QVariant point(unsigned row, GeometrySpace space) const
        {
            const std::shared_ptr<TextImpl> text = m_helper->geometry(space);
            // Index is a template argument, so each node class is tied to one point of the text
            // when it is compiled.
            return row == 0 && text ? QVariant(text->at(Index)) : QVariant();
        }
    };

    // Reads the bottom left point but writes through setStartPoint(), so that the whole text is
    // moved and not just one corner.
    class MainPointNode : public PointNode<TextImpl::BottomLeft>
    {
    public:
        using PointNode::PointNode;

        QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, "Start point node"); }
        // The text moves; an inner callout's end moves along, an outer one's stays.
        void setValue(unsigned row, const QVariant &value) override
        {
            QPointF point;
            const std::shared_ptr<TextImpl> text = m_helper->view();
            // All checks come before the write: a value that cannot be read as a point leaves the
            // text as it was.
            if (row != 0 || !text || !readPoint(value, point))
                return;
            text->setStartPoint(point, TextImpl::TransformInnerCallout);
            // Called only after the text was really written, so a refused value is not announced
            // as an edit.
            m_helper->applied();
        }
        geometry::GeometryPtr extract() const override
        {
            const std::shared_ptr<TextImpl> text = m_helper->view();
            // The new point carries the text's coordinate system, without which its coordinates
            // could not be placed.
            return text ? std::make_shared<geometry::PointImpl>(text->coordSystem(), text->startPoint()) : nullptr;
        }
    };

    // The end of the callout line as an editable point. Unlike the start point it is written on
    // its own through setLineEndPoint(), and its extracted geometry is a line and not a point.
    class CalloutNode : public PointNode<TextImpl::LineEndPoint>
    {
    public:
        using PointNode::PointNode;

        QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, "Callout node"); }
        void setValue(unsigned row, const QVariant &value) override
        {
            QPointF point;
            const std::shared_ptr<TextImpl> text = m_helper->view();
            if (row != 0 || !text || !readPoint(value, point))
                return;
            text->setLineEndPoint(point);
            m_helper->applied();
        }
        // The callout line from the text's centre to its end.
        geometry::GeometryPtr extract() const override
        {
            const std::shared_ptr<TextImpl> text = m_helper->view();
            if (!text)
                return nullptr;
            return std::make_shared<geometry::LineImpl>(text->coordSystem(),
                                                        QLineF(text->center(), text->lineEndPoint()));
        }
    };

    // Shown as the panel sees it: with the y axis inverted as stored, else
    // measured the other way round (360 minus the stored angle).
    class AngleNode : public ValueNode
    {
    public:
        using ValueNode::ValueNode;

        QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, "Text angle node"); }
        QVariant item(unsigned row) const override
        {
            const std::shared_ptr<TextImpl> text = m_helper->view();
            // The stored angle is converted on the way out and setValue() converts it back with
            // the same function, so the two must stay a pair.
            return row == 0 && text ? QVariant(shown(text->angle())) : QVariant();
        }
        QString displayText(unsigned row) const override
        {
            const QVariant angle = item(row);
            return angle.isValid() ? numberText(angle.toDouble(), degreeSign()) : QString();
        }
        void setValue(unsigned row, const QVariant &value) override
        {
            double angle = 0;
            const std::shared_ptr<TextImpl> text = m_helper->view();
            if (row != 0 || !text || !readNumber(value, angle))
                return;
            // Without vertical inversion an entered 330 is stored as 360 - 330 = 30, and the next
            // display turns 30 into 330 again.
            text->setAngle(shown(angle), TextImpl::TransformInnerCallout);
            m_helper->applied();
        }
        QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned) const override
        {
            // The spin box works on the shown angle, not the stored one, so its limits of -180 and
            // 360 apply before the conversion.
            return m_helper->view() ? spinBoxEditor(parent, option, -180, 360, degreeSign()) : nullptr;
        }

    private:
        // The conversion is its own inverse.
        double shown(double angle) const { return m_helper->verticalInversion() ? angle : 360 - angle; }
    };

    // A measure of the box; only a positive finite value is taken, since a
    // zero width loses the base line's direction and the next width divides by it.
    template <double (TextImpl::*Get)() const, TextImpl::PointIndex From, TextImpl::PointIndex To>
    class MeasureNode : public ValueNode
    {
    public:
        using ValueNode::ValueNode;

        // The measure is taken from the view's text for display and editing and from the map's
        // text in mapItem(); the two may differ in units or projection.
        QVariant item(unsigned row) const override { return measure(row, GeometrySpace::View); }
        QVariant mapItem(unsigned row) const override { return measure(row, GeometrySpace::Map); }
        QString displayText(unsigned row) const override
        {
            const QVariant value = item(row);
            return value.isValid() ? m_helper->widget()->toString(value.toDouble()) : QString();
        }
        void setValue(unsigned row, const QVariant &value) override
        {
            double x = 0;
            const std::shared_ptr<TextImpl> text = m_helper->view();
            // Zero, negative, infinite and NaN values are dropped here, together with input that
            // is no number, and the old measure stays.
            if (row != 0 || !text || !readNumber(value, x) || !std::isfinite(x) || x <= 0)
                return;
            // The two corners name the edge that gets the length x: the left edge for a height,
            // the top edge for a width.
            text->scale(From, To, x);
            m_helper->applied();
        }
        QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned) const override
        {
            return m_helper->view() ? m_helper->widget()->coordinateEditor(parent, option) : nullptr;
        }

    private:
        QVariant measure(unsigned row, GeometrySpace space) const
        {
            const std::shared_ptr<TextImpl> text = m_helper->geometry(space);
            // Get is a pointer to a member function given as a template argument, so height and
            // width share this code.
            return row == 0 && text ? QVariant(((*text).*Get)()) : QVariant();
        }
    };

    // Height: the top edge and the width stay, the base line moves.
    class HeightNode : public MeasureNode<&TextImpl::height, TextImpl::TopLeft, TextImpl::BottomLeft>
    {
    public:
        using MeasureNode::MeasureNode;
        QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, "Text height node"); }
    };

    // Width: the start point and the height stay.
    class WidthNode : public MeasureNode<&TextImpl::width, TextImpl::TopLeft, TextImpl::TopRight>
    {
    public:
        using MeasureNode::MeasureNode;
        QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, "Text width node"); }
    };

    // The characters of the text, edited in a multi-line field. Any valid value is taken through
    // its string form, and the box is not measured again here.
    class TextBottomNode : public ValueNode
    {
    public:
        using ValueNode::ValueNode;

        QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, true, "Text bottom node"); }
        QString displayText(unsigned row) const override
        {
            const std::shared_ptr<TextImpl> text = m_helper->view();
            return row == 0 && text ? text->text() : QString();
        }
        // No value at all is no edit; an empty text is one.
        void setValue(unsigned row, const QVariant &value) override
        {
            const std::shared_ptr<TextImpl> text = m_helper->view();
            // An invalid variant must be told apart from an empty string, because both turn into
            // the same empty QString below.
            if (row != 0 || !text || !value.isValid())
                return;
            text->setText(value.toString());
            m_helper->applied();
        }
        QWidget *editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned) const override
        {
            const std::shared_ptr<TextImpl> text = m_helper->view();
            if (!text)
                return nullptr;
            // The parent widget owns the editor, as usual in Qt, so it is not deleted here.
            auto *edit = new QPlainTextEdit(parent);
            edit->setPlainText(text->text());
            // One and a half times the row's height leaves room for more than one line: a row of
            // 20 pixels gives at least 30.
            edit->setMinimumHeight(option.rect.height() * 3 / 2);
            return edit;
        }
    };

    explicit TextNodeRoot(gui::GeometryEditorWidget *widget) : m_helper(widget) { }

    // Must equal the number of labels and of the nodes added in createChild().
    int rowCount() const override { return 8; }
    QVariant nodeProperty(unsigned key) const override { return nodePropertyOf(key, false, "Text root"); }
    // Translated once, at the first use in the process.
    QString displayText(unsigned row) const override
    {
        static const std::array<QString, 8> labels = {
            QObject::tr("Текст"),  QObject::tr("Начальная точка"), QObject::tr("Угол поворота"), QObject::tr("Высота"),
            QObject::tr("Ширина"), QObject::tr("Выноска"),         QObject::tr("Центроид"),      QObject::tr("Текст"),
        };
        // The check guards the array: rows 0 to 7 have labels, row 8 and above give an empty
        // string.
        return row < labels.size() ? labels[row] : QString();
    }
    void createChild(const std::deque<unsigned> &, gui::GeometryTree &tree) override
    {
        // The nodes are added from the last row to the first, the reverse of the label order: the
        // editable text belongs to row 7 and the bare title to row 0. A new row needs its place in
        // both lists and in rowCount().
        tree.addNode({}, std::make_unique<TextBottomNode>(&m_helper));
        // The centroid node takes the widget itself and not the helper, since it is not specific
        // to texts.
        tree.addNode({}, std::make_unique<gui::CentroidNode>(m_helper.widget()));
        tree.addNode({}, std::make_unique<CalloutNode>(&m_helper));
        tree.addNode({}, std::make_unique<WidthNode>(&m_helper));
        tree.addNode({}, std::make_unique<HeightNode>(&m_helper));
        tree.addNode({}, std::make_unique<AngleNode>(&m_helper));
        tree.addNode({}, std::make_unique<MainPointNode>(&m_helper));
        tree.addNode({}, std::make_unique<TextTopNode>());
    }
    // The root stands for the whole text, so it returns the text and not a part of it.
    geometry::GeometryPtr extract() const override { return m_helper.view(); }

private:
    TextHelper m_helper;
};

} // namespace

TextGeometryEditorWidget::~TextGeometryEditorWidget() = default;

TextGeometryEditorWidget &TextGeometryEditorWidget::operator<<(const geometry::TextImpl &geometry)
{
    // The clone keeps edits in the tree away from the caller's object.
    setMapGeometry(geometry::GeometryPtr(geometry.clone()));
    return *this;
}

TextGeometryEditorWidget &TextGeometryEditorWidget::operator<<(std::nullptr_t)
{
    // Clears the geometry; the nodes then find no text and show empty values.
    setMapGeometry(nullptr);
    return *this;
}

void TextGeometryEditorWidget::setupModel()
{
    // A fresh root brings its own helper bound to this widget, so no node keeps a pointer into an
    // earlier tree.
    nodesModel()->setTree(std::make_unique<gui::GeometryTree>(std::make_unique<TextNodeRoot>(this)));
}

} // namespace norvia
