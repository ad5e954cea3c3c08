#pragma once
// Kit objects as geometries of the framework's kinds, each telling its kit
// localization (0 line, 1 area, 2 point, 3 text, 4 vector, 5 mixed), so
// that pages can pick their controls by kind.

#include <norvia/geometry/GeometryCollection.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/geometry/PolygonImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <algorithm>
#include <memory>

namespace norvia::geometry {

class PanoramaGeometry
{
public:
    virtual ~PanoramaGeometry() = default;
    virtual int localization() const = 0;
};

// Lines of the kit: how many segments their parts have together.
class PanoramaLinear
{
public:
    virtual ~PanoramaLinear() = default;
    virtual int segmentCount() const = 0;
};

// A kind keeps itself through clones and transforms, so that the display
// geometry of a page is still the kit's.
template <class Derived, class Base, int Local>
class PanoramaKind : public Base, public PanoramaGeometry
{
public:
    using Base::Base;
    explicit PanoramaKind(const Base &base) : Base(base) {}
    int localization() const override { return Local; }

protected:
    GeometryUPtr transformed_impl(const Transform &transform) const override
    {
        GeometryUPtr result = Base::transformed_impl(transform);
        if (const auto *typed = dynamic_cast<const Base *>(result.get()))
            return std::make_unique<Derived>(*typed);
        return result;
    }
    Base *unmanaged_clone() const override { return new Derived(static_cast<const Base &>(*this)); }
};

class PanoramaPoint : public PanoramaKind<PanoramaPoint, PointImpl, 2>
{
public:
    using PanoramaKind::PanoramaKind;
};

// A label: its text on the kit's baseline from its start point.
class PanoramaText : public PanoramaKind<PanoramaText, TextImpl, 3>
{
public:
    using PanoramaKind::PanoramaKind;
};

class PanoramaPolygon : public PanoramaKind<PanoramaPolygon, PolygonImpl, 1>
{
public:
    using PanoramaKind::PanoramaKind;
};

class PanoramaMultiPolygon : public PanoramaKind<PanoramaMultiPolygon, MultiPolygonImpl, 1>
{
public:
    using PanoramaKind::PanoramaKind;
};

class PanoramaLine : public PanoramaKind<PanoramaLine, LineStringImpl, 0>, public PanoramaLinear
{
public:
    using PanoramaKind::PanoramaKind;
    int segmentCount() const override { return std::max(0, int(constPoints().size()) - 1); }
};

class PanoramaMultiLine : public PanoramaKind<PanoramaMultiLine, MultiLineStringImpl, 0>, public PanoramaLinear
{
public:
    using PanoramaKind::PanoramaKind;
    int segmentCount() const override
    {
        int segments = 0;
        for (int i = 0; i < count(); ++i)
            segments += std::max(0, int(polylineAt(i).points().size()) - 1);
        return segments;
    }
};

// From its first point to its last.
class PanoramaVector : public PanoramaKind<PanoramaVector, LineStringImpl, 4>
{
public:
    using PanoramaKind::PanoramaKind;
};

// Its parts as lines.
class PanoramaMixed : public PanoramaKind<PanoramaMixed, MultiLineStringImpl, 5>
{
public:
    using PanoramaKind::PanoramaKind;
};

} // namespace norvia::geometry
