#pragma once
// Helpers of the document windows: how a view sits in its sub-window (icon,
// scroll area, the mark of a title the user chose), whether a data object
// can be shown on a map, and moving a map view onto the selection.

#include <QIcon>
#include <QList>
#include <QString>

#include <memory>

class QScrollArea;
class QWidget;

namespace norvia::dp {
class DataObject;
class SelectionManager;
class Table;
} // namespace norvia::dp

namespace norvia::gui {

class MapView;

// The icon of a view's sub-window, by the kind of view.
QIcon iconForWidget(const QWidget *view);
// A scroll area holding the view (which it takes over), resizing it with itself.
QScrollArea *wrapInScrollArea(QWidget *view, QWidget *parent = nullptr);
// The mark of a window whose title the user set: automatic titles leave it alone.
void setWidgetRenamed(QWidget *view, bool renamed);
bool isWidgetRenamed(const QWidget *view);

// Whether the object's schema has a geometry attribute.
bool hasGeomAttribute(const dp::DataObject *object);
bool hasGeomAttribute(const std::shared_ptr<dp::DataObject> &object);
// The warning that an object without geometry cannot be shown on a map.
void warningTryShowMapWithoutGeomObj(QWidget *parent, const QString &name = QString());

// Moves and scales the view onto the selected features of the tables;
// false (the view untouched) when none of them has a selected geometry.
bool moveAndCloserViewportToSelection(MapView *view, const dp::SelectionManager &selection,
                                      const QList<std::shared_ptr<dp::Table>> &tables);

} // namespace norvia::gui
