#pragma once
// The information panes of the family's rectangles, rounded rectangles,
// ellipses and arcs: each shows the bounding rectangle and the centre in
// the display units, the arc pane its angles, the rounded-rectangle pane
// its corner radii. An edit is reported through onGeometryChanged(); on
// request a geometry of the kind is rebuilt from what the pane shows and
// turned back into the item's coordinates.
//
// A value the user did not touch counts as unchanged and is taken back
// exactly, whatever its box rounds it to; a touched one is taken as typed.
// The arc pane shows and takes the rectangle of the arc's ellipse, so an
// arc rebuilt after an angle edit keeps its ellipse. A geometry of another
// kind leaves a pane as it was.

#include <norvia/gui/GeometryInformation.h>
#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>

#include <QSizeF>

#include <memory>

namespace Ui {
class ArcGeometryInformationWidget;
class EllipseGeometryInformationWidget;
class RectangleGeometryInformationWidget;
class RoundRectangleGeometryInformationWidget;
} // namespace Ui

namespace norvia {

class RectangleGeometryInformationWidget : public gui::RectGeometryInformation<geometry::RectangleImpl>
{
    Q_OBJECT
public:
    explicit RectangleGeometryInformationWidget(QWidget *parent = nullptr);
    ~RectangleGeometryInformationWidget() override;

    bool geometryIsChanged() const override;
    // Null for a rectangle without area.
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &coordSystem) const override;
    geometry::GeometryPtr transformedGeometry() override;

protected:
    void onEditableChanged() override;
    void init_impl() override;
    void onUnitChanged() override;

private:
    std::unique_ptr<Ui::RectangleGeometryInformationWidget> m_ui;
};

class EllipseGeometryInformationWidget : public gui::RectGeometryInformation<geometry::EllipseImpl>
{
    Q_OBJECT
public:
    explicit EllipseGeometryInformationWidget(QWidget *parent = nullptr);
    ~EllipseGeometryInformationWidget() override;

    bool geometryIsChanged() const override;
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &coordSystem) const override;
    geometry::GeometryPtr transformedGeometry() override;

protected:
    void onEditableChanged() override;
    void init_impl() override;
    void onUnitChanged() override;

private:
    std::unique_ptr<Ui::EllipseGeometryInformationWidget> m_ui;
    std::shared_ptr<geometry::EllipseImpl> m_copy;
};

class RoundRectangleGeometryInformationWidget : public gui::RectGeometryInformation<geometry::RoundRectangleImpl>
{
    Q_OBJECT
public:
    explicit RoundRectangleGeometryInformationWidget(QWidget *parent = nullptr);
    ~RoundRectangleGeometryInformationWidget() override;

    bool geometryIsChanged() const override;
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &coordSystem) const override;
    geometry::GeometryPtr transformedGeometry() override;

    // The radius maxima: half the width and half the height.
    void setRadiusLimits(double width, double height);
    void setRadiusLimits(const QSizeF &size) { setRadiusLimits(size.width(), size.height()); }

public slots:
    void onRadiusChange();

protected:
    void onEditableChanged() override;
    void init_impl() override;
    void onUnitChanged() override;

private:
    std::unique_ptr<Ui::RoundRectangleGeometryInformationWidget> m_ui;
    std::shared_ptr<geometry::RoundRectangleImpl> m_copy;
};

class ArcGeometryInformationWidget : public gui::TypedGeometryInformation<geometry::ArcImpl>
{
    Q_OBJECT
public:
    explicit ArcGeometryInformationWidget(QWidget *parent = nullptr);
    ~ArcGeometryInformationWidget() override;

    bool geometryIsChanged() const override;
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &coordSystem) const override;
    geometry::GeometryPtr transformedGeometry() override;

protected:
    void onEditableChanged() override;
    void init_impl() override;
    void onUnitChanged() override;

private:
    std::unique_ptr<Ui::ArcGeometryInformationWidget> m_ui;
    std::shared_ptr<geometry::ArcImpl> m_copy;
};

} // namespace norvia
