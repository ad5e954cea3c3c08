#pragma once
// The process-wide pool of PROJ objects. Callers hold descriptors; every
// thread gets a PROJ context of its own on first use (recycled when the
// thread ends) and its own copy of each object it touches.

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <proj.h>

#include <utility>

namespace norvia::concurrent {
class ProgressHandler;
}

namespace norvia::cs {

class CoordCursor;

namespace pool {

// The pool's name of one object, the same in every context; None names nothing.
enum class ObjectId : unsigned long long { None = 0 };

// The side of an operation a question is about.
enum class Side { Input, Output };

// Owns one identifier of the pool. Destroying frees the identifier's objects
// in every context; moving leaves None behind.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(ObjectId id) : m_id(id) {}
    ~Descriptor() { free(); }
    Descriptor(Descriptor &&other) noexcept : m_id(std::exchange(other.m_id, ObjectId::None)) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    ObjectId id() const { return m_id; }
    explicit operator bool() const { return m_id != ObjectId::None; }

    // Destroys the objects; the value stays, freeing again finds nothing.
    void free();

private:
    ObjectId m_id = ObjectId::None;
};

// Two operations applied one after the other; equal identifiers apply one.
struct Stages
{
    ObjectId first = ObjectId::None;
    ObjectId second = ObjectId::None;
};

// Creation; a failure gives an empty descriptor and lastError() tells why.
Descriptor create(const QString &definition);
Descriptor createTransform(const QString &from, const QString &to);
// A copy with the axis order of GIS software (longitude first).
Descriptor forVisualization(ObjectId d);

QString asProjString(ObjectId d, PJ_PROJ_STRING_TYPE type);
QString asWKT(ObjectId d, PJ_WKT_TYPE type);
PJ_TYPE type(ObjectId d);
QString name(ObjectId d);
// In degrees; four zeros when PROJ knows none.
QRectF useArea(ObjectId d);
// The first identification code of the authority, or -2.
int epsg(ObjectId d, const QString &authority, const concurrent::ProgressHandler *progress);
// "id", "description", "definition", "inverse", "accuracy".
QHash<QString, QVariant> projInfo(ObjectId d);
bool isEquivalentTo(ObjectId a, ObjectId b, PJ_COMPARISON_CRITERION criterion);
// Whether the side of the operation, run in the direction, takes or gives radians.
bool isRadian(ObjectId d, Side side, PJ_DIRECTION direction);

QPointF transform(ObjectId d, PJ_DIRECTION direction, const QPointF &p);
// In place; false when a point could not be transformed.
bool transform(ObjectId d, PJ_DIRECTION direction, QPointF *points, unsigned long long count);
QPointF transform(const Stages &stages, PJ_DIRECTION direction, const QPointF &p);
bool transform(const Stages &stages, PJ_DIRECTION direction, CoordCursor &cursor);

// The error of the calling thread's context; the pool's own numbers are
// -1 (lookup aborted) and -2 (EPSG not found).
QString lastError();

QStringList authNames();
// One hash per geographic or projected system of the database (all
// authorities when empty), with the projection info keys.
QList<QVariant> listProjections(const QString &authority);
QString databasePath();
// Whether the first axis of the definition points north.
bool axisIsSwapped(const QString &definition);

void removeDescriptor(ObjectId d);
// Destroys every object and context; identifiers issued before are gone.
void shutdown();

} // namespace pool

// level > 0 silences the PROJ log bridge; otherwise NORVIA_PROJ_LOG_DISABLED decides again.
void setProjLogLevel(int level);
bool hasProjLog();

} // namespace norvia::cs
