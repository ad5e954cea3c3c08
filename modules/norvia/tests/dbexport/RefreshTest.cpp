// Refresh of tables linked to the SQLite destination: the TAB file takes
// the database's rows, pending edits are kept or discarded as the user
// answers, and only linked tables that are their own source are offered.

#include "DbExportSupport.h"

#include <norvia/dp/TransactionalTable.h>
#include <norvia/gui/ActionIds.h>

#include <QSignalSpy>

namespace norvia::testing {
namespace {

// A file that cannot be opened reads as an empty array, so a missing file and an empty one compare
// equal.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed read gives an empty list, so the caller's comparison with the expected names fails
// instead of the helper crashing. The names keep the file's row order, and the tests compare that
// order too.
QStringList namesInTab(const QString &tab)
{
    QStringList names;
    for (const GdalRow &row : readGdalRows(tab).value_or(std::vector<GdalRow>()))
        names << row.fields.value(QStringLiteral("name"));
    return names;
}

gui::DialogAnswer answered(int button)
{
    gui::DialogAnswer answer;
    answer.button = button;
    return answer;
}

// A table shown over another (a query result): its edits are the base's.
class DerivedTable : public dp::Table, public dp::TableImpl<DerivedTable, dp::QuerySelectAll>
{
public:
    explicit DerivedTable(dp::TablePtr base) : m_base(std::move(base)) { setName(QStringLiteral("derived")); }
    dp::TableSchema tableSchema() const override { return m_base->tableSchema(); }
    // Both this and sourceOfChanges() point at the base, so the table does not count as its own
    // source. That is what keeps it out of the refresh list while the base stays in it.
    dp::DataObject *originalObject() override { return m_base->originalObject(); }
    const dp::Table *sourceOfChanges() const override { return m_base.get(); }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &query, const utils::PageRange &range) const
    {
        // Reads go straight to the base, so the derived table holds no rows that could differ from
        // it.
        return m_base->select(query, range);
    }
    quint64 count_impl(const dp::QuerySelectAll &query) const { return m_base->count(query); }

private:
    dp::TablePtr m_base;
};

class DbRefresh : public DbExportTest
{
protected:
    // The base fixture comes first because the window, the database path and the extension manager
    // used here belong to it. The points are made with SRID 0 to match the geometry column, since
    // SpatiaLite refuses a geometry whose SRID differs from the one registered.
    void SetUp() override
    {
        DbExportTest::SetUp();
        gui->tabExtensionManager()->registerExtension(&extension);
        ASSERT_FALSE(runProgram(QStringLiteral("spatialite"),
                                {database, QStringLiteral("create table roads (name text);"
                                                          "select AddGeometryColumn('roads', 'geom', 0, 'POINT', 'XY');"
                                                          "insert into roads values ('a', MakePoint(1, 2, 0)), ('b', MakePoint(3, 4, 0));")})
                         .isNull());
        action = window->findAction(gui::ActionIds::RefreshDbTables);
        ASSERT_NE(action, nullptr);
    }

    void TearDown() override
    {
        // The linked tables were opened from the destination source, so these references are
        // dropped before the base fixture takes its own objects down.
        linked.clear();
        DbExportTest::TearDown();
    }

    // A linked table of "select * from roads" with its TAB file, in the catalog.
    std::shared_ptr<dp::TransactionalTable> link(const QString &base)
    {
        const QString tab = dataFile(base + ".tab");
        const dp::DataObjectPtr query = destinationSource->openDataObject(
            std::make_shared<dp::SqlObjectDefinition>(QStringLiteral("select * from roads"), QString()));
        // The TAB file has to exist before the linked object below is opened over it, so the query
        // is exported first.
        EXPECT_EQ(extension.exportToTabFile(query.get(), QFileInfo(tab), provider->linkedProvider()), 1);
        // Clears the count after the initial export, so that a later value of 1 means one refresh
        // and nothing else.
        extension.exported = 0;
        const dp::DataObjectPtr object = destinationSource->openDataObject(std::make_shared<dp::SqlTabObjectDefinition>(
            QStringLiteral("select * from roads"), base, QFileInfo(tab), true));
        auto table = std::dynamic_pointer_cast<dp::TransactionalTable>(dp::TransactionalTable::wrapIfTable(object));
        EXPECT_TRUE(table);
        catalog()->add(table);
        // Keeps a reference besides the catalog's until TearDown() releases it.
        linked << table;
        return table;
    }

