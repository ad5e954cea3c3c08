#pragma once
// The style class of texts: which geometries take a text style, and the
// default styles they are drawn and selected with.

#include <norvia/geometry/Geometry.h>
#include <norvia/render/GeometryStyleClass.h>

#include <QRectF>

#include <memory>

namespace norvia::render {
class Style;
}

namespace norvia {

// The style class "Text": the geometries that are text geometries.
class TorvelTextStyleClass : public render::GeometryStyleClass
{
public:
    static const char *const Id;

    QString id() const override;
    QString name() const override;
    bool accepts(const geometry::Geometry &geometry) const override;

    bool hasGeometry(const std::shared_ptr<const geometry::Geometry> &g) const;
    geometry::GeometryPtr sampleGeometry(const QRectF &rect) const;

    // New objects on every call.
    std::shared_ptr<render::Style> defaultSelectionStyle() const;
    std::shared_ptr<render::Style> defaultOverrideStyle() const;
    std::shared_ptr<render::Style> defaultModifiedObjectStyle() const;
};

} // namespace norvia
