/*
 * Checks that definitions of data sources and objects come back from a text archive unchanged,
 * apart from passwords, which must not appear in saved text or descriptions. saved writes an
 * object into one item, and loaded rebuilds it without being told its class, so the tests cast the
 * result and check the cast first.
 */
#include <norvia/dp/Definitions.h>
#include <norvia/serialization/TextArchive.h>

#include <QTextStream>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::dp;

namespace {

QString saved(const serialization::Serializable &object)
{
    QString text;
    {
        // The inner scope destroys the archive and then the stream before text is returned, so
        // that buffered output has reached the string.
        QTextStream stream(&text);
        serialization::TextOutputArchive archive(stream);
        archive.openItem("definition");
        archive.saveSerializable(&object);
        archive.closeItem();
    }
    return text;
}

// Taken by value because QTextStream needs a string it may modify.
serialization::SerializablePtr loaded(QString text)
{
    QTextStream stream(&text);
    serialization::TextInputArchive archive(stream);
    // The item name must match the one used in saved; without it nothing is loaded.
    if (!archive.openItem("definition"))
        return nullptr;
    auto object = archive.loadSerializable();
    archive.closeItem();
    return object;
}

TEST(Definitions, travelByTypeNameAndKeepSecretsOut)
{
    FileDefinition file("/data/roads.TAB", Access_ReadOnly);
    // The directory and base name stay, and the suffix is replaced as given, without adapting its
    // case.
    EXPECT_EQ(file.buddyWithSuffix("DAT").filePath(), "/data/roads.DAT");
    EXPECT_EQ(file.ioDeviceOpenMode(), QIODevice::ReadOnly);
    const auto fileBack = std::dynamic_pointer_cast<FileDefinition>(loaded(saved(file)));
    ASSERT_TRUE(fileBack);
    EXPECT_EQ(fileBack->typeName(), "FileDefinition");
    EXPECT_EQ(fileBack->path(), "/data/roads.TAB");
    EXPECT_EQ(fileBack->accessMode(), Access_ReadOnly);
    EXPECT_TRUE(fileBack->isSameSource(file));
    EXPECT_FALSE(FileDefinition("/data/other.tab").isSameSource(file));

    DatabaseDefinition database("ORACLE", "db.example", 1521, "gis");
    database.setUser("scott");
    database.setPassword("tiger-secret");
    const QString text = saved(database);
    EXPECT_FALSE(text.contains("tiger-secret"));
    EXPECT_FALSE(database.description().contains("tiger-secret"));
    EXPECT_TRUE(database.description().contains("scott"));
    const auto databaseBack = std::dynamic_pointer_cast<DatabaseDefinition>(loaded(text));
    ASSERT_TRUE(databaseBack);
    // The loaded definition has no password and still counts as the same source, so passwords must
    // stay out of this comparison.
    EXPECT_TRUE(databaseBack->isSameSource(database));
    EXPECT_TRUE(databaseBack->password().isEmpty());
    EXPECT_EQ(databaseBack->port(), 1521);

    WebDefinition web(QUrl("https://user:pw@tiles.example/wms?layer=1"));
    EXPECT_FALSE(web.description().contains("pw"));
    EXPECT_FALSE(saved(web).contains(":pw@"));
    // Dropping the password from the URL must not turn it into another source.
    EXPECT_TRUE(std::dynamic_pointer_cast<WebDefinition>(loaded(saved(web)))->isSameSource(web));

    const NamedObjectDefinition named("roads");
    const auto namedBack = std::dynamic_pointer_cast<DataObjectDefinition>(loaded(saved(named)));
    ASSERT_TRUE(namedBack);
    EXPECT_TRUE(namedBack->isSame(named));
    EXPECT_FALSE(NamedObjectDefinition::emptyInstance()->isSame(named));
}

} // namespace