    SqliteDestinationTabExtension extension;
    QAction *action = nullptr;
    QList<std::shared_ptr<dp::TransactionalTable>> linked;
};

TEST_F(DbRefresh, TheTabFileTakesTheDatabaseRows)
{
    // The action is checked in three states: an empty catalog, a plain file table and a linked
    // table. The linked one alone enables it.
    EXPECT_FALSE(action->isEnabled()); // files only
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("first_table.tab")), gui::CatalogOnly));
    EXPECT_FALSE(action->isEnabled());
    const auto table = link(QStringLiteral("roads"));
    ASSERT_TRUE(action->isEnabled());
    EXPECT_EQ(namesInTab(dataFile("roads.tab")), (QStringList{"a", "b"}));

    // One row is changed and one added, so a, b must become z, b, c. This tells a full refresh
    // from one that merely appends or merely updates.
    ASSERT_FALSE(spatialSql(QStringLiteral("update roads set name = 'z' where name = 'a';"
                                    "insert into roads (name) values ('c');"))
                     .isNull());
    // The spy is attached before the trigger, so it sees the reset that tells views to read the
    // table again; exactly one is expected.
    QSignalSpy reset(table.get(), &dp::Table::dataWasReset);
    action->trigger();
    EXPECT_EQ(extension.exported, 1);
    EXPECT_EQ(namesInTab(dataFile("roads.tab")), (QStringList{"z", "b", "c"}));
    EXPECT_EQ(table->count(dp::QuerySelectAll()), 3u);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(dialogs.requestsTitled(QStringLiteral("Выберите таблицы")).isEmpty()); // one candidate: no choice
}

TEST_F(DbRefresh, PendingEditsAreKeptOrDiscardedAsTheUserAnswers)
{
    const auto table = link(QStringLiteral("roads"));
    auto cursor = table->select(dp::QuerySelectAll(table->tableSchema().names()));
    ASSERT_TRUE(cursor->moveNext());
    // The edit is made on a copy of the cursor's feature, and the cursor is released before the
    // table is modified, so no reading is open over the table at that moment.
    auto edited = std::make_shared<dp::Feature>(*cursor->item());
    cursor.reset();
    edited->setAttribute(QStringLiteral("name"), QStringLiteral("edited"));
    table->modifyFeature(edited);
    ASSERT_TRUE(dp::isModifiedAndCanSave(table.get()));
    // The database changes as well, so a refresh that ran in spite of the answer No would be
    // visible in the files.
    ASSERT_FALSE(spatialSql(QStringLiteral("insert into roads (name) values ('c');")).isNull());
    // Both files are compared because the .tab file describes the table while the .dat file holds
    // its attribute rows.
    const QByteArray before = bytesOf(dataFile("roads.tab")) + bytesOf(dataFile("roads.dat"));

    // With No the files keep their bytes, the edit stays pending and no export is made.
    dialogs.answer = [](const gui::DialogRequest &) { return answered(QMessageBox::No); };
    action->trigger();
    ASSERT_EQ(dialogs.requestsTitled(QStringLiteral("Обновление таблицы")).size(), 1);
    EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Обновление таблицы"))[0].text,
              QStringLiteral("Таблица roads имеет изменения."));
    EXPECT_EQ(bytesOf(dataFile("roads.tab")) + bytesOf(dataFile("roads.dat")), before);
    EXPECT_TRUE(table->hasChanges());
    EXPECT_EQ(extension.exported, 0);

    // With Yes the edit is dropped, not merged: the first name is "a" again and not "edited", and
    // the new row "c" arrives.
    dialogs.answer = [](const gui::DialogRequest &) { return answered(QMessageBox::Yes); };
    action->trigger();
    EXPECT_FALSE(table->hasChanges());
    EXPECT_EQ(extension.exported, 1);
    EXPECT_EQ(namesInTab(dataFile("roads.tab")), (QStringList{"a", "b", "c"}));
}

TEST_F(DbRefresh, SeveralCandidatesAreChosenAndDerivedTablesAreNotOffered)
{
    const auto first = link(QStringLiteral("roads"));
    const auto second = link(QStringLiteral("roads2"));
    // The catalog now holds three tables, two of them linked. The list must show those two and
    // leave this one out.
    catalog()->add(std::make_shared<DerivedTable>(first));
    ASSERT_FALSE(spatialSql(QStringLiteral("insert into roads (name) values ('c');")).isNull());
    dialogs.answer = [](const gui::DialogRequest &request) {
        gui::DialogAnswer answer;
        // Rows count from zero, so 1 picks "roads2", the second item. Other dialogs get a default
        // answer.
        if (request.kind == gui::DialogRequest::List)
            answer.rows = {1};
        return answer;
    };
    action->trigger();
    const auto lists = dialogs.requestsTitled(QStringLiteral("Выберите таблицы"));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].items, (QStringList{"roads", "roads2"}));
    EXPECT_EQ(extension.exported, 1);
    EXPECT_EQ(namesInTab(dataFile("roads2.tab")), (QStringList{"a", "b", "c"}));
    // Both files come from the same query, so "roads" still lacking "c" proves that the table not
    // chosen was left alone.
    EXPECT_EQ(namesInTab(dataFile("roads.tab")), (QStringList{"a", "b"}));
}

} // namespace
} // namespace norvia::testing
