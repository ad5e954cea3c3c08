#pragma once
// Default bounds of coordinate systems: the clause's own Bounds part, else
// the first matching row of cs_mbr.xml, else a rule by projection kind.

#include "norvia/cs/CoordSystem.h"
#include "norvia/cs/TABProjInfo.h"

#include <QDir>
#include <QReadWriteLock>
#include <QRectF>
#include <QString>

#include <vector>

namespace norvia::cs {

class OrvexRect
{
public:
    static const QRectF DefaultRectLatLon;
    static const QRectF DefaultRectLatLonTorvel;
    static const QRectF DefaultRectNonEarth;

    OrvexRect() = default;
    ~OrvexRect();
    OrvexRect(const OrvexRect &) = delete;
    OrvexRect &operator=(const OrvexRect &) = delete;

    static bool isDefaultRectNonEarth(const QRectF &rect);
    static bool isDefaultRectLatLong(const QRectF &rect);

    void clear();
    // Loaded before other threads look up; a look-up must not overlap a reload.
    bool initFromXML(const QDir &dir);
    bool initFromXML();
    int size() const { return static_cast<int>(m_entries.size()); }

    // The rule by projection kind; cs, when given, projects the world
    // rectangles into its own coordinates.
    static QRectF rectMifalAlgorithm(const QString &clause, const CoordSystem *cs = nullptr);
    // The empty rectangle on failures (logged); never throws but for a null cs.
    QRectF rect(const QString &clause, const CoordSystem *cs = nullptr) const;
    QRectF rect(const CoordSystem *cs) const;
    QRectF rect(const CoordSystemPtr &cs) const { return rect(cs.get()); }

private:
    std::vector<TABProjInfo_t> m_entries;
    mutable QReadWriteLock m_lock;
};

} // namespace norvia::cs
