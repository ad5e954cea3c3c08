#pragma once
// The map layer of a SQLite table. A table with a style column draws each
// feature with the style stored in its row (the first style column decides);
// a row without one, or a table without the column, draws with the layer's
// default style. A style override of the layer wins over both.

#include <norvia/render/OverridenStyleTableLayer.h>

namespace norvia {

class SqliteFeatureStyleProvider : public render::OverridenFeatureStyleProvider
{
public:
    // The table is not owned: the layer that holds the provider holds it.
    explicit SqliteFeatureStyleProvider(const dp::Table *table) : m_table(table) {}

    // Every style column of the table, in schema order.
    QStringList requiredAttributes() const override;

protected:
    render::StylePtr featureStyle(const dp::FeaturePtr &feature, const render::MapContext &ctx) const override;

private:
    const dp::Table *m_table;
};

class SqliteTableLayer : public render::OverridenStyleTableLayer
{
    Q_OBJECT
public:
    explicit SqliteTableLayer(const std::shared_ptr<dp::Table> &table, QObject *parent = nullptr);
    ~SqliteTableLayer() override;

    // Copies share the style provider.
    SqliteTableLayer *clone() const override;

protected:
    SqliteTableLayer(const SqliteTableLayer &other);
    const render::FeatureStyleProvider *featureStyleProvider_impl(const render::MapContext &ctx) const override;

private:
    std::shared_ptr<const SqliteFeatureStyleProvider> m_styleProvider;
};

} // namespace norvia
