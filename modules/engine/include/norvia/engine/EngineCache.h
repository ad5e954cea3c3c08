#pragma once
// The shared state the engine's SQL functions, conversions, translation and
// indices reach through SQLite's user data: decoded geometry blobs,
// coordinate systems by EPSG code and by serialized payload, a stable mapping
// of feature ids to integers, style caches by name, compiled regular
// expressions and the resemblance extensions.
//
// Thread safety: the 17 geometry maps, the two coordinate-system caches and
// the id maps are guarded by read-write locks (a miss is computed outside the
// lock and stored after a second look-up; the first stored value wins;
// std::shared_mutex, which the thread sanitizer sees into). The
// regular-expression cache guards itself. The style caches, the resemblance
// list and the Gaia-cache switch take no lock: change them only while no
// other thread reads them.
//
// Nothing here throws for bad input; what cannot be made is remembered as null.

#include <norvia/engine/EngineGeometry.h>

#include <norvia/dp/Feature.h>
#include <norvia/geometry/ResemblanceExtension.h>
#include <norvia/utils/RegularExpressionCache.h>

#include <QString>

#include <array>
#include <map>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace norvia::engine {

// Whatever callers keep per name; the cache only stores it.
class EngineStyleCache
{
public:
    virtual ~EngineStyleCache();
    // The text a style value is stored as in attribute indices; empty when
    // the cache has none (the value is then stored as its own text).
    virtual QString styleText(const QVariant &value) const;
};

class EngineCache
{
public:
    // When conversions of foreign blobs are remembered.
    enum GaiaCache { Off = 0, On = 1, ByCaller = 2 };
    static constexpr int GeometryMapCount = 17;
    static constexpr int RegularExpressionCapacity = 1024;

    EngineCache();
    virtual ~EngineCache();
    EngineCache(const EngineCache &) = delete;
    EngineCache &operator=(const EngineCache &) = delete;

    // The system of a table of the engine by name (the engine answers).
    virtual cs::CoordSystemPtr tableCoordSystem(const QString &tableName) = 0;

    // Empties the geometry maps only.
    void clear();
    void setUseGaiaCache(GaiaCache mode) { m_gaiaCache = mode; }
    GaiaCache useGaiaCache() const { return m_gaiaCache; }

    // Decodes a blob: a norGeo value always afresh, otherwise the first kind
    // of `kinds` that parses, remembered as the switch and `useCache` say.
    EngineGeometry geometryInfo(const void *data, unsigned size, EngineGeometryBase::UseCache useCache, unsigned kinds);
    EngineGeometry geometryInfo(const QByteArray &blob, EngineGeometryBase::UseCache useCache, unsigned kinds);
    // Remembers a decoded value unless the switch is Off.
    void save(const void *data, unsigned size, EngineGeometry value);

    // The system of an EPSG code, made once; failures are remembered as null.
    cs::CoordSystemPtr get(int epsg);
    void save(int epsg, const cs::CoordSystemPtr &system);
    // The system of a coordinate-system section payload, read once.
    cs::CoordSystemPtr get(const QByteArray &payload);
    void save(const QByteArray &payload, const cs::CoordSystemPtr &system);
    // How many payloads are remembered (diagnostics).
    int payloadCount() const;

    // Integers 0, 1, 2 ... in order of first sight; never reused.
    long long assignIdToInt(const dp::FeatureId &id);
    long long idToInt(const dp::FeatureId &id, long long defaultValue) const;
    // The id of an integer, or an invalid id.
    dp::FeatureId intToId(long long n) const;
    long long idLimit() const;

    std::shared_ptr<EngineStyleCache> styleCache(const QString &name) const;
    // A null cache removes the entry.
    void setStyleCache(const QString &name, std::shared_ptr<EngineStyleCache> cache);

    std::shared_ptr<QRegularExpression> regularExpression(const QString &pattern, QRegularExpression::PatternOptions options);

    // Not owned; null is ignored.
    void addResemblanceExtension(geometry::ResemblanceExtension *extension);
    // The first extension's answer, or null.
    geometry::GeometryPtr tryResemblance(const geometry::GeometryConstPtr &g) const;
    // tryResemblance, else a copy of g.
    geometry::GeometryPtr resemblance(const geometry::GeometryConstPtr &g) const;

private:
    EngineGeometry convert(const void *data, unsigned size, unsigned kinds);

    struct PayloadLess
    {
        bool operator()(const QByteArray &a, const QByteArray &b) const;
    };
    using IdMap = std::map<dp::FeatureId, long long, dp::FeatureIdLess>;

    std::array<EngineGeometryMap, GeometryMapCount> m_geometries;
    std::map<int, cs::CoordSystemPtr> m_epsg;
    std::map<QByteArray, cs::CoordSystemPtr, PayloadLess> m_payloads;
    IdMap m_ids;
    std::map<long long, IdMap::const_iterator> m_reverseIds;
    std::vector<geometry::ResemblanceExtension *> m_resemblances;
    geometry::ResemblanceExtension::Setup m_resemblanceSetup;
    mutable std::shared_mutex m_epsgLock;
    mutable std::shared_mutex m_payloadLock;
    mutable std::shared_mutex m_idLock;
    std::map<QString, std::shared_ptr<EngineStyleCache>> m_styleCaches;
    utils::RegularExpressionCache m_regularExpressions;
    GaiaCache m_gaiaCache = ByCaller;
};

} // namespace norvia::engine
