#pragma once
// What the TAB header parser needs of a MAP file: the coordinate system of
// its header, its bounds and its integer grid. Read from the header block alone.

#include <norvia/cs/CoordSystem.h>
#include <norvia/geometry/StoreGrid.h>

#include <QRectF>
#include <QString>

#include <memory>

namespace norvia {

struct MapHeaderSummary
{
    cs::CoordSystemPtr coordSystem;
    QRectF rect;
    std::shared_ptr<const geometry::StoreGrid> storeGrid;
};

// Throws std::logic_error when the file is missing or holds no MAP header.
MapHeaderSummary readMapHeaderSummary(const QString &path);

} // namespace norvia
