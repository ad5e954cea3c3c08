// Tables of SQLite and GeoPackage files as workspace entries, and the JSON
// open definitions the entries turn back into.

#include "AmbrelTestSupport.h"

#include <norvia/dp/DataSource.h>
#include <norvia/dp/Json.h>
#include <norvia/gui/mxp/MxpOpenerExtension.h>
#include <norvia/plugin/ExtensionManager.h>

#include <QFile>
#include <QProcess>

namespace norvia::testing {
namespace {

// Goes through the core's loaded extensions and tells the SQLite opener from other workspace
// openers by its provider id, since several plug-ins may offer that extension type. Gives null
// when there is none, so the tests assert the result before using it.
gui::mxp::MxpOpenerExtension *sqliteOpener()
{
    for (plugin::Extension *extension : ambrelCore().extensionManager()->extensions()) {
        auto *opener = qobject_cast<gui::mxp::MxpOpenerExtension *>(extension);
        if (opener && opener->providerIdString() == QLatin1String("SqliteDataProvider"))
            return opener;
    }
    return nullptr;
}

QStringList rowsOf(const dp::DataObjectPtr &object)
{
    // A missing or non-table object becomes one marker row, so a failed reopening shows up as a
    // readable mismatch in the comparison rather than as a crash.
    const auto table = std::dynamic_pointer_cast<dp::Table>(object);
    if (!table)
        return {QStringLiteral("<no table>")};
    QStringList rows;
    const auto cursor = table->select(dp::QuerySelectAll());
    // Attribute 1 is the second column, the name; the first column is the integer key, which also
    // serves as the feature id. The row (7, 'M4') thus reads "7:M4".
    for (const dp::FeaturePtr &feature : readAll(*cursor))
        rows.append(feature->id().toString() + QLatin1Char(':') + feature->getAttribute(1).toString());
    return rows;
}

// An entry names the table as the database does, though the catalogue shows
// it under a valid, unique name; filled in as the workspace fills it, it
// reopens the same table through the provider's JSON opening.
TEST(AmbrelWorkspace, entriesReopenTheTablesTheyName)
{
    gui::mxp::MxpOpenerExtension *opener = sqliteOpener();
    ASSERT_TRUE(opener);
    const QString file = QDir(newScratchDir()).filePath("names.sqlite");
    QProcess shell;
    // The sqlite3 shell writes the file, so the table names are exactly the database's own. The
    // hyphen in roads-2020 needs quotes in SQL, and the ids 1 and 7 leave a gap so that a row
    // number cannot pass for an id.
    shell.start("sqlite3", {file, "create table \"roads-2020\" (id integer primary key, name text);"
                                  "insert into \"roads-2020\" values (1, 'M2'), (7, 'M4');"
                                  "create table roads (id integer primary key, name text);"});
    ASSERT_TRUE(shell.waitForFinished(30000));
    const dp::DataSourcePtr source = openSqlite(file);
    const dp::DataObjectPtr table = openSqliteTable(source, "roads-2020");
    ASSERT_TRUE(table);
    // From here the object's name differs from the table's, which lets the check of objectName
    // tell which of the two the entry carries.
    table->setName(QStringLiteral("roads_2020"));
    ASSERT_TRUE(opener->canAcceptDataObject(table));

    const gui::mxp::DataSourceDefinitionPtr entry = opener->getDefinitionForDataObject(table);
    auto *db = dynamic_cast<gui::mxp::DBDataSourceDefinition *>(entry.get());
    ASSERT_TRUE(db);
    EXPECT_EQ(db->objectName(), "roads-2020");
    // The opener leaves source and provider blank; the caller has to fill in both before the entry
    // is offered back to the opener.
    EXPECT_TRUE(db->source().isEmpty());
    EXPECT_TRUE(db->providerId().isEmpty());
    db->setSource(file);
    db->setProviderId(opener->providerIdString());
    ASSERT_TRUE(opener->canAcceptDefinition(db));

    const dp::JsonDefinition json(opener->getJsonForMxp(db));
    EXPECT_EQ(dp::JsonController::openWith(json), "SqliteDataProvider");
    EXPECT_EQ(dp::JsonController::source(json), file);
    EXPECT_EQ(dp::JsonController::object(json), "roads-2020");
    // The one JSON definition serves both steps: the provider takes the file from it, then the
    // source takes the table.
    const dp::DataSourcePtr reopenedSource = sqliteProvider()->openJson(json);
    ASSERT_TRUE(reopenedSource);
    const dp::DataObjectPtr reopened = reopenedSource->openJson(json);
    EXPECT_EQ(rowsOf(reopened), (QStringList{"1:M2", "7:M4"}));
}

TEST(AmbrelWorkspace, tabEntriesGoToTheTabFilesAndOthersAreNotOurs)
{
    gui::mxp::MxpOpenerExtension *opener = sqliteOpener();
    ASSERT_TRUE(opener);
    gui::mxp::TABFileDataSourceDefinition tab;
    tab.setFileName(QStringLiteral("/data/roads.tab"));
    tab.setProviderId(opener->providerIdString());
    const dp::JsonDefinition json(opener->getJsonForMxp(&tab));
    EXPECT_EQ(dp::JsonController::source(json), "/data/roads.tab");
    // Without a provider named in the JSON, the choice of who opens the .tab file is left open,
    // although the entry itself carried the SQLite provider's id.
    EXPECT_TRUE(dp::JsonController::openWith(json).isEmpty());
    // One key means the source alone: no provider and no object name.
    EXPECT_EQ(json.object().size(), 1);

    gui::mxp::RasterFileDataSourceDefinition raster;
    raster.setFileName(QStringLiteral("/data/scan.tif"));
    // An empty result is the answer for an entry of another kind and for null alike.
    EXPECT_TRUE(opener->getJsonForMxp(&raster).isEmpty());
    EXPECT_TRUE(opener->getJsonForMxp(nullptr).isEmpty());
    gui::mxp::DBDataSourceDefinition other;
    // The entry type is the right one here; the foreign provider id alone makes the opener refuse
    // it.
    other.setProviderId(QStringLiteral("OgrDataProvider"));
    EXPECT_FALSE(opener->canAcceptDefinition(&other));
}

} // namespace
} // namespace norvia::testing
