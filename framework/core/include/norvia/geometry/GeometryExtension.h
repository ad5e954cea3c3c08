#pragma once
// How a plug-in tells the framework of a geometry kind: its run-time type,
// type name, icon and a sample for previews.

#include <norvia/geometry/Geometry.h>
#include <norvia/plugin/Extension.h>

#include <QRectF>
#include <QString>

#include <typeinfo>

namespace norvia::geometry {

class GeometryExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;

    // A geometry of the kind that fills the rectangle (for previews).
    virtual GeometryPtr sampleGeometry(const QRectF &rect) const = 0;
    virtual const std::type_info &geometryType() const = 0;
    // The kind's registered type name.
    virtual QString typeName() const = 0;
    // A name in the application's icon theme.
    virtual QString iconName() const = 0;

    // True when the geometry is of this extension's kind (or derived from it).
    virtual bool supportsGeometry(const Geometry &g) const = 0;
};

template <class T>
class GeometryExtensionBase : public GeometryExtension
{
public:
    using GeometryExtension::GeometryExtension;

    const std::type_info &geometryType() const override { return typeid(T); }
    QString typeName() const override { return sampleGeometry(QRectF(0, 0, 1, 1))->class_id(); }
    bool supportsGeometry(const Geometry &g) const override { return dynamic_cast<const T *>(&g) != nullptr; }
};

} // namespace norvia::geometry
