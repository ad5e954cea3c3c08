/*
 * Turns the first block of a MAP file into a rectangle in coordinates, a store grid and a
 * coordinate system. All three come from one header block, so a file that does not open or read
 * throws before anything is built. The system is made by writing the projection as a CoordSys
 * clause and letting the default factory parse that text.
 */
#include "MapHeaderSummary.h"

#include <norvia/cs/ClauseParts.h>
#include <norvia/cs/MapHeaderOrvexConverter.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/map/MapProjInfo.h>
#include <norvia/map/MapStoreGrid.h>
#include <norvia/mimap/HeaderBlock.h>
#include <norvia/utils/Paths.h>

#include <QCoreApplication>
#include <QFile>

#include <cpl_error.h>

#include <algorithm>
#include <stdexcept>

namespace norvia {

namespace {

// Converts two opposite corners; normalized() reorders them, as a reversed axis would give a
// negative width or height.
QRectF toRect(const mimap::HeaderBlock &header, const mimap::Bounds<int> &b)
{
    mimap::Point2D<double> a;
    mimap::Point2D<double> c;
    header.int2Orvex({b.xmin, b.ymin}, a);
    header.int2Orvex({b.xmax, b.ymax}, c);
    return QRectF(QPointF(a.x, a.y), QPointF(c.x, c.y)).normalized();
}

} // namespace

MapHeaderSummary readMapHeaderSummary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error(
            utils::pathOpenError(QCoreApplication::translate("QObject", "Не могу открыть файл '%1'%2"), path, QStringLiteral(". "))
                .toStdString());
    mimap::HeaderBlock header(QIODevice::ReadOnly);
    if (header.readFromFile(file, 0, mimap::HeaderBlock::Size) != 0) {
        // The text is copied first because CPLErrorReset clears it, and the reset keeps this error
        // from being reported for a later call.
        const QString reason = QString::fromUtf8(CPLGetLastErrorMsg());
        CPLErrorReset();
        throw std::logic_error(
            QCoreApplication::translate("QObject", "Файл '%1' не читается как файл MAP: %2").arg(path, reason).toStdString());
    }

    MapHeaderSummary summary;
    summary.rect = toRect(header, header.bounds);
    // The engine's own grid: reversed axes by the origin quadrant (0 as 3), decimal snapping.
    summary.storeGrid = std::make_shared<map::MapStoreGrid>(&header);

    // Without a factory coordSystem stays null, while the rectangle and the grid are still
    // returned.
    if (const auto factory = cs::OrvexFactory::defaultOrvexFactory()) {
        const cs::TABProjInfo_t info = map::toCsProjInfo(header.proj);
        QString clause = QStringLiteral("CoordSys ") + cs::MapHeaderOrvexConverter().tabProjInfoToString(info);
        // A plane system has no catalogue bounds: the grid's range is its extent.
        if (info.nProjId == 0)
            clause += cs::boundsClause(toRect(header, {-1000000000, -1000000000, 1000000000, 1000000000}));
        summary.coordSystem = factory->createFromPrj(clause);
    }
    return summary;
}

} // namespace norvia
