/*
 * Lets many threads share PROJ objects through plain identifiers. A thread works in a PROJ context
 * of its own, and an object is cloned into that context on first use there, so operations run
 * without a pool lock once both are found. When a thread ends, its context goes to a free list
 * and, with its clones, on to the next thread that needs one. Creation, queries and coordinate
 * transforms are built on this. Errors stay in the calling thread's context, where lastError reads
 * them, until a later operation resets them.
 */
#include "norvia/cs/ProjPool.h"

#include "norvia/cs/CoordCursor.h"
#include "norvia/cs/CoordSystemUtils.h"

#include <norvia/Logger.h>
#include <norvia/concurrent/ProgressHandler.h>
#include <norvia/handles/Handles.h>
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

// Starts from the environment. setProjLogLevel sets it to true for a positive level and otherwise
// reads the variable again.
std::atomic<bool> g_logDisabled{logDisabledByEnvironment()};

// Forwards PROJ's messages to the application log and drops immediate repeats: A, A, B, A is
// logged as A, B, A. They go out at trace level, with PROJ's own level as a word in the text.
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
        // Checked again, because another thread may have logged this very message between the two
        // locks.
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

using pool::ObjectId;

// Entries of one identifier are adjacent: ordered by identifier, then by context address.
using ObjectKey = std::pair<ObjectId, std::uintptr_t>;

// The address serves only as a number to sort by. Moving a context handle between the lists does
// not change it, so the keys of its clones stay valid while the context changes threads.
ObjectKey keyOf(ObjectId id, PJ_CONTEXT *context) { return {id, reinterpret_cast<std::uintptr_t>(context)}; }

// Objects are declared after the contexts they were made in, so that they
// are destroyed first.
class PoolState
{
public:
    // 128 is the initial bucket count, not a limit on threads. Stage 1 enables freeing and log
    // forwarding.
    PoolState() : threads(128) { g_poolStage.store(1); }

    // Destroys every object, then every context, each under its lock.
    void destroyAll()
    {
        // The locks are taken in the order object, free, context, each one before the previous is
        // released. The other functions here hold one pool lock at a time, so this nesting cannot
        // deadlock with them; new code that nests them must keep the order.
        WriteLock objectsLock(objectLock);
        objects.clear();
        WriteLock freeGuard(freeLock);
        objectsLock.unlock();
        freeContexts.clear();
        WriteLock contextGuard(contextLock);
        freeGuard.unlock();
        threads.clear();
    }

    std::shared_mutex contextLock;
    std::unordered_map<std::thread::id, handles::ProjContext> threads;
    std::shared_mutex freeLock;
    std::vector<handles::ProjContext> freeContexts;
    std::shared_mutex objectLock;
    std::map<ObjectKey, handles::ProjObject> objects; // a failed copy is stored as null
    // Guarded by objectLock. destroyAll leaves it alone, so identifiers from before a shutdown are
    // not handed out again.
    unsigned long long counter = 0;
};

// Marks the start of process exit where the state's destructor would run.
struct ExitMark
{
    ~ExitMark() { g_poolStage.store(2); }
};

PoolState &poolState()
{
    // Never destroyed: closing PROJ's database at exit frees every part of
    // its schema (milliseconds) only for the process to give the memory back.
    static PoolState *const state = new PoolState;
    // Its destructor sets stage 2 during process exit; from then on freeing does nothing and log
    // messages are dropped.
    static const ExitMark exitMark;
    return *state;
}

// Also false at stage 0, so freeing before first use does not create the pool.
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
    handles::ProjContext context;
    {
        WriteLock lock(state.contextLock);
        const auto it = state.threads.find(std::this_thread::get_id());
        if (it == state.threads.end())
            return;
        context = std::move(it->second);
        // The entry has to go with the thread, because a later thread may get the same
        // std::thread::id.
        state.threads.erase(it);
    }
    // The context keeps its object copies for the next thread that takes it.
    WriteLock lock(state.freeLock);
    state.freeContexts.push_back(std::move(context));
}

