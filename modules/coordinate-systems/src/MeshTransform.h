#pragma once
// Rectangles transformed through a grid of points over them, together with
// the points of the source system's bounds lines that cross them.

#include "TransformInternal.h"

#include <QMarginsF>
#include <QRectF>

#include <limits>
#include <memory>

namespace norvia::cs {

// Walks the bounds lines inside the box, then the grid row by row, and keeps
// the box of every finite result. Positions advance by adding the step.
class MeshCursor : public CoordCursor
{
public:
    MeshCursor(const QMarginsF &box, const QMarginsF &bounds, int density);

    PJ_COORD item() const override { return proj_coord(m_x, m_y, 0, 0); }
    bool moveNext() override;
    bool atEnd() const override { return m_state == Done; }
    bool setItem(PJ_COORD c) override;

    bool hasResult() const { return m_maxX >= m_minX && m_maxY >= m_minY; }
    double minX() const { return m_minX; }
    double minY() const { return m_minY; }
    double maxX() const { return m_maxX; }
    double maxY() const { return m_maxY; }
    double stepX() const { return m_stepX; }
    double stepY() const { return m_stepY; }

protected:
    virtual void taken(bool finiteX, bool finiteY);
    double m_x = std::numeric_limits<double>::quiet_NaN();
    double m_y = std::numeric_limits<double>::quiet_NaN();

private:
    enum State { Start = 0, LineTop = 1, LineBottom = 2, LineLeft = 3, LineRight = 4, Grid = 5, Done = 6 };
    // The first of the lines from `first` on that crosses the box, else the grid.
    void enterFrom(int first);
    static double advance(double value, double step, double limit);

    int m_state = Start;
    double m_stepX = 0, m_stepY = 0;
    double m_x1, m_y1, m_x2, m_y2;
    double m_bx1, m_by1, m_bx2, m_by2;
    double m_minX = std::numeric_limits<double>::max(), m_minY = std::numeric_limits<double>::max();
    double m_maxX = -std::numeric_limits<double>::max(), m_maxY = -std::numeric_limits<double>::max();
};

// Also extends a crop box by the source positions of the finite results.
class MeshCropCursor : public MeshCursor
{
public:
    MeshCropCursor(const QMarginsF &box, const QMarginsF &bounds, int density, QMarginsF *crop)
        : MeshCursor(box, bounds, density), m_crop(crop)
    {
    }

protected:
    void taken(bool finiteX, bool finiteY) override;

private:
    QMarginsF *m_crop;
};

class TransformInternalMesh : public TransformInternalBase
{
public:
    explicit TransformInternalMesh(int density) : m_density(density) {}
    // The four corners of the box in; the corners of the result box out.
    bool transform(QVector<QPointF> &points, const QVector<QPointF> &input) override;
    using TransformInternalBase::transform;
    virtual std::unique_ptr<MeshCursor> makeCursor(const QMarginsF &box, const QMarginsF &bounds) const;

protected:
    int m_density;
};

class TransformInternalMeshCrop : public TransformInternalMesh
{
public:
    TransformInternalMeshCrop(int density, QRectF *source) : TransformInternalMesh(density), m_source(source) {}
    std::unique_ptr<MeshCursor> makeCursor(const QMarginsF &box, const QMarginsF &bounds) const override;
    // Replaces the source rectangle by the crop box when it lies inside it.
    void applyCrop() const;

private:
    QRectF *m_source;
    mutable QMarginsF m_crop{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
};

} // namespace norvia::cs
