/*
 * Transforms points, point lists and rectangles between two coordinate systems in both directions.
 * A request removes the affine part of the starting system, runs one or two PROJ steps from a
 * shared cache, and applies the affine part of the other system. How points are run is chosen by a
 * strategy object, created per call and set up by Impl::prepare() before use. Equal systems skip
 * all this and copy the input. The cache is guarded by a read-write lock and shared by the whole
 * process.
 */
#include "norvia/cs/CoordTransform.h"

#include "MeshTransform.h"
#include "TransformInternal.h"

#include "norvia/cs/CoordSystemUtils.h"
#include "norvia/cs/Exceptions.h"
#include "norvia/cs/MapHeaderOrvexConverter.h"
#include "norvia/cs/OrvexFactory.h"

#include <norvia/Logger.h>
#include <norvia/utils/Numbers.h>
#include <norvia/utils/ThreadedTransform.h>
#include <norvia/utils/ToString.h>

#include <QCoreApplication>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

#include <atomic>
#include <map>
#include <stdexcept>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::CoordTransform", text); }

// Lists up to and including this size are handled on the calling thread; 16385 points are split
// among threads.
constexpr int kThreadedFrom = 16384;

using TransformQueuePtr = std::shared_ptr<TransformQueue>;
using CacheKey = std::pair<CoordSystemPtr, CoordSystemPtr>;

// Keyed by the addresses of the two system objects, not by their content.
struct CacheKeyLess
{
    bool operator()(const CacheKey &a, const CacheKey &b) const
    {
        return std::make_pair(a.first.get(), a.second.get()) < std::make_pair(b.first.get(), b.second.get());
    }
};

// The keys hold the system pointers themselves, so a cached system stays alive and its address
// cannot be reused by another one. Entries stay until the cache is destroyed.
struct TransformationCache
{
    QReadWriteLock lock;
    std::map<CacheKey, TransformQueuePtr, CacheKeyLess> entries;

    ~TransformationCache()
    {
        QWriteLocker locker(&lock);
        entries.clear();
    }
};

TransformationCache &transformationCache()
{
    static TransformationCache cache;
    return cache;
}

// The donor's ellipsoid and datum put into the target's clause.
CoordSystemPtr correctedSystem(const CoordSystem &donor, const CoordSystemPtr &target)
{
    const MapHeaderOrvexConverter converter;
    const TABProjInfo_t from = converter.prjStrToTABProjInfo(donor.sourceData().text);
    TABProjInfo_t info = converter.prjStrToTABProjInfo(target->sourceData().text);
    info.nEllipsoidId = from.nEllipsoidId;
    info.nDatumId = from.nDatumId;
    info.dDatumShiftX = from.dDatumShiftX;
    info.dDatumShiftY = from.dDatumShiftY;
    info.dDatumShiftZ = from.dDatumShiftZ;
    std::copy(std::begin(from.adDatumParams), std::end(from.adDatumParams), std::begin(info.adDatumParams));
    const QString text = converter.tabProjInfoToString(info);
    LOG_DEBUG().noquote() << tr("Исправленная КС: %1").arg(text);
    try {
        return OrvexFactory::defaultOrvexFactory()->createFromPrj(text);
    } catch (const std::exception &e) {
        LOG_ERROR().noquote() << QString::fromUtf8(e.what());
        return target;
    }
}

// EPSG codes and WKT go to PROJ as they are, so it reads the full definition. Everything else goes
// as a repaired PROJ string, in which a projected system does not get an added zero shift.
QString transformationText(const CoordSystem &cs)
{
    const CoordSystem::SourceData &source = cs.sourceData();
    switch (source.type) {
    case CoordSystem::Epsg: return QStringLiteral("EPSG:%1").arg(source.text);
    case CoordSystem::Wkt: return source.text;
    case CoordSystem::Proj: return fixedProjString(source.text, true);
    default: return fixedProjString(cs.projStr(), true);
    }
}

pool::Descriptor createLogged(const QString &fromText, const QString &toText)
{
    // The text is only formatted when PROJ logging is on.
    if (hasProjLog())
        LOG_TRACE().noquote() << QStringLiteral("From:%1. To:%2").arg(fromText, toText);
    return pool::createTransform(fromText, toText);
}

