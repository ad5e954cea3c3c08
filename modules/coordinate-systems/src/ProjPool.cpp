#include "norvia/cs/ProjPool.h"

#include "norvia/cs/CoordCursor.h"
#include "norvia/cs/CoordSystemUtils.h"

#include <norvia/Logger.h>
#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/utils/Numbers.h>

#include <proj.h>

#include <QByteArray>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace norvia::cs {

namespace {

using ReadLock = std::shared_lock<std::shared_mutex>;
using WriteLock = std::unique_lock<std::shared_mutex>;

// Our own error numbers in a context's errno.
constexpr int kEpsgAborted = -1;
constexpr int kEpsgNotFound = -2;
constexpr int kInvalidEdge = -3;

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// 0 before first use, 1 alive, 2 after process exit began.
std::atomic<int> g_poolStage{0};

// --- the log bridge ----------------------------------------------------------

bool logDisabledByEnvironment()
{
    // The framework's boolean text: "true", "1" or "yes" in any case.
    const QString value = qEnvironmentVariable("NORVIA_PROJ_LOG_DISABLED").toLower();
    return value == QLatin1String("true") || value == QLatin1String("1") || value == QLatin1String("yes");
}

std::atomic<bool> g_logDisabled{logDisabledByEnvironment()};

class ProjLogger
{
public:
    static ProjLogger &instance()
    {
        static ProjLogger logger;
        return logger;
    }

    void log(int level, const QString &message)
    {
        if (g_logDisabled.load(std::memory_order_relaxed))
            return;
        {
            ReadLock lock(m_lock);
            if (level == m_lastLevel && message == m_lastText)
                return;
        }
        WriteLock lock(m_lock);
        if (level == m_lastLevel && message == m_lastText)
            return;
        LOG_TRACE().noquote() << QStringLiteral("PROJ %1: %2").arg(QLatin1String(levelWord(level)), message);
        m_lastLevel = level;
        m_lastText = message;
    }

    static void bridge(void *, int level, const char *message);

private:
    static const char *levelWord(int level)
    {
        switch (level) {
        case PJ_LOG_ERROR: return "ERROR";
        case PJ_LOG_DEBUG: return "DEBUG";
        case PJ_LOG_TRACE: return "TRACE";
        case PJ_LOG_TELL: return "TELL";
        default: return "NONE";
        }
    }

    std::shared_mutex m_lock;
    int m_lastLevel = std::numeric_limits<int>::min();
    QString m_lastText;
};

// Messages of the objects destroyed at process exit are dropped: the logger
// may be gone by then.
void ProjLogger::bridge(void *, int level, const char *message)
{
    if (g_poolStage.load() == 1)
        instance().log(level, QString::fromLatin1(message));
}

// --- the pool state ----------------------------------------------------------

// Entries of one identifier are adjacent: ordered by identifier, then by context address.
using ObjectKey = std::pair<unsigned long long, std::uintptr_t>;

ObjectKey keyOf(unsigned long long id, PJ_CONTEXT *context) { return {id, reinterpret_cast<std::uintptr_t>(context)}; }

class PoolState
{
public:
    PoolState() : threads(128) { g_poolStage.store(1); }
    ~PoolState()
    {
        g_poolStage.store(2);
        destroyAll(false);
    }

    // Destroys every object and context; with clear under the locks,
    // emptying the containers.
    void destroyAll(bool clear)
    {
        WriteLock objectsLock(objectLock, std::defer_lock);
        WriteLock freeGuard(freeLock, std::defer_lock);
        WriteLock contextGuard(contextLock, std::defer_lock);
        if (clear)
            objectsLock.lock();
        for (auto &entry : objects)
            if (entry.second)
                proj_destroy(entry.second);
        if (clear) {
            objects.clear();
            freeGuard.lock();
            objectsLock.unlock();
        }
        for (PJ_CONTEXT *context : freeContexts)
            proj_context_destroy(context);
        if (clear) {
            freeContexts.clear();
            contextGuard.lock();
            freeGuard.unlock();
        }
        for (auto &entry : threads)
            proj_context_destroy(entry.second);
        if (clear)
            threads.clear();
    }

