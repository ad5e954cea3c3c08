/*
 * Turns geometries into blobs and back, and keeps decoded ones in a map keyed by their bytes. A
 * blob is a run of sections, one for the geometry and, if it has one, another for its coordinate
 * system, so that deserialize can ask a lookup for a shared system before decoding a new one. For
 * other formats, toGaia tries a packed list of format codes in turn. The map reads under a shared
 * lock, changes under an exclusive one and hands out copies.
 */
#include <norvia/engine/EngineGeometry.h>

#include "BlobShape.h"

#include <norvia/serialization/BinaryArchive.h>
#include <norvia/serialization/CoordSystemValues.h>

#include <QDataStream>

#include <cstring>
#include <mutex>

namespace norvia::engine {

namespace {

// The low two bits of a header hold the number of size bytes minus one and this bit marks a
// coordinate system, so headers run from 0 to 7: 5 means a coordinate system with a two-byte size.
constexpr unsigned char CoordSystemBit = 4;
constexpr unsigned char FirstNonHeader = 8;
// Format codes are packed three bits each, lowest first, so a code above 7 would spill into its
// neighbour.
constexpr unsigned KindBits = 3;
constexpr unsigned KindMask = 7;

// Header, fewest-bytes little-endian size, payload.
void appendSection(QByteArray &out, bool coordSystem, const QByteArray &payload)
{
    // A geometry payload of 300 bytes gives size 0x12C and two size bytes, so 01 2C 01 precedes
    // the payload.
    const quint32 size = quint32(payload.size());
    const int lengthBytes = size <= 0xFFu ? 1 : size <= 0xFFFFu ? 2 : size <= 0xFFFFFFu ? 3 : 4;
    out.append(char((lengthBytes - 1) | (coordSystem ? CoordSystemBit : 0)));
    for (int i = 0; i < lengthBytes; ++i)
        out.append(char((size >> (8 * i)) & 0xFFu));
    out.append(payload);
}

template <class Write>
QByteArray archived(Write write)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::ReadWrite);
        serialization::BinaryOutputArchive archive(stream);
        write(archive);
        archive.finish();
    }
    return bytes;
}

std::shared_ptr<geometry::Geometry> readGeometryPayload(const QByteArray &payload)
{
    try {
        QDataStream stream(payload);
        serialization::BinaryInputArchive archive(stream);
        // An object of another type becomes null, just as a failed read does, and deserialize then
        // goes on to the next section.
        return std::dynamic_pointer_cast<geometry::Geometry>(archive.loadSerializable());
    } catch (...) {
        return {};
    }
}

} // namespace

QString EngineGeometryBase::typeName(GeoType type)
{
    switch (type) {
    case NorGeo: return QStringLiteral("norGeo");
    case SpatiaLite: case SpatiaLiteOrGpb: return QStringLiteral("spatialite");
    case Gpb: return QStringLiteral("gpb");
    case Wkb: return QStringLiteral("wkb");
    case Fgf: return QStringLiteral("fgf");
    default: return {};
    }
}

EngineGeometry::EngineGeometry(std::shared_ptr<const geometry::Geometry> geometry, GeoType type)
    : m_geometry(std::move(geometry)), m_type(type)
{
}

QByteArray EngineGeometry::coordSystemPayload(const cs::CoordSystemPtr &system)
{
    return archived([&](serialization::OutputArchive &archive) {
        archive.saveVersion(0);
        serialization::save(archive, system, 0);
    });
}

cs::CoordSystemPtr EngineGeometry::readCoordSystemPayload(const QByteArray &payload)
{
    try {
        QDataStream stream(payload);
        serialization::BinaryInputArchive archive(stream);
        cs::CoordSystemPtr system;
        serialization::load(archive, system, archive.loadVersion());
        return system;
    } catch (...) {
        return {};
    }
}

// Needs a non-null geometry. The sink is called only if there is a coordinate system, and it gets
// the very bytes written to the blob, so a lookup keyed by them can find the system again.
QByteArray EngineGeometry::serialize(const std::shared_ptr<const geometry::Geometry> &geometry,
                                     const CoordSystemSink &onCoordSystem)
{
    // The geometry archive leaves the system out, so the shared object is never touched.
    QByteArray out;
    appendSection(out, false, archived([&](serialization::OutputArchive &archive) {
                      archive.saveSerializable(geometry.get());
                  }));
    if (const cs::CoordSystemPtr system = geometry->coordSystem()) {
        const QByteArray payload = coordSystemPayload(system);
        onCoordSystem(system, payload);
        appendSection(out, true, payload);
    }
    return out;
}

QByteArray EngineGeometry::serialize(const CoordSystemSink &onCoordSystem) const
{
    return serialize(m_geometry, onCoordSystem);
}