PJ_CONTEXT *lookUpContext(PoolState &state)
{
    ReadLock lock(state.contextLock);
    const auto it = state.threads.find(std::this_thread::get_id());
    // The pointer stays usable after the lock is released: a rehash does not move the context
    // itself, and only this thread's exit or shutdown() removes the entry.
    return it == state.threads.end() ? nullptr : it->second.get();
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
    handles::ProjContext context;
    bool anyFree = false;
    {
        // A shared look first, so that threads do not queue for the exclusive lock when the list
        // is empty. Another thread may take the last context in between, hence the second test.
        ReadLock lock(state.freeLock);
        anyFree = !state.freeContexts.empty();
    }
    if (anyFree) {
        WriteLock lock(state.freeLock);
        if (!state.freeContexts.empty()) {
            context = std::move(state.freeContexts.back());
            state.freeContexts.pop_back();
        }
    }
    if (!context) {
        context.reset(proj_context_create());
        // Done once per context; one taken from the free list already has the bridge.
        proj_log_func(context.get(), nullptr, &ProjLogger::bridge);
    }
    PJ_CONTEXT *const taken = context.get();
    {
        WriteLock lock(state.contextLock);
        state.threads[std::this_thread::get_id()] = std::move(context);
    }
    t_registration.registered = true;
    return taken;
}

// The copy of the identifier's object for the context, made on first need.
PJ *objectFor(ObjectId id, PJ_CONTEXT *context)
{
    if (id == ObjectId::None)
        return nullptr;
    PoolState &state = poolState();
    const ObjectKey key = keyOf(id, context);
    {
        // The usual path, where the copy exists and a shared lock is enough. A stored null is
        // returned as it is, so a clone that failed once is not tried again.
        ReadLock lock(state.objectLock);
        const auto it = state.objects.find(key);
        if (it != state.objects.end())
            return it->second.get();
    }
    WriteLock lock(state.objectLock);
    // The first live entry of the identifier is the source of the copy; a
    // failed copy stored earlier is never cloned from.
    PJ *source = nullptr;
    // {id, 0} sorts before the identifier's real keys, so the walk starts at its first copy and
    // stops at the next identifier.
    for (auto it = state.objects.lower_bound({id, 0}); it != state.objects.end() && it->first.first == id; ++it) {
        if (it->first == key)
            return it->second.get();
        if (!source)
            source = it->second.get();
    }
    if (!source)
        return nullptr;
    handles::ProjObject &copy = state.objects[key];
    // The exclusive lock stays held while cloning, so freeIdentifier cannot destroy the source
    // meanwhile. For identifier 7 made in context A, the first use in context B finds (7, A) and
    // stores the clone under (7, B).
    copy.reset(proj_clone(context, source));
    return copy.get();
}

pool::Descriptor registerObject(handles::ProjObject object, PJ_CONTEXT *context)
{
    if (!object)
        return {};
    PoolState &state = poolState();
    WriteLock lock(state.objectLock);
    const ObjectId id{++state.counter};
    state.objects[keyOf(id, context)] = std::move(object);
    return pool::Descriptor(id);
}

// Drops the copies in all contexts at once, so the identifier must not be in use on another
// thread. An unknown or already freed identifier erases nothing.
void freeIdentifier(ObjectId id)
{
    if (!poolAlive())
        return;
    PoolState &state = poolState();
    WriteLock lock(state.objectLock);
    auto it = state.objects.lower_bound({id, 0});
    while (it != state.objects.end() && it->first.first == id)
        it = state.objects.erase(it);
}

