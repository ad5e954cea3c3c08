#pragma once
// The one coordinate-system value: GDAL's spatial reference, the PROJ objects
// (held as pool descriptors), the text it was made from and the extras that
// neither GDAL nor PROJ know (bounds, affine transform, unit, EPSG code).

#include "norvia/cs/LinearUnit.h"
#include "norvia/cs/ProjPool.h"

#include <norvia/handles/Handles.h>

#include <QFlags>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QVector>
#include <QReadWriteLock>
#include <QString>
#include <QTransform>
#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace norvia::concurrent {
class ProgressHandler;
}

namespace norvia::cs {

class CoordSystem;
class ProjectionParamsManager;
using CoordSystemPtr = std::shared_ptr<CoordSystem>;

// GDAL cannot write the system as a clause; carries GDAL's last error.
class ExportToPrjException : public std::logic_error
{
public:
    ExportToPrjException();
};

namespace detail {

// A value computed on first read and kept. The flag publishes the value, so a
// reader on another thread never sees it half written; a producer that
// throws leaves it uncomputed.
template <typename T>
class LazyValue
{
public:
    explicit LazyValue(std::function<T()> producer) : m_producer(std::move(producer)) {}

    T get() const
    {
        if (m_done.load(std::memory_order_acquire))
            return m_value;
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_done.load(std::memory_order_relaxed)) {
            m_value = m_producer();
            m_done.store(true, std::memory_order_release);
        }
        return m_value;
    }

private:
    std::function<T()> m_producer;
    mutable std::mutex m_mutex;
    mutable T m_value{};
    mutable std::atomic<bool> m_done{false};
};

} // namespace detail

class CoordSystem
{
public:
    enum SourceType { Unknown = 0, Prj = 1, Proj = 2, Epsg = 3, Wkt = 4, Esri = 5, Oracle = 6 };

    struct SourceData
    {
        SourceType type = Unknown;
        QString text;
    };

    enum TypeExtraCheck { NoExtraCheck = 0, CheckInternalRect = 1, CheckNumericRect = 2 };
    using TypeExtraChecks = QFlags<TypeExtraCheck>;

    static constexpr int EPSG_UNDEFINDED = -2;
    static constexpr int LAT_LON_EPSG = 4326;
    static constexpr double EARTH_SPHERE_RADIUS = 6370997.0;
    static constexpr double DEGREES_TO_METERS = 111194.87428468118;
    static constexpr double METERS_TO_DEGREES = 8.993220293948078e-06;
    static constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
    static constexpr double RADIANS_TO_DEGREES = 57.29577951308232;
    static const QRectF RectEarth;

    CoordSystem();
    ~CoordSystem();
    CoordSystem(const CoordSystem &) = delete;
    CoordSystem &operator=(const CoordSystem &) = delete;

    // Source and foreign objects
    void setSourceParameters(SourceData data);
    const SourceData &sourceData() const { return m_source; }
    void setOGRSpatialReference(handles::SharedOgrSpatialReference handle);
    void *OGRSpatialReference() const { return m_srs.get(); }
    handles::SharedOgrSpatialReference copyOgrSpatialReference() const;
    pool::ObjectId PJ_Proj4() const { return m_proj.id(); }
    pool::ObjectId PJ_Proj4_Internal() const { return m_projInternal ? m_projInternal.id() : m_proj.id(); }
    // Also rebuilds the internal object without datum shift; throws ProjException.
    void setProj4(pool::Descriptor d);
    // Not copied: clause bounds, affine transform, unit, EPSG code, computed values.
    CoordSystemPtr clone() const;

    QString description() const { return m_description; }
    void setDescription(const QString &description);

    int epsg() const;
    int epsg(const std::shared_ptr<concurrent::ProgressHandler> &progress) const;
    void setEpsg(int code) { m_epsg.store(code, std::memory_order_release); }

    // Bounds
    bool isRectSet() const { return m_rect.width() > 0 && m_rect.height() > 0; }
    // Throws CoordSystemException for an empty rectangle.
    void setRectCoordSystem(const QRectF &rect);
    QRectF rectNumericOrvex() const { return isRectSet() ? m_rect : m_computedRect.get(); }
    QRectF rectInternal() const { return m_computedRect.get(); }
    // The Bounds part of the clause the system was read from; the factory sets it.
    void setClauseRect(const QRectF &rect) { m_clauseRect = rect; }
    QRectF computeRect();
    bool needCropCoords() const { return m_cropFlag.get(); }

