// A database table worked on through its linked TAB file: queries answered
// from the TAB table, and the TAB file rebuilt from the database after a save.

#include "../tabread/TabReadSupport.h"

#include <norvia/tab/provider/TabLinkedObject.h>
#include <norvia/tab/provider/TabReaderPool.h>

#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/Json.h>
#include <norvia/geometry/PointImpl.h>
#include <norvia/render/SimpleStyles.h>
#include <norvia/render/TableExport.h>
#include <norvia/utils/Exceptions.h>

#include <gtest/gtest.h>

namespace norvia {
namespace {

using testing::openTab;
using testing::writePointTable;

// A query kind no table answers.
class QueryOther : public dp::TableQuery
{
public:
    QString description() const override { return QStringLiteral("other"); }
};

// Drains the cursor, which is used up afterwards. The ids keep the cursor's order, so comparing
// two such lists also compares the order of the rows.
QList<QVariant> ids(dp::Cursor &cursor)
{
    QList<QVariant> result;
    while (cursor.moveNext())
        result << cursor.item()->id();
    return result;
}

// The database's own table: points with a name, without styles of their
// own; its map catalogue keeps one style for all of them.
class DbTable : public dp::Table, public render::HasStylesMapcatalog, public dp::TableImpl<DbTable, dp::QuerySelectAll>
{
public:
    // Row i gets the id i, the name "p" with i, the point (i, i) and a null style. With rows = 3
    // the ids are 0, 1 and 2 and the last name is "p2".
    explicit DbTable(int rows)
        : m_schema(dp::AttributeList{
              dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl(QStringLiteral("name"), QMetaType::QString)),
              dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(QStringLiteral("geom"))),
              dp::AttributeDefinitionPtr(new dp::RenditionAttributeDefinitionImpl(QStringLiteral("style")))})
    {
        for (int i = 0; i < rows; ++i) {
            // The variable has the base pointer type on purpose: QVariant::fromValue records the
            // static type, and a variant holding a PointImpl pointer would be another type to a
            // reader asking for SerializablePtr.
            const serialization::SerializablePtr point = std::make_shared<geometry::PointImpl>(nullptr, i, i);
            m_features << std::make_shared<dp::Feature>(
                m_schema, i, QVector<QVariant>{QStringLiteral("p%1").arg(i), QVariant::fromValue(point), QVariant()});
        }
    }

    dp::TableSchema tableSchema() const override { return m_schema; }
    // The page range is ignored, so the whole table is returned whatever page is asked for.
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const
    {
        return std::make_unique<dp::InMemorySequence>(m_features);
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return quint64(m_features.size()); }
    bool storeStyleExternal() const override { return true; }
    render::StylePtr tableStyles() const override { return style; }

    // The features hold no style, so a red point style found in exported rows can only have come
    // from here.
    const render::StylePtr style = std::make_shared<render::PointStyleImpl>(Qt::red);

protected:
    render::StyleWithDataList usedStyles_impl() const override { return {render::StyleWithData(style)}; }

private:
    dp::TableSchema m_schema;
    QVector<dp::FeaturePtr> m_features;
};

// Takes exported features as a TAB provider would: writes a point table
// of as many rows at the destination and opens it.
class ExportProvider : public dp::DataProvider, public dp::ProviderExportSupport
{
public:
    QString id() const override { return QStringLiteral("TabDataProvider"); }

