/*
 * Answers questions about CRS definitions through the PROJ object pool: their PROJ and WKT texts,
 * names, areas, EPSG codes and listings by authority. A query by code makes a pool object, reads
 * from it by its id and turns a failed creation into ProjException. Callers get Qt values and
 * plain numbers, not pool identifiers.
 */
#include "norvia/cs/ProjLibMetadata.h"

#include "norvia/cs/CoordSystemUtils.h"
#include "norvia/cs/Exceptions.h"
#include "norvia/cs/ProjPool.h"

#include <norvia/Logger.h>
#include <norvia/concurrent/ProgressHandler.h>

#include <proj.h>

#include <QCoreApplication>

#include <functional>

namespace norvia::cs {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("norvia::cs::ProjLibMetadata", text); }

// The object of "authority:code"; throws ProjException with the message.
template <typename Result>
Result queryCrs(int code, const QString &authority, const QString &message,
                const std::function<Result(pool::ObjectId)> &query)
{
    // Code 4326 with "EPSG" becomes "EPSG:4326". The descriptor stays in scope until the query
    // returns, so a query must hand back values and not the id.
    pool::Descriptor d = pool::create(QStringLiteral("%1:%2").arg(authority).arg(code));
    if (!d)
        throw ProjException(message);
    return query(d.id());
}

// 2 is geographic and 1 projected; other types, a compound CRS for example, are logged and give 0.
int kindOf(int type)
{
    switch (type) {
    case PJ_TYPE_GEOGRAPHIC_CRS:
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
        return 2;
    case PJ_TYPE_PROJECTED_CRS:
        return 1;
    default:
        LOG_ERROR().noquote() << tr("Неподдерживаемый тип %1").arg(type);
        return 0;
    }
}

} // namespace

const QString ProjLibMetadata::EPSG = QStringLiteral("EPSG");
const QString ProjLibMetadata::ESRI = QStringLiteral("ESRI");
const QString ProjLibMetadata::WKT = QStringLiteral("WKT");
const QString ProjLibMetadata::PROJ = QStringLiteral("PROJ");

QStringList ProjLibMetadata::authNames() { return pool::authNames(); }

QString ProjLibMetadata::projStringForCrs(int code, const QString &authority)
{
    // arg() fills the lowest marker first, so the code lands in %1 and the authority in %2, giving
    // "EPSG=4326" at the end.
    return queryCrs<QString>(code, authority, tr("Запрос proj строки для %2=%1").arg(code).arg(authority),
                             [](pool::ObjectId d) {
                                 // Only a projected CRS loses "+type=crs"; a geographic one keeps
                                 // it. epsgForProjString adds the flag again before it looks such
                                 // a text up.
                                 QString text = pool::asProjString(d, PJ_PROJ_4);
                                 if (pool::type(d) == PJ_TYPE_PROJECTED_CRS)
                                     text.remove(QLatin1String("+type=crs"));
                                 // PROJ compares objects made from PROJ strings by their text,
                                 // blanks included.
                                 return text.simplified();
                             });
}

QString ProjLibMetadata::nameCrs(int code, const QString &authority)
{
    return queryCrs<QString>(code, authority, tr("Запрос имени для %2=%1").arg(code).arg(authority),
                             [](pool::ObjectId d) { return pool::name(d); });
}

QString ProjLibMetadata::wktStringForCrs(int code, const QString &authority)
{
    const QString message =
        tr("Запрос %1 строки для %2=%0").replace(QLatin1String("%0"), QString::number(code)).arg(QStringLiteral("wkt"), authority);
    return queryCrs<QString>(code, authority, message,
                             [](pool::ObjectId d) { return pool::asWKT(d, PJ_WKT2_2015_SIMPLIFIED); });
}

QRectF ProjLibMetadata::rectWgs84ForCrs(int code, const QString &authority)
{
    // x is longitude and y latitude, in degrees. When PROJ knows no area of use, the pool gives
    // the zero rectangle.
    return queryCrs<QRectF>(code, authority,
                            tr("Запрос ограничивающего прямоугольника для %2=%1").arg(code).arg(authority),
                            [](pool::ObjectId d) { return pool::useArea(d); });
}

// -2 stands for cancellation before the start, for cancellation inside pool::epsg and for no
// match, so the number alone does not tell them apart. With a null progress the search cannot be
// cancelled.
int ProjLibMetadata::epsgForProjString(const std::shared_ptr<concurrent::ProgressHandler> &progress,
                                       const QString &projString)
{
    if (progress && progress->isCanceled())
        return -2;
    // Without "+type=crs" PROJ makes an operation, which it cannot identify.
    const QString crs = projString.contains(QLatin1String("+type=crs")) ? projString
                                                                         : projString + QStringLiteral(" +type=crs");
    pool::Descriptor d = pool::create(crs);
    if (!d)
        throw ProjException(tr("Ошибка при инициализации проекции %1").arg(projString));
    return pool::epsg(d.id(), EPSG, progress.get());
}

int ProjLibMetadata::epsgForProjString(const QString &projString) { return epsgForProjString(nullptr, projString); }

QString ProjLibMetadata::transform_definition(const QString &from, QString to)
{
    // lastError() reads the error of this thread's context, so it has to be asked before another
    // pool operation resets it.
    pool::Descriptor d = pool::createTransform(from, to);
    if (!d)
        throw CoordSystemException(tr("Не могу создать объект трансформации. %1").arg(pool::lastError()));
    return info::transformValue(pool::projInfo(d.id()), info::Definition).toString();
}

ProjLibMetadata::ProjectionCatalog ProjLibMetadata::listProjections(const QString &authority)
{
    // An authority without entries throws, with an empty message, instead of giving an empty
    // catalogue.
    const QList<QVariant> entries = pool::listProjections(authority);
    if (entries.isEmpty())
        throw ProjException(QString());
    ProjectionCatalog catalog;
    for (const QVariant &entry : entries) {
        const QHash<QString, QVariant> hash = entry.toHash();
        ProjectionCatalogItem item;
        item.id = QStringLiteral("%1:%2").arg(info::projectionValue(hash, info::Authority).toString(),
                                              info::projectionValue(hash, info::ObjCode).toString());
        item.name = info::projectionValue(hash, info::ObjName).toString();
        item.deprecated = info::projectionValue(hash, info::Deprecated).toBool();
        item.kind = kindOf(info::projectionValue(hash, info::ObjType).toInt());
        const QVariant bbox = info::projectionValue(hash, info::Bbox);
        // Without a bounding box the item keeps the bounds it was constructed with.
        if (bbox.isValid())
            item.bounds = bbox.toRectF();
        // The key is the area name, so CRSs that share an area gather in one list, in the order
        // the pool gave them.
        catalog[info::projectionValue(hash, info::Area).toString()].append(item);
    }
    LOG_DEBUG().noquote() << QStringLiteral("Категорий=%1, Всего проекций=%2").arg(catalog.size()).arg(entries.size());
    return catalog;
}

} // namespace norvia::cs
