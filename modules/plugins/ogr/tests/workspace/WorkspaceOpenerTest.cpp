/*
 * Checks that a table described in a workspace opens again as the same table. The way goes from an
 * open table through getDefinitionForDataObject to a metadata object, through XML text and back,
 * then through getJsonForMxp to the JSON that the provider opens. The first test runs this whole
 * way on real shapefiles and compares codec, names and coordinate system. The second works on
 * definitions filled by hand and checks which ones are accepted and what JSON they give.
 */
#include "../support/OgrTestSupport.h"

#include <norvia/ogr/OgrDataProvider.h>
#include <norvia/ogr/OgrMxpOpenerExtension.h>
#include <norvia/ogr/OgrRegistration.h>
#include <norvia/ogr/OgrTable.h>

#include <norvia/cs/CoordSystem.h>
#include <norvia/dp/Cursor.h>
#include <norvia/dp/DataSource.h>
#include <norvia/dp/Feature.h>
#include <norvia/dp/Json.h>
#include <norvia/testing/QtPrinters.h>

#include <QDomDocument>
#include <QTextCodec>

#include <gtest/gtest.h>

using namespace norvia;
namespace nt = norvia::testing;
namespace mxp = norvia::gui::mxp;

namespace {

const QString shippedData = QStringLiteral(NORVIA_TEST_AREA_DIR "/../../data");

// Values of the column "name" in reading order; a wrong codec shows in them, as the first test's
// source holds a Cyrillic name.
QStringList names(const dp::Table &table)
{
    QStringList result;
    const dp::CursorPtr cursor = table.select(dp::QuerySelectAll(*dp::attributeNames<dp::AttributeDefinition>(table.tableSchema())));
    const int at = table.tableSchema().indexOf(QStringLiteral("name"));
    while (cursor->moveNext())
        result << cursor->item()->getAttribute(at).toString();
    return result;
}

// The extension is called directly, without a manager, and the provider opens the JSON it returns,
// so both ends of the reopening are under test.
class WorkspaceOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerOgrTypes();
        nt::shippedOrvexFactory();
        nt::rawShapefileText();
        m_provider = std::make_unique<OgrDataProvider>(QDir(shippedData));
    }

    // Opens the source that the JSON names and then the object it names, which may be empty.
    // Returns null after recording a failure, so callers check the result before using it.
    std::shared_ptr<OgrTable> open(const dp::JsonDefinition &definition)
    {
        const dp::DataSourcePtr source = m_provider->openJson(definition);
        EXPECT_TRUE(source);
        if (!source)
            return nullptr;
        return std::dynamic_pointer_cast<OgrTable>(source->openDataObject(
            std::make_shared<dp::NamedObjectDefinition>(dp::JsonController::object(definition))));
    }

    // As a workspace keeps it: the common fields filled, written as XML and read back.
    static std::unique_ptr<mxp::FileDataSourceMetadataType> stored(const mxp::AbstractDataSourceDefinitionType &made,
                                                                   const QString &file)
    {
        // Works on a copy, so the definition made by the extension stays as it was. The cast is to
        // a reference and throws if the extension made another type.
        auto filled = std::make_unique<mxp::FileDataSourceMetadataType>(
            dynamic_cast<const mxp::FileDataSourceMetadataType &>(made));
        // The provider id and file name are set here, not taken from the extension;
        // canAcceptDefinition later depends on this id.
        filled->setProviderId(QStringLiteral("OgrDataProvider"));
        filled->setFileName(file);
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("DataSource"));
        document.appendChild(element);
        filled->save(element);
        // The document is parsed again from its text, so only what survives as XML reaches the
        // loaded object. Handing over the element directly would hide a value that isn't written.
        QDomDocument read;
        EXPECT_TRUE(read.setContent(document.toString()));
        auto loaded = std::make_unique<mxp::FileDataSourceMetadataType>();
        loaded->load(read.documentElement());
        return loaded;
    }

    std::unique_ptr<OgrDataProvider> m_provider;
    OgrMxpOpenerExtension m_extension;
};