    // Affine transform
    const QTransform *affineTransform() const { return m_affine.get(); }
    void setAffineTransform(std::unique_ptr<QTransform> transform);
    void setAffineTransform(std::unique_ptr<QTransform> transform, const LinearUnit &unit);
    LinearUnit affineUnit() const;

    // Unit of the coordinates; throws CoordSystemException when none fits.
    LinearUnit unit() const;
    LinearUnit unit(const ProjectionParamsManager &manager) const;

    // GDAL queries; the spatial reference must be present.
    double getSemiMajor() const;
    double getSemiMinor() const;
    double getInvFlattening() const;
    QList<double> getTOWGS84Params() const;
    double longitudeOfCenter() const;
    bool isSpecialDatum() const;

    bool isNonEarth() const;
    bool isLatLong() const;

    bool isEqual(const CoordSystem &other, TypeExtraChecks flags = NoExtraCheck) const;
    bool isEqual(const CoordSystemPtr &other, TypeExtraChecks flags = NoExtraCheck) const;
    static bool testEqual(const CoordSystemPtr &a, const CoordSystemPtr &b, TypeExtraChecks flags = NoExtraCheck);

    // Text forms
    QString prjStr() const;
    QString projStr() const;
    QString exportToWkt() const;
    QString exportToWkt2() const;
    QString toString() const;
    QString taggedStringImpl() const;
    QString taggedString() const;

    // Degrees to the system's coordinates and back, on its own datum, without
    // datum shift; false on failure. Arrays take PROJ's verdict for the whole.
    bool forward(const QRectF &rect, QRectF &out) const;
    bool forward(const QPointF &p, QPointF &out) const;
    bool forward(const QVector<QPointF> &in, QVector<QPointF> &out) const;
    bool inverse(const QRectF &rect, QRectF &out) const;
    bool inverse(const QPointF &p, QPointF &out) const;
    bool inverse(const QVector<QPointF> &in, QVector<QPointF> &out) const;

private:
    bool computeCropFlag() const;
    QString projStrWith(pool::ObjectId d) const;
    LinearUnit determineUnit(const ProjectionParamsManager &manager) const;

    handles::SharedOgrSpatialReference m_srs;
    pool::Descriptor m_proj;
    pool::Descriptor m_projInternal;
    QString m_description;
    QRectF m_rect;
    detail::LazyValue<QRectF> m_computedRect;
    QRectF m_clauseRect;
    mutable QReadWriteLock m_lock;
    mutable LinearUnit m_unit;
    mutable std::atomic<bool> m_unitReady{false};
    LinearUnit m_affineUnit;
    mutable std::atomic<int> m_epsg{EPSG_UNDEFINDED};
    std::unique_ptr<QTransform> m_affine;
    detail::LazyValue<bool> m_cropFlag;
    SourceData m_source;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CoordSystem::TypeExtraChecks)

// Same type and the same text after white space is simplified; a clause's
// leading keyword ("CoordSys" or "Orvex", any case) does not count.
bool operator==(const CoordSystem::SourceData &a, const CoordSystem::SourceData &b);
inline bool operator!=(const CoordSystem::SourceData &a, const CoordSystem::SourceData &b) { return !(a == b); }

// The system's affine transform and its inverse (identity when it cannot be
// inverted); the value unchanged without a system or a transform.
QPointF applyAffine(const CoordSystem *cs, const QPointF &value);
QPolygonF applyAffine(const CoordSystem *cs, const QPolygonF &value);
QRectF applyAffine(const CoordSystem *cs, const QRectF &value);
QPointF removeAffine(const CoordSystem *cs, const QPointF &value);
QPolygonF removeAffine(const CoordSystem *cs, const QPolygonF &value);
QRectF removeAffine(const CoordSystem *cs, const QRectF &value);
template <class V>
auto applyAffine(const CoordSystem &cs, const V &value) { return applyAffine(&cs, value); }
template <class V>
auto applyAffine(const CoordSystemPtr &cs, const V &value) { return applyAffine(cs.get(), value); }
template <class V>
auto removeAffine(const CoordSystem &cs, const V &value) { return removeAffine(&cs, value); }
template <class V>
auto removeAffine(const CoordSystemPtr &cs, const V &value) { return removeAffine(cs.get(), value); }

// Clause systems of projections the system does not support (21 to 24, 35).
bool isIgnoredCoordSystem(const CoordSystem::SourceData &data);
bool isIgnoredProjection(int projectionId);

} // namespace norvia::cs
