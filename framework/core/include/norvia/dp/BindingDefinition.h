#pragma once
// The georeference of a raster: its coordinate system, the affine transform
// from pixel (column, row) to map coordinates and the file the georeference
// was read from (the image itself, a world file, a TAB file).
//
// A binding without a transform only names the system; a raster bound by
// one has both.

#include <norvia/dp/Definitions.h>
#include <norvia/geometry/CoordSystemFwd.h>

#include <QPointF>
#include <QTransform>
#include <QVector>

#include <optional>

namespace norvia::dp {

struct ControlPoint
{
    QPointF pixel;
    QPointF map;
};

class BindingDefinition
{
public:
    BindingDefinition() = default;
    explicit BindingDefinition(DataObjectDefinitionPtr object) : m_object(std::move(object)) {}

    const DataObjectDefinitionPtr &objectDefinition() const { return m_object; }

    const cs::CoordSystemPtr &coordSystem() const { return m_coordSystem; }
    void setCoordSystem(const cs::CoordSystemPtr &system) { m_coordSystem = system; }

    bool hasTransform() const { return m_transform.has_value(); }
    // Identity when there is none.
    QTransform transform() const { return m_transform.value_or(QTransform()); }
    void setTransform(const QTransform &pixelToMap) { m_transform = pixelToMap; }

    // Control points in the order they were read (the corners for a
    // transform that came without any).
    const QVector<ControlPoint> &controlPoints() const { return m_points; }
    void setControlPoints(const QVector<ControlPoint> &points) { m_points = points; }

    const QString &sourceFileOfBindPoints() const { return m_bindPointsFile; }
    void setSourceFileOfBindPoints(const QString &path) { m_bindPointsFile = path; }

private:
    DataObjectDefinitionPtr m_object;
    cs::CoordSystemPtr m_coordSystem;
    std::optional<QTransform> m_transform;
    QVector<ControlPoint> m_points;
    QString m_bindPointsFile;
};

using BindingDefinitionPtr = std::shared_ptr<BindingDefinition>;

} // namespace norvia::dp
