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

#include <utility>

namespace norvia::concurrent {
class ProgressHandler;
}

namespace norvia::cs {

class CoordCursor;

namespace pool {

// Owns one identifier of the pool; 0 means "no object". Destroying frees
// the identifier's objects in every context; moving leaves 0 behind.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(unsigned long long id) : m_id(id) {}
    ~Descriptor() { free(); }
    Descriptor(Descriptor &&other) noexcept : m_id(std::exchange(other.m_id, 0)) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    unsigned long long id() const { return m_id; }
    operator unsigned long long() const { return m_id; }

    // Destroys the objects; the value stays, freeing again finds nothing.
    void free();

private:
    unsigned long long m_id = 0;
};

// Creation; a failure gives descriptor 0 and lastError() tells why.
Descriptor create(const QString &definition);
Descriptor createTransform(const QString &from, const QString &to);
// A copy with the axis order of GIS software (longitude first).
Descriptor forVisualization(unsigned long long d);

QString asProjString(unsigned long long d, int type);
QString asWKT(unsigned long long d, int type);
int type(unsigned long long d);
QString name(unsigned long long d);
// In degrees; four zeros when PROJ knows none.
QRectF useArea(unsigned long long d);
// The first identification code of the authority, or -2.
int epsg(unsigned long long d, const QString &authority, const concurrent::ProgressHandler *progress);
// "id", "description", "definition", "inverse", "accuracy".
QHash<QString, QVariant> projInfo(unsigned long long d);
bool isEquivalentTo(unsigned long long a, unsigned long long b, int criterion);
// Qt::LeftEdge: does the input use radians; Qt::RightEdge: the output.
bool isRadian(unsigned long long d, Qt::Edge edge, int direction);

// direction: 1 forward, -1 inverse.
QPointF transform(unsigned long long d, int direction, const QPointF &p);
// In place; false when a point could not be transformed.
bool transform(unsigned long long d, int direction, QPointF *points, unsigned long long count);
// Through two operations, first then second; equal identifiers apply one.
QPointF transform(const std::pair<unsigned long long, unsigned long long> &stages, int direction, const QPointF &p);
bool transform(const std::pair<unsigned long long, unsigned long long> &stages, int direction, CoordCursor &cursor);

// The error of the calling thread's context; the pool's own numbers are
// -1 (lookup aborted), -2 (EPSG not found) and -3 (invalid edge).
QString lastError();

QStringList authNames();
// One hash per geographic or projected system of the database (all
// authorities when empty), with the projection info keys.
QList<QVariant> listProjections(const QString &authority);
QString databasePath();
// Whether the first axis of the definition points north.
bool axisIsSwapped(const QString &definition);

void removeDescriptor(unsigned long long d);
// Destroys every object and context; identifiers issued before are gone.
void shutdown();

} // namespace pool

// level > 0 silences the PROJ log bridge; otherwise NORVIA_PROJ_LOG_DISABLED decides again.
void setProjLogLevel(int level);
bool hasProjLog();

} // namespace norvia::cs
