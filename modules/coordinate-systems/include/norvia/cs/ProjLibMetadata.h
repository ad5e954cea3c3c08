#pragma once
// Questions to PROJ's database about systems named by authority and code.

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

namespace norvia::concurrent {
class ProgressHandler;
}

namespace norvia::cs {

class ProjLibMetadata
{
public:
    static const QString EPSG;
    static const QString ESRI;
    static const QString WKT;
    static const QString PROJ;

    struct ProjectionCatalogItem
    {
        QString id;
        QString name;
        QRectF bounds;
        bool deprecated = false;
        // 1 projected, 2 geographic, 0 any other.
        int kind = 0;
    };
    // Group (area) name to its systems, in the database's order.
    using ProjectionCatalog = QMap<QString, QList<ProjectionCatalogItem>>;

    static QStringList authNames();
    // These four throw ProjException for a code the database does not know.
    static QString projStringForCrs(int code, const QString &authority);
    static QString nameCrs(int code, const QString &authority);
    static QString wktStringForCrs(int code, const QString &authority);
    static QRectF rectWgs84ForCrs(int code, const QString &authority);
    // -2 when nothing is found or the handler is cancelled.
    static int epsgForProjString(const std::shared_ptr<concurrent::ProgressHandler> &progress,
                                 const QString &projString);
    static int epsgForProjString(const QString &projString);
    static QString transform_definition(const QString &from, QString to);
    static ProjectionCatalog listProjections(const QString &authority);
};

} // namespace norvia::cs
