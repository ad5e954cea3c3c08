#pragma once
// A data catalog as scripts see it: the application's, watched (it reads
// as empty once the catalog is gone), or one of the script's own. Every
// wrapper of a catalog shares its one notifier of the catalog's changes,
// which lives as long as the catalog.

#include <norvia/dp/DataCatalog.h>

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace norvia::dp {
class DatabaseSource;
}

namespace norvia::python::core::dp {

// The catalog's changes with plain arguments. Cosmetic tables are never
// reported. updated() carries {"name": the object's name (when the change
// concerns one), "operation": "removed", "added", "nameChanged" or
// "selectionChanged"} and comes for changes of objects and of
// the selection; changes of the data sources give dataSourcesUpdated().
class ShadowDataCatalogNotifier : public QObject
{
    Q_OBJECT
public:
    // The catalog's notifier, made the first time (a child of the catalog); null for none.
    static ShadowDataCatalogNotifier *of(norvia::dp::DataCatalog *catalog);

    // What updated() carries for the reason; empty when it gives none.
    static QJsonObject describe(const norvia::dp::CatalogUpdateReason &reason);

private:
    explicit ShadowDataCatalogNotifier(norvia::dp::DataCatalog *catalog);

signals:
    void updated(const QJsonObject &change);
    void added(const QString &name);
    void removed(const QString &name);
    void dataSourcesUpdated();
};

class ShadowDataCatalog
{
public:
    // Not owned; may be null.
    explicit ShadowDataCatalog(norvia::dp::DataCatalog *catalog);
    // A catalog of its own.
    ShadowDataCatalog();

    // The catalog's add; the inner-object message when the catalog is gone.
    void add(const norvia::dp::DataObjectPtr &object);
    bool exists(const norvia::dp::DataObjectPtr &object) const;
    // The selection table is not the catalog's: removing it clears the selection.
    void remove(const norvia::dp::DataObjectPtr &object);
    // The catalog's objects without hidden ones, plus the selection table when there is one.
    int count() const;
    // The catalog's objects, followed by the selection table when there is one.
    QList<norvia::dp::DataObjectPtr> dataObjects() const;
    // The application's selection as a table; null without a selection (or
    // for a catalog that knows none).
    norvia::dp::TablePtr selectionTable() const;

    // The catalog's database sources, in its order.
    QList<std::shared_ptr<norvia::dp::DatabaseSource>> getDbSources() const;
    // Those whose provider takes exported tables.
    QList<std::shared_ptr<norvia::dp::DatabaseSource>> getDbSourcesDest() const;
    // The first of those with this connection name (exact); null for none.
    std::shared_ptr<norvia::dp::DatabaseSource> getDbSource(const QString &name) const;
    QStringList getDbSourceDestNames() const;
    // "listOwners", "currentSchema", "provider", "db_name", "host", "user",
    // "port" of that source (never its password); empty for an unknown name.
    QVariantMap getDbSourceMap(const QString &key) const;
    norvia::dp::DataCatalog *inner() const { return m_catalog; }
    // Null once the catalog is gone.
    ShadowDataCatalogNotifier *notifier() const { return m_notifier; }

private:
    norvia::dp::DataCatalog &alive() const;

    std::shared_ptr<norvia::dp::DataCatalog> m_owned;
    QPointer<norvia::dp::DataCatalog> m_catalog;
    QPointer<ShadowDataCatalogNotifier> m_notifier;
};

} // namespace norvia::python::core::dp