// The calling thread's context and its copy of the object.
struct Bound
{
    PJ_CONTEXT *context;
    // Null when the identifier is unknown or its clone failed, so callers test it before use.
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
Bound bind(ObjectId id)
{
    PJ_CONTEXT *context = threadContext();
    PJ *object = objectFor(id, context);
    clearError(object);
    return {context, object};
}

// Copies the text at once, since PROJ keeps ownership of the strings passed here.
QString fromProj(const char *text) { return text ? QString::fromUtf8(text) : QString(); }

// The same value PROJ gives for a coordinate it cannot transform, so callers meet one kind of
// failed point.
QPointF failedPoint() { return {HUGE_VAL, HUGE_VAL}; }

// --- stage transforms ----------------------------------------------------------

struct StageFactors
{
    // Multipliers for x and y before, between and after the stages; 1.0 marks a step as neutral.
    double in = 1.0;
    double middle = 1.0;
    double out = 1.0;
};

// PROJ 9.1 answers "does this side use radians" through proj_angular_input/output.
StageFactors stageFactors(PJ *first, PJ *second, PJ_DIRECTION direction)
{
    StageFactors f;
    // Callers pass degrees: 90 becomes about 1.5708 before a stage that wants radians.
    if (proj_angular_input(first, direction))
        f.in = kDegToRad;
    // Only a mismatch between the stages needs a factor. If the first gives radians and the second
    // does not take them, it is 57.2958; in the opposite case 0.0174533; if both or neither use
    // radians, it stays 1.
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

struct BoundStages
{
    PJ *first;
    PJ *second;
    PJ_DIRECTION direction;
    StageFactors factors;
};

// Both stages in this thread's context, the first one's error number
// cleared; nothing when either id is unknown.
std::optional<BoundStages> bindStages(const pool::Stages &ids, PJ_DIRECTION direction)
{
    PJ_CONTEXT *context = threadContext();
    PJ *first = objectFor(ids.first, context);
    // With equal identifiers both pointers name one object, so the outer factors describe its two
    // sides. The middle factor may then differ from 1, but single-stage transforms ignore it.
    PJ *second = ids.first != ids.second ? objectFor(ids.second, context) : first;
    if (!first || !second)
        return std::nullopt;
    const BoundStages s{first, second, direction, stageFactors(first, second, direction)};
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
inline PJ_COORD transformStaged(const BoundStages &s, PJ_COORD c)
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

// Runs until the cursor has no next item. If setItem refuses a coordinate, the walk stops there
// and the result is false.
template <bool ScaleIn, bool TwoStages, bool ScaleMiddle, bool ScaleOut>
bool walkCursor(const BoundStages &s, CoordCursor &cursor)
{
    while (cursor.moveNext()) {
        if (!cursor.setItem(transformStaged<ScaleIn, TwoStages, ScaleMiddle, ScaleOut>(s, cursor.item())))
            return false;
    }
    return true;
}

using CursorWalk = bool (*)(const BoundStages &, CoordCursor &);

template <int Index>
constexpr CursorWalk cursorWalkAt()
{
    // Bits from high to low: scale in, second stage, scale between, scale out. Index 13 = 8 + 4 +
    // 1 is a two-stage walk scaled at both ends but not between. procedureIndex builds the same
    // layout, so the two must change together.
    return &walkCursor<(Index & 8) != 0, (Index & 4) != 0, (Index & 2) != 0, (Index & 1) != 0>;
}

template <int... Indices>
constexpr std::array<CursorWalk, sizeof...(Indices)> cursorWalks(std::integer_sequence<int, Indices...>)
{
    return {cursorWalkAt<Indices>()...};
}

// The procedure of a call is chosen once, by four facts.
constexpr auto kCursorWalks = cursorWalks(std::make_integer_sequence<int, 16>{});

int procedureIndex(const BoundStages &s, bool twoStages)
{
    // Exact comparison works because the factors are assigned from constants, not computed. Two
    // stages with only the input scaled give 8 | 4 = 12.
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
    // Moving onto itself would otherwise free the object and keep its dead identifier.
    if (this != &other) {
        free();
        m_id = std::exchange(other.m_id, ObjectId::None);
    }
    return *this;
}

void Descriptor::free()
{
    // m_id is not cleared here; operator= overwrites it right after. A second call finds no
    // entries, as numbers are not reused.
    if (m_id != ObjectId::None)
        freeIdentifier(m_id);
}

void removeDescriptor(ObjectId d) { freeIdentifier(d); }

Descriptor create(const QString &definition)
{
    // The object must be registered under the context it was made in, because its key contains
    // that address.
    PJ_CONTEXT *context = threadContext();
    return registerObject(handles::ProjObject(proj_create(context, definition.toUtf8().constData())), context);
}

Descriptor createTransform(const QString &from, const QString &to)
{
    PJ_CONTEXT *context = threadContext();
    return registerObject(
        handles::ProjObject(proj_create_crs_to_crs(context, from.toUtf8().constData(), to.toUtf8().constData(), nullptr)),
        context);
}

Descriptor forVisualization(ObjectId d)
{
    const Bound b = bind(d);
    if (!b.object)
        return {};
    // Gives a new object under its own identifier, with easting or longitude as the first axis; d
    // itself is unchanged.
    return registerObject(handles::ProjObject(proj_normalize_for_visualization(b.context, b.object)), b.context);
}

QString asProjString(ObjectId d, PJ_PROJ_STRING_TYPE type)
{
    const Bound b = bind(d);
    if (!b.object)
        return {};
    return fromProj(proj_as_proj_string(b.context, b.object, type, nullptr));
}

QString asWKT(ObjectId d, PJ_WKT_TYPE type)
{
    const Bound b = bind(d);
    if (!b.object)
        return {};
    return fromProj(proj_as_wkt(b.context, b.object, type, nullptr));
}

PJ_TYPE type(ObjectId d)
{
    const Bound b = bind(d);
    if (!b.object)
        return PJ_TYPE_UNKNOWN;
    return proj_get_type(b.object);
}

QString name(ObjectId d)
{
    const Bound b = bind(d);
    if (!b.object)
        return {};
    return fromProj(proj_get_name(b.object));
}

QRectF useArea(ObjectId d)
{
    const Bound b = bind(d);
    if (!b.object)
        return QRectF(0, 0, 0, 0);
    double west = 0, south = 0, east = 0, north = 0;
    if (!proj_get_area_of_use(b.context, b.object, &west, &south, &east, &north, nullptr))
        return QRectF(0, 0, 0, 0);
    // West 30, south 50, east 40, north 60 becomes (30, 50, 10, 10).
    return QRectF(west, south, east - west, north - south);
}

int epsg(ObjectId d, const QString &authority, const concurrent::ProgressHandler *progress)
{
    const Bound b = bind(d);
    if (!b.object)
        return kEpsgNotFound;
    const QByteArray auth = authority.toLocal8Bit();
    // A null authority makes PROJ search all of them. No confidence values are requested, so the
    // loop takes the first candidate that has a code, however close the match.
    const handles::ProjObjectList candidates(
        proj_identify(b.context, b.object, auth.isEmpty() ? nullptr : auth.constData(), nullptr, nullptr));
    const int count = candidates ? proj_list_get_count(candidates.get()) : 0;
    for (int i = 0; i < count; ++i) {
        // Cancellation is noticed between candidates, not during proj_identify. The return value
        // is the same as for no match; the error number set here is what lets lastError() tell
        // them apart.
        if (progress && progress->isCanceled()) {
            proj_errno_set(b.object, kEpsgAborted);
            return kEpsgNotFound;
        }
        const handles::ProjObject candidate(proj_list_get(b.context, candidates.get(), i));
        if (!candidate)
            continue;
        if (const char *code = proj_get_id_code(candidate.get(), 0))
            return std::atoi(code);
    }
    // An error that PROJ reported itself is kept in preference to our own number.
    if (proj_context_errno(b.context) == 0)
        proj_errno_set(b.object, kEpsgNotFound);
    return kEpsgNotFound;
}

QHash<QString, QVariant> projInfo(ObjectId d)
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

bool isEquivalentTo(ObjectId a, ObjectId b, PJ_COMPARISON_CRITERION criterion)
{
    // Answered without looking the objects up, so an identifier equals itself even after it was
    // freed.
    if (a == b)
        return true;
    PJ_CONTEXT *context = threadContext();
    PJ *first = objectFor(a, context);
    PJ *second = objectFor(b, context);
    if (!first || !second)
        return false;
    clearError(first);
    return proj_is_equivalent_to(first, second, criterion) != 0;
}

bool isRadian(ObjectId d, Side side, PJ_DIRECTION direction)
{
    const Bound b = bind(d);
    if (!b.object)
        return false;
    const int radian = side == Side::Input ? proj_angular_input(b.object, direction) : proj_angular_output(b.object, direction);
    return radian != 0;
}

QPointF transform(ObjectId d, PJ_DIRECTION direction, const QPointF &p)
{
    const Bound b = bind(d);
    if (!b.object)
        return failedPoint();
    // No angle scaling here, unlike the Stages overloads: input and output are in the units PROJ
    // uses for this object.
    const PJ_COORD c = proj_trans(b.object, direction, proj_coord(p.x(), p.y(), 0, 0));
    return {c.xy.x, c.xy.y};
}

bool transform(ObjectId d, PJ_DIRECTION direction, QPointF *points, unsigned long long count)
{
    const Bound b = bind(d);
    // Nothing to do counts as success even when the object is unknown.
    if (!b.object)
        return count == 0;
    int recorded = 0;
    for (unsigned long long i = 0; i < count; ++i) {
        QPointF &p = points[i];
        const PJ_COORD c = proj_trans(b.object, direction, proj_coord(p.x(), p.y(), 0, 0));
        p.setX(c.xy.x);
        p.setY(c.xy.y);
        // A bad point does not stop the loop, and the rest are still converted in place. The first
        // nonzero error number found with such a point is kept and makes the result false.
        if (recorded == 0 && utils::isIncorrect(p))
            recorded = proj_context_errno(b.context);
    }
    return recorded == 0;
}

QPointF transform(const Stages &stages, PJ_DIRECTION direction, const QPointF &p)
{
    const bool twoStages = stages.first != stages.second;
    const std::optional<BoundStages> bound = bindStages(stages, direction);
    if (!bound)
        return failedPoint();
    const BoundStages &s = *bound;
    PJ_COORD c = proj_coord(p.x(), p.y(), 0, 0);
    // The same steps as transformStaged, but with neutral factors multiplied in as 1.0, since
    // there is only one point to convert.
    scale(c, s.factors.in);
    c = proj_trans(s.first, s.direction, c);
    if (twoStages) {
        scale(c, s.factors.middle);
        c = proj_trans(s.second, s.direction, c);
    }
    scale(c, s.factors.out);
    return {c.xy.x, c.xy.y};
}

bool transform(const Stages &stages, PJ_DIRECTION direction, CoordCursor &cursor)
{
    // Tested before binding, so a cursor already at its end succeeds even with unknown
    // identifiers.
    if (cursor.atEnd())
        return true;
    const bool twoStages = stages.first != stages.second;
    const std::optional<BoundStages> bound = bindStages(stages, direction);
    if (!bound)
        return false;
    const BoundStages &s = *bound;
    return kCursorWalks[procedureIndex(s, twoStages)](s, cursor);
}

QString lastError()
{
    PJ_CONTEXT *context = threadContext();
    // The number belongs to this thread's context and is reset by the next bind, so ask on the
    // same thread, right after the failure.
    const int code = proj_context_errno(context);
    switch (code) {
    case kEpsgNotFound: return QStringLiteral("EPSG has not been found");
    case kEpsgAborted: return QStringLiteral("EPSG lookup has been aborted");
    case 0: return {};
    default: break;
    }
    return fromProj(proj_context_errno_string(context, code));
}

QStringList authNames()
{
    QStringList result;
    const handles::ProjStringList names(proj_get_authorities_from_database(threadContext()));
    if (!names)
        return result;
    for (PROJ_STRING_LIST it = names.get(); *it; ++it)
        result.append(QString::fromUtf8(*it));
    return result;
}

QList<QVariant> listProjections(const QString &authority)
{
    // The parameters hold only a pointer to this array, so it must outlive the query, and
    // typesCount has to match its length.
    static const PJ_TYPE kTypes[] = {PJ_TYPE_GEOGRAPHIC_CRS, PJ_TYPE_PROJECTED_CRS};
    PJ_CONTEXT *context = threadContext();
    const handles::ProjCrsListParameters parameters(proj_get_crs_list_parameters_create());
    parameters->types = kTypes;
    parameters->typesCount = 2;
    const QByteArray auth = authority.toLocal8Bit();
    int count = 0;
    const handles::ProjCrsInfoList list(proj_get_crs_info_list_from_database(
        context, authority.isEmpty() ? nullptr : auth.constData(), parameters.get(), &count));
    QList<QVariant> result;
    for (int i = 0; list && i < count; ++i) {
        const PROJ_CRS_INFO *entry = list.get()[i];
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
    return result;
}

QString databasePath() { return fromProj(proj_context_get_database_path(threadContext())); }

bool axisIsSwapped(const QString &definition)
{
    PJ_CONTEXT *context = threadContext();
    // Not registered in the pool: both handles are local and are destroyed on return, the
    // coordinate system before its CRS.
    const handles::ProjObject object(proj_create(context, definition.toUtf8().constData()));
    if (!object)
        return false;
    const handles::ProjObject cs(proj_crs_get_coordinate_system(context, object.get()));
    if (!cs)
        return false;
    const char *direction = nullptr;
    // Only the first axis decides: north first means latitude before longitude, as in EPSG:4326,
    // and gives true. The order of the tests matters, since proj_cs_get_axis_info fills direction
    // before it is read.
    return proj_cs_get_axis_count(context, cs.get()) > 0
        && proj_cs_get_axis_info(context, cs.get(), 0, nullptr, nullptr, &direction, nullptr, nullptr, nullptr, nullptr)
        && direction && QString::fromUtf8(direction).compare(QLatin1String("north"), Qt::CaseInsensitive) == 0;
}

// Must not run while another thread is inside a pool call, since bound pointers are used without a
// lock. Afterwards old identifiers find no object, and a thread that calls again gets a new
// context.
void shutdown() { poolState().destroyAll(); }

} // namespace pool
} // namespace norvia::cs
