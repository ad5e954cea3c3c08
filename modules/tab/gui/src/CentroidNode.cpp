/*
 * Shows the centroid of the edited geometry as a single row and lets the user move it. What is
 * displayed, exported and edited comes from the widget's view geometry; only mapItem() reads the
 * map geometry. setValue() writes the view geometry first, then has the widget carry it over to
 * the map and announce the change. The in-place editor is the widget's point edit with actions
 * that compute a centroid and finish the edit with it.
 */
#include <norvia/tabgui/CentroidNode.h>

#include <norvia/tabgui/GeometryNodeSupport.h>

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/MaximumInscribedCircle.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/gui/PointEdit.h>
#include <norvia/utils/Numbers.h>

#include <QAction>
#include <QIcon>

#include <cmath>
#include <limits>

namespace norvia::gui {

namespace {

// The centroid of one of the editor's geometries; false when it holds none.
bool centroidOf(const geometry::GeometryPtr &geometry, QPointF &point)
{
    if (!geometry)
        return false;
    point = geometry->centroid();
    return true;
}

// The kinds for which the editor adds the pole action; the last test admits every mixed
// collection, whether or not it contains a polygon.
bool offersPole(const geometry::Geometry &geometry)
{
    return dynamic_cast<const geometry::PolygonImpl *>(&geometry)
        || dynamic_cast<const geometry::MultiPolygonImpl *>(&geometry)
        || dynamic_cast<const geometry::MultiGeometryImpl *>(&geometry);
}

} // namespace

CentroidNode::CentroidNode(GeometryEditorWidget *widget) : GeometryHelper(widget)
{
}

CentroidNode::~CentroidNode() = default;

int CentroidNode::rowCount() const
{
    return 1;
}

NodeIndex CentroidNode::nodeIndex(int) const
{
    // The row is ignored, since the node has just one.
    return NodeIndex(0, GeomIndex(-2, 0));
}

QVariant CentroidNode::nodeProperty(unsigned key) const
{
    switch (key) {
    case CanRemoveRows:
    case CanInsertRows:
    case IsValueNode: return true;
    case InternalName: return QStringLiteral("Centroid node");
    case HasTable: return false;
    default: return QVariant();
    }
}

QVariant CentroidNode::item(unsigned row) const
{
    QPointF point;
    if (row != 0 || !widget() || !centroidOf(widget()->viewGeometry(), point))
        return QVariant();
    return point;
}

// Same rules as item(), but in map coordinates: it reads the map geometry, which setValue() brings
// up to date through viewToMap().
QVariant CentroidNode::mapItem(unsigned row) const
{
    QPointF point;
    if (row != 0 || !widget() || !centroidOf(widget()->mapGeometry(), point))
        return QVariant();
    return point;
}

QString CentroidNode::displayText(unsigned row) const
{
    QPointF point;
    if (row != 0 || !widget() || !centroidOf(widget()->viewGeometry(), point))
        return QString();
    return widget()->toString(point);
}

// Like displayText() and displayArray(), it leaves the conversion to the widget and returns an
// empty result for another row or without a geometry.
QVariantList CentroidNode::exportItem(unsigned row) const
{
    QPointF point;
    if (row != 0 || !widget() || !centroidOf(widget()->viewGeometry(), point))
        return {};
    return widget()->toValues(point);
}

QStringList CentroidNode::displayArray(unsigned row) const
{
    QPointF point;
    if (row != 0 || !widget() || !centroidOf(widget()->viewGeometry(), point))
        return {};
    return widget()->toArray(point);
}

void CentroidNode::setValue(unsigned row, const QVariant &value)
{
    QPointF point;
    // readPoint() comes last, so the geometry is changed only once row, widget, geometry and value
    // have all been accepted.
    if (row != 0 || !widget() || !widget()->viewGeometry() || !readPoint(value, point))
        return;
    // The order matters: the map geometry must follow the view before dataChanged(), or a listener
    // reading mapItem() would still find the old centroid.
    widget()->viewGeometry()->setCentroid(point);
    widget()->viewToMap();
    widget()->dataChanged();
}

QWidget *CentroidNode::editor(QWidget *parent, const QStyleOptionViewItem &option, unsigned) const
{
    GeometryEditorWidget *owner = widget();
    QPointF centroid;
    // A centroid with unusable coordinates gets no editor, the same as a missing geometry.
    if (!owner || !centroidOf(owner->viewGeometry(), centroid) || utils::isIncorrect(centroid))
        return nullptr;
    PointEdit *edit = owner->pointEditor(parent, option);
    if (!edit)
        return nullptr;

    // The edit is parent of the action and context of the connection, so both end with it.
    auto *native = new QAction(QIcon::fromTheme(QStringLiteral("native_centroid")),
                               QObject::tr("Установка центроида по умолчанию"), edit);
    edit->addAction(native, CoordinateEditImpl::MenuPosition);
    QObject::connect(native, &QAction::triggered, edit, [owner, edit] {
        // Fetched again on the click, because the geometry may have been replaced or cleared since
        // the editor was opened.
        const geometry::GeometryPtr view = owner->viewGeometry();
        if (!view)
            return;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Starting from NaN, a point that calcCentroid() leaves unset reaches the edit as NaN and
        // not as the valid-looking position 0, 0.
        QPointF computed(nan, nan);
        view->calcCentroid(computed);
        // The action does not call setCentroid() itself; the value goes through the edit, as if it
        // had been typed.
        edit->setValue(computed);
        edit->finish();
    });

    if (offersPole(*owner->viewGeometry())) {
        auto *pole = new QAction(QIcon::fromTheme(QStringLiteral("pole_centroid")),
                                 QObject::tr("Установка центроида в полюсе недоступности"), edit);
        edit->addAction(pole, CoordinateEditImpl::MenuPosition);
        QObject::connect(pole, &QAction::triggered, edit, [owner, edit] {
            const geometry::GeometryPtr view = owner->viewGeometry();
            if (!view)
                return;
            const std::unique_ptr<geometry::PointImpl> centre = geometry::MaximumInscribedCircle(*view, 0.0);
            // Without a circle the edit keeps its value and stays open.
            if (!centre)
                return;
            edit->setValue(centre->point());
            edit->finish();
        });
    }
    return edit;
}

geometry::GeometryPtr CentroidNode::extract() const
{
    const geometry::GeometryPtr view = widget() ? widget()->viewGeometry() : nullptr;
    if (!view)
        return nullptr;
    // The point takes the view geometry's coordinate system, in which its centroid is expressed.
    return std::make_shared<geometry::PointImpl>(view->coordSystem(), view->centroid());
}

} // namespace norvia::gui
