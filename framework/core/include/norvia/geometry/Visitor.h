#pragma once
// Questions to a geometry of unknown kind: a visitor hands itself to the
// kind's dispatcher, which answers the one operation the visitor asks.

#include <norvia/geometry/Geometry.h>

#include <QString>
#include <QTransform>

#include <functional>

namespace norvia::geometry {

// Type codes written by the dispatchers; subsystem kinds continue the list.
enum GeometryTypeCode : int {
    TypeUnknown = 0,
    TypePoint = 1,
    TypeLine = 2,
    TypeLineString = 3,
    TypeLinearRing = 4,
    TypePolygon = 5,
    TypeMultiPoint = 6,
    TypeMultiLineString = 7,
    TypeMultiPolygon = 8,
    TypeMultiGeometry = 14,
};

class TypeCodeVisitor;
class TransformVisitor;
class PartsVisitor;
class TextVisitor;
class CountVisitor;

class GeometryDispatcherBase
{
public:
    virtual ~GeometryDispatcherBase();
    virtual const Geometry &geometry() const = 0;
    virtual void typeCode(TypeCodeVisitor &v) const = 0;
    virtual void transform(TransformVisitor &v) const = 0;
    // The members of a collection; nothing for single geometries.
    virtual void parts(PartsVisitor &v) const = 0;
    virtual void text(TextVisitor &v) const = 0;
    // Editable vertices, closed areas and drawn segments of the shape.
    virtual void countNodes(CountVisitor &v) const = 0;
    virtual void countSurfaces(CountVisitor &v) const = 0;
    virtual void countSegments(CountVisitor &v) const = 0;
};

class VisitorBase
{
public:
    virtual ~VisitorBase();
    virtual void visit(const GeometryDispatcherBase &dispatcher) = 0;
};

class TypeCodeVisitor : public VisitorBase
{
public:
    void visit(const GeometryDispatcherBase &d) override { d.typeCode(*this); }
    int code = TypeUnknown;
};

class TransformVisitor : public VisitorBase
{
public:
    explicit TransformVisitor(const QTransform &t) : transform(t) {}
    void visit(const GeometryDispatcherBase &d) override { d.transform(*this); }
    QTransform transform;
    GeometryPtr result;
};

class PartsVisitor : public VisitorBase
{
public:
    explicit PartsVisitor(std::function<void(const Geometry &)> handler) : onPart(std::move(handler)) {}
    void visit(const GeometryDispatcherBase &d) override { d.parts(*this); }
    std::function<void(const Geometry &)> onPart;
};

class TextVisitor : public VisitorBase
{
public:
    void visit(const GeometryDispatcherBase &d) override { d.text(*this); }
    QString text;
};

class CountVisitor : public VisitorBase
{
public:
    enum Kind { Nodes, Surfaces, Segments };
    explicit CountVisitor(Kind counted) : kind(counted) {}
    void visit(const GeometryDispatcherBase &d) override;
    Kind kind;
    int count = 0;
};

// Default answers; a kind's dispatcher (Derived) hides what it answers
// differently: `static constexpr int typeCodeValue`, nodes(), surfaces(),
// segments(), textOf(), forEachPart().
template <class Derived, class T>
class CRTPGeometryDispatcher : public GeometryDispatcherBase
{
public:
    explicit CRTPGeometryDispatcher(const T &g) : m_g(g) {}
    const Geometry &geometry() const override { return m_g; }
    const T &object() const { return m_g; }

    void typeCode(TypeCodeVisitor &v) const override { v.code = Derived::typeCodeValue; }
    void transform(TransformVisitor &v) const override { v.result = m_g.transformed(v.transform); }
    void parts(PartsVisitor &v) const override { self().forEachPart(v.onPart); }
    void text(TextVisitor &v) const override { self().textOf(v.text); }
    void countNodes(CountVisitor &v) const override { v.count += self().nodes(); }
    void countSurfaces(CountVisitor &v) const override { v.count += self().surfaces(); }
    void countSegments(CountVisitor &v) const override { v.count += self().segments(); }

    void forEachPart(const std::function<void(const Geometry &)> &) const {}
    void textOf(QString &) const {}
    int nodes() const { return 0; }
    int surfaces() const { return 0; }
    int segments() const { return 0; }

private:
    const Derived &self() const { return static_cast<const Derived &>(*this); }
    const T &m_g;
};

// Specialised for every kind, in the kind's own header or source.
template <class T>
class GeometryDispatcher;

inline void CountVisitor::visit(const GeometryDispatcherBase &d)
{
    switch (kind) {
    case Nodes: d.countNodes(*this); break;
    case Surfaces: d.countSurfaces(*this); break;
    case Segments: d.countSegments(*this); break;
    }
}

// The type code of a geometry (TypeUnknown for null).
int geometryTypeCode(const Geometry *g);

} // namespace norvia::geometry
