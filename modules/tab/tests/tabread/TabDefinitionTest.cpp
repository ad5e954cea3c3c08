// TAB file definitions through archives and JSON, and the claim of the
// TAB-file extension on headers of each source kind.

#include "TabReadSupport.h"

#include <norvia/tab/provider/TabFileDefinition.h>
#include <norvia/tab/provider/TabFileExtension.h>
#include <norvia/tab/provider/TabJson.h>

#include <norvia/serialization/TextArchive.h>

#include <QJsonObject>
#include <QTextStream>

using namespace norvia;
using namespace norvia::testing;

// Covers what is known about a TAB table before its rows are read. The path runs from parser to
// extension to definition to provider: the extension claims a parsed header and turns it into a
// definition, and the provider opens a data source from such a definition. The tests share no
// state and can run in any order. Two of them read first_table.tab from the test data; the others
// work in memory.
TEST(TabJsonKeys, VersionAndPreserveFlag)
{
    struct Case
    {
        const char *label;
        QJsonObject json;
        int version;
        bool preserve;
    };
    // A missing key gives version 800 and a false flag. The version must be a JSON number: 300
    // reads as 300, while the text "300" falls back to 800. The flag is read under the singular
    // key, so the plural spelling leaves it false.
    const Case cases[] = {
        {"empty", {}, 800, false},
        {"version 300", {{"TabVersion", 300}}, 300, false},
        {"version as text", {{"TabVersion", "300"}}, 800, false},
        {"preserve", {{"PreserveGeometryCoordinate", true}}, 800, true},
        {"plural key", {{"PreserveGeometryCoordinates", true}}, 800, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const dp::JsonDefinition json(c.json);
        EXPECT_EQ(TabJsonController::tabVersion(json), c.version);
        EXPECT_EQ(TabJsonController::preserveGeometryCoordinates(json), c.preserve);
    }
    // Braces are needed here: with parentheses this line would declare a function instead of an
    // object.
    dp::JsonDefinition json{QJsonObject()};
    TabJsonController::setTabVersion(json, 450);
    TabJsonController::setPreserveGeometryCoordinates(json, true);
    EXPECT_EQ(TabJsonController::tabVersion(json), 450);
    // Looks at the raw key, since a setter and getter that agreed on another spelling would pass
    // through the accessors unnoticed.
    EXPECT_TRUE(json.object().contains(QStringLiteral("PreserveGeometryCoordinate")));
}

TEST(TabFileDefinitionArchive, KeepsPathAndVersionButNotTheHeaderFacts)
{
    TabFileDefinition definition(QStringLiteral("/data/roads.tab"));
    definition.setTabVersion(300);
    // This and the type source are given values that differ from what the loaded definition must
    // show, so the checks at the end can tell a dropped value from a stored one.
    definition.setExternalFile(QFileInfo(QStringLiteral("/data/roads.dbf")));
    definition.setTypeSource(dp::TabFileParser::Dbf);
    QString text;
    {
        // The stream and archive end with this block, so nothing writes to the text any more when
        // the input stream starts reading it.
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        definition.save(archive, 0);
    }
    TabFileDefinition loaded;
    QTextStream input(&text);
    serialization::TextInputArchive archive(input);
    loaded.load(archive, 0);
    EXPECT_EQ(loaded.path(), definition.path());
    EXPECT_EQ(loaded.tabVersion(), 300);
    EXPECT_TRUE(loaded.externalFile().filePath().isEmpty());
    EXPECT_EQ(loaded.typeSource(), dp::TabFileParser::Unknown);
}

TEST(TabFileExtensionClaim, ByKindAndToolkit)
{
    const TorvelTabFileExtension extension;
    struct Case
    {
        dp::TabFileParser::TypeSource kind;
        const char *toolkit; // null: no item
        bool claimed;
    };
    // Native, DBF and NativeX headers are claimed without a toolkit. A linked header depends on
    // it: "fdo" is claimed, "ODBC" or no toolkit is not.
    const Case cases[] = {
        {dp::TabFileParser::Native, nullptr, true},   {dp::TabFileParser::Dbf, nullptr, true},
        {dp::TabFileParser::NativeX, nullptr, true},  {dp::TabFileParser::Shapefile, nullptr, false},
        {dp::TabFileParser::Linked, "fdo", true},     {dp::TabFileParser::Linked, "ODBC", false},
        {dp::TabFileParser::Linked, nullptr, false},  {dp::TabFileParser::Raster, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kind << " " << (c.toolkit ? c.toolkit : "-"));
        dp::TabFileParser parser;
        parser.setTypeSource(c.kind);
        // A null toolkit leaves the metadata item out altogether, which is a different input from
        // an empty text.
        if (c.toolkit)
            parser.setMetadata(dp::TabMetaKey(4), QString::fromLatin1(c.toolkit));
        EXPECT_EQ(extension.isSupport(parser), c.claimed);
    }
    EXPECT_EQ(extension.providerId(), QStringLiteral("TabDataProvider"));

    dp::TabFileParser parser;
    ASSERT_TRUE(parser.parse(testDataPath(QStringLiteral("tab/first_table.tab"))));
    // The definition made from this parser must come out with no external file, even though the
    // parser names one.
    parser.setExternalFile(QFileInfo(QStringLiteral("/nowhere/missing.dat")));
    const auto definition = std::dynamic_pointer_cast<TabFileDefinition>(extension.sourceDefinition(parser));
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->path(), QFileInfo(testDataPath(QStringLiteral("tab/first_table.tab"))).absoluteFilePath());
    EXPECT_TRUE(definition->externalFile().filePath().isEmpty());
    EXPECT_EQ(definition->tabVersion(), 800);
    EXPECT_EQ(definition->typeSource(), parser.typeSource());
    EXPECT_TRUE(extension.objectDefinition(parser)->displayName().isEmpty());
}

TEST(TabProviderAnswers, IdsFlagsAndCategory)
{
    TabDataProvider provider;
    EXPECT_EQ(provider.id(), QStringLiteral("TabDataProvider"));
    EXPECT_EQ(provider.displayDescription(), QStringLiteral("Torvel"));
    EXPECT_TRUE(provider.canCreateDataSource() && provider.isBuildTabOnOpen() && provider.canStoreCentroids()
                && provider.canHaveGeometry() && provider.isOriginalStyleDisabled());
    const auto categories = provider.fileTypeCategories();
    // Stops the test here on an empty list, because the next lines index the first category.
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories[0].suffixes(), QStringList{QStringLiteral("tab")});
    EXPECT_EQ(categories[0].name(), QStringLiteral("Torvel Tab"));
    EXPECT_EQ(provider.openDataSource(nullptr), nullptr);
    const auto source = provider.openDataSource(std::make_shared<TabFileDefinition>(testDataPath(QStringLiteral("tab/first_table.tab"))));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->contents().size(), 1);
}