    // What the last export was given. An empty destination means that no export has taken place.
    QString destination;
    QStringList names;
    QList<QVariant> styles;
    std::shared_ptr<TabTable> made;
    // Counts the resets of the table in made, beginning after it was opened.
    int resets = 0;

protected:
    // Only the export side of this provider does any work; opening a source through it gives null.
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &) override { return nullptr; }
    DataProvider *dataProvider_impl() override { return this; }
    // Records the destination, the column names and the style of each row, then puts a newly
    // written point table in place of the old files. The attribute values and geometries of the
    // cursor are not carried over; only the number of rows is.
    dp::EditableTablePtr exportFeatures_impl(dp::Cursor &cursor, const dp::ProviderExportContext &context,
                                            const dp::JsonDefinition &json, quint64 &count) override
    {
        destination = dp::JsonController::source(json);
        names = context.sourceSchema.names();
        int rows = 0;
        while (cursor.moveNext()) {
            ++rows;
            styles << cursor.item()->getAttribute(QStringLiteral("style"));
        }
        // The caller passes the expected number of rows in count. It is compared with the rows
        // really delivered and left unchanged.
        EXPECT_EQ(quint64(rows), count);
        const QFileInfo file(destination);
        // The old set is removed before the new one is written under the same name.
        // completeBaseName cuts only the last suffix, so "a.b.tab" would give "a.b" and the
        // sibling files would still be found.
        for (const char *suffix : {"tab", "dat", "map", "id"})
            QFile::remove(file.dir().filePath(file.completeBaseName() + "." + suffix));
        writePointTable(file.absolutePath(), file.completeBaseName(), rows);
        made = openTab(destination).table;
        // Connected after opening, so that only resets made after the hand-over are counted. The
        // lambda keeps the address of this provider, which therefore has to outlive the signals of
        // the table.
        QObject::connect(made.get(), &dp::Table::dataWasReset, [this] { ++resets; });
        return made;
    }
};

class DbSource : public dp::DatabaseSource
{
public:
    // The provider is passed as a plain pointer and stays the property of the caller.
    explicit DbSource(dp::DataProvider *linked) : DatabaseSource(nullptr, linked) {}

    dp::DataSourceDefinitionPtr dataSourceDefinition() const override
    {
        return std::make_shared<dp::DatabaseDefinition>(QStringLiteral("QSQLITE"), QString(), 0, QStringLiteral("db"));
    }
    QList<dp::DataObjectDefinitionPtr> contents() const override { return {}; }
    // No statement is written for this source.
    std::shared_ptr<dp::SqlMaker> sqlMaker() const override { return nullptr; }

    // One entry for each opening, in order. A definition that is not an SQL one is recorded as
    // null, which is why the test checks the pointer before using it.
    QList<std::shared_ptr<const dp::SqlObjectDefinition>> opened;
    // Differs from the 30 rows of the TAB file, so a count tells whether the old file or the
    // rebuilt one answered.
    int rows = 7;

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override
    {
        opened << std::dynamic_pointer_cast<const dp::SqlObjectDefinition>(definition);
        return std::make_shared<DbTable>(rows);
    }
};

class DbObject : public dp::DatabaseObject
{
public:
    // Differs from the query in the fixture's definition, so the test can tell which of the two
    // was opened after the save.
    QString sqlText() const override { return QStringLiteral("select * from points where kind = 2"); }
};

// Sets up a TAB file of 30 points, the definition that links it to a query, and a database source
// of 7 rows whose linked provider is the recording exporter.
class Linked : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testing::shippedFactory(); // the TAB file's coordinate system
        tab = writePointTable(testing::newScratchDir(), QStringLiteral("points"), 30);
        definition = std::make_shared<dp::SqlTabObjectDefinition>(QStringLiteral("select * from points"),
                                                                  QStringLiteral("points"), QFileInfo(tab), true);
        source = std::make_shared<DbSource>(&exporter);
    }

    // Gives a new link at each call, while the definition, the providers and the source are shared
    // with the fixture.
    std::shared_ptr<dp::TabLinkedObject> link()
    {
        return std::make_shared<dp::TabLinkedObject>(definition, tabProvider, source);
    }

    QString tab;
    std::shared_ptr<const dp::SqlTabObjectDefinition> definition;
    TabDataProvider tabProvider;
    // Declared before source, which is given its address. Members are destroyed in reverse order,
    // so the fixture lets go of the source first.
    ExportProvider exporter;
    std::shared_ptr<DbSource> source;
};

