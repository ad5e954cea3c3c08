/*
 * Remembers what SQL functions would otherwise work out again for each row: decoded geometries,
 * coordinate systems, numbers for feature ids, regular expressions and style caches. A blob is
 * first read in the engine's own format; if that fails it goes through SpatiaLite's structures and
 * WKB, and that result may be remembered. Coordinate systems are kept by EPSG code and by
 * serialized payload, and are built outside the lock, so two threads may build the same one and
 * the first stored wins. Feature numbers are handed out in sequence and kept in both directions.
 */
#include <norvia/engine/EngineCache.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/geometry/GeometryFactory.h>
#include <norvia/handles/Handles.h>

#include <cstring>
#include <mutex>

namespace norvia::engine {

EngineStyleCache::~EngineStyleCache() = default;

EngineCache::EngineCache() : m_regularExpressions(RegularExpressionCapacity) {}

EngineCache::~EngineCache() = default;

// Compares lengths first, so bytes are read for equal lengths alone: any 2-byte key sorts before
// any 3-byte key. Empty keys never reach memcmp and compare as equal.
bool EngineCache::PayloadLess::operator()(const QByteArray &a, const QByteArray &b) const
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.size() > 0 && std::memcmp(a.constData(), b.constData(), size_t(a.size())) < 0;
}

void EngineCache::clear()
{
    for (EngineGeometryMap &map : m_geometries)
        map.clearMap();
}

EngineGeometry EngineCache::geometryInfo(const QByteArray &blob, EngineGeometryBase::UseCache useCache, unsigned kinds)
{
    return geometryInfo(blob.constData(), unsigned(blob.size()), useCache, kinds);
}

// Own-format blobs return before the geometry cache is consulted. For the rest, On remembers every
// result, ByCaller those the caller asks for, and Off none.
EngineGeometry EngineCache::geometryInfo(const void *data, unsigned size, EngineGeometryBase::UseCache useCache,
                                         unsigned kinds)
{
    // Foreign blobs read as norGeo sections give junk payloads; only what
    // starts as an archive may enter the payload cache, or it would grow with
    // every foreign blob decoded.
    static const QByteArray archiveStart = EngineGeometry::coordSystemPayload(nullptr).left(5);
    // Wraps the caller's bytes without copying, so nothing that outlives this call may keep the
    // wrapper.
    const QByteArray blob = QByteArray::fromRawData(static_cast<const char *>(data), int(size));
    EngineGeometry own = EngineGeometry::deserialize(blob, [this](const void *payload, int length) {
        const QByteArray bytes = QByteArray::fromRawData(static_cast<const char *>(payload), length);
        return bytes.startsWith(archiveStart) ? get(bytes) : cs::CoordSystemPtr();
    });
    if (own)
        return own;
    const bool remember = m_gaiaCache == On || (m_gaiaCache == ByCaller && useCache == EngineGeometryBase::UseCache::Yes);
    if (!remember)
        return convert(data, size, kinds);
    // The map is picked by blob size, and save must use the same formula or its entries would not
    // be found here.
    return m_geometries[size % GeometryMapCount].get(
        data, size, [this, kinds](const void *d, unsigned s) { return convert(d, s, kinds); });
}

// Two kinds of failure: a blob SpatiaLite cannot read gives a default result, while one that reads
// but makes no geometry of ours keeps its kind with an empty geometry.
EngineGeometry EngineCache::convert(const void *data, unsigned size, unsigned kinds)
{
    EngineGeometryBase::GeoType kind = EngineGeometryBase::Unknown;
    handles::GaiaGeometry gaia;
    try {
        gaia.reset(EngineGeometry::toGaia(static_cast<const unsigned char *>(data), int(size), kinds, &kind));
    } catch (...) {
        return {};
    }
    if (!gaia)
        return {};
    // Copied now because the structure is released before the coordinate system is looked up.
    const int srid = gaia->Srid;
    unsigned char *wkb = nullptr;
    int wkbSize = 0;
    gaiaToWkb(gaia.get(), &wkb, &wkbSize);
    // Holds the WKB bytes until the function ends: fromWkb reads them through an unowned wrapper,
    // and the return from the catch block has to release them too.
    const handles::GaiaBuffer buffer(wkb);
    gaia.reset();
    try {
        // SRIDs of 0 and below name no system (SpatiaLite's "undefined" and ours).
        const cs::CoordSystemPtr system = srid > 0 ? get(srid) : cs::CoordSystemPtr();
        std::shared_ptr<const geometry::Geometry> g = geometry::GeometryFactory::fromWkb(
            QByteArray::fromRawData(reinterpret_cast<const char *>(wkb), wkbSize), system);
        return EngineGeometry(std::move(g), kind);
    } catch (...) {
        return EngineGeometry({}, kind);
    }
}

void EngineCache::save(const void *data, unsigned size, EngineGeometry value)
{
    if (m_gaiaCache == Off)
        return;
    m_geometries[size % GeometryMapCount].set(data, size, std::move(value));
}

