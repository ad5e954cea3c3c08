#pragma once
// How scripts open data objects from JSON definitions ({"src": path,
// "dataobject": name, "provider": id}), list the providers and pick the SQL
// dialect. What it opens joins the default catalog, when one is set.

#include <norvia/dp/DataObject.h>

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace norvia {
class Core;
namespace dp {
class DataCatalog;
}
} // namespace norvia

namespace norvia::python::core {

class ShadowIO
{
public:
    explicit ShadowIO(Core *core);

    // std::runtime_error "DataCatalog is not empty." while a set one lives.
    void setDefaultCatalog(norvia::dp::DataCatalog *catalog);
    // Empty when nothing was opened. Without a "provider" the one the
    // framework picks is asked, then, when it opens nothing, each other.
    std::shared_ptr<norvia::dp::DataObject> open(QJsonObject definition, bool ignoreNonRegisterRaster = false);
    std::shared_ptr<norvia::dp::DataObject> openfile(const QString &filepath, const QString &dataobject = {},
                                             const QString &provider = {});
    // A new table: {"src": path, "provider": id, "schema": {"properties":
    // [[name, type], ...], "coordsystem": a CoordSys clause or "epsg:N"}}; a
    // type is a meta-type name with its length and precision ("QString:20",
    // "double:12.3"). Refused before anything is written when the default
    // catalog holds the table already or the file exists.
    std::shared_ptr<norvia::dp::DataObject> create(const QJsonObject &definition);
    // The names of the objects of the source the definition opens (into no
    // catalog of the script's).
    QStringList read_contents(const QJsonObject &definition);
    QStringList providers() const;
    QMap<QString, QString> providersInfo() const;
    QString currentSqlDialect() const { return QStringLiteral("sqlite"); }

    static int sqlQueryDialect() { return 1; }
    static int sqlDialectForName(const QString &name);

private:
    std::shared_ptr<norvia::dp::DataObject> openWith(const QJsonObject &definition, bool ignoreNonRegisterRaster);

    QPointer<Core> m_core;
    QPointer<norvia::dp::DataCatalog> m_catalog;
};

} // namespace norvia::python::core

// The running application's Core for vantro.core(); null without one.
extern "C" void *norvia_pendrel_core();
