#pragma once
// Panes of the item properties dialog that show, and when allowed edit, a
// geometry in the panel's display units.
//
// GeometryWidget: what every pane and sub-widget shares, its display units.
// GeometryInformationWidget: a pane or a sub-widget that knows whether the
//   user changed what it shows and gives the change as a transform; it
//   reports each edit with geometryChanged(geometryIsChanged()).
// GeometryInformation: a pane of one item: the geometry it shows (in display
//   units) and the item's own geometry; setGeometry() fills the pane
//   through init_impl(), which blocks the children's signals while it runs.
// TypedGeometryInformation<T> and RectGeometryInformation<T>: panes of one
//   geometry kind.

#include <norvia/cs/LinearUnit.h>
#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/Transform.h>
#include <norvia/render/Style.h>

#include <QFlags>
#include <QRectF>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace norvia::gui {

class GeometryWidget
{
public:
    virtual ~GeometryWidget();

    const cs::MapUnits &showUnits() const { return m_units; }
    virtual void setShowUnits(const cs::MapUnits &units);

protected:
    // Called after the display units changed.
    virtual void onUnitChanged();

private:
    cs::MapUnits m_units;
};

class GeometryInformationWidget : public QWidget, public GeometryWidget
{
    Q_OBJECT
public:
    explicit GeometryInformationWidget(QWidget *parent = nullptr);
    ~GeometryInformationWidget() override;

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    // Blocks (or restores) the signals of every child widget.
    void blockSignalsForChildWidgets(bool block);

    // Whether what the widget shows differs from what it was given.
    virtual bool geometryIsChanged() const = 0;
    // The change as a transform in the given system; null for none that can be made.
    virtual geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &coordSystem) const = 0;

public slots:
    void onGeometryChanged();

signals:
    void geometryChanged(bool changed);

protected:
    virtual void onEditableChanged();

private:
    bool m_editable = true;
};

// Which sides a new bounding box of the item fixes.
enum class SizeRule { Width = 1, Height = 2 };
Q_DECLARE_FLAGS(SizeRules, SizeRule)

// How the map's y axis runs on the screen.
enum class MapToScreenTransform { RevertOrdinate = 0, KeepOrdinate = 1 };

// Questions the dialog asks a pane through flags().
enum class RoleFlags { EditsOwnStyle = 0, FitsBoundingBox = 1 };

class GeometryInformation : public GeometryInformationWidget
{
    Q_OBJECT
public:
    explicit GeometryInformation(QWidget *parent = nullptr);
    ~GeometryInformation() override;

    // The geometry shown (display units) and the item's own geometry.
    void setGeometry(const geometry::GeometryPtr &shown, const geometry::GeometryPtr &item);
    const geometry::GeometryPtr &geometry() const { return m_geometry; }
    const geometry::GeometryPtr &itemGeometry() const { return m_itemGeometry; }

    // A new geometry of what the pane shows, in the item's system; null by default.
    virtual geometry::GeometryPtr transformedGeometry();
    // The pane's own style, for panes that edit one; null by default.
    virtual render::StylePtr style() const;
    virtual void setGeometryStyle(render::StylePtr style);
    // A widget the dialog shows under the pane; none by default.
    virtual QWidget *formExtension() const;
    virtual void setBoundingBox(const QRectF &rect, SizeRules rules);
    virtual void setDirection(MapToScreenTransform direction);
    // Invalid for roles the pane does not answer.
    virtual QVariant flags(RoleFlags role) const;
    // How the dialog computes lengths and areas for this pane: 0 on the plane.
    virtual int calcMode() const;
    // The centroid of the shown geometry; the incorrect point without one.
    virtual QPointF centroid() const;

signals:
    void styleChanged();

protected:
    // Fills the controls from geometry().
    virtual void init_impl() = 0;

private:
    geometry::GeometryPtr m_geometry;
    geometry::GeometryPtr m_itemGeometry;
};

template <class T>
class TypedGeometryInformation : public GeometryInformation
{
public:
    using GeometryInformation::GeometryInformation;

    // The shown geometry as T; null when it is of another kind.
    std::shared_ptr<T> typedGeometry() const { return std::dynamic_pointer_cast<T>(geometry()); }
};

// Panes of kinds that a bounding rectangle describes (rectangles, ellipses).
template <class T>
class RectGeometryInformation : public TypedGeometryInformation<T>
{
public:
    using TypedGeometryInformation<T>::TypedGeometryInformation;
};

} // namespace norvia::gui

Q_DECLARE_OPERATORS_FOR_FLAGS(norvia::gui::SizeRules)
