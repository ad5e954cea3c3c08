#pragma once
// Coordinates from one coordinate system to another and back. The PROJ
// transformation of a pair of system objects is made once per process and
// shared; large point vectors are split over worker threads.

#include "norvia/cs/CoordSystem.h"

#include <QPointF>
#include <QRectF>
#include <QVector>

#include <memory>

namespace norvia::cs {

class CoordTransform
{
public:
    // Throws std::invalid_argument for a null system and CoordSystemException
    // when PROJ cannot make the transformation.
    CoordTransform(const std::shared_ptr<CoordSystem> &from, const std::shared_ptr<CoordSystem> &to);
    CoordTransform(const CoordTransform &other);
    CoordTransform &operator=(const CoordTransform &other);
    virtual ~CoordTransform();

    bool isEqualCS() const;
    std::shared_ptr<CoordSystem> sourceCoordSystem() const;
    std::shared_ptr<CoordSystem> destinationCoordSystem() const;

    bool forward(const QPointF &src, QPointF &dst) const;
    bool inverse(const QPointF &src, QPointF &dst) const;
    // Stop at the first point that fails; the points after it stay untransformed.
    bool forward(const QVector<QPointF> &src, QVector<QPointF> &dst) const;
    bool inverse(const QVector<QPointF> &src, QVector<QPointF> &dst) const;
    // Never fail: a failed point keeps PROJ's failure values.
    bool forwardSilent(const QVector<QPointF> &src, QVector<QPointF> &dst) const;
    bool inverseSilent(const QVector<QPointF> &src, QVector<QPointF> &dst) const;
    // By the four corners.
    bool forward(const QRectF &src, QRectF &dst) const;
    bool inverse(const QRectF &src, QRectF &dst) const;
    // By a grid of about density points along the shorter side, plus the
    // source system's bounds lines that cross the rectangle.
    bool forwardMesh(const QRectF &src, QRectF &dst, int density) const;
    bool inverseMesh(const QRectF &src, QRectF &dst, int density) const;
    // Also shrink src to the part whose points could be transformed.
    bool forwardMeshCrop(QRectF &src, QRectF &dst, int density) const;
    bool inverseMeshCrop(QRectF &src, QRectF &dst, int density) const;

    // std::runtime_error "Ошибка преобразования координат".
    [[noreturn]] static void throwTransformFailed();

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace norvia::cs