// The link is compared with the table it wraps: the same schema, counts, ids in the same order and
// styles. Kinds of query that the table does not know have to be refused.
TEST_F(Linked, QueriesAreAnsweredByTheLinkedTabTable)
{
    const auto linked = link();
    const auto table = linked->tableLinked();
    ASSERT_TRUE(table);
    EXPECT_EQ(QFileInfo(table->tabFileName()), QFileInfo(tab));
    EXPECT_EQ(linked->name(), "points");
    EXPECT_EQ(linked->definition(), definition);
    EXPECT_EQ(linked->tableSchema().names(), table->tableSchema().names());

    // Points i at ((i % 100) / 2, 0): x 0..14.5.
    const dp::GeoRect window(QRectF(2, -1, 3, 2), table->coordSystem());
    // Filled in a lambda called on the spot, because an initializer list would copy its elements
    // and unique_ptr cannot be copied.
    const std::vector<std::unique_ptr<dp::TableQuery>> queries = [&] {
        std::vector<std::unique_ptr<dp::TableQuery>> q;
        q.push_back(std::make_unique<dp::QuerySelectAll>());
        q.push_back(std::make_unique<dp::QuerySelectInMbr>(window));
        q.push_back(std::make_unique<dp::QuerySelectById>(QList<dp::FeatureId>{3, 17, 29}));
        return q;
    }();
    for (const auto &query : queries) {
        SCOPED_TRACE(query->description().toStdString());
        ASSERT_TRUE(linked->isSupported(*query));
        EXPECT_EQ(linked->count(*query), table->count(*query));
        EXPECT_EQ(ids(*linked->select(*query)), ids(*table->select(*query)));
    }
    // Both edges of the window count: x = i / 2 lies within 2 to 5 for the rows 4 to 10, which
    // makes seven.
    EXPECT_EQ(linked->count(dp::QuerySelectInMbr(window)), 7u); // x 2, 2.5, ..., 5

    const QueryOther other;
    EXPECT_FALSE(linked->isSupported(other));
    // The two calls fail with different exception types, and callers that catch them have to know
    // both.
    EXPECT_THROW(linked->count(other), err::UnsupportedQuery);
    EXPECT_THROW(linked->select(other), err::QueryRuntimeError);

    EXPECT_EQ(linked->usedStyles(), table->usedStyles_impl());
    EXPECT_FALSE(linked->usedStyles().isEmpty());

    // The queries above have filled the pool. Were it empty already, the zeros after cleanCache
    // would prove nothing.
    ASSERT_GT(table->pool().mapEntries(), 0);
    linked->cleanCache(false);
    EXPECT_EQ(table->pool().mapEntries(), 0);
    EXPECT_EQ(table->pool().datEntries(), 0);
}

// A provider whose sources hold something other than a TAB table.
class OtherProvider : public dp::DataProvider
{
public:
    QString id() const override { return QStringLiteral("Other"); }

protected:
    dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &) override
    {
        return std::make_shared<Source>(this);
    }

private:
    class Source : public dp::DataSource
    {
    public:
        explicit Source(dp::DataProvider *provider) : DataSource(provider) {}
        dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return nullptr; }
        QList<dp::DataObjectDefinitionPtr> contents() const override { return {}; }

    protected:
        dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &) override
        {
            // A working table, but not a TabTable, so the link has an object it can open and still
            // no TAB table to use.
            return std::make_shared<DbTable>(3);
        }
    };
};

// A link without its table stays usable and answers as an empty one. It does not fall back on the
// rows of either DbTable, since the count is 0 and not 3 or 7.
TEST_F(Linked, WithoutATabTableTheLinkIsEmpty)
{
    OtherProvider other;
    const dp::TabLinkedObject linked(definition, other, source);
    EXPECT_FALSE(linked.tableLinked());
    EXPECT_TRUE(linked.usedStyles().isEmpty());
    EXPECT_EQ(linked.count(dp::QuerySelectAll()), 0u);
    EXPECT_FALSE(linked.select(dp::QuerySelectAll())->moveNext());
    EXPECT_TRUE(linked.tableSchema().isEmpty());
    const_cast<dp::TabLinkedObject &>(linked).cleanCache(false); // nothing to clean
}

