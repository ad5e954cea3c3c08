#pragma once
// How the framework learns of the geometry kinds of the TAB family: one
// extension per kind.

#include <norvia/tab/geometry/ArcImpl.h>
#include <norvia/tab/geometry/EllipseImpl.h>
#include <norvia/tab/geometry/RectangleImpl.h>
#include <norvia/tab/geometry/TextImpl.h>

#include <norvia/geometry/GeometryExtension.h>

#include <memory>

namespace norvia {

// The text "Abc" whose box covers rect with its start point at the (x, y) corner.
std::shared_ptr<geometry::TextImpl> sampleText(const QRectF &rect);
std::shared_ptr<geometry::RectangleImpl> sampleRectangle(const QRectF &rect);

class RectangleExtension : public geometry::GeometryExtensionBase<geometry::RectangleImpl>
{
    Q_OBJECT
public:
    using GeometryExtensionBase::GeometryExtensionBase;
    geometry::GeometryPtr sampleGeometry(const QRectF &rect) const override;
    QString iconName() const override;
};

class RoundRectangleExtension : public geometry::GeometryExtensionBase<geometry::RoundRectangleImpl>
{
    Q_OBJECT
public:
    using GeometryExtensionBase::GeometryExtensionBase;
    // Corner radii of a quarter of the sides.
    geometry::GeometryPtr sampleGeometry(const QRectF &rect) const override;
    QString iconName() const override;
};

class EllipseExtension : public geometry::GeometryExtensionBase<geometry::EllipseImpl>
{
    Q_OBJECT
public:
    using GeometryExtensionBase::GeometryExtensionBase;
    geometry::GeometryPtr sampleGeometry(const QRectF &rect) const override;
    QString iconName() const override;
};

class ArcExtension : public geometry::GeometryExtensionBase<geometry::ArcImpl>
{
    Q_OBJECT
public:
    using GeometryExtensionBase::GeometryExtensionBase;
    // Three quarters of the inscribed ellipse, from 0 to 270 degrees.
    geometry::GeometryPtr sampleGeometry(const QRectF &rect) const override;
    QString iconName() const override;
};

class TextExtension : public geometry::GeometryExtensionBase<geometry::TextImpl>
{
    Q_OBJECT
public:
    using GeometryExtensionBase::GeometryExtensionBase;
    geometry::GeometryPtr sampleGeometry(const QRectF &rect) const override;
    QString iconName() const override;
};

} // namespace norvia