    std::shared_mutex contextLock;
    std::unordered_map<std::thread::id, PJ_CONTEXT *> threads;
    std::shared_mutex freeLock;
    std::vector<PJ_CONTEXT *> freeContexts;
    std::shared_mutex objectLock;
    std::map<ObjectKey, PJ *> objects;
    unsigned long long counter = 0;
};

PoolState &poolState()
{
    static PoolState state;
    return state;
}

bool poolAlive() { return g_poolStage.load() == 1; }

void releaseThreadContext();

// Its destructor is the thread-exit hook of a registered thread.
struct ThreadRegistration
{
    bool registered = false;
    ~ThreadRegistration()
    {
        if (registered)
            releaseThreadContext();
    }
};

thread_local ThreadRegistration t_registration;

void releaseThreadContext()
{
    if (!poolAlive())
        return;
    PoolState &state = poolState();
    const auto self = std::this_thread::get_id();
    PJ_CONTEXT *context = nullptr;
    {
        ReadLock lock(state.contextLock);
        const auto it = state.threads.find(self);
        if (it != state.threads.end())
            context = it->second;
    }
    if (!context)
        return;
    {
        WriteLock lock(state.contextLock);
        state.threads.erase(self);
    }
    // The context keeps its object copies for the next thread that takes it.
    WriteLock lock(state.freeLock);
    state.freeContexts.push_back(context);
}

PJ_CONTEXT *lookUpContext(PoolState &state)
{
    ReadLock lock(state.contextLock);
    const auto it = state.threads.find(std::this_thread::get_id());
    return it == state.threads.end() ? nullptr : it->second;
}

PJ_CONTEXT *threadContext()
{
    PoolState &state = poolState();
    if (t_registration.registered) {
        if (PJ_CONTEXT *context = lookUpContext(state))
            return context;
        // Only after shutdown(): the thread takes a context anew instead of
        // falling back to PROJ's shared default context.
    }
    PJ_CONTEXT *context = nullptr;
    bool anyFree = false;
    {
        ReadLock lock(state.freeLock);
        anyFree = !state.freeContexts.empty();
    }
    if (anyFree) {
        WriteLock lock(state.freeLock);
        if (!state.freeContexts.empty()) {
            context = state.freeContexts.back();
            state.freeContexts.pop_back();
        }
    }
    if (!context) {
        context = proj_context_create();
        proj_log_func(context, nullptr, &ProjLogger::bridge);
    }
    {
        WriteLock lock(state.contextLock);
        state.threads[std::this_thread::get_id()] = context;
    }
    t_registration.registered = true;
    return context;
}

// The copy of the identifier's object for the context, made on first need.
PJ *objectFor(unsigned long long id, PJ_CONTEXT *context)
{
    if (id == 0)
        return nullptr;
    PoolState &state = poolState();
    const ObjectKey key = keyOf(id, context);
    {
        ReadLock lock(state.objectLock);
        const auto it = state.objects.find(key);
        if (it != state.objects.end())
            return it->second;
    }
    WriteLock lock(state.objectLock);
    // The first live entry of the identifier is the source of the copy; a
    // failed copy stored earlier is never cloned from.
    PJ *source = nullptr;
    for (auto it = state.objects.lower_bound({id, 0}); it != state.objects.end() && it->first.first == id; ++it) {
        if (it->first == key)
            return it->second;
        if (!source)
            source = it->second;
    }
    if (!source)
        return nullptr;
    PJ *copy = proj_clone(context, source);
    state.objects[key] = copy;
    return copy;
}

pool::Descriptor registerObject(PJ *object, PJ_CONTEXT *context)
{
    if (!object)
        return {};
    PoolState &state = poolState();
    WriteLock lock(state.objectLock);
    const unsigned long long id = ++state.counter;
    state.objects[keyOf(id, context)] = object;
    return pool::Descriptor(id);
}

void freeIdentifier(unsigned long long id)
{
    if (!poolAlive())
        return;
    PoolState &state = poolState();
    WriteLock lock(state.objectLock);
    auto it = state.objects.lower_bound({id, 0});
    while (it != state.objects.end() && it->first.first == id) {
        if (it->second)
            proj_destroy(it->second);
        it = state.objects.erase(it);
    }
}

// The calling thread's context and its copy of the object.
struct Bound
{
    PJ_CONTEXT *context;
    PJ *object;
};

// Clears the error number before an operation. (proj_errno_set with 0 does
// nothing in PROJ; the reset is what clears the context's number.)
void clearError(PJ *object)
{
    if (object)
        proj_errno_reset(object);
}

// The object of the id in this thread's context, its error number cleared
// for the operation to come.
Bound bind(unsigned long long id)
{
    PJ_CONTEXT *context = threadContext();
    PJ *object = objectFor(id, context);
    clearError(object);
    return {context, object};
}

QString fromProj(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

QPointF failedPoint() { return {HUGE_VAL, HUGE_VAL}; }

// --- stage transforms ----------------------------------------------------------

struct StageFactors
{
    double in = 1.0;
    double middle = 1.0;
    double out = 1.0;
};

// PROJ 9.1 answers "does this side use radians" through proj_angular_input/output.
StageFactors stageFactors(PJ *first, PJ *second, PJ_DIRECTION direction)
{
    StageFactors f;
    if (proj_angular_input(first, direction))
        f.in = kDegToRad;
    const bool firstRadianOut = proj_angular_output(first, direction) != 0;
    const bool secondRadianIn = proj_angular_input(second, direction) != 0;
    if (firstRadianOut && !secondRadianIn)
        f.middle = kRadToDeg;
    else if (secondRadianIn && !firstRadianOut)
        f.middle = kDegToRad;
    if (proj_angular_output(second, direction))
        f.out = kRadToDeg;
    return f;
}

struct Stages
{
    PJ *first;
    PJ *second;
    PJ_DIRECTION direction;
    StageFactors factors;
};

// Both stages in this thread's context, the first one's error number
// cleared; nothing when either id is unknown.
std::optional<Stages> bindStages(const std::pair<unsigned long long, unsigned long long> &ids, int direction)
{
    PJ_CONTEXT *context = threadContext();
    PJ *first = objectFor(ids.first, context);
    PJ *second = ids.first != ids.second ? objectFor(ids.second, context) : first;
    if (!first || !second)
        return std::nullopt;
    const auto dir = static_cast<PJ_DIRECTION>(direction);
    const Stages s{first, second, dir, stageFactors(first, second, dir)};
    clearError(first);
    return s;
}

inline void scale(PJ_COORD &c, double factor)
{
    c.xyzt.x *= factor;
    c.xyzt.y *= factor;
}

// One coordinate through the stages, doing only the steps that are not neutral.
template <bool ScaleIn, bool TwoStages, bool ScaleMiddle, bool ScaleOut>
inline PJ_COORD transformStaged(const Stages &s, PJ_COORD c)
{
    if constexpr (ScaleIn)
        scale(c, s.factors.in);
    c = proj_trans(s.first, s.direction, c);
    if constexpr (TwoStages) {
        if constexpr (ScaleMiddle)
            scale(c, s.factors.middle);
        c = proj_trans(s.second, s.direction, c);
    }
    if constexpr (ScaleOut)
        scale(c, s.factors.out);
    return c;
}

template <bool ScaleIn, bool TwoStages, bool ScaleMiddle, bool ScaleOut>
bool walkCursor(const Stages &s, CoordCursor &cursor)
{
    while (cursor.moveNext()) {
        if (!cursor.setItem(transformStaged<ScaleIn, TwoStages, ScaleMiddle, ScaleOut>(s, cursor.item())))
            return false;
    }
    return true;
}

using CursorWalk = bool (*)(const Stages &, CoordCursor &);

template <int Index>
constexpr CursorWalk cursorWalkAt()
{
    return &walkCursor<(Index & 8) != 0, (Index & 4) != 0, (Index & 2) != 0, (Index & 1) != 0>;
}

template <int... Indices>
constexpr std::array<CursorWalk, sizeof...(Indices)> cursorWalks(std::integer_sequence<int, Indices...>)
{
    return {cursorWalkAt<Indices>()...};
}

// The procedure of a call is chosen once, by four facts.
constexpr auto kCursorWalks = cursorWalks(std::make_integer_sequence<int, 16>{});

int procedureIndex(const Stages &s, bool twoStages)
{
    return (s.factors.in != 1.0 ? 8 : 0) | (twoStages ? 4 : 0) | (s.factors.middle != 1.0 ? 2 : 0)
        | (s.factors.out != 1.0 ? 1 : 0);
}

} // namespace

// --- log switches ------------------------------------------------------------------

void setProjLogLevel(int level) { g_logDisabled.store(level > 0 ? true : logDisabledByEnvironment()); }

bool hasProjLog() { return !g_logDisabled.load(); }

namespace pool {

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other) {
        free();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void Descriptor::free()
{
    if (m_id != 0)
        freeIdentifier(m_id);
}

void removeDescriptor(unsigned long long d) { freeIdentifier(d); }

Descriptor create(const QString &definition)
{
    PJ_CONTEXT *context = threadContext();
    return registerObject(proj_create(context, definition.toUtf8().constData()), context);
}

Descriptor createTransform(const QString &from, const QString &to)
{
    PJ_CONTEXT *context = threadContext();
    return registerObject(
        proj_create_crs_to_crs(context, from.toUtf8().constData(), to.toUtf8().constData(), nullptr), context);
}

Descriptor forVisualization(unsigned long long d)
{
    const Bound b = bind(d);
    if (!b.object)
        return {};
    return registerObject(proj_normalize_for_visualization(b.context, b.object), b.context);
}

QString asProjString(unsigned long long d, int type)
{
    const Bound b = bind(d);
    if (!b.object)
        return {};
    return fromProj(proj_as_proj_string(b.context, b.object, static_cast<PJ_PROJ_STRING_TYPE>(type), nullptr));
}

QString asWKT(unsigned long long d, int type)
{
    const Bound b = bind(d);
    if (!b.object)
        return {};
    return fromProj(proj_as_wkt(b.context, b.object, static_cast<PJ_WKT_TYPE>(type), nullptr));
}

int type(unsigned long long d)
{
    const Bound b = bind(d);
    if (!b.object)
        return PJ_TYPE_UNKNOWN;
    return proj_get_type(b.object);
}

QString name(unsigned long long d)
{
    const Bound b = bind(d);
    if (!b.object)
        return {};
    return fromProj(proj_get_name(b.object));
}

QRectF useArea(unsigned long long d)
{
    const Bound b = bind(d);
    if (!b.object)
        return QRectF(0, 0, 0, 0);
    double west = 0, south = 0, east = 0, north = 0;
    if (!proj_get_area_of_use(b.context, b.object, &west, &south, &east, &north, nullptr))
        return QRectF(0, 0, 0, 0);
    return QRectF(west, south, east - west, north - south);
}

int epsg(unsigned long long d, const QString &authority, const concurrent::ProgressHandler *progress)
{
    const Bound b = bind(d);
    if (!b.object)
        return kEpsgNotFound;
    const QByteArray auth = authority.toLocal8Bit();
    PJ_OBJ_LIST *candidates =
        proj_identify(b.context, b.object, auth.isEmpty() ? nullptr : auth.constData(), nullptr, nullptr);
    if (candidates) {
        const int count = proj_list_get_count(candidates);
        for (int i = 0; i < count; ++i) {
            if (progress && progress->isCanceled()) {
                proj_list_destroy(candidates);
                proj_errno_set(b.object, kEpsgAborted);
                return kEpsgNotFound;
            }
            PJ *candidate = proj_list_get(b.context, candidates, i);
            if (!candidate)
                continue;
            const char *code = proj_get_id_code(candidate, 0);
            const int result = code ? std::atoi(code) : 0;
            proj_destroy(candidate);
            if (code) {
                proj_list_destroy(candidates);
                return result;
            }
        }
        proj_list_destroy(candidates);
    }
    if (proj_context_errno(b.context) == 0)
        proj_errno_set(b.object, kEpsgNotFound);
    return kEpsgNotFound;
}

QHash<QString, QVariant> projInfo(unsigned long long d)
{
    QHash<QString, QVariant> result;
    const Bound b = bind(d);
    if (!b.object)
        return result;
    const PJ_PROJ_INFO pi = proj_pj_info(b.object);
    if (pi.id)
        info::setTransformValue(result, info::Id, QString::fromUtf8(pi.id));
    if (pi.description)
        info::setTransformValue(result, info::Description, QString::fromUtf8(pi.description));
    if (pi.definition)
        info::setTransformValue(result, info::Definition, QString::fromUtf8(pi.definition));
    info::setTransformValue(result, info::Inverse, pi.has_inverse);
    info::setTransformValue(result, info::Accuracy, pi.accuracy);
    return result;
}

bool isEquivalentTo(unsigned long long a, unsigned long long b, int criterion)
{
    if (a == b)
        return true;
    PJ_CONTEXT *context = threadContext();
    PJ *first = objectFor(a, context);
    PJ *second = objectFor(b, context);
    if (!first || !second)
        return false;
    clearError(first);
    return proj_is_equivalent_to(first, second, static_cast<PJ_COMPARISON_CRITERION>(criterion)) != 0;
}

bool isRadian(unsigned long long d, Qt::Edge edge, int direction)
{
    const Bound b = bind(d);
    if (!b.object)
        return false;
    switch (edge) {
    case Qt::LeftEdge: return proj_angular_input(b.object, static_cast<PJ_DIRECTION>(direction)) != 0;
    case Qt::RightEdge: return proj_angular_output(b.object, static_cast<PJ_DIRECTION>(direction)) != 0;
    default: break;
    }
    proj_errno_set(b.object, kInvalidEdge);
    return false;
}

QPointF transform(unsigned long long d, int direction, const QPointF &p)
{
    const Bound b = bind(d);
    if (!b.object)
        return failedPoint();
    const PJ_COORD c = proj_trans(b.object, static_cast<PJ_DIRECTION>(direction), proj_coord(p.x(), p.y(), 0, 0));
    return {c.xy.x, c.xy.y};
}

bool transform(unsigned long long d, int direction, QPointF *points, unsigned long long count)
{
    const Bound b = bind(d);
    if (!b.object)
        return count == 0;
    const auto dir = static_cast<PJ_DIRECTION>(direction);
    int recorded = 0;
    for (unsigned long long i = 0; i < count; ++i) {
        QPointF &p = points[i];
        const PJ_COORD c = proj_trans(b.object, dir, proj_coord(p.x(), p.y(), 0, 0));
        p.setX(c.xy.x);
        p.setY(c.xy.y);
        if (recorded == 0 && utils::isIncorrect(p))
            recorded = proj_context_errno(b.context);
    }
    return recorded == 0;
}

QPointF transform(const std::pair<unsigned long long, unsigned long long> &stages, int direction, const QPointF &p)
{
    const bool twoStages = stages.first != stages.second;
    const std::optional<Stages> bound = bindStages(stages, direction);
    if (!bound)
        return failedPoint();
    const Stages &s = *bound;
    PJ_COORD c = proj_coord(p.x(), p.y(), 0, 0);
    scale(c, s.factors.in);
    c = proj_trans(s.first, s.direction, c);
    if (twoStages) {
        scale(c, s.factors.middle);
        c = proj_trans(s.second, s.direction, c);
    }
    scale(c, s.factors.out);
    return {c.xy.x, c.xy.y};
}

bool transform(const std::pair<unsigned long long, unsigned long long> &stages, int direction, CoordCursor &cursor)
{
    if (cursor.atEnd())
        return true;
    const bool twoStages = stages.first != stages.second;
    const std::optional<Stages> bound = bindStages(stages, direction);
    if (!bound)
        return false;
    const Stages &s = *bound;
    return kCursorWalks[procedureIndex(s, twoStages)](s, cursor);
}

QString lastError()
{
    PJ_CONTEXT *context = threadContext();
    const int code = proj_context_errno(context);
    switch (code) {
    case kEpsgNotFound: return QStringLiteral("EPSG has not been found");
    case kEpsgAborted: return QStringLiteral("EPSG lookup has been aborted");
    case kInvalidEdge: return QStringLiteral("Invalid edge of transformation");
    case 0: return {};
    default: break;
    }
    return fromProj(proj_context_errno_string(context, code));
}

QStringList authNames()
{
    QStringList result;
    PROJ_STRING_LIST names = proj_get_authorities_from_database(threadContext());
    if (!names)
        return result;
    for (PROJ_STRING_LIST it = names; *it; ++it)
        result.append(QString::fromUtf8(*it));
    proj_string_list_destroy(names);
    return result;
}

QList<QVariant> listProjections(const QString &authority)
{
    static const PJ_TYPE kTypes[] = {PJ_TYPE_GEOGRAPHIC_CRS, PJ_TYPE_PROJECTED_CRS};
    PJ_CONTEXT *context = threadContext();
    PROJ_CRS_LIST_PARAMETERS *parameters = proj_get_crs_list_parameters_create();
    parameters->types = kTypes;
    parameters->typesCount = 2;
    const QByteArray auth = authority.toLocal8Bit();
    int count = 0;
    PROJ_CRS_INFO **list = proj_get_crs_info_list_from_database(
        context, authority.isEmpty() ? nullptr : auth.constData(), parameters, &count);
    QList<QVariant> result;
    for (int i = 0; list && i < count; ++i) {
        const PROJ_CRS_INFO *entry = list[i];
        if (!entry)
            continue;
        QHash<QString, QVariant> hash;
        const auto setText = [&hash](info::ProjectionField field, const char *text) {
            if (text)
                info::setProjectionValue(hash, field, QString::fromUtf8(text));
        };
        setText(info::Authority, entry->auth_name);
        setText(info::ObjCode, entry->code);
        setText(info::ObjName, entry->name);
        info::setProjectionValue(hash, info::ObjType, static_cast<int>(entry->type));
        info::setProjectionValue(hash, info::Deprecated, entry->deprecated);
        if (entry->bbox_valid)
            info::setProjectionValue(hash, info::Bbox,
                                     QRectF(entry->west_lon_degree, entry->south_lat_degree,
                                            entry->east_lon_degree - entry->west_lon_degree,
                                            entry->north_lat_degree - entry->south_lat_degree));
        setText(info::Area, entry->area_name);
        setText(info::Method, entry->projection_method_name);
        setText(info::Celestial, entry->celestial_body_name);
        result.append(QVariant(hash));
    }
    if (list)
        proj_crs_info_list_destroy(list);
    proj_get_crs_list_parameters_destroy(parameters);
    return result;
}

QString databasePath() { return fromProj(proj_context_get_database_path(threadContext())); }

bool axisIsSwapped(const QString &definition)
{
    PJ_CONTEXT *context = threadContext();
    PJ *object = proj_create(context, definition.toUtf8().constData());
    if (!object)
        return false;
    bool result = false;
    PJ *cs = proj_crs_get_coordinate_system(context, object);
    if (cs) {
        const char *direction = nullptr;
        if (proj_cs_get_axis_count(context, cs) > 0
            && proj_cs_get_axis_info(context, cs, 0, nullptr, nullptr, &direction, nullptr, nullptr, nullptr, nullptr)
            && direction)
            result = QString::fromUtf8(direction).compare(QLatin1String("north"), Qt::CaseInsensitive) == 0;
        proj_destroy(cs);
    }
    proj_destroy(object);
    return result;
}

void shutdown() { poolState().destroyAll(true); }

} // namespace pool
} // namespace norvia::cs
