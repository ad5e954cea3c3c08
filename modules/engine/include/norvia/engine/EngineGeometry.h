#pragma once
// Geometry values inside the engine's SQLite database.
//
// The engine's own blob ("norGeo") is a sequence of sections. Each section is
// a header byte (bits 0-1: size of the length field minus 1, bit 2: 0 for the
// geometry, 1 for its coordinate system, bits 3-7: 0), the payload size in
// the fewest little-endian bytes that hold it (1 to 4), and the payload. A
// writer puts the geometry section first and a coordinate-system section only
// when the geometry has a system; the geometry payload never holds the system.
// A reader skips bytes that are no header, ignores repeated sections and
// attaches a system that came before the geometry.
//
// Foreign blobs (SpatiaLite, GeoPackage, WKB, FGF) are recognised through
// SpatiaLite by a kind list: 3-bit kind codes, the first to try in the lowest
// bits; the list ends where the rest is 0, codes 0, 1 and 7 are skipped
// (3412 = Gpb, SpatiaLite, Wkb, Fgf).

#include <norvia/geometry/Geometry.h>

#include <QByteArray>

#include <sqlite3.h>
#include <spatialite/gaiageo.h>

#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>

namespace norvia::engine {

class EngineGeometryBase
{
public:
    enum GeoType : unsigned {
        Unknown = 0,
        NorGeo = 1,
        SpatiaLite = 2,
        SpatiaLiteOrGpb = 3,
        Gpb = 4,
        Wkb = 5,
        Fgf = 6,
    };
    enum class UseCache { No = 0, Yes = 1 };

    // The name SQL reports for a kind ("norGeo", "spatialite", ...); empty for Unknown.
    static QString typeName(GeoType type);
};

class EngineGeometry : public EngineGeometryBase
{
public:
    using CoordSystemSink = std::function<void(const cs::CoordSystemPtr &, const QByteArray &)>;
    using CoordSystemLookup = std::function<cs::CoordSystemPtr(const void *data, int size)>;

    EngineGeometry() = default;
    EngineGeometry(std::shared_ptr<const geometry::Geometry> geometry, GeoType type);

    const std::shared_ptr<const geometry::Geometry> &geometry() const { return m_geometry; }
    GeoType type() const { return m_type; }
    explicit operator bool() const { return bool(m_geometry); }

    // The norGeo value of a geometry (not null). The geometry is only read,
    // so a shared geometry may be written from several threads at once.
    // `onCoordSystem` gets the system and its section payload when there is a
    // system; it must not be empty then.
    static QByteArray serialize(const std::shared_ptr<const geometry::Geometry> &geometry,
                                const CoordSystemSink &onCoordSystem);
    QByteArray serialize(const CoordSystemSink &onCoordSystem) const;

    // Reads a norGeo value; the type is NorGeo even when no geometry could be
    // read. `lookupCoordSystem` answers a system it knows for exactly those
    // payload bytes, or null (then the payload is parsed). Never throws.
    static EngineGeometry deserialize(const QByteArray &blob, const CoordSystemLookup &lookupCoordSystem);

    // The payload of a coordinate-system section.
    static QByteArray coordSystemPayload(const cs::CoordSystemPtr &system);
    // The system of a payload; null when it cannot be read. Never throws.
    static cs::CoordSystemPtr readCoordSystemPayload(const QByteArray &payload);

    // SpatiaLite's geometry of the first kind of the list that parses, its
    // kind in *foundKind (Unknown and null when none does). The caller frees it.
    static gaiaGeomCollPtr toGaia(const unsigned char *data, int size, unsigned kinds, GeoType *foundKind);

private:
    std::shared_ptr<const geometry::Geometry> m_geometry;
    GeoType m_type = Unknown;
};

// Decoded values by blob bytes, safe from any thread: look-ups share the read
// lock, `make` runs outside any lock, the first stored value wins.
class EngineGeometryMap
{
public:
    using Maker = std::function<EngineGeometry(const void *, unsigned)>;

    EngineGeometry get(const void *data, unsigned size, const Maker &make);
    // Stores the value unless the blob is present already.
    void set(const void *data, unsigned size, EngineGeometry value);
    void clearMap();
    int size() const;

private:
    // Shorter keys first, equal lengths by unsigned bytes (QByteArray's own
    // operator< is not this order).
    struct BlobLess
    {
        using is_transparent = void;
        bool operator()(const QByteArray &a, const QByteArray &b) const;
    };

    mutable std::shared_mutex m_lock;
    std::map<QByteArray, EngineGeometry, BlobLess> m_map;
};

} // namespace norvia::engine
