#pragma once
// Layers of database tables and of TAB files linked to a database table.
// Each feature draws with the style its row keeps in the table's first style
// column: a style value, or the MapBasic clause databases store as text
// (read through the style service); a row without one, or a table without
// the column, draws with the layer's default style. A style override of the
// layer wins over both.

#include <norvia/render/OverridenStyleTableLayer.h>

#include <QHash>
#include <QMutex>

namespace norvia::dp {
class DatabaseObject;
class LinkedObject;
} // namespace norvia::dp

namespace norvia::render {

class StyleColumnProvider : public OverridenFeatureStyleProvider
{
public:
    // The table is not owned: the layer that holds the provider holds it.
    explicit StyleColumnProvider(const dp::Table *table) : m_table(table) {}

    QStringList requiredAttributes() const override;

protected:
    StylePtr featureStyle(const dp::FeaturePtr &feature, const MapContext &ctx) const override;

private:
    StylePtr styleOfClause(const QString &clause) const;

    const dp::Table *m_table;
    // Rows repeat few clauses; drawing threads share the parsed styles.
    mutable QMutex m_mutex;
    mutable QHash<QString, StylePtr> m_clauses;
};

class DatabaseFeatureLayer : public OverridenStyleTableLayer
{
    Q_OBJECT
public:
    // `table` is what the map shows (maybe an editing wrapper), `object` the
    // database's own object behind it.
    DatabaseFeatureLayer(const std::shared_ptr<dp::Table> &table, const std::shared_ptr<dp::DatabaseObject> &object,
                         QObject *parent = nullptr);
    ~DatabaseFeatureLayer() override;

    // Copies share the style provider.
    DatabaseFeatureLayer *clone() const override;
    const std::shared_ptr<dp::DatabaseObject> &databaseObject() const { return m_object; }

protected:
    DatabaseFeatureLayer(const DatabaseFeatureLayer &other);
    // For kinds of layer whose object is no database object.
    DatabaseFeatureLayer(const std::shared_ptr<dp::Table> &table, QObject *parent);
    const FeatureStyleProvider *featureStyleProvider_impl(const MapContext &ctx) const override;

private:
    std::shared_ptr<dp::DatabaseObject> m_object;
    std::shared_ptr<const StyleColumnProvider> m_styleProvider;
};

// The layer of a TAB file linked to a database table: it draws the local
// copy the linked object reads from, with the styles the copy keeps.
class LinkedFeatureLayer : public DatabaseFeatureLayer
{
    Q_OBJECT
public:
    LinkedFeatureLayer(const std::shared_ptr<dp::Table> &table, const std::shared_ptr<dp::LinkedObject> &object,
                       QObject *parent = nullptr);
    ~LinkedFeatureLayer() override;

    LinkedFeatureLayer *clone() const override;
    const std::shared_ptr<dp::LinkedObject> &linkedObject() const { return m_linked; }

protected:
    LinkedFeatureLayer(const LinkedFeatureLayer &other);

private:
    std::shared_ptr<dp::LinkedObject> m_linked;
};

} // namespace norvia::render
