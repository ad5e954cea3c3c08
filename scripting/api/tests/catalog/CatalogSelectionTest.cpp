// What a script's catalog lists besides its objects: the application's
// selection as a table of its own, and the open databases that take
// exported tables with their connection parameters.

#include <norvia/core/sql/QueryTable.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/LinkedObject.h>
#include <norvia/dp/SelectionManager.h>
#include <norvia/python/core/dp/ShadowDataCatalog.h>
#include <norvia/testing/SqliteDestination.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

#include <QProcess>

namespace dp = norvia::python::core::dp;

namespace {

// One text column and three rows in a fixed order, so that row ids 1, 2 and 3 are Reims, Sedan and
// Troyes whatever the table is called.
std::shared_ptr<norvia::sql::QueryTable> towns(const QString &name)
{
    const norvia::dp::TableSchema schema(norvia::dp::AttributeList{norvia::dp::AttributeDefinitionPtr(
        new norvia::dp::SimpleAttributeDefinitionImpl(QStringLiteral("name"), QMetaType::QString))});
    auto table = std::make_shared<norvia::sql::QueryTable>(
        name, schema,
        QVector<QVector<QVariant>>{{QStringLiteral("Reims")}, {QStringLiteral("Sedan")}, {QStringLiteral("Troyes")}},
        norvia::sql::DialectQuery{}, QStringList{});
    return table;
}

// The query asks for the one column "name", which is why attribute 0 is the right one. Names come
// in cursor order, and a table without rows gives an empty list.
QStringList namesOf(const norvia::dp::Table &table)
{
    QStringList result;
    norvia::dp::CursorPtr cursor = table.select(norvia::dp::QuerySelectAll({QStringLiteral("name")}));
    while (cursor->moveNext())
        result.append(cursor->item()->getAttribute(0).toString());
    return result;
}

// Fixed answers that come back as listOwners and currentSchema in the connection map.
class Metadata : public norvia::dp::DatabaseMetadata
{
public:
    QStringList listOwners() const override { return {QStringLiteral("GIS"), QStringLiteral("MAPS")}; }
    QString currentSchema() const override { return QStringLiteral("GIS"); }
};

// A database source with only a definition and metadata to offer. It has no SQL maker and opens no
// objects, so it serves for listing sources and reading their connection parameters, not for
// reading data.
class Source : public norvia::dp::DatabaseSource
{
public:
    Source(norvia::dp::DataProvider *provider, std::shared_ptr<norvia::dp::DatabaseDefinition> definition)
        : norvia::dp::DatabaseSource(provider, nullptr), m_definition(std::move(definition))
    {
    }
    norvia::dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    std::shared_ptr<norvia::dp::SqlMaker> sqlMaker() const override { return nullptr; }
    // Points into the source itself, so it is good only as long as the source is.
    const norvia::dp::DatabaseMetadata *metadata() const override { return &m_metadata; }
    QList<norvia::dp::DataObjectDefinitionPtr> contents() const override { return {}; }

protected:
    norvia::dp::DataObjectPtr openDataObject_impl(const norvia::dp::DataObjectDefinitionPtr &) override
    {
        return nullptr;
    }

private:
    std::shared_ptr<norvia::dp::DatabaseDefinition> m_definition;
    Metadata m_metadata;
};

// A database provider that takes exports (answer 1) or not (answer 0).
class Provider : public norvia::dp::DatabaseProvider
{
public:
    Provider(QString id, int answer) : m_id(std::move(id)), m_answer(answer) { }
    QString id() const override { return m_id; }
    QList<std::shared_ptr<norvia::dp::DatabaseDefinition>> knownConnections() const override { return {}; }
    // The destination asked about is ignored: the whole provider either takes exports or does not.
    int canAcceptDestination(const norvia::dp::JsonDefinition &) const override { return m_answer; }

    // Builds the source directly, since openDataSource_impl here returns null. The source gets
    // this provider as a plain pointer, so the provider has to outlive it.
    std::shared_ptr<Source> connect(const QString &name, const QString &database)
    {
        auto definition =
            std::make_shared<norvia::dp::DatabaseDefinition>(m_id, QStringLiteral("db.local"), 5433, database);
        definition->setUser(QStringLiteral("scott"));
        definition->setPassword(QStringLiteral("tiger"));
        // The name is left unset when empty, which gives the test a connection that has to be
        // listed by something else.
        if (!name.isEmpty())
            definition->setConnectionName(name);
        return std::make_shared<Source>(this, definition);
    }

protected:
    norvia::dp::DataSourcePtr openDataSource_impl(const norvia::dp::DataSourceDefinitionPtr &) override
    {
        return nullptr;
    }

private:
    QString m_id;
    int m_answer;
};

} // namespace

