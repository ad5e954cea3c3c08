/*
 * Serves a small in-memory database, so database code can be tested without a server. The provider
 * offers two fixed connections and counts the sources it opens; a source lists two tables and
 * builds a table for the name it is asked for. Row texts are derived from the table name, which
 * lets a test tell from a row which table it came from. Nothing is shared between opened tables:
 * opening a name again gives a new object with its own rows.
 */
#include <norvia/testing/TestDatabaseProvider.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/dp/Query.h>

namespace norvia::testing {

namespace {

class MemoryDatabaseTable : public dp::EditableTable,
                            public dp::TableImpl<MemoryDatabaseTable, dp::QuerySelectAll, dp::QuerySelectById>
{
public:
    MemoryDatabaseTable(std::shared_ptr<dp::DataSource> source, QString name)
        : dp::EditableTable(std::move(source)), m_name(std::move(name)),
          m_schema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("name", QMetaType::QString, 30))})
    {
        // Makes two rows with ids 0 and 1; for the table roads their names are "roads 0" and
        // "roads 1". The ids start at 0, unlike those of the SQLite query table.
        for (int i = 0; i < 2; ++i)
            m_rows.append(std::make_shared<dp::Feature>(m_schema, i, QVector<QVariant>{QStringLiteral("%1 %2").arg(m_name).arg(i)}));
    }

    dp::TableSchema tableSchema() const override { return m_schema; }
    dp::DataObjectDefinitionPtr definition() const override { return std::make_shared<dp::NamedObjectDefinition>(m_name); }

    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &range) const
    {
        const utils::PageRange page = range.croppedToSize(quint64(m_rows.size()));
        return std::make_unique<dp::InMemorySequence>(m_rows.mid(int(page.first), int(page.count)));
    }
    dp::CursorPtr select_impl(const dp::QuerySelectById &query, const utils::PageRange &) const
    {
        // Rows come back in table order, not in the order of the requested ids, and an id that no
        // row has adds nothing.
        QVector<dp::FeaturePtr> found;
        for (const auto &row : m_rows)
            if (query.ids().contains(row->id()))
                found.append(row);
        return std::make_unique<dp::InMemorySequence>(found);
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return quint64(m_rows.size()); }
    quint64 count_impl(const dp::QuerySelectById &query) const { return quint64(query.ids().size()); }

protected:
    QString defaultName_impl() const override { return m_name; }
    // Accepts a save without changing the rows and returns an empty id map.
    dp::FeatureIdMap save_impl(const dp::SaveInfo &) override { return {}; }

private:
    QString m_name;
    dp::TableSchema m_schema;
    QVector<dp::FeaturePtr> m_rows;
};

class MemoryDatabaseSource : public dp::DatabaseSource
{
public:
    MemoryDatabaseSource(dp::DataProvider *provider, dp::DataSourceDefinitionPtr definition)
        : dp::DatabaseSource(provider, nullptr), m_definition(std::move(definition))
    {
    }

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    // No statement is written for this source.
    std::shared_ptr<dp::SqlMaker> sqlMaker() const override { return nullptr; }
    QList<dp::DataObjectDefinitionPtr> contents() const override
    {
        return {std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("roads")),
                std::make_shared<dp::NamedObjectDefinition>(QStringLiteral("rivers"))};
    }

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override
    {
        // The name is not checked against contents(): a definition displayed as lakes also opens,
        // with rows "lakes 0" and "lakes 1". A null definition gives null.
        return definition ? std::make_shared<MemoryDatabaseTable>(shared_from_this(), definition->displayName()) : nullptr;
    }

private:
    dp::DataSourceDefinitionPtr m_definition;
};

} // namespace

QList<std::shared_ptr<dp::DatabaseDefinition>> TestDatabaseProvider::knownConnections() const
{
    // The two definitions differ in the database name alone, so code that tells connections apart
    // must compare it too.
    return {std::make_shared<dp::DatabaseDefinition>(QStringLiteral("test"), QStringLiteral("localhost"), 5000,
                                                     QStringLiteral("alpha")),
            std::make_shared<dp::DatabaseDefinition>(QStringLiteral("test"), QStringLiteral("localhost"), 5000,
                                                     QStringLiteral("beta"))};
}

dp::DataSourcePtr TestDatabaseProvider::openDataSource_impl(const dp::DataSourceDefinitionPtr &definition)
{
    if (!std::dynamic_pointer_cast<dp::DatabaseDefinition>(definition))
        return nullptr;
    // Counts accepted definitions, so a rejected one leaves the number unchanged and opening the
    // same definition twice adds two. Driver and host are not examined.
    ++openedSources;
    return std::make_shared<MemoryDatabaseSource>(this, definition);
}

} // namespace norvia::testing
