#pragma once
// Extensions that bring a geometry style class of a plug-in (its own text
// kind, ...) to the geometry style manager.

#include <norvia/plugin/Extension.h>
#include <norvia/render/GeometryStyleClass.h>

namespace norvia::render {

class GeometryStyleClassExtension : public plugin::Extension
{
    Q_OBJECT
public:
    using plugin::Extension::Extension;
    ~GeometryStyleClassExtension() override;

    // A shared default instance of the class.
    virtual GeometryStyleClassPtr geometryStyleClass() const = 0;
};

template <class C>
class GeometryStyleClassExtensionTemplate : public GeometryStyleClassExtension
{
public:
    using GeometryStyleClassExtension::GeometryStyleClassExtension;

    GeometryStyleClassPtr geometryStyleClass() const override { return std::make_shared<C>(); }
};

} // namespace norvia::render