TEST(CatalogSelection, IsATableOfTheSelectedFeaturesListedAfterTheObjectsAndRemovedByClearingIt)
{
    // Declared before the catalog, which is given a plain pointer to it, and so destroyed after
    // it.
    norvia::dp::SelectionManager selection;
    norvia::dp::DataCatalogWithSelection catalog;
    catalog.setSelectionManager(&selection);
    dp::ShadowDataCatalog wrapper(&catalog);
    const auto reims = towns(QStringLiteral("reims"));
    for (const auto &table : {reims, towns(QStringLiteral("sedan")), towns(QStringLiteral("troyes"))})
        catalog.add(table);
    EXPECT_EQ(wrapper.count(), 3);
    // Nothing is selected yet, so there is no selection table at all rather than an empty one.
    EXPECT_EQ(wrapper.selectionTable(), nullptr);

    // A query table numbers its rows from 1.
    selection.replace(reims, {norvia::dp::FeatureId(1), norvia::dp::FeatureId(3)});
    // Three objects and the selection table make 4.
    EXPECT_EQ(wrapper.count(), 4);
    const norvia::dp::TablePtr selected = wrapper.selectionTable();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(wrapper.dataObjects().last(), selected);
    // Asking again gives the same table while the selection stays on the same object, so a script
    // can hold on to it.
    EXPECT_EQ(wrapper.selectionTable(), selected);
    EXPECT_EQ(selected->name(), QStringLiteral("Selection"));
    EXPECT_EQ(selected->count(norvia::dp::QuerySelectAll()), 2u);
    // Ids 1 and 3 of Reims, Sedan, Troyes leave out the middle row.
    EXPECT_EQ(namesOf(*selected), (QStringList{"Reims", "Troyes"}));
    EXPECT_EQ(selected->supportedOperations(), norvia::dp::Table::Read);
    // The selection shows at the next read.
    selection.extend(reims, {norvia::dp::FeatureId(2)});
    // The table fetched before the change is read again and now has row 2 too. It comes between
    // the others: rows keep the order of the source table, not the order they were selected in.
    EXPECT_EQ(namesOf(*selected), (QStringList{"Reims", "Sedan", "Troyes"}));

    // Removing the selection table empties the selection and touches no real object: the catalog
    // still has its 3, and the count falls from 4 back to 3.
    wrapper.remove(selected);
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(catalog.openObjects().size(), 3);
    EXPECT_EQ(wrapper.count(), 3);

}

TEST(CatalogSelection, IsLetGoOnceTheSelectionLeavesItsTableOrTheTableLeavesTheCatalog)
{
    norvia::dp::SelectionManager selection;
    norvia::dp::DataCatalogWithSelection catalog;
    catalog.setSelectionManager(&selection);
    const auto reims = towns(QStringLiteral("reims"));
    const auto sedan = towns(QStringLiteral("sedan"));
    catalog.add(reims);
    catalog.add(sedan);
    const QList<norvia::dp::FeatureId> first{norvia::dp::FeatureId(1)};

    selection.replace(reims, first);
    // A weak pointer keeps nothing alive, so it expires as soon as the catalog drops the table. A
    // shared pointer held here would hide that.
    std::weak_ptr<norvia::dp::Table> kept = catalog.selectionTable();
    // Selecting in another table makes a new selection table; the one for reims must not linger.
    selection.replace(sedan, first);
    EXPECT_TRUE(kept.expired());

    kept = catalog.selectionTable();
    // Shows there is a live table to lose; without this the last check would also pass if none had
    // been made for sedan.
    ASSERT_FALSE(kept.expired());
    // The local sedan pointer still holds the table, so it is leaving the catalog that ends the
    // selection, not the table's destruction.
    catalog.remove(sedan.get());
    EXPECT_TRUE(kept.expired());
}