// The first readable section of each kind counts, in either order. Bytes from 8 up are skipped one
// by one where a header is expected, and a truncated section ends the scan. With no readable
// geometry the result holds a null pointer, still with type NorGeo.
EngineGeometry EngineGeometry::deserialize(const QByteArray &blob, const CoordSystemLookup &lookupCoordSystem)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(blob.constData());
    const int size = blob.size();
    std::shared_ptr<geometry::Geometry> found;
    cs::CoordSystemPtr system;
    int pos = 0;
    while (pos < size) {
        const unsigned char header = bytes[pos++];
        if (header < FirstNonHeader) {
            const int lengthBytes = (header & 3) + 1;
            if (size - pos < lengthBytes)
                break;
            quint32 length = 0;
            for (int i = 0; i < lengthBytes; ++i)
                length |= quint32(bytes[pos++]) << (8 * i);
            // Compared as unsigned, so a huge length cannot turn negative; past this test it fits
            // an int.
            if (quint32(size - pos) < length)
                break;
            const QByteArray payload = QByteArray::fromRawData(blob.constData() + pos, int(length));
            pos += int(length);
            if (header & CoordSystemBit) {
                if (!system) {
                    // A lookup that throws counts as a miss, and the system is then decoded from
                    // the payload.
                    try {
                        system = lookupCoordSystem(payload.constData(), payload.size());
                    } catch (...) {
                        system.reset();
                    }
                    if (!system)
                        system = readCoordSystemPayload(payload);
                    if (system && found)
                        found->setCoordSystem(system);
                }
            } else if (!found) {
                found = readGeometryPayload(payload);
                if (found && !found->coordSystem() && system)
                    found->setCoordSystem(system);
            }
        }
        if (found && found->coordSystem())
            break;
    }
    return EngineGeometry(std::move(found), NorGeo);
}

// Tries the codes in kinds from the lowest bits up and returns the first collection that parses,
// which the caller must free. With Wkb | Fgf << 3, Fgf is tried only if Wkb fails.
gaiaGeomCollPtr EngineGeometry::toGaia(const unsigned char *data, int size, unsigned kinds, GeoType *foundKind)
{
    if (foundKind)
        *foundKind = Unknown;
    if (!data || size <= 0)
        return nullptr;
    for (; kinds != 0; kinds >>= KindBits) {
        const unsigned kind = kinds & KindMask;
        gaiaGeomCollPtr g = nullptr;
        switch (kind) {
        case SpatiaLite:
            if (detail::isWholeSpatiaLiteOrGpb(data, size))
                g = gaiaFromSpatiaLiteBlobWkbEx(data, size, 0, 0);
            break;
        case SpatiaLiteOrGpb:
            if (detail::isWholeSpatiaLiteOrGpb(data, size))
                g = gaiaFromSpatiaLiteBlobWkbEx(data, size, 0, 1);
            break;
        case Gpb:
            if (detail::isWholeSpatiaLiteOrGpb(data, size))
                g = gaiaFromSpatiaLiteBlobWkbEx(data, size, 1, 0);
            break;
        case Wkb:
            if (detail::isWholeWkb(data, size))
                g = gaiaFromWkb(data, size);
            break;
        case Fgf:
            if (detail::isWholeFgf(data, size))
                g = gaiaFromFgf(data, size);
            break;
        // The continue belongs to the for loop, so an unknown or zero code is shifted out and the
        // next one tried.
        default: continue;
        }
        if (g) {
            if (foundKind)
                *foundKind = GeoType(kind);
            return g;
        }
    }
    return nullptr;
}

// Shorter blobs sort first and bytes decide only among equal sizes, so "b" precedes "aa".
bool EngineGeometryMap::BlobLess::operator()(const QByteArray &a, const QByteArray &b) const
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.size() > 0 && std::memcmp(a.constData(), b.constData(), size_t(a.size())) < 0;
}

EngineGeometry EngineGeometryMap::get(const void *data, unsigned size, const Maker &make)
{
    const QByteArray key = QByteArray::fromRawData(static_cast<const char *>(data), int(size));
    {
        std::shared_lock read(m_lock);
        const auto found = m_map.find(key);
        if (found != m_map.end())
            return found->second;
    }
    // Made with no lock held, so slow decoding does not block other threads; two threads may make
    // the same value at once.
    EngineGeometry made = make(data, size);
    std::unique_lock write(m_lock);
    // Another thread may have stored this blob meanwhile; its value wins and made is dropped.
    const auto found = m_map.find(key);
    if (found != m_map.end())
        return found->second;
    // The stored key must own its bytes, while the lookup key only points at the caller's.
    m_map.emplace(QByteArray(static_cast<const char *>(data), int(size)), made);
    return made;
}

void EngineGeometryMap::set(const void *data, unsigned size, EngineGeometry value)
{
    const QByteArray key = QByteArray::fromRawData(static_cast<const char *>(data), int(size));
    std::unique_lock write(m_lock);
    if (m_map.find(key) == m_map.end())
        m_map.emplace(QByteArray(static_cast<const char *>(data), int(size)), std::move(value));
}

void EngineGeometryMap::clearMap()
{
    std::unique_lock write(m_lock);
    m_map.clear();
}

int EngineGeometryMap::size() const
{
    std::shared_lock read(m_lock);
    return int(m_map.size());
}

} // namespace norvia::engine
