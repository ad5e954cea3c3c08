#pragma once
// The sub-widgets of the information panes: a point and a bounding
// rectangle, each shown in display units and compared with what it was
// given, so the pane can tell an edit and turn it into a transform.

#include <norvia/gui/GeometryInformation.h>

#include <QPointF>
#include <QRectF>
#include <QTransform>

class QLabel;

namespace norvia::gui {

class CoordinateLineEdit;

class PointInformationWidget : public GeometryInformationWidget
{
    Q_OBJECT
public:
    explicit PointInformationWidget(QWidget *parent = nullptr);
    ~PointInformationWidget() override;

    // The given point: what the widget compares with.
    void setPos(const QPointF &pos);
    QPointF givenPos() const { return m_given; }
    // The point shown now.
    QPointF pos() const;
    // Shows another point; the given one stays.
    void moveBy(const QPointF &offset);
    // The move from the given point to the shown one.
    QTransform affineTransform() const;

    bool geometryIsChanged() const override;
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &coordSystem) const override;

protected:
    void onEditableChanged() override;
    void onUnitChanged() override;

private:
    void showPos(const QPointF &pos);

    CoordinateLineEdit *m_x;
    CoordinateLineEdit *m_y;
    QLabel *m_xUnit;
    QLabel *m_yUnit;
    QPointF m_given;
};

// What the transform does with a side of zero length in the given rectangle.
enum class DegenerateTransform {
    MoveOnly = 0, // the side moves with the rectangle, it is not scaled
    Refuse = 1,   // no transform at all
};

class BoundingRectInformationWidget : public GeometryInformationWidget
{
    Q_OBJECT
public:
    explicit BoundingRectInformationWidget(QWidget *parent = nullptr);
    ~BoundingRectInformationWidget() override;

    // The given rectangle (normalised): what the widget compares with.
    void setBoundingRect(const QRectF &rect);
    QRectF givenRect() const { return m_given; }
    // The rectangle the user sees, in display units.
    QRectF boundingRect() const;
    void enableDegenerateTransform(DegenerateTransform mode);

    bool geometryIsChanged() const override;
    // The transform that maps the given rectangle onto the shown one.
    geometry::TransformPtr geometryTransform(const cs::CoordSystemPtr &coordSystem) const override;

protected:
    void onEditableChanged() override;
    void onUnitChanged() override;

private:
    CoordinateLineEdit *m_left;
    CoordinateLineEdit *m_bottom;
    CoordinateLineEdit *m_right;
    CoordinateLineEdit *m_top;
    QList<QLabel *> m_units;
    QRectF m_given;
    DegenerateTransform m_degenerate = DegenerateTransform::MoveOnly;
};

} // namespace norvia::gui
