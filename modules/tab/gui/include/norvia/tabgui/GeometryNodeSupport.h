#pragma once
// What the property-tree nodes of the family's kinds share: reaching the
// editor's geometry as one kind, reading edited values, and announcing an
// accepted edit.
//
// Nodes keep nothing: every call takes the editor's current view or map
// geometry through a checked cast, since the editor may hold none or one
// of another kind (then a node gives empty results and changes nothing).

#include <norvia/gui/GeometryEditorWidget.h>
#include <norvia/gui/GeometryTree.h>
#include <norvia/gui/PointEdit.h>

#include <QPointF>
#include <QStringList>
#include <QVariant>

#include <memory>

class QStyleOptionViewItem;
class QWidget;

namespace norvia {

// Which geometry of the editor a read goes to.
enum class GeometrySpace { View = 0, Map = 1 };

template <class T>
class GeometryKindHelper : public gui::GeometryHelper
{
public:
    using Kind = T;
    using gui::GeometryHelper::GeometryHelper;

    std::shared_ptr<T> geometry(GeometrySpace space) const
    {
        if (!widget())
            return nullptr;
        return std::dynamic_pointer_cast<T>(space == GeometrySpace::Map ? widget()->mapGeometry()
                                                                        : widget()->viewGeometry());
    }
    std::shared_ptr<T> view() const { return geometry(GeometrySpace::View); }
    std::shared_ptr<T> map() const { return geometry(GeometrySpace::Map); }

    // Whether the panel's y axis runs opposite to the geometry's.
    bool verticalInversion() const
    {
        return widget() && widget()->nodesModel() && widget()->nodesModel()->verticalInversion();
    }

    // After an accepted edit of the view geometry: the map geometry follows, then listeners learn of it.
    void applied() const
    {
        widget()->viewToMap();
        widget()->dataChanged();
    }
};

// nodeProperty of the family's nodes: keys 0, 1 and 4 false, key 2 whether
// the node's rows are values, key 3 the internal name, others invalid.
QVariant nodePropertyOf(unsigned key, bool valueNode, const char *internalName);

// A point value: only a QPointF (a QPoint, a text or a number is refused).
bool readPoint(const QVariant &value, QPointF &point);
// A number value: anything that reads as a number (a text only when it holds one).
bool readNumber(const QVariant &value, double &number);

// A point as a row value: invalid for an incorrect point.
QVariant pointItem(const QPointF &point);
// The widget's forms of a point, empty for an incorrect point or no widget.
QString pointText(const gui::GeometryEditorWidget *widget, const QPointF &point);
QStringList pointArray(const gui::GeometryEditorWidget *widget, const QPointF &point);
QVariantList pointValues(const gui::GeometryEditorWidget *widget, const QPointF &point);

// A number with 2 decimals in the default locale and the suffix; empty when not finite.
QString numberText(double value, const QString &suffix);
// The in-place editor of angles and fillets: 2 decimals, the suffix, at least
// 100 by 30 pixels, placed on the row.
QWidget *spinBoxEditor(QWidget *parent, const QStyleOptionViewItem &option, double minimum, double maximum,
                       const QString &suffix);

// The suffixes of angles and fillets.
QString degreeSign();
QString percentSign();

} // namespace norvia