// A shapefile opened with a code page and a system from a clause reopens alike, asking nothing.
TEST_F(WorkspaceOpenerTest, TableReopensWithItsCodecAndSystem)
{
    const QString shp = nt::makeFromCsv(QDir(nt::newScratchDir()).filePath(QStringLiteral("roads.shp")),
                                        QStringLiteral("ESRI Shapefile"), "wkt,name\n\"POINT (30 50)\",дорога\n", {},
                                        {"-lco", "ENCODING=CP1251"});
    // Without the .cpg the file no longer says that it is in CP1251. The codec can only come from
    // the definition, which is what the test wants to see carried over.
    QFile::remove(QFileInfo(shp).dir().filePath(QStringLiteral("roads.cpg")));
    const QString clause = QStringLiteral("CoordSys Earth Projection 1, 104");
    // The system may be written with either leading word; the stored form is the "CoordSys" one in
    // both cases.
    for (const QString &written : {clause, QStringLiteral("Orvex Earth Projection 1, 104")}) {
        SCOPED_TRACE(written.toStdString());
        dp::JsonDefinition first;
        dp::JsonController::setSource(first, shp);
        dp::JsonController::setCodec(first, QStringLiteral("windows-1251"));
        dp::JsonController::setPrj(first, written);
        const auto table = open(first);
        ASSERT_TRUE(table);
        ASSERT_EQ(names(*table), QStringList{"дорога"});

        const mxp::DataSourceDefinitionPtr made = m_extension.getDefinitionForDataObject(table);
        const auto kept = stored(*made, shp);
        EXPECT_EQ(kept->charset(), QStringLiteral("windows-1251"));
        EXPECT_EQ(kept->prj(), clause);
        ASSERT_TRUE(m_extension.canAcceptDefinition(kept.get()));

        const dp::JsonDefinition again(m_extension.getJsonForMxp(kept.get()));
        // The JSON names the provider to open it with, so the reopening doesn't depend on trying
        // several.
        EXPECT_EQ(dp::JsonController::openWith(again), QStringLiteral("OgrDataProvider"));
        EXPECT_EQ(m_provider->identify(again), dp::Opening_Accepted);
        const auto reopened = open(again);
        ASSERT_TRUE(reopened);
        // 2251 is the MIB number of windows-1251, the codec the table was first opened with.
        EXPECT_EQ(reopened->codec()->mibEnum(), 2251);
        EXPECT_EQ(names(*reopened), QStringList{"дорога"});
        ASSERT_TRUE(reopened->coordSystem());
        EXPECT_TRUE(reopened->coordSystem()->isEqual(*table->coordSystem()));
    }

    // A system read from a ".prj" comes through GDAL's clause and is stored as one.
    const QString withPrj = nt::makeFromCsv(QDir(nt::newScratchDir()).filePath(QStringLiteral("p.shp")),
                                            QStringLiteral("ESRI Shapefile"), "wkt,name\n\"POINT (30 50)\",a\n", {},
                                            {"-a_srs", "EPSG:4326"});
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, withPrj);
    dp::JsonController::setCodec(definition, QStringLiteral("UTF-8"));
    const auto table = open(definition);
    ASSERT_TRUE(table);
    const auto made = m_extension.getDefinitionForDataObject(table);
    const auto kept = stored(*made, withPrj);
    EXPECT_EQ(kept->charset(), QStringLiteral("UTF-8"));
    const auto reopened = open(dp::JsonDefinition(m_extension.getJsonForMxp(kept.get())));
    ASSERT_TRUE(reopened);
    // Only equality of the systems is checked, not the stored text, since the clause here is
    // derived from the .prj and was not given by the test.
    EXPECT_TRUE(reopened->coordSystem()->isEqual(*table->coordSystem()));
}

// Covers the decisions that need no real file: the provider id, the object name, and the input
// that gives empty JSON or an error.
TEST_F(WorkspaceOpenerTest, StoredDefinitionsAndProviderIds)
{
    const struct
    {
        const char *provider;
        bool accepted;
    } ids[] = {{"OgrDataProvider", true}, {"ogrdataprovider", false}, {"OgrDataProvider ", false}, {"", false}};
    // The id has to match exactly: another case, a trailing space or an empty id is refused.
    for (const auto &c : ids) {
        mxp::FileDataSourceMetadataType definition;
        definition.setProviderId(QString::fromLatin1(c.provider));
        EXPECT_EQ(m_extension.canAcceptDefinition(&definition), c.accepted) << '"' << c.provider << '"';
    }
    EXPECT_FALSE(m_extension.canAcceptDefinition(nullptr));

    const struct
    {
        const char *file;
        const char *object;
        // The object name is dropped for a TAB file, also with its suffix in capitals, and kept
        // for a geodatabase, where it chooses the layer. An empty name gives no object.
        QString expectedObject;
    } objects[] = {
        {"/d/a.TAB", "roads", QString()},
        {"/d/a.gdb", "roads", QStringLiteral("roads")},
        {"/d/a.kml", "", QString()},
    };
    for (const auto &c : objects) {
        mxp::FileDataSourceMetadataType definition;
        definition.setFileName(QString::fromLatin1(c.file));
        definition.setObjectName(QString::fromUtf8(c.object));
        const dp::JsonDefinition json(m_extension.getJsonForMxp(&definition));
        EXPECT_EQ(dp::JsonController::source(json), QString::fromLatin1(c.file));
        EXPECT_EQ(dp::JsonController::object(json), c.expectedObject) << c.file;
        // No charset was set, so the key is left out altogether, and the opening isn't told a
        // codec.
        EXPECT_FALSE(json.object().contains(QStringLiteral("codec")));
    }
    mxp::DBDataSourceDefinition database;
    // A definition that isn't of the file type, and a null one, give empty JSON and no error.
    EXPECT_TRUE(m_extension.getJsonForMxp(&database).isEmpty());
    EXPECT_TRUE(m_extension.getJsonForMxp(nullptr).isEmpty());

    // An unreadable clause fails the reading.
    mxp::FileDataSourceMetadataType broken;
    broken.setFileName(QStringLiteral("/d/a.shp"));
    broken.setPrj(QStringLiteral("CoordSys Nonsense"));
    // The kind of exception is left open; what counts is that a bad clause isn't silently dropped,
    // which would open the table without its stored system.
    EXPECT_ANY_THROW(m_extension.getJsonForMxp(&broken));
}

} // namespace
