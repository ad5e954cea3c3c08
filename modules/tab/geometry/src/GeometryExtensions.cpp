/*
 * Makes a sample geometry of each kind to fit a given rectangle, and names the icon of each kind.
 * The samples carry no coordinate system, so they are plain shapes in the units of the rectangle.
 */
#include <norvia/tab/geometry/GeometryExtensions.h>

namespace norvia {

std::shared_ptr<geometry::TextImpl> sampleText(const QRectF &rect)
{
    auto text = std::make_shared<geometry::TextImpl>(nullptr, QStringLiteral("Abc"), QPointF(0, 0));
    text->setToggledRect(rect, 0);
    text->toggleOrientation();
    return text;
}

std::shared_ptr<geometry::RectangleImpl> sampleRectangle(const QRectF &rect)
{
    return std::make_shared<geometry::RectangleImpl>(nullptr, rect);
}

geometry::GeometryPtr RectangleExtension::sampleGeometry(const QRectF &rect) const
{
    return sampleRectangle(rect);
}

QString RectangleExtension::iconName() const { return QStringLiteral("rectangle"); }

geometry::GeometryPtr RoundRectangleExtension::sampleGeometry(const QRectF &rect) const
{
    // A 40 by 20 rectangle gets radii 10 and 5, half of the largest radii that RoundRectangleImpl
    // allows.
    return std::make_shared<geometry::RoundRectangleImpl>(nullptr, rect, rect.width() * 0.25, rect.height() * 0.25);
}

QString RoundRectangleExtension::iconName() const { return QStringLiteral("draw_rounded_rect"); }

geometry::GeometryPtr EllipseExtension::sampleGeometry(const QRectF &rect) const
{
    return std::make_shared<geometry::EllipseImpl>(nullptr, rect);
}

QString EllipseExtension::iconName() const { return QStringLiteral("draw_ellipse"); }

geometry::GeometryPtr ArcExtension::sampleGeometry(const QRectF &rect) const
{
    // The arc covers three quarters of the ellipse in the rectangle and stays open, as its start
    // and end angles differ.
    return std::make_shared<geometry::ArcImpl>(nullptr, rect, 0, 270);
}

QString ArcExtension::iconName() const { return QStringLiteral("curve"); }

geometry::GeometryPtr TextExtension::sampleGeometry(const QRectF &rect) const
{
    return sampleText(rect);
}

QString TextExtension::iconName() const { return QStringLiteral("text"); }

} // namespace norvia
