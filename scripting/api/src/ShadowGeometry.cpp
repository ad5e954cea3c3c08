#include <norvia/python/core/geometry/ShadowGeometry.h>

#include <norvia/geometry/Geometry.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/python/CallWithTrace.h>
#include <norvia/render/Style.h>
#include <norvia/serialization/TextArchive.h>

#include <QTextStream>

#include <stdexcept>

namespace norvia::python::core::geometry {

namespace {

QVariant serializableVariant(std::shared_ptr<serialization::Serializable> value)
{
    return QVariant::fromValue(std::move(value));
}

} // namespace

ShadowGeometry::ShadowGeometry(std::shared_ptr<norvia::geometry::Geometry> geometry) : m_geometry(std::move(geometry))
{
}

ShadowGeometry ShadowGeometry::fromWkt(const QString &wkt, const cs::CoordSystemPtr &system)
{
    norvia::geometry::GeometryUPtr geometry;
    try {
        geometry = norvia::geometry::GeometryFactory::fromWkt(wkt, system);
    } catch (const std::exception &e) {
        throw std::runtime_error(QStringLiteral("Not a geometry: %1 (%2)").arg(wkt, QString::fromUtf8(e.what())).toStdString());
    }
    if (!geometry)
        throw std::runtime_error(QStringLiteral("Not a geometry: %1").arg(wkt).toStdString());
    return ShadowGeometry(std::shared_ptr<norvia::geometry::Geometry>(std::move(geometry)));
}

QString ShadowGeometry::name() const
{
    return m_geometry ? m_geometry->name() : QString();
}

QString ShadowGeometry::toWkt() const
{
    return m_geometry ? callWithTrace([&] { return norvia::geometry::GeometryFactory::toWkt(*m_geometry); }) : QString();
}

QRectF ShadowGeometry::boundingRect() const
{
    return m_geometry ? m_geometry->boundingRect() : QRectF();
}

cs::CoordSystemPtr ShadowGeometry::coordSystem() const
{
    return m_geometry ? m_geometry->coordSystem() : nullptr;
}

QVariant ShadowGeometry::toVariant() const
{
    return serializableVariant(m_geometry);
}

} // namespace norvia::python::core::geometry

namespace norvia::python::style {

ShadowStyle::ShadowStyle(std::shared_ptr<render::Style> style) : m_style(std::move(style)) {}

ShadowStyle ShadowStyle::fromText(const QString &typeName, const QString &text)
{
    return callWithTrace([&] {
        std::unique_ptr<serialization::Serializable> object = serialization::Serializable::create(typeName);
        QString copy = text;
        QTextStream stream(&copy);
        serialization::TextInputArchive archive(stream);
        object->load(archive, serialization::Serializable::version(typeName));
        auto *style = dynamic_cast<render::Style *>(object.get());
        if (!style)
            throw std::runtime_error(QStringLiteral("%1 is not a style").arg(typeName).toStdString());
        object.release();
        return ShadowStyle(std::shared_ptr<render::Style>(style));
    });
}

QString ShadowStyle::class_id() const
{
    return m_style ? m_style->class_id() : QString();
}

QString ShadowStyle::text() const
{
    QString result;
    if (!m_style)
        return result;
    {
        QTextStream stream(&result);
        serialization::TextOutputArchive archive(stream);
        m_style->save(archive, serialization::Serializable::version(m_style->class_id()));
    }
    return result;
}

QVariant ShadowStyle::toVariant() const
{
    return QVariant::fromValue(std::shared_ptr<serialization::Serializable>(m_style));
}

} // namespace norvia::python::style
