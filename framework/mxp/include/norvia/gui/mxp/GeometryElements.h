#pragma once
// The workspace elements of the geometry kinds that plug-ins add. An
// extension turns a geometry into one of these and back; a document keeps
// each as a Geometry entry whose type is the element's stored type and whose
// text holds the element's values (see toEntry / fromEntry).
//
// The elements are plain values: nothing checks that an envelope is ordered
// or that a radius is positive; the extension that reads one decides.

#include <norvia/gui/mxp/Workspace.h>

#include <QPointF>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

namespace norvia::gui::mxp {

// A box by two opposite corners: (c1, c2) and (c3, c4), in the order the
// writer chose; the element keeps it as given.
struct GMLEnvelope
{
    double c1 = 0;
    double c2 = 0;
    double c3 = 0;
    double c4 = 0;
    bool operator==(const GMLEnvelope &other) const;
    bool operator!=(const GMLEnvelope &other) const { return !(*this == other); }
};

class GeometryElement
{
public:
    virtual ~GeometryElement();
    // The element's kind name ("Rectangle", "Text", ...).
    virtual QString kind() const = 0;

    // The coordinate system of the values (csToString form, "" when unknown).
    QString srsName;
};
using GeometryElementUPtr = std::unique_ptr<GeometryElement>;

// An element given by its envelope; none read means the box (0, 0, 0, 0).
class EnvelopeElement : public GeometryElement
{
public:
    std::optional<GMLEnvelope> envelope;
};

class Rectangle final : public EnvelopeElement
{
public:
    QString kind() const override;
};

class Ellipse final : public EnvelopeElement
{
public:
    QString kind() const override;
};

class RoundRectangle final : public EnvelopeElement
{
public:
    QString kind() const override;
    double xRadius = 0;
    double yRadius = 0;
};

// Angles in degrees.
class Arc final : public EnvelopeElement
{
public:
    QString kind() const override;
    double startAngle = 0;
    double endAngle = 0;
};

class Text final : public GeometryElement
{
public:
    QString kind() const override;
    QVector<QPointF> points;
    // Degrees.
    double angle = 0;
    QString text;
};

// The entry a document keeps for the element. Non-finite numbers cannot be
// stored: WorkspaceError.
Geometry toEntry(const GeometryElement &element);
// The element an entry holds; null for an entry of another type. An entry
// of an element's type whose text is not that element's throws WorkspaceError.
GeometryElementUPtr fromEntry(const Geometry &entry);
// Whether the entry's type is that of an element kind.
bool isElementEntry(const Geometry &entry);

} // namespace norvia::gui::mxp