// Builds one PROJ step, with a second attempt from simpler texts, and throws CoordSystemException
// with the pool's last error if both fail.
pool::Descriptor createTransformationObject(const CoordSystemPtr &from, const CoordSystemPtr &to)
{
    CoordSystemPtr a = from, b = to;
    if (from->sourceData().type == CoordSystem::Prj && to->sourceData().type == CoordSystem::Prj
        && from->isSpecialDatum() != to->isSpecialDatum()) {
        // Exactly one side has the special datum here. That side is the one corrected, and the
        // ordinary side lends its ellipsoid and datum.
        if (from->isSpecialDatum())
            a = correctedSystem(*to, from);
        else
            b = correctedSystem(*from, to);
    }
    QString fromText = transformationText(*a), toText = transformationText(*b);
    pool::Descriptor d = createLogged(fromText, toText);
    if (!d) {
        // The retry is chosen by the source system alone and starts from the original pair, not
        // the corrected one. Passing false gives projected strings a zero shift as well, so both
        // sides state their datum shift.
        if (from->sourceData().type == CoordSystem::Epsg) {
            fromText = fixedProjString(from->projStr(), false);
            toText = fixedProjString(to->projStr(), false);
        }
        if (from->sourceData().type == CoordSystem::Wkt && from->isNonEarth()) {
            fromText = from->projStr();
            toText = to->projStr();
        }
        d = createLogged(fromText, toText);
    }
    if (!d)
        throw CoordSystemException(tr("Не могу создать объект трансформации. %1").arg(pool::lastError()));
    // The adapted object is preferred; the plain one is returned when none could be made.
    pool::Descriptor visual = pool::forVisualization(d.id());
    return visual ? std::move(visual) : std::move(d);
}

// Looks up the pair under a read lock and builds it under the write lock when it is missing. If
// building throws, nothing is stored and the lock is released. The pair (from, to) also serves the
// inverse, which runs the same steps backwards.
TransformQueuePtr cachedTransformation(const CoordSystemPtr &from, const CoordSystemPtr &to)
{
    TransformationCache &cache = transformationCache();
    const CacheKey key(from, to);
    {
        QReadLocker locker(&cache.lock);
        const auto it = cache.entries.find(key);
        if (it != cache.entries.end())
            return it->second;
    }
    QWriteLocker locker(&cache.lock);
    auto queue = std::make_shared<TransformQueue>();
    // Between a plane and an earth system the path goes through WGS 84: first leads from the
    // source to it, second from it to the target. In the other case second stays empty, which
    // stages() takes as a single step.
    if (from->isNonEarth() != to->isNonEarth()) {
        const CoordSystemPtr wgs84 = OrvexFactory::defaultOrvexFactory()->latLongWgs84CoordSystem();
        queue->second = createTransformationObject(wgs84, to);
        queue->first = createTransformationObject(from, wgs84);
    } else {
        queue->first = createTransformationObject(from, to);
    }
    // An entry made meanwhile by another thread stays.
    return cache.entries.emplace(key, std::move(queue)).first->second;
}

QVector<QPointF> corners(const QRectF &r)
{
    return {QPointF(r.x(), r.y()), QPointF(r.x() + r.width(), r.y()), QPointF(r.x() + r.width(), r.y() + r.height()),
            QPointF(r.x(), r.y() + r.height())};
}

