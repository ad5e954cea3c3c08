// The plug-in as the plug-in manager loads it, and opening files: missing
// files are never created, text files fail with SQLite's text, read-only
// definitions open read-only, tables and views are listed by name.

#include "AmbrelTestSupport.h"

#include <norvia/dp/Json.h>
#include <norvia/testing/GdalPeer.h>

#include <QFile>

#include <algorithm>

namespace norvia::testing {
namespace {

// Keeps the order of the definitions, so comparing the result also checks sorting.
QStringList names(const QList<dp::DataObjectDefinitionPtr> &definitions)
{
    QStringList result;
    for (const auto &definition : definitions)
        result << definition->displayName();
    return result;
}

// Turns the outcome of an opening into text: the exception's message, or an empty string when
// nothing was thrown. An opening that wrongly succeeds then fails the caller's search for the
// expected message.
std::string openError(const std::function<void()> &open)
{
    try {
        open();
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

TEST(AmbrelPlugin, loadsThroughThePluginManagerWithTheSqliteProvider)
{
    Core &core = ambrelCore();
    const plugin::PluginInfo *info = nullptr;
    // info points into this vector, so the copy has to live until the last check that uses info.
    const QVector<plugin::PluginInfo> plugins = core.pluginManager()->plugins();
    for (const plugin::PluginInfo &candidate : plugins) {
        if (candidate.id == QLatin1String("SqlitePlugin"))
            info = &candidate;
    }
    // Fatal, because the checks below dereference info.
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->loaded);
    EXPECT_TRUE(info->hidden);
    EXPECT_TRUE(info->defaultAutoload);
    EXPECT_EQ(info->displayName.value("ru"), QStringLiteral("Модуль Sqlite"));

    // Yields null when the provider is not a file provider, and only that interface gives the
    // suffix categories.
    auto *provider = dynamic_cast<dp::FileDataProvider *>(sqliteProvider());
    ASSERT_NE(provider, nullptr);
    const dp::FileCategoriesList categories = provider->fileTypeCategories();
    ASSERT_EQ(categories.size(), 1);
    // A list comparison: the order of the suffixes counts as well as their presence.
    EXPECT_EQ(categories.first().suffixes(), QStringList({"sqlite", "gpkg", "db", "db3"}));
}

TEST(AmbrelOpening, refusesMissingFilesAndFilesThatAreNoDatabase)
{
    const QString missing = QDir(newScratchDir()).filePath(QStringLiteral("missing.gpkg"));
    struct Case
    {
        const char *what;
        std::function<void()> open;
        const char *message;
    };
    // The lambdas capture missing by reference and run only in the loop below, while it is still
    // alive. A missing file is reported in Russian, whereas the text file brings SQLite's own
    // English message.
    const Case cases[] = {
        {"missing by path", [&] { openSqlite(missing); }, "файл не существует"},
        {"missing read-only", [&] { openSqlite(missing, dp::Access_ReadOnly); }, "файл не существует"},
        {"missing by JSON",
         [&] {
             dp::JsonDefinition json;
             dp::JsonController::setSource(json, missing);
             sqliteProvider()->openJson(json);
         },
         "файл не существует"},
        {"text file", [] { openSqlite(database("notes.sqlite")); }, "file is not a database"},
    };
    for (const Case &c : cases) {
        const std::string message = openError(c.open);
        // Looks for a part of the message, so other text may surround it; an empty message fails
        // too.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
    // SQLite can create a database on opening, so this checks that none of the three attempts on
    // the path left a file behind.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(AmbrelOpening, opensByJsonWhateverTheSuffix)
{
    // The suffix .data is not among those the provider declares, so the opening cannot depend on
    // that list.
    const QString copy = QDir(newScratchDir()).filePath(QStringLiteral("layers.data"));
    ASSERT_TRUE(QFile::copy(database("layers.gpkg"), copy));
    dp::JsonDefinition json;
    dp::JsonController::setSource(json, copy);
    useShippedOrvexFactory();
    const dp::DataSourcePtr source = sqliteProvider()->openJson(json);
    ASSERT_TRUE(source);
    EXPECT_TRUE(names(source->contents()).contains("places"));
}

TEST(AmbrelOpening, aReadOnlyDefinitionOpensReadOnlyAndSaysSo)
{
    const dp::DataSourcePtr source = openSqlite(database("layers.gpkg"), dp::Access_ReadOnly);
    EXPECT_EQ(source->accessMode(), dp::Access_ReadOnly);
    const dp::TablePtr table = openSqliteTable(source, "places");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->accessMode(), dp::Access_ReadOnly);
    // The same file without an access argument opens for writing, which shows that the mode above
    // came from the request and not from the file.
    EXPECT_EQ(openSqlite(database("layers.gpkg"))->accessMode(), dp::Access_ReadWrite);
}

TEST(AmbrelOpening, listsTheTablesGdalListsSortedByName)
{
    for (const char *file : {"layers.gpkg", "layers-spatialite.sqlite", "layers-wkb.sqlite", "layers-wkt.sqlite"}) {
        handles::GdalDataset peer(GDALOpenEx(database(file).toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
        ASSERT_TRUE(peer) << file;
        QStringList expected;
        for (int i = 0; i < GDALDatasetGetLayerCount(peer.get()); ++i)
            expected << QString::fromUtf8(OGR_L_GetName(GDALDatasetGetLayer(peer.get(), i)));
        // GDAL lists layers in its own order, so its names are sorted here, ignoring case, as the
        // provider's list is expected to be.
        std::sort(expected.begin(), expected.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(names(openSqlite(database(file))->contents()), expected) << file;
    }
    // SpatiaLite's own tables stay out; user tables and views of every kind are in.
    EXPECT_EQ(names(openSqlite(database("extras.sqlite"))->contents()),
              QStringList({"cat_owned", "cat_points", "flat", "keyed", "leak", "MAPINFO_MAPCATALOG", "odd \"name\"", "origin", "pairs",
                           "plain", "styled", "twin", "twin_keyed", "twin_unkeyed"}));
}

TEST(AmbrelOpening, neverRunsSpatialitesFileFunctions)
{
    // Outside the try block on purpose of the check: only the view may be refused, while a failure
    // to open the database itself fails the test.
    const dp::DataSourcePtr source = openSqlite(database("extras.sqlite"));
    try {
        if (const dp::TablePtr table = openSqliteTable(source, "leak")) {
            const dp::CursorPtr cursor = table->select(dp::QuerySelectAll());
            // Reads through all the rows, so that the view's expressions are really evaluated and
            // not merely prepared.
            readAll(*cursor);
        }
    } catch (const std::exception &) {
        // Refusing the view is as good as reading nothing.
    }
    // The verdict rests on this file alone, whether the table came back null, threw or was read to
    // the end.
    EXPECT_FALSE(QFile::exists(database("leak.bin")));
}

} // namespace
} // namespace norvia::testing
