#pragma once
// The coordinate-system factory: the process-wide default instance, its
// resource folder and language, the catalogues it owns, the well-known
// systems and the creation of systems from every text form.

#include "norvia/cs/CoordSystem.h"
#include "norvia/cs/LinearUnit.h"

#include <QDir>
#include <QList>
#include <QReadWriteLock>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace norvia::cs {

class ClauseReferenceCache;
class OrvexRect;
class ProjectionParamsManager;
class TorvelCoordSystem;
class UserCoordSystem;

class OrvexFactory
{
public:
    // Empty until a program sets one.
    static std::shared_ptr<OrvexFactory> defaultOrvexFactory();
    static void setDefaultOrvexFactory(std::shared_ptr<OrvexFactory> factory);

    // Reads nothing from disk; the catalogues start empty.
    OrvexFactory(const QDir &resourceDir, const QDir &userDir, const QString &language);
    OrvexFactory(const QString &resourcePath, const QString &userPath, const QString &language);
    ~OrvexFactory();
    OrvexFactory(const OrvexFactory &) = delete;
    OrvexFactory &operator=(const OrvexFactory &) = delete;

    // Environment, catalogues and well-known systems; false when a catalogue
    // fails to load. Throws CoordSystemException when PROJ has no database.
    bool initCoordSystemEnvironment();
    // Empties the catalogues.
    void clearEnvironment();

    const QString &language() const { return m_language; }
    const QDir &resourceDir() const { return m_resourceDir; }

    std::shared_ptr<OrvexRect> orvexRect() const { return m_orvexRect; }
    std::shared_ptr<ProjectionParamsManager> projectionParamsManager() const { return m_projectionParams; }
    std::shared_ptr<TorvelCoordSystem> torvelCoordSystem() const { return m_torvel; }
    std::shared_ptr<UserCoordSystem> userCoordSystem() const { return m_userSystems; }

    // The well-known systems are built when first asked after a successful
    // start, once, and shared: each costs milliseconds and most programs need
    // one or none. Empty when asked before a start; after clearEnvironment()
    // only those already built remain.
    CoordSystemPtr LatLongCoordSystem() const;
    CoordSystemPtr latLongWgs84CoordSystem() const;
    // Naming it walks the catalogue.
    CoordSystemPtr coordSystemEpsg3857() const;
    // Longitude/latitude WGS 84 unless a program sets another.
    CoordSystemPtr currentCoordSystem() const;
    void setCurrentCoordSystem(const CoordSystemPtr &system);

    // Copies of catalogue units; the invalid unit for an unknown code.
    LinearUnit unitById(LinearUnit::MIUnitCode code) const;
    LinearUnit areaUnitById(LinearUnit::MIUnitCode code) const;

    // Clauses, with or without the leading "CoordSys" keyword.
    CoordSystemPtr createFromPrj(const QString &text) const;
    CoordSystemPtr createWithoutDescription(const QString &text) const;
    CoordSystemPtr createNonEarth(int unitCode, QRectF bounds) const;

    CoordSystemPtr createFromProj(const QString &text) const;
    CoordSystemPtr createFromEpsg(int code) const;
    CoordSystemPtr createFromEsri(int code) const;
    CoordSystemPtr createFromProjId_impl(int code, const QString &authority,
                                         std::function<void(std::shared_ptr<CoordSystem> &)> finish) const;
    CoordSystemPtr createFromWkt(const QString &text) const;
    // Empty for an empty text or a tag outside the list.
    CoordSystemPtr createFromTaggedString(const QString &text) const;
    // Through OracleSRID.xml of the resource folder.
    CoordSystemPtr createFromOracleSRID(int srid) const;

    // The two systems whose coordinates need cropping; built once per process.
    const QList<CoordSystemPtr> &cropCoordSystems() const;
    // A copy with the catalogue's bounds.
    CoordSystemPtr resetRectCsToDefault(const CoordSystemPtr &system) const;
    // items: unit name, then A ... F.
    static void setAffineParams(CoordSystem &system, const QStringList &items);

private:
    QDir m_resourceDir;
    QString m_language;
    std::shared_ptr<OrvexRect> m_orvexRect;
    std::shared_ptr<ProjectionParamsManager> m_projectionParams;
    std::shared_ptr<UserCoordSystem> m_userSystems;
    std::unique_ptr<ClauseReferenceCache> m_clauseReferences; // GDAL's reading of each clause
    // Last, so it goes first: a running background build still uses the catalogues above.
    std::shared_ptr<TorvelCoordSystem> m_torvel;
    mutable CoordSystemPtr m_current;
    mutable bool m_currentPending = false; // the default is still to be built
    mutable CoordSystemPtr m_latLong;
    mutable CoordSystemPtr m_latLongWgs84;
    mutable CoordSystemPtr m_epsg3857;
    bool m_wellKnownBuildable = false; // after a start that succeeded
    // Recursive: building one well-known system may ask for another.
    mutable std::recursive_mutex m_wellKnownLock;
    mutable QReadWriteLock m_lock; // m_current
};

} // namespace norvia::cs