// The list must not be empty, as the first point starts the search.
QRectF boundingBox(const QVector<QPointF> &points)
{
    double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
    for (const QPointF &p : points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

// Gives the steps in the order they must run. Forward is first, then second; the inverse has to
// undo the last step first, so the order is turned round. With a single step both places carry the
// same id.
pool::Stages TransformInternalBase::stages() const
{
    const pool::ObjectId first = queue->first.id(), second = queue->second.id();
    if (second == pool::ObjectId::None)
        return {first, first};
    return direction == PJ_FWD ? pool::Stages{first, second} : pool::Stages{second, first};
}

bool TransformInternalBase::transform(QPointF &point, const QPointF &)
{
    // Without a queue there is nothing to compute, so the point stays as it is and counts as
    // transformed.
    if (!queue)
        return true;
    point = pool::transform(stages(), direction, point);
    return !utils::isIncorrect(point);
}

// Transforms the list in place. With GoOn set the result is true whatever happens to single
// points; otherwise one failure makes the whole call false.
template <bool GoOn>
bool TransformInternalVector<GoOn>::transform(QVector<QPointF> &points, const QVector<QPointF> &)
{
    if (!queue)
        return true;
    const auto s = stages();
    if (points.size() <= kThreadedFrom) {
        VectorCoordCursor<GoOn> cursor(points);
        const bool ok = pool::transform(s, direction, cursor);
        return GoOn || ok;
    }
    // data() detaches the shared QVector, so it is called once before the threads start. The
    // workers then write to separate ranges of one private buffer, and the list it was copied from
    // is not touched.
    QPointF *data = points.data();
    std::atomic<bool> failed{false};
    // Each range gets its own cursor. A failure is only recorded, and the other ranges still run
    // to their end.
    utils::threadedTransformImpl(std::size_t(points.size()), [&](std::size_t begin, std::size_t end) {
        PointCoordCursor<GoOn> cursor(data + begin, data + end);
        if (!pool::transform(s, direction, cursor))
            failed.exchange(true);
    });
    return GoOn || !failed.load();
}

// The member bodies are in this file, so both variants are instantiated here for code that sees
// only the declaration.
template class TransformInternalVector<false>;
template class TransformInternalVector<true>;

class CoordTransform::Impl
{
public:
    Impl(const CoordSystemPtr &from, const CoordSystemPtr &to) : source(from), destination(to)
    {
        // Null systems are refused here, so the other methods use both pointers without checks.
        if (!from)
            throw std::invalid_argument("cs_from");
        if (!to)
            throw std::invalid_argument("cs_to");
        // For equal systems transformation stays null; each transform method therefore has to test
        // equal before it uses a strategy.
        equal = from->isEqual(*to, CoordSystem::CheckInternalRect);
        if (!equal)
            transformation = cachedTransformation(from, to);
    }

    // The inverse swaps the two systems and the PROJ direction but uses the same queue. The
    // strategy gets a plain pointer to it, so it must not outlive this object.
    void prepare(TransformInternalBase &strategy, bool isForward) const
    {
        strategy.setup(isForward ? source : destination, isForward ? destination : source, transformation.get(),
                       isForward ? PJ_FWD : PJ_INV);
    }

    bool transform(bool isForward, const QPointF &src, QPointF &dst) const
    {
        if (equal) {
            dst = src;
            return true;
        }
        TransformInternalCommon strategy;
        prepare(strategy, isForward);
        // dst is the working value from here on, so after a failure it holds an intermediate point
        // and not its old content.
        dst = removeAffine(strategy.from, src);
        if (!strategy.transform(dst, src))
            return false;
        dst = applyAffine(strategy.to, dst);
        return true;
    }

    bool transform(bool isForward, const QVector<QPointF> &src, QVector<QPointF> &dst,
                   TransformInternalBase &&strategy) const
    {
        if (equal) {
            dst = src;
            return true;
        }
        prepare(strategy, isForward);
        // Without an affine part the assignment shares the list's data, and no copy is made until
        // the strategy writes to it.
        dst = strategy.from->affineTransform() ? QVector<QPointF>(removeAffine(strategy.from, QPolygonF(src))) : src;
        const bool ok = strategy.transform(dst, src);
        if (ok && strategy.to->affineTransform())
            dst = applyAffine(strategy.to, QPolygonF(dst));
        return ok;
    }

    // Only the four corners are transformed, so an edge that bends outwards in the target is not
    // covered; the mesh variants take a density for that. A result without width or height is
    // stored in dst but reported as false.
    bool transform(bool isForward, const QRectF &src, QRectF &dst) const
    {
        QVector<QPointF> points;
        if (!transform(isForward, corners(src), points, TransformInternalCommon()))
            return false;
        dst = boundingBox(points);
        return dst.width() > 0 && dst.height() > 0;
    }

    bool transformMesh(bool isForward, const QRectF &src, QRectF &dst, TransformInternalBase &&strategy) const
    {
        // Tested before equality, so an empty rectangle fails even between equal systems.
        if (src.width() <= 0 || src.height() <= 0) {
            LOG_DEBUG().noquote() << tr("Пустой прямоугольник на входе %1").arg(utils::toString(src));
            return false;
        }
        if (equal) {
            dst = src;
            return true;
        }
        QVector<QPointF> points;
        // The strategy may change the number of points; with fewer than four left the result is
        // refused and dst keeps its value.
        if (!transform(isForward, corners(src), points, std::move(strategy)) || points.size() < 4)
            return false;
        dst = boundingBox(points);
        return true;
    }

    bool transformMeshCrop(bool isForward, QRectF &src, QRectF &dst, int density) const
    {
        TransformInternalMeshCrop strategy(density, &src);
        // std::move only passes a reference here, so the strategy is still intact for applyCrop()
        // afterwards. It was given the address of src, which must stay valid until then.
        const bool result = transformMesh(isForward, src, dst, std::move(strategy));
        strategy.applyCrop();
        return result;
    }

    bool equal = false;
    CoordSystemPtr source;
    CoordSystemPtr destination;
    TransformQueuePtr transformation;
};

CoordTransform::CoordTransform(const std::shared_ptr<CoordSystem> &from, const std::shared_ptr<CoordSystem> &to)
    : m_impl(std::make_unique<Impl>(from, to))
{
}

// The copy is built from the two systems again, and a pair that differs is normally found in the
// cache, so PROJ objects are shared and not created anew.
CoordTransform::CoordTransform(const CoordTransform &other)
    : m_impl(std::make_unique<Impl>(other.m_impl->source, other.m_impl->destination))
{
}

CoordTransform &CoordTransform::operator=(const CoordTransform &other)
{
    // The new Impl is complete before the old one is released, so an exception leaves this object
    // as it was.
    if (this != &other)
        m_impl = std::make_unique<Impl>(other.m_impl->source, other.m_impl->destination);
    return *this;
}

// Defined here because unique_ptr needs the full Impl type to delete it.
CoordTransform::~CoordTransform() = default;

bool CoordTransform::isEqualCS() const { return m_impl->equal; }
std::shared_ptr<CoordSystem> CoordTransform::sourceCoordSystem() const { return m_impl->source; }
std::shared_ptr<CoordSystem> CoordTransform::destinationCoordSystem() const { return m_impl->destination; }

bool CoordTransform::forward(const QPointF &src, QPointF &dst) const { return m_impl->transform(true, src, dst); }
bool CoordTransform::inverse(const QPointF &src, QPointF &dst) const { return m_impl->transform(false, src, dst); }

bool CoordTransform::forward(const QVector<QPointF> &src, QVector<QPointF> &dst) const
{
    return m_impl->transform(true, src, dst, TransformInternalCommon());
}

bool CoordTransform::inverse(const QVector<QPointF> &src, QVector<QPointF> &dst) const
{
    return m_impl->transform(false, src, dst, TransformInternalCommon());
}

// Always returns true: the result of the transformation is dropped, so callers cannot learn from
// it whether points failed.
bool CoordTransform::forwardSilent(const QVector<QPointF> &src, QVector<QPointF> &dst) const
{
    m_impl->transform(true, src, dst, TransformInternalSilent());
    return true;
}

bool CoordTransform::inverseSilent(const QVector<QPointF> &src, QVector<QPointF> &dst) const
{
    m_impl->transform(false, src, dst, TransformInternalSilent());
    return true;
}

bool CoordTransform::forward(const QRectF &src, QRectF &dst) const { return m_impl->transform(true, src, dst); }
bool CoordTransform::inverse(const QRectF &src, QRectF &dst) const { return m_impl->transform(false, src, dst); }

bool CoordTransform::forwardMesh(const QRectF &src, QRectF &dst, int density) const
{
    return m_impl->transformMesh(true, src, dst, TransformInternalMesh(density));
}

bool CoordTransform::inverseMesh(const QRectF &src, QRectF &dst, int density) const
{
    return m_impl->transformMesh(false, src, dst, TransformInternalMesh(density));
}

// src is passed by reference to be cropped, so it may differ after the call; callers that need the
// original must keep a copy.
bool CoordTransform::forwardMeshCrop(QRectF &src, QRectF &dst, int density) const
{
    return m_impl->transformMeshCrop(true, src, dst, density);
}

bool CoordTransform::inverseMeshCrop(QRectF &src, QRectF &dst, int density) const
{
    return m_impl->transformMeshCrop(false, src, dst, density);
}

void CoordTransform::throwTransformFailed()
{
    throw std::runtime_error(tr("Ошибка преобразования координат").toStdString());
}

} // namespace norvia::cs
