// TAB files that point at tables of SQLite and GeoPackage files: written for
// a table, reopened through the framework's TAB dispatcher, and headers in
// the shapes other programs write.

#include "AmbrelTestSupport.h"

#include <norvia/dp/TabFileExtension.h>

#include <QFile>
#include <QTextCodec>
#include <QTextStream>

namespace norvia::testing {
namespace {

// Tests TAB files in both directions. One group exports a table, moves the folder and compares
// what the TAB opens with the table opened directly; the other prints headers through the
// framework's parser and checks which table, or which error, comes of opening them. openTab goes
// through the framework's opening workflow with the core's providers and extensions, and
// contentsOf flattens a table to strings for comparing. Databases are copied to scratch folders
// first, and the header tests also switch the process's working directory.
dp::TabFileExtensionManager &tabExtensions()
{
    ambrelCore();
    return *ambrelCore().tabExtensionManager();
}

// Finds the extension by its provider id, for calling it directly instead of through the manager.
// Null when none with that id is registered.
dp::TabFileExtension *sqliteTabExtension()
{
    for (dp::TabFileExtension *extension : tabExtensions().extensions()) {
        if (extension->providerId() == QLatin1String("SqliteDataProvider"))
            return extension;
    }
    return nullptr;
}

dp::DataObjectPtr openTab(const QString &path)
{
    useShippedOrvexFactory();
    return dp::FileOpeningWorkflow(ambrelCore().dataProviders(), &tabExtensions()).tryOpenTabFile(path);
}

QString copyInto(const QString &dir, const QString &fixture)
{
    const QString target = QDir(dir).filePath(fixture);
    QFile::copy(database(fixture), target);
    // QFile::copy carries the permissions over, so a copy of a read-only file would be read-only
    // too. The copy must be writable for tests that open it for writing.
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

QString text(const QString &path, const char *codec = "Windows-1251")
{
    QFile file(path);
    // The marker text stands in for a file that cannot be read, so a later search fails with
    // "<missing>" in its message instead of an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QTextCodec::codecForName(codec)->toUnicode(file.readAll());
}

// "name value…" of every feature, in order.
QStringList contentsOf(const dp::DataObjectPtr &object)
{
    const auto table = std::dynamic_pointer_cast<dp::Table>(object);
    // A null pointer or an object that is no table gives one marker row, which cannot equal the
    // rows of a real table.
    if (!table)
        return {QStringLiteral("<no table>")};
    QStringList rows;
    const auto cursor = table->select(dp::QuerySelectAll());
    for (const dp::FeaturePtr &feature : readAll(*cursor)) {
        QStringList values;
        for (const QVariant &value : feature->values())
            values.append(value.canConvert<QString>() ? value.toString() : QStringLiteral("<value>"));
        rows.append(feature->id().toString() + QLatin1Char(':') + values.join(QLatin1Char('|')));
    }
    return rows;
}

struct Export
{
    const char *fixture;
    const char *table;
    QStringList lines; // in this order in the TAB text
};

class AmbrelTabExport : public ::testing::TestWithParam<Export>
{
};

// The TAB written for a table names its file relative to the TAB's folder: a
// copy of the folder under a Cyrillic name reopens the same table.
TEST_P(AmbrelTabExport, writesAHeaderThatReopensTheTableElsewhere)
{
    const Export &c = GetParam();
    const QString dir = QDir(newScratchDir()).filePath("maps");
    QDir().mkpath(dir);
    const QString file = copyInto(dir, QString::fromLatin1(c.fixture));
    const auto table = openSqliteTable(openSqlite(file), QString::fromUtf8(c.table));
    ASSERT_TRUE(table);
    const QString tab = QDir(dir).filePath("export.tab");
    // The result 1 stands for a TAB that was written. Only the folder of the path given here
    // counts: the file is named after the table, so "export.tab" for the table roads becomes
    // "roads.tab", which is what is read next.
    EXPECT_EQ(tabExtensions().exportToTabFile(table.get(), QFileInfo(tab), sqliteProvider()), 1);
    const QString written = QDir(dir).filePath(table->name() + ".tab");
    const QString header = text(written);
    int at = 0;
    for (const QString &line : c.lines) {
        const int found = header.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString() << " in\n" << header.toStdString();
        // The next search starts where this line was found, which enforces the order. A line not
        // found gives -1, and qMax then keeps the old position so that the remaining lines are
        // still checked sensibly.
        at = qMax(at, found);
    }

    const QString moved = QDir(newScratchDir()).filePath("Карты области");
    QDir().mkpath(moved);
    for (const QString &name : QDir(dir).entryList(QDir::Files))
        QFile::copy(QDir(dir).filePath(name), QDir(moved).filePath(name));
    // With the original database gone, a TAB that had kept its absolute path could not open
    // anything; only a path relative to the TAB leads to the copy.
    QFile::remove(file);
    const dp::DataObjectPtr reopened = openTab(QDir(moved).filePath(QFileInfo(written).fileName()));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(contentsOf(reopened), contentsOf(openSqliteTable(openSqlite(QDir(moved).filePath(c.fixture)), c.table)));
    EXPECT_FALSE(contentsOf(reopened).isEmpty());
}

// For the table with quotes in its name only fragments are looked for, so the exact quoting in the
// query is left to the reopening to prove.
INSTANTIATE_TEST_SUITE_P(
    Files, AmbrelTabExport,
    ::testing::Values(Export{"layers.gpkg", "roads",
                             {" Type GPKG", "\"\\Norvia\\GPKG\\Database\" = \"layers.gpkg\"",
                              "\"\\Norvia\\GPKG\\Table\" = \"roads\""}},
                      Export{"layers-spatialite.sqlite", "places",
                             {" Type ODBC", "\"\\DATALINK\\Query\" = \"select * from places\"",
                              "\"\\DATALINK\\Version\" = \"3\"",
                              "\"\\DATALINK\\ConnectionString\" = "
                              "\"File=layers-spatialite.sqlite;PROVIDER=OSGeo.SQLite;UseFdoMetadata=TRUE\"",
                              "\"\\DATALINK\\Toolkit\" = \"FDO\""}},
                      Export{"extras.sqlite", "odd \"name\"", {" Type ODBC", "\\DATALINK\\Query", "odd", "FDO"}}));

// Writes a header of the given kind and items as the framework's parser prints them.
QString writeHeader(const QString &dir, dp::TabFileParser::TypeSource kind,
                    const QVector<QPair<dp::TabMetaKey, QString>> &items)
{
    dp::TabFileParser parser;
    parser.setTypeSource(kind);
    for (const auto &item : items)
        parser.setMetadata(item.first, item.second);
    const QString path = QDir(dir).filePath("linked.tab");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream stream(&file);
    // The codec must be set before anything is printed, as QTextStream would otherwise encode with
    // the system's own, and Cyrillic items could be lost.
    stream.setCodec(parser.codecFile());
    parser.printHeaderBlock(stream);
    stream << "  Type " << parser.tabTypeSource() << "\n";
    parser.printMetadataBlock(stream);
    // The stream is declared after the file and so is destroyed before it, which flushes the
    // buffered text while the file is still open. Swapping the declarations would break that.
    return path;
}

// The last two fields give three outcomes: a table name means it opens, an error text means it
// throws, and both empty means a null object without an error, as for a foreign toolkit.
struct Header
{
    const char *what;
    dp::TabFileParser::TypeSource kind;
    QVector<QPair<dp::TabMetaKey, QString>> items;
    const char *table;  // what opens; empty: nothing opens
    const char *failure; // the error's text, when it fails
};

class AmbrelTabHeaders : public ::testing::TestWithParam<Header>
{
};

TEST_P(AmbrelTabHeaders, openTheTableTheyName)
{
    const Header &c = GetParam();
    const QString dir = newScratchDir();
    copyInto(dir, "layers-spatialite.sqlite");
    copyInto(dir, "layers.gpkg");
    const QString tab = writeHeader(dir, c.kind, c.items);
    // A database of the same name in the working directory must not be taken.
    const QString elsewhere = newScratchDir();
    // The decoy has other contents under the expected name, so a path resolved against the working
    // directory would find a database, but the wrong one.
    QFile::copy(database("styled.gpkg"), QDir(elsewhere).filePath("layers.gpkg"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(elsewhere);
    try {
        const dp::DataObjectPtr object = openTab(tab);
        if (*c.table) {
            ASSERT_TRUE(object) << c.what;
            EXPECT_EQ(object->name(), QString::fromUtf8(c.table)) << c.what;
            EXPECT_FALSE(contentsOf(object).isEmpty()) << c.what;
        } else {
            EXPECT_FALSE(object) << c.what;
        }
        // Reached only when nothing was thrown, so a case that expects an error text fails here.
        EXPECT_FALSE(*c.failure) << c.what << ": opened";
    } catch (const std::exception &e) {
        // An exception passes only if the case names a text and the message contains it; for cases
        // with an empty text any exception is a failure.
        EXPECT_TRUE(*c.failure && QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.failure)))
            << c.what << ": " << e.what();
    }
    QDir::setCurrent(previous);
}

using Key = dp::TabMetaKey;
const auto Odbc = dp::TabFileParser::Odbc;
const auto Gpkg = dp::TabFileParser::Gpkg;
// Must stay above Headers: objects in one source file are initialised in the order of their
// definition, and the rows copy this string.
const QString Fdo = QStringLiteral("FDO");

// The connection string is cut at semicolons and the first file part wins:
// "FileDSN=layers-spatialite.sqlite;File=other.sqlite" opens the former. Keys and the toolkit's
// name match in any case. Of the query only the text after the last "from" counts, trimmed, so
// "from places from   areas  " gives areas.
const Header Headers[] = {
    {"FILE= in capitals, not the first part", Odbc,
     {{Key::Query, "select * from roads"}, {Key::ConnectionString, "PROVIDER=OSGeo.SQLite;FILE=layers-spatialite.sqlite"},
      {Key::Toolkit, Fdo}},
     "roads", ""},
    {"FileDSN= counts as the file part", Odbc,
     {{Key::Query, "select * from roads"}, {Key::ConnectionString, "FileDSN=layers-spatialite.sqlite;File=other.sqlite"},
      {Key::Toolkit, Fdo}},
     "roads", ""},
    {"two equals signs give the text between them", Odbc,
     {{Key::Query, "SELECT * FROM places"}, {Key::ConnectionString, "File=layers-spatialite.sqlite=ignored"},
      {Key::Toolkit, "fdo"}},
     "places", ""},
    {"a Windows path falls back to the file beside the TAB", Odbc,
     {{Key::Query, "select * from roads"}, {Key::ConnectionString, "File=C:\\gis\\data\\LAYERS-SPATIALITE.sqlite"},
      {Key::Toolkit, Fdo}},
     "roads", ""},
    {"from twice: the last that leaves text", Odbc,
     {{Key::Query, "select name from places from   areas  "}, {Key::ConnectionString, "File=layers-spatialite.sqlite"},
      {Key::Toolkit, Fdo}},
     "areas", ""},
    {"doubled quotes without a version are cut", Odbc,
     {{Key::Query, "select * from \"\"roads\"\""}, {Key::ConnectionString, "File=layers-spatialite.sqlite"},
      {Key::Toolkit, Fdo}},
     "roads", ""},
    {"with a version the dialect unquotes", Odbc,
     {{Key::Query, "select * from \"roads\""}, {Key::DataLinkVersion, "3"},
      {Key::ConnectionString, "File=layers-spatialite.sqlite"}, {Key::Toolkit, Fdo}},
     "roads", ""},
    {"no file part", Odbc,
     {{Key::Query, "select * from roads"}, {Key::ConnectionString, "DSN=roads;PROVIDER=OSGeo.SQLite"}, {Key::Toolkit, Fdo}},
     "", "Не могу определить имя файла"},
    {"a missing file", Odbc,
     {{Key::Query, "select * from roads"}, {Key::ConnectionString, "File=gone.sqlite"}, {Key::Toolkit, Fdo}},
     "", "Не могу открыть файл 'gone.sqlite'"},
    {"another toolkit is not ours", Odbc,
     {{Key::Query, "select * from roads"}, {Key::ConnectionString, "File=layers-spatialite.sqlite"}, {Key::Toolkit, "ODBC"}},
     "", ""},
    {"GeoPackage relative to the TAB, not the working directory", Gpkg,
     {{Key::GpkgDatabase, "layers.gpkg"}, {Key::GpkgTable, "areas"}}, "areas", ""},
    {"GeoPackage by absolute path", Gpkg,
     {{Key::GpkgDatabase, database("layers.gpkg")}, {Key::GpkgTable, "places"}}, "places", ""},
    // No source definition: the provider then refuses to open nothing.
    {"GeoPackage without a database item", Gpkg, {{Key::GpkgTable, "areas"}}, "", "no file definition"},
    {"GeoPackage missing", Gpkg, {{Key::GpkgDatabase, "sub/none.gpkg"}, {Key::GpkgTable, "areas"}}, "",
     "Не могу найти файл 'sub/none.gpkg'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, AmbrelTabHeaders, ::testing::ValuesIn(Headers));

// A TAB that cannot be put in place is an error naming it, and what stood there stays.
TEST(AmbrelTabWriteFailure, reportsTheFileAndKeepsWhatWasThere)
{
    const QString dir = newScratchDir();
    const auto table = openSqliteTable(openSqlite(copyInto(dir, "layers.gpkg")), "roads");
    // A folder of the same name takes the place of the TAB, so the export cannot put its file
    // there.
    QDir(dir).mkdir("roads.tab");
    try {
        sqliteTabExtension()->exportToTabFile(table.get(), QFileInfo(QDir(dir).filePath("roads.tab")), sqliteProvider());
        // Runs only if the export returned normally. It records the failure without leaving the
        // test, so the checks below still run.
        ADD_FAILURE() << "reported as written";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QDir(dir).filePath("roads.tab"))) << e.what();
    }
    EXPECT_TRUE(QFileInfo(QDir(dir).filePath("roads.tab")).isDir());
    // No table gives the result 2 and no exception, unlike a failed write, which throws.
    EXPECT_EQ(sqliteTabExtension()->exportToTabFile(nullptr, QFileInfo(QDir(dir).filePath("x.tab")), nullptr), 2);
}

} // namespace
} // namespace norvia::testing
