/*
 * Carries map objects over the clipboard in two forms: a binary one with geometry, coordinate
 * system, style and attributes, and plain text with one WKT geometry a line. toMime writes both;
 * fromMime prefers the binary form and falls back to the text, whose geometries get the system
 * passed in by the caller. fromFeature prepares an object for this by sorting a feature's
 * attributes into geometry, style and plain values.
 */
#include <norvia/app/ObjectClipboard.h>

#include <norvia/cs/CoordSystemText.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Feature.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/serialization/BinaryArchive.h>

#include <QDataStream>
#include <QMimeData>

namespace norvia {

const QString ObjectClipboard::MimeType = QStringLiteral("application/norvia");

namespace {

// Heads the binary data; anything else in its place makes fromMime skip that form and try the
// text.
const QByteArray Mark("NVCLIP1");

// A null object becomes an empty array, which objectOf turns back into null, so a missing style
// survives the trip.
QByteArray objectBytes(const serialization::Serializable *object)
{
    QByteArray bytes;
    if (!object)
        return bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    serialization::BinaryOutputArchive archive(stream);
    archive.openItem("value");
    archive.saveSerializable(object);
    archive.closeItem();
    archive.finish();
    return bytes;
}

template <class T>
std::shared_ptr<T> objectOf(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    QDataStream stream(bytes);
    serialization::BinaryInputArchive archive(stream);
    if (!archive.openItem("value"))
        return nullptr;
    // A stored object that is not a T comes back as null.
    auto object = std::dynamic_pointer_cast<T>(archive.loadSerializable());
    archive.closeItem();
    return object;
}

// Values of kinds a data stream cannot carry go as their text.
QVariant streamable(const QVariant &value)
{
    // Built-in types have ids below QMetaType::User and go unchanged; a value of a registered type
    // is pasted as a string, empty if it has no conversion to one.
    if (!value.isValid() || value.userType() < QMetaType::User)
        return value;
    return value.toString();
}

} // namespace

QMimeData *ObjectClipboard::toMime(const QList<ClipboardObject> &objects)
{
    QByteArray bytes;
    QStringList wkt;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << Mark << qint32(objects.size());
        for (const ClipboardObject &object : objects) {
            // The stored geometry leaves its system out.
            const cs::CoordSystemPtr system = object.geometry ? object.geometry->coordSystem() : nullptr;
            // fromMime reads the fields in this same order; an empty string stands for no system.
            out << objectBytes(object.geometry.get()) << (system ? cs::csInternalToString(system) : QString())
                << objectBytes(object.style.get());
            QVariantMap attributes;
            for (auto value = object.attributes.cbegin(); value != object.attributes.cend(); ++value)
                attributes.insert(value.key(), streamable(value.value()));
            out << attributes;
            // The object's binary fields are already written, so a failure here costs only its
            // line of text.
            try {
                if (object.geometry)
                    wkt << geometry::GeometryFactory::toWkt(*object.geometry);
            } catch (const std::exception &) {
                // A kind without a plain form stays off the text.
            }
        }
    }
    // It has no parent: the caller owns it until it passes it on, for instance to QClipboard.
    auto *data = new QMimeData;
    data->setData(MimeType, bytes);
    data->setText(wkt.join(QLatin1Char('\n')));
    return data;
}

QList<ClipboardObject> ObjectClipboard::fromMime(const QMimeData &data, const cs::CoordSystemPtr &textSystem)
{
    QList<ClipboardObject> objects;
    if (data.hasFormat(MimeType)) {
        QDataStream in(data.data(MimeType));
        QByteArray mark;
        qint32 count = 0;
        in >> mark >> count;
        // A wrong mark gives no rounds at all. If count says 5 but the bytes end after 2 objects,
        // the third read sets the status, that object is dropped and the loop ends with 2.
        for (qint32 i = 0; mark == Mark && i < count && in.status() == QDataStream::Ok; ++i) {
            QByteArray geometry;
            QString system;
            QByteArray style;
            ClipboardObject object;
            in >> geometry >> system >> style >> object.attributes;
            object.geometry = objectOf<geometry::Geometry>(geometry);
            if (object.geometry && !system.isEmpty()) {
                try {
                    object.geometry->setCoordSystem(cs::csStringToInternal(system));
                } catch (const std::exception &) {
                    object.geometry->setCoordSystem(textSystem);
                }
            }
            object.style = objectOf<render::Style>(style);
            if (object.geometry && in.status() == QDataStream::Ok)
                objects.append(object);
        }
        // The text repeats the same geometries, so it is read only when the binary form gave none.
        if (!objects.isEmpty())
            return objects;
    }
    // Text with Windows line ends keeps a carriage return after this split; trimmed takes it off.
    for (const QString &line : data.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        try {
            if (geometry::GeometryUPtr g = geometry::GeometryFactory::fromWkt(line.trimmed(), textSystem))
                objects.append({geometry::GeometryPtr(std::move(g)), nullptr, {}});
        } catch (const std::exception &) {
            // Not a geometry: the other lines still paste.
        }
    }
    return objects;
}

ClipboardObject ObjectClipboard::fromFeature(const dp::Feature &feature, const QString &geometryAttribute)
{
    ClipboardObject object;
    const dp::TableSchema &schema = feature.schema();
    for (int i = 0; i < schema.count(); ++i) {
        const dp::AttributeDefinition &attribute = schema.attribute(i);
        const QVariant value = feature.getAttribute(i);
        // The order of the tests matters: the named attribute becomes the geometry, a rendition
        // the style, and other geometry attributes are left out instead of being stored as values.
        // With several renditions the last one stays.
        if (attribute.name() == geometryAttribute)
            object.geometry = std::dynamic_pointer_cast<geometry::Geometry>(value.value<serialization::SerializablePtr>());
        else if (dynamic_cast<const dp::RenditionAttributeDefinition *>(&attribute))
            object.style = std::dynamic_pointer_cast<render::Style>(value.value<serialization::SerializablePtr>());
        else if (!dynamic_cast<const dp::GeometryAttributeDefinition *>(&attribute))
            object.attributes.insert(attribute.name(), value);
    }
    return object;
}

} // namespace norvia