TEST_F(Linked, AfterASaveWithDatabaseValuesTheTabFileIsRebuiltFromTheDatabase)
{
    const auto linked = link();
    // Keeps the old table alive past the rebuild, so that its pool can still be examined at the
    // end.
    const auto before = linked->tableLinked();
    ASSERT_EQ(linked->count(dp::QuerySelectAll()), 30u);
    ASSERT_GT(before->pool().mapEntries(), 0);

    DbObject database;
    const dp::SaveInfo info;
    // Passing the database object selects the rebuild; the next test passes null and gets the
    // edits written instead.
    const dp::FeatureIdMap result = linked->refreshAfterSave(info, &database);
    EXPECT_TRUE(result.empty());

    // The object's query opened anew, unnamed.
    ASSERT_EQ(source->opened.size(), 1);
    ASSERT_TRUE(source->opened.first());
    EXPECT_EQ(source->opened.first()->sqlText(), database.sqlText());
    EXPECT_TRUE(source->opened.first()->name().isEmpty());

    // Written into the linked TAB file with the geometry, features without
    // a style of their own taking the catalogue's style.
    EXPECT_EQ(QFileInfo(exporter.destination), QFileInfo(tab));
    // The geometry comes last here, although it stands between name and style in the schema of
    // DbTable.
    EXPECT_EQ(exporter.names, (QStringList{"name", "style", "geom"}));
    ASSERT_EQ(exporter.styles.size(), 7);
    for (const QVariant &style : exporter.styles) {
        const auto typed = std::dynamic_pointer_cast<render::PointStyleImpl>(style.value<serialization::SerializablePtr>());
        ASSERT_TRUE(typed);
        EXPECT_EQ(typed->color(), QColor(Qt::red));
    }

    // The new table is the linked one, its data reset; the old one let go of its files first.
    EXPECT_EQ(before->pool().mapEntries(), 0);
    EXPECT_EQ(linked->tableLinked(), exporter.made);
    EXPECT_NE(linked->tableLinked(), before);
    EXPECT_EQ(exporter.resets, 1);
    EXPECT_EQ(linked->count(dp::QuerySelectAll()), 7u);
}

// With no database object the edits in the snapshot are written straight into the TAB file, and
// neither the database source nor the exporter is used.
TEST_F(Linked, AfterASaveWithoutDatabaseValuesTheEditsGoIntoTheTabFile)
{
    const auto linked = link();
    auto cursor = linked->select(dp::QuerySelectById({QVariant(3)}, linked->tableSchema().names()));
    ASSERT_TRUE(cursor->moveNext());
    // Copied, so that the edit works on a feature of its own and not on the item of the cursor.
    auto changed = std::make_shared<dp::Feature>(*cursor->item());
    // The cursor is given up before the save, so that it is not reading the table while the file
    // is being written.
    cursor.reset();
    // Done before setAttribute, not after it, or the mark of the edit itself would be cleared too.
    changed->resetModified();
    changed->setAttribute(QStringLiteral("num"), 1000);
    dp::HistorySnapshot::Modifications modifications{dp::FeatureIdLess()};
    modifications[QVariant(3)] = changed;
    dp::SaveInfo info;
    // The map of modifications is moved in and must not be used afterwards. The second argument is
    // empty, as this save has nothing but the one changed feature.
    info.snapshot = dp::HistorySnapshot(std::move(modifications), {});

    EXPECT_TRUE(linked->refreshAfterSave(info, nullptr).empty());
    EXPECT_TRUE(source->opened.isEmpty()); // the database is not asked again
    EXPECT_TRUE(exporter.destination.isEmpty());

    // GDAL's feature 4 is our row 3.
    const testing::GdalPeer gdal(tab);
    ASSERT_TRUE(gdal.dataset());
    handles::OgrFeature feature(OGR_L_GetFeature(gdal.layer(), 4));
    ASSERT_TRUE(feature);
    EXPECT_EQ(OGR_F_GetFieldAsInteger(feature.get(), OGR_F_GetFieldIndex(feature.get(), "num")), 1000);
    feature.reset(OGR_L_GetFeature(gdal.layer(), 5));
    // Feature 5 is row 4, and its old value shows that the edit did not spill over into the next
    // row.
    EXPECT_EQ(OGR_F_GetFieldAsInteger(feature.get(), OGR_F_GetFieldIndex(feature.get(), "num")), 12);
}

} // namespace
} // namespace norvia
