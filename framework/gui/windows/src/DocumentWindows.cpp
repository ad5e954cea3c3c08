/*
 * Helpers for the views shown in document windows: an icon by view type, a scroll area around a
 * view, a mark for renamed views, a test for geometry, and moving a map to the selected features.
 * For the last, selectedExtent() finds the bounds of each table's selected features in the map's
 * coordinate system, unite() merges them, and the view is asked once to show the result.
 */
#include <norvia/gui/DocumentWindows.h>

#include <norvia/gui/LegendView.h>
#include <norvia/gui/MapView.h>
#include <norvia/gui/MessageBox.h>
#include <norvia/gui/ReportView.h>
#include <norvia/gui/TableWindow.h>

#include <norvia/dp/Query.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/dp/Table.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/serialization/Serializable.h>

#include <QScrollArea>
#include <QStyle>
#include <QApplication>

namespace norvia::gui {

namespace {

// A dynamic property on the view itself, so the mark goes away with the widget and needs no list
// beside it.
const char *const RenamedProperty = "norviaWindowRenamed";

// QRectF::united drops rectangles without area (a point's).
QRectF unite(const QRectF &a, const QRectF &b)
{
    // Both rectangles must be normalized, or left() and top() are not the smaller edges. A point
    // at (5, 5) and a rectangle from (0, 0) to (2, 3) give (0, 0) to (5, 5).
    return QRectF(QPointF(qMin(a.left(), b.left()), qMin(a.top(), b.top())),
                  QPointF(qMax(a.right(), b.right()), qMax(a.bottom(), b.bottom())));
}

// The bounds of the selected features of the table, in the view's system;
// false when none of them has a geometry.
bool selectedExtent(const dp::Table &table, const QList<dp::FeatureId> &ids, const cs::CoordSystemPtr &viewSystem,
                    QRectF &extent)
{
    QString geometryName;
    for (const auto &attribute : table.tableSchema().attributes())
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.constData())) {
            // The first geometry attribute decides; further ones in the schema are not looked at.
            geometryName = attribute->name();
            break;
        }
    if (geometryName.isEmpty() || ids.isEmpty())
        return false;
    // All of a table in the view's own system: its bounds, without reading
    // every geometry (a query over a whole table is the common result).
    const auto system = table.coordSystem();
    // Equal counts are taken to mean that the whole table is chosen.
    if (system && viewSystem && geometry::Geometry::orvexEqual(system, viewSystem)
        && quint64(ids.size()) == table.count(dp::QuerySelectAll())) {
        const QRectF bounds = table.getMBR().normalized();
        // A rectangle of zero width but some height still passes here. One of zero width and
        // height is left to the scan below, which can tell a single point from no geometry at all.
        if (bounds.isValid() || !bounds.isNull()) {
            extent = bounds;
            return true;
        }
    }
    bool found = false;
    // Only the geometry column is asked for, which spares reading the other attributes.
    dp::CursorPtr cursor = table.select(dp::QuerySelectById(ids, {geometryName}));
    while (cursor && cursor->moveNext()) {
        const dp::FeaturePtr feature = cursor->item();
        const int index = feature ? feature->schema().tryIndexOf(geometryName) : -1;
        if (index < 0)
            continue;
        const auto geometry = std::dynamic_pointer_cast<const geometry::Geometry>(
            feature->getAttribute(index).value<serialization::SerializablePtr>());
        if (!geometry)
            continue;
        QRectF rect = geometry->boundingRect();
        // The geometry is transformed and then measured, because the box of a reprojected shape is
        // not its reprojected box. If either system is missing, the coordinates are used as they
        // are.
        if (viewSystem && geometry->coordSystem() && !geometry::Geometry::orvexEqual(viewSystem, geometry->coordSystem())) {
            const geometry::GeometryUPtr inView = geometry->transformed(viewSystem);
            if (!inView)
                continue;
            rect = inView->boundingRect();
        }
        rect = rect.normalized();
        // The first rectangle is taken as it is: united with the default one, bounds from (10, 10)
        // to (20, 20) would stretch back to (0, 0).
        extent = found ? unite(extent, rect) : rect;
        found = true;
    }
    return found;
}

} // namespace

QIcon iconForWidget(const QWidget *view)
{
    // As QIcon::fromTheme with a fallback, but the style's icon is made only
    // when the theme's will not do: making it reads the desktop's icon themes.
    const auto themed = [](const char *name, QStyle::StandardPixmap fallback) {
        const QIcon icon = QIcon::fromTheme(QLatin1String(name));
        if (icon.isNull() || icon.availableSizes().isEmpty())
            return QApplication::style()->standardIcon(fallback);
        return icon;
    };
    if (qobject_cast<const MapView *>(view))
        return themed("map", QStyle::SP_DirIcon);
    if (qobject_cast<const TableWindow *>(view))
        return themed("table", QStyle::SP_FileDialogDetailedView);
    if (qobject_cast<const ReportView *>(view))
        return themed("report", QStyle::SP_FileIcon);
    if (qobject_cast<const LegendView *>(view))
        return themed("legend", QStyle::SP_FileDialogListView);
    return QIcon();
}

// The area takes ownership of the view, which must not be null. The title is copied once at the
// start, since the signal reports later changes only.
QScrollArea *wrapInScrollArea(QWidget *view, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(view);
    area->setWindowTitle(view->windowTitle());
    // The sub-window's title is the view's.
    QObject::connect(view, &QWidget::windowTitleChanged, area, &QWidget::setWindowTitle);
    return area;
}

void setWidgetRenamed(QWidget *view, bool renamed)
{
    if (view)
        view->setProperty(RenamedProperty, renamed);
}

bool isWidgetRenamed(const QWidget *view)
{
    return view && view->property(RenamedProperty).toBool();
}

bool hasGeomAttribute(const dp::DataObject *object)
{
    // The cast gives null for a null object as well as for one that is not a table, so both answer
    // false.
    const auto *table = qobject_cast<const dp::Table *>(object);
    if (!table)
        return false;
    for (const auto &attribute : table->tableSchema().attributes())
        if (dynamic_cast<const dp::GeometryAttributeDefinition *>(attribute.data()))
            return true;
    return false;
}

bool hasGeomAttribute(const std::shared_ptr<dp::DataObject> &object)
{
    return hasGeomAttribute(object.get());
}

void warningTryShowMapWithoutGeomObj(QWidget *parent, const QString &name)
{
    const QString text = name.isEmpty()
                             ? QObject::tr("Объект не содержит геометрии и не может быть показан на карте")
                             : QObject::tr("Объект %1 не содержит геометрии и не может быть показан на карте").arg(name);
    messageDlg(WarningMsg(BaseMsg::DefaultTitle, text), parent);
}

// Answers whether the view was moved. Null tables and those without selected geometry are passed
// over, so one usable table is enough.
bool moveAndCloserViewportToSelection(MapView *view, const dp::SelectionManager &selection,
                                      const QList<std::shared_ptr<dp::Table>> &tables)
{
    if (!view)
        return false;
    const cs::CoordSystemPtr system = view->mapViewport().coordSystem();
    QRectF extent;
    bool found = false;
    for (const auto &table : tables) {
        QRectF rect;
        if (!table || !selectedExtent(*table, selection.selection(table.get()), system, rect))
            continue;
        extent = found ? unite(extent, rect) : rect;
        found = true;
    }
    if (!found)
        return false;
    view->showRect(extent);
    return true;
}

} // namespace norvia::gui