TEST(CatalogDatabases, ListThoseThatTakeExportsByConnectionNameWithoutTheirPasswords)
{
    // The providers stand before the catalog because its sources point back to them, and locals
    // are destroyed in reverse order.
    Provider exporting(QStringLiteral("Exporting"), 1);
    Provider closed(QStringLiteral("Closed"), 0);
    norvia::dp::DataCatalog catalog;
    const dp::ShadowDataCatalog wrapper(&catalog);
    catalog.addDataSource(exporting.connect(QStringLiteral("Survey"), QStringLiteral("survey")));
    catalog.addDataSource(closed.connect(QStringLiteral("Archive"), QStringLiteral("archive")));
    catalog.addDataSource(exporting.connect(QString(), QStringLiteral("roads")));

    EXPECT_EQ(wrapper.getDbSources().size(), 3);
    // Of the three sources, "Archive" drops out because its provider answers 0.
    EXPECT_EQ(wrapper.getDbSourcesDest().size(), 2);
    // An unnamed connection goes by its description.
    EXPECT_EQ(wrapper.getDbSourceDestNames(), (QStringList{"Survey", "exporting://scott@db.local:5433/roads"}));
    // The whole map is compared, so an extra key, such as one for the password, would fail the
    // test.
    const QVariantMap expected{{"listOwners", QStringList{"GIS", "MAPS"}},
                               {"currentSchema", "GIS"},
                               {"provider", "Exporting"},
                               {"db_name", "survey"},
                               {"host", "db.local"},
                               {"user", "scott"},
                               {"port", 5433}};
    EXPECT_EQ(wrapper.getDbSourceMap(QStringLiteral("Survey")), expected);
    // The source is in the catalog, but one that takes no exports is treated like an unknown name
    // and gives an empty map.
    EXPECT_TRUE(wrapper.getDbSourceMap(QStringLiteral("Archive")).isEmpty());
    // "survey" is the database name; the lookup goes by connection name and minds the case.
    EXPECT_TRUE(wrapper.getDbSourceMap(QStringLiteral("survey")).isEmpty());
}

TEST(CatalogDatabases, GiveAnSqliteDestinationsConnectionAsItsDatabaseTellsIt)
{
    const QString path = norvia::testing::newScratchDir() + QStringLiteral("/survey.sqlite");
    // The database and its schemas as the sqlite3 program sees them.
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"),
              {path, QStringLiteral("create table roads(name text); pragma database_list;")});
    // Also fails when sqlite3 cannot be started, so the test needs it on the search path.
    ASSERT_TRUE(cli.waitForFinished(30000));
    QStringList schemas;
    for (const QString &line :
         QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.section(QLatin1Char('|'), 1, 1) != QLatin1String("temp"))
            schemas.append(line.section(QLatin1Char('|'), 1, 1));
    // With no schemas read, the comparison below could match an empty list and prove nothing.
    ASSERT_FALSE(schemas.isEmpty());
    norvia::testing::SqliteDestinationProvider provider;
    const auto definition = norvia::testing::SqliteDestinationProvider::definitionOf(path);
    definition->setConnectionName(QStringLiteral("Survey"));
    norvia::dp::DataCatalog catalog;
    catalog.addDataSource(provider.openDataSource(definition));
    const dp::ShadowDataCatalog wrapper(&catalog);

    EXPECT_EQ(wrapper.getDbSourceDestNames(), QStringList{QStringLiteral("Survey")});
    const QVariantMap map = wrapper.getDbSourceMap(QStringLiteral("Survey"));
    EXPECT_EQ(map.value(QStringLiteral("listOwners")).toStringList(), schemas);
    EXPECT_EQ(map.value(QStringLiteral("currentSchema")).toString(), QStringLiteral("main"));
    EXPECT_EQ(map.value(QStringLiteral("provider")).toString(), QStringLiteral("SqliteDestinationProvider"));
    EXPECT_EQ(map.value(QStringLiteral("db_name")).toString(), path);
    // A missing key would read as 0 here too; the key list below is what shows that the port is
    // there.
    EXPECT_EQ(map.value(QStringLiteral("port")).toInt(), 0);
    // QVariantMap keeps its keys sorted, hence the alphabetical order. No key holds a password.
    EXPECT_EQ(map.keys(), (QStringList{"currentSchema", "db_name", "host", "listOwners", "port", "provider", "user"}));
}
