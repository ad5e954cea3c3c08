/*
 * Turns geometries, styles and pictures into the text a workspace stores, and back. A geometry is
 * offered to the extension registry first and falls back to its class name plus archive text; a
 * style is archive text alone with its class name beside it; a picture is a PNG in Base64. Each
 * writer has a reader that must stay in step with it. An unregistered type or an unreadable
 * archive surfaces as mxp::WorkspaceError, while an unreadable picture comes back as a null image.
 */
#include <norvia/gui/MxpConverters.h>
#include <norvia/gui/mxp/MxpGeometryExtension.h>

#include <norvia/serialization/TextArchive.h>

#include <QBuffer>
#include <QTextStream>

namespace norvia::gui {

namespace {

QString archiveText(const serialization::Serializable &value)
{
    QString text;
    {
        // The inner scope ends the archive and the stream before the text is returned, so nothing
        // they write on destruction is lost.
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        value.save(archive, serialization::Serializable::version(value.class_id()));
    }
    return text;
}

geometry::GeometryPtr geometryFromArchive(const QString &typeName, QString text)
{
    // Checked before create() so that the message names an extension that is not loaded instead of
    // a read failure.
    if (!serialization::Serializable::isRegistered(typeName))
        throw mxp::WorkspaceError(QObject::tr("Тип '%1' не зарегистрирован: его расширение не загружено").arg(typeName));
    try {
        std::unique_ptr<serialization::Serializable> object = serialization::Serializable::create(typeName);
        QTextStream stream(&text);
        serialization::TextInputArchive archive(stream);
        object->load(archive, serialization::Serializable::version(typeName));
        auto *typed = dynamic_cast<geometry::Geometry *>(object.get());
        if (!typed)
            throw mxp::WorkspaceError(QObject::tr("Тип '%1' не является геометрией").arg(typeName));
        // Ownership moves only once the cast has succeeded; until here the unique_ptr frees the
        // object on any throw.
        object.release();
        return geometry::GeometryPtr(typed);
    } catch (const mxp::WorkspaceError &) {
        // Passes the "not a geometry" message on as it is, rather than wrapping it in the "does
        // not read" text below.
        throw;
    } catch (const std::exception &e) {
        throw mxp::WorkspaceError(QObject::tr("Значение типа '%1' не читается: %2").arg(typeName, QString::fromStdString(e.what())));
    }
}

} // namespace

mxp::Geometry GeometryConverter::convertToMxp(const geometry::Geometry &geometry)
{
    // An extension may decline by returning an empty optional; the archive form below then serves
    // for any geometry.
    if (const auto *registry = mxp::MxpGeometryExtensionRegistry::instance())
        if (std::optional<mxp::Geometry> element = registry->toMxp(geometry))
            return *element;
    mxp::Geometry result;
    result.typeName = geometry.class_id();
    result.text = archiveText(geometry);
    return result;
}

geometry::GeometryPtr GeometryConverter::convertFromMxp(const mxp::Geometry &geometry, const cs::CoordSystemPtr &coordSystem,
                                                       const render::StyleConstPtr &style)
{
    geometry::GeometryPtr result;
    if (mxp::isElementEntry(geometry)) {
        const auto *registry = mxp::MxpGeometryExtensionRegistry::instance();
        // A missing registry and a missing extension both end as a null result, and so in the same
        // error.
        result = registry ? geometry::GeometryPtr(registry->fromMxp(geometry, style)) : nullptr;
        if (!result)
            throw mxp::WorkspaceError(
                QObject::tr("Элемент '%1' не преобразуется: его расширение не загружено").arg(geometry.typeName));
    } else {
        result = geometryFromArchive(geometry.typeName, geometry.text);
    }
    // Without a coordinate system the geometry keeps whatever reading gave it.
    if (coordSystem)
        result->setCoordSystem(coordSystem);
    return result;
}

// A style's text names its class again, so that reading needs nothing else.
mxp::Style StyleConverter::convertToMxp(const render::Style &style)
{
    QString text;
    {
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        archive.saveSerializable(&style);
    }
    return {style.class_id(), text};
}

render::StylePtr StyleConverter::convertFromMxp(const mxp::Style &stored)
{
    // An empty type name is how a missing style is stored, so it reads as null and not as an
    // error.
    if (stored.typeName.isEmpty())
        return nullptr;
    if (!serialization::Serializable::isRegistered(stored.typeName))
        throw mxp::WorkspaceError(QObject::tr("Тип '%1' не зарегистрирован: его расширение не загружено").arg(stored.typeName));
    std::shared_ptr<render::Style> style;
    try {
        QString text = stored.text;
        QTextStream stream(&text);
        serialization::TextInputArchive archive(stream);
        style = std::dynamic_pointer_cast<render::Style>(archive.loadSerializable());
    } catch (const std::exception &e) {
        throw mxp::WorkspaceError(
            QObject::tr("Значение типа '%1' не читается: %2").arg(stored.typeName, QString::fromStdString(e.what())));
    }
    // Refuses text that holds something other than a style, and text whose class differs from the
    // type name stored beside it.
    if (!style || style->class_id() != stored.typeName)
        throw mxp::WorkspaceError(QObject::tr("Стиль вида '%1' не читается из рабочего набора").arg(stored.typeName));
    return style;
}

QString PictureConverter::convertToMxp(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null image writes no bytes, so its text is empty and reads back as a null image.
    picture.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

QImage PictureConverter::convertFromMxp(const QString &text)
{
    return QImage::fromData(QByteArray::fromBase64(text.toLatin1()), "PNG");
}

} // namespace norvia::gui