// A failed lookup is stored as null, so an unknown code asks the factory once and not per row. The
// factory runs without a lock; if another thread has stored the code meanwhile, emplace keeps that
// entry and returns it.
cs::CoordSystemPtr EngineCache::get(int epsg)
{
    {
        std::shared_lock read(m_epsgLock);
        const auto found = m_epsg.find(epsg);
        if (found != m_epsg.end())
            return found->second;
    }
    cs::CoordSystemPtr made;
    try {
        if (const auto factory = cs::OrvexFactory::defaultOrvexFactory())
            made = factory->createFromEpsg(epsg);
    } catch (...) {
        made.reset();
    }
    std::unique_lock write(m_epsgLock);
    return m_epsg.emplace(epsg, std::move(made)).first->second;
}

void EngineCache::save(int epsg, const cs::CoordSystemPtr &system)
{
    std::unique_lock write(m_epsgLock);
    m_epsg.emplace(epsg, system);
}

// Looks again under the write lock, since another thread may have stored the payload while this
// one was reading it. Callers with equal payloads thus share one system object.
cs::CoordSystemPtr EngineCache::get(const QByteArray &payload)
{
    {
        std::shared_lock read(m_payloadLock);
        const auto found = m_payloads.find(payload);
        if (found != m_payloads.end())
            return found->second;
    }
    cs::CoordSystemPtr made = EngineGeometry::readCoordSystemPayload(payload);
    std::unique_lock write(m_payloadLock);
    const auto found = m_payloads.find(payload);
    if (found != m_payloads.end())
        return found->second;
    // The key may alias a blob SQLite owns: keep a copy of the bytes.
    return m_payloads.emplace(QByteArray(payload.constData(), payload.size()), std::move(made)).first->second;
}

int EngineCache::payloadCount() const
{
    std::shared_lock read(m_payloadLock);
    return int(m_payloads.size());
}

void EngineCache::save(const QByteArray &payload, const cs::CoordSystemPtr &system)
{
    std::unique_lock write(m_payloadLock);
    // Searched before inserting, so the bytes are copied just for a new key; an existing entry is
    // not replaced.
    if (m_payloads.find(payload) == m_payloads.end())
        m_payloads.emplace(QByteArray(payload.constData(), payload.size()), system);
}

// Numbers follow the size of the map: the first three ids get 0, 1 and 2, and idLimit is then 3.
// This holds as long as no entry is erased, since a smaller map would give out a number twice. The
// second search catches an id added between the two locks.
long long EngineCache::assignIdToInt(const dp::FeatureId &id)
{
    {
        std::shared_lock read(m_idLock);
        const auto found = m_ids.find(id);
        if (found != m_ids.end())
            return found->second;
    }
    std::unique_lock write(m_idLock);
    const auto found = m_ids.find(id);
    if (found != m_ids.end())
        return found->second;
    const long long n = (long long)m_ids.size();
    const auto inserted = m_ids.emplace(id, n).first;
    // Stores an iterator into m_ids, not a copy of the id, so m_ids needs a container whose
    // iterators survive insertion.
    m_reverseIds.emplace(n, inserted);
    return n;
}

// Looks up without assigning, so a query for an unknown id does not use up a number.
long long EngineCache::idToInt(const dp::FeatureId &id, long long defaultValue) const
{
    std::shared_lock read(m_idLock);
    const auto found = m_ids.find(id);
    return found != m_ids.end() ? found->second : defaultValue;
}

dp::FeatureId EngineCache::intToId(long long n) const
{
    std::shared_lock read(m_idLock);
    const auto found = m_reverseIds.find(n);
    return found != m_reverseIds.end() ? found->second->first : dp::FeatureId();
}

long long EngineCache::idLimit() const
{
    std::shared_lock read(m_idLock);
    return (long long)m_ids.size();
}

std::shared_ptr<EngineStyleCache> EngineCache::styleCache(const QString &name) const
{
    const auto found = m_styleCaches.find(name);
    return found != m_styleCaches.end() ? found->second : nullptr;
}

// A null cache removes the entry. Code that already holds the old one keeps it alive through its
// shared pointer.
void EngineCache::setStyleCache(const QString &name, std::shared_ptr<EngineStyleCache> cache)
{
    if (cache)
        m_styleCaches[name] = std::move(cache);
    else
        m_styleCaches.erase(name);
}

std::shared_ptr<QRegularExpression> EngineCache::regularExpression(const QString &pattern,
                                                                   QRegularExpression::PatternOptions options)
{
    return m_regularExpressions.retrieve(pattern, options);
}

// The extension is not owned and must outlive this cache. It adds its defaults to one setup that
// all extensions receive, and its place in the list decides when it is asked.
void EngineCache::addResemblanceExtension(geometry::ResemblanceExtension *extension)
{
    if (!extension)
        return;
    extension->setDefaults(m_resemblanceSetup);
    m_resemblances.push_back(extension);
}

// Asks in order of registration and stops at the first answer; null means that no extension gave
// one.
geometry::GeometryPtr EngineCache::tryResemblance(const geometry::GeometryConstPtr &g) const
{
    for (const geometry::ResemblanceExtension *extension : m_resemblances) {
        if (geometry::GeometryPtr answer = extension->resemblance(g, m_resemblanceSetup))
            return answer;
    }
    return nullptr;
}

// Falls back to a plain copy, so the caller gets an object of its own for any geometry. Extensions
// are asked before g is tested and must cope with null.
geometry::GeometryPtr EngineCache::resemblance(const geometry::GeometryConstPtr &g) const
{
    if (geometry::GeometryPtr answer = tryResemblance(g))
        return answer;
    return g ? geometry::GeometryPtr(g->clone()) : nullptr;
}

} // namespace norvia::engine
