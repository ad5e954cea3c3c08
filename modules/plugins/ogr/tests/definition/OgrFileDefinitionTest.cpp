/*
 * Checks which text codec a file definition ends up with, and what of it survives cloning,
 * archiving and creation by class name. The fixture gives each test a fresh scratch folder; files
 * written there through file(), with their .cpg and .dbf neighbours, supply the evidence for the
 * codec. Neighbours are written before the definition is built, and codecs are mostly compared by
 * MIB number.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrFileDefinition.h>
#include <norvia/ogr/OgrRegistration.h>

#include <norvia/cs/OrvexFactory.h>
#include <norvia/serialization/Values.h>
#include <norvia/testing/ArchiveSupport.h>

#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;

namespace {

class OgrFileDefinitionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registering twice makes each test run after a repeated registration, which must do no
        // harm.
        registerOgrTypes();
        registerOgrTypes();
        m_dir = QDir(norvia::testing::newScratchDir());
    }

    // A file with the given bytes in the scratch folder; its path.
    QString file(const QString &name, const QByteArray &bytes = {})
    {
        const QString path = m_dir.filePath(name);
        norvia::testing::writeBytes(path, bytes);
        return path;
    }

    QDir m_dir;
};

// A DBF header of 32 bytes whose language-driver byte is id.
QByteArray dbfHeader(uchar id)
{
    QByteArray header(32, '\0');
    header[0] = 0x03;
    header[29] = char(id);
    return header;
}

struct CodecCase
{
    const char *what;
    QString name;             // the definition's file, created in the scratch folder
    QByteArray contents;
    QStringList buddies;      // further files: name=contents
    // As QTextCodec::mibEnum() gives it: 106 is UTF-8, 2251 windows-1251.
    int expectedMib;
};

TEST_F(OgrFileDefinitionTest, CodecFollowsThePath)
{
    // In windows-1251 the word starts with the bytes C4 EE, which is no valid UTF-8 sequence, so
    // this text cannot pass for UTF-8.
    const QByteArray cp1251Json = "{\"name\": \"" + QTextCodec::codecForMib(2251)->fromUnicode(QString::fromUtf8("Дорога")) + "\"}";
    const QByteArray utf8Json = QString::fromUtf8("{\"name\": \"Дорога\"}").toUtf8();
    // The cases share one folder, so each has a base name of its own; otherwise the .cpg of one
    // could speak for another. The same windows-1251 bytes give 2251 as .geojson but 106 as .gml,
    // where the contents do not decide.
    const CodecCase cases[] = {
        {"shapefile without cpg, DBF says nothing", "a.shp", "", {"a.dbf"}, 2251},
        {"shapefile with a utf-8 cpg", "b.shp", "", {"b.dbf", "b.cpg=UTF-8"}, 106},
        {"zipped shapefile without DBF", "c.shz", "", {}, 2251},
        {"geojson in windows-1251", "d.geojson", cp1251Json, {}, 2251},
        {"json in utf-8", "e.json", utf8Json, {}, 106},
        {"plain ascii geojson", "f.geojson", "{}", {}, 106},
        {"gml", "g.gml", cp1251Json, {}, 106},
    };
    for (const auto &c : cases) {
        for (const QString &buddy : c.buddies) {
            // "b.cpg=UTF-8" splits in two and the second part is written; "a.dbf" stays whole and
            // gets a DBF header whose language byte is 0.
            const QStringList parts = buddy.split('=');
            file(parts[0], parts.size() > 1 ? parts[1].toLatin1() : dbfHeader(0));
        }
        const OgrFileDefinition definition(file(c.name, c.contents));
        EXPECT_EQ(definition.codec()->mibEnum(), c.expectedMib) << c.what;
        EXPECT_FALSE(definition.isTemporary()) << c.what;
    }
    const OgrFileDefinition empty{QString()};
    EXPECT_EQ(empty.codec()->mibEnum(), 2251);
    EXPECT_FALSE(empty.defaultCoordSystem());
    // x.gml is never written, so the path alone has to give UTF-8.
    EXPECT_EQ(OgrFileDefinition(dp::FileDefinition(m_dir.filePath("x.gml"), dp::Access_ReadOnly)).codec()->mibEnum(), 106);
}

TEST_F(OgrFileDefinitionTest, ChosenCodecWinsOverTheDeclaredOne)
{
    // Both neighbours declare windows-1251, so the 106 further down can come from setCodecByName
    // alone.
    file("roads.dbf", dbfHeader(0xC9));
    file("roads.cpg", "CP1251");
    OgrFileDefinition definition(file("roads.shp"));
    EXPECT_EQ(definition.codec()->mibEnum(), 2251);
    definition.setCodecByName("UTF-8");
    EXPECT_EQ(definition.codec()->mibEnum(), 106);
    // An unknown name and a null codec both leave the earlier choice in place.
    definition.setCodecByName("no-such-codec");
    definition.setCodec(nullptr);
    EXPECT_EQ(definition.codec()->mibEnum(), 106);
}

TEST_F(OgrFileDefinitionTest, RegistryMakesEmptyDefinitions)
{
    const auto made = serialization::Serializable::create("OgrFileDefinition");
    const auto *definition = dynamic_cast<const OgrFileDefinition *>(made.get());
    ASSERT_TRUE(definition);
    EXPECT_TRUE(definition->path().isEmpty());
    EXPECT_EQ(definition->codec()->mibEnum(), 2251);
}

TEST_F(OgrFileDefinitionTest, MemoryDefinitionsAreTemporaryAndNew)
{
    // /vsimem/ is GDAL's in-memory file system; two definitions with one path there would mean the
    // same file.
    const OgrFileDefinition first = OgrFileDefinition::memory();
    const OgrFileDefinition second = OgrFileDefinition::memory();
    EXPECT_TRUE(first.isTemporary());
    EXPECT_TRUE(first.path().startsWith("/vsimem/"));
    EXPECT_NE(first.path(), second.path());
    EXPECT_FALSE(first.isSameSource(second));
}

TEST_F(OgrFileDefinitionTest, CloneSharesTheCoordinateSystem)
{
    OgrFileDefinition definition = OgrFileDefinition::memory();
    const auto system = norvia::testing::shippedOrvexFactory()->latLongWgs84CoordSystem();
    definition.setDefaultCoordSystem(system);
    definition.setCodecByName("KOI8-R");
    const auto clone = std::dynamic_pointer_cast<OgrFileDefinition>(definition.clone());
    ASSERT_TRUE(clone);
    // Compares pointers: the clone must hold the same system object, not an equal copy.
    EXPECT_EQ(clone->defaultCoordSystem().get(), system.get());
    EXPECT_EQ(clone->codec(), definition.codec());
    EXPECT_TRUE(clone->isTemporary());
    EXPECT_EQ(clone->path(), definition.path());
    EXPECT_TRUE(clone->isSameSource(definition));
}

TEST_F(OgrFileDefinitionTest, ArchiveKeepsPathAccessAndCodec)
{
    OgrFileDefinition definition(file("points.gml"));
    definition.setAccessMode(dp::Access_ReadOnly);
    definition.setCodecByName("IBM866");
    definition.setDefaultCoordSystem(norvia::testing::shippedOrvexFactory()->latLongWgs84CoordSystem());
    // A .gml path yields 106 by itself, so 2086 (IBM866) after the round trip must come from the
    // archive. The coordinate system set above is not kept.
    const auto loaded = norvia::testing::throughTextArchive<OgrFileDefinition>(definition);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->class_id(), "OgrFileDefinition");
    EXPECT_EQ(loaded->path(), definition.path());
    EXPECT_EQ(loaded->accessMode(), dp::Access_ReadOnly);
    EXPECT_EQ(loaded->codec()->mibEnum(), 2086);
    EXPECT_FALSE(loaded->defaultCoordSystem());
    EXPECT_FALSE(loaded->isTemporary());
}

TEST_F(OgrFileDefinitionTest, LoadWithoutKnownEncodingKeepsTheCodec)
{
    for (const QString &encoding : {QString("no-such-codec"), QString()}) {
        QString text;
        {
            QTextStream stream(&text);
            serialization::TextOutputArchive archive(stream);
            // Lays the archive out by hand: the base class section first, then the encoding, which
            // the second pass leaves out.
            archive.openBase("FileDefinition");
            archive.saveVersion(0);
            dp::FileDefinition(m_dir.filePath("a.gml")).save(archive, 0);
            archive.closeBase();
            if (!encoding.isEmpty())
                serialization::saveItem(archive, {"Encoding", 1}, encoding);
        }
        QTextStream input(&text);
        serialization::TextInputArchive archive(input);
        // With an empty path the codec starts at 2251. The loaded path ends in .gml, which gives
        // 106 at construction, so 2251 afterwards shows that load() does not pick the codec anew.
        OgrFileDefinition definition{QString()};
        definition.load(archive, 0);
        ASSERT_TRUE(definition.codec()) << encoding.toStdString();
        EXPECT_EQ(definition.codec()->mibEnum(), 2251) << encoding.toStdString();
        EXPECT_EQ(definition.path(), m_dir.filePath("a.gml"));
    }
}

} // namespace
