/*
 * Checks how data source definitions travel through XML and which of them an opener extension
 * accepts. A definition is written to an element, turned into text, parsed again and handed to the
 * factory, which picks the class from the element's type attribute. Going through text brings
 * escaping and omitted fields into play, which passing the element on directly would not. The last
 * part uses a small opener to show that acceptance depends on the provider id.
 */
#include <norvia/gui/mxp/MxpOpenerExtension.h>

#include <QDomDocument>

#include <gtest/gtest.h>

using namespace norvia::gui::mxp;

namespace {

// Writes the definition into a document, parses the text back and reads it.
DataSourceDefinitionPtr roundTrip(const AbstractDataSourceDefinitionType &definition, QString *text = nullptr)
{
    QDomDocument document;
    document.appendChild(DataSourceDefinitionFactory::toElement(document, definition));
    const QString written = document.toString();
    if (text)
        *text = written;
    QDomDocument read;
    // Text that does not parse gives null; the dynamic_cast in the caller then also gives null and
    // its assertion fails.
    if (!read.setContent(written))
        return nullptr;
    return DataSourceDefinitionFactory::instance().fromElement(read.documentElement());
}

} // namespace

TEST(DataSourceDefinitions, EveryKindComesBackWithItsFields)
{
    TABFileDataSourceDefinition tab;
    // The ampersand has to be escaped in the XML and the Cyrillic letters have to survive the text
    // form, so this name fails if either step goes wrong.
    tab.setFileName(QStringLiteral("/data/дороги & мосты.tab"));
    tab.setProviderId(QStringLiteral("\"TABDataProvider\""));
    QString text;
    auto tabBack = roundTrip(tab, &text);
    // Has to stop the test on a wrong type, because the static_cast below relies on it.
    ASSERT_TRUE(dynamic_cast<TABFileDataSourceDefinition *>(tabBack.get())) << text.toStdString();
    EXPECT_EQ(static_cast<TABFileDataSourceDefinition &>(*tabBack).fileName(), tab.fileName());
    EXPECT_EQ(tabBack->providerId(), QStringLiteral("\"TABDataProvider\"")) << "the quotes are part of the value";
    EXPECT_TRUE(tabBack->name().isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("type=\"TABFileDataSourceDefinition\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("<Name"))) << "empty fields are left out";

    // The text fields are filled with distinct values, so one field read back into another would
    // show up.
    FileDataSourceMetadataType metadata;
    metadata.setName(QStringLiteral("roads"));
    metadata.setProviderId(QStringLiteral("OgrDataProvider"));
    metadata.setFileName(QStringLiteral("/data/roads.gpkg"));
    metadata.setObjectName(QStringLiteral("layer 1"));
    metadata.setCharset(QStringLiteral("windows-1251"));
    metadata.setPrj(QStringLiteral("CoordSys Earth Projection 1, 104"));
    auto metadataBack = roundTrip(metadata);
    auto *m = dynamic_cast<FileDataSourceMetadataType *>(metadataBack.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name(), metadata.name());
    EXPECT_EQ(m->objectName(), metadata.objectName());
    EXPECT_EQ(m->charset(), metadata.charset());
    EXPECT_EQ(m->prj(), metadata.prj());

    DBDataSourceDefinition db;
    db.setProviderId(QStringLiteral("SqliteDataProvider"));
    db.setSource(QStringLiteral("/data/base.sqlite"));
    db.setObjectName(QStringLiteral("streets"));
    auto dbBack = roundTrip(db);
    auto *d = dynamic_cast<DBDataSourceDefinition *>(dbBack.get());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->source(), db.source());
    EXPECT_EQ(d->objectName(), db.objectName());

    RasterFileDataSourceDefinition raster;
    raster.setFileName(QStringLiteral("/data/pyramid"));
    auto rasterBack = roundTrip(raster);
    ASSERT_TRUE(dynamic_cast<RasterFileDataSourceDefinition *>(rasterBack.get()));
    EXPECT_EQ(static_cast<RasterFileDataSourceDefinition &>(*rasterBack).fileName(), raster.fileName());
}

// Each case breaks one condition: a type nobody knows, no type at all, and a known type on an
// element that is not a DataSource.
TEST(DataSourceDefinitions, UnknownElementsGiveNoDefinition)
{
    struct Case { const char *name; const char *xml; };
    const Case cases[] = {
        {"an unknown type", "<DataSource type=\"NoSuchDefinition\"><File>a</File></DataSource>"},
        {"no type", "<DataSource><File>a</File></DataSource>"},
        {"another element", "<Window type=\"TABFileDataSourceDefinition\"/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDomDocument document;
        // Makes sure the text is well-formed XML, so that the null below comes from the factory
        // and not from a failed parse.
        ASSERT_TRUE(document.setContent(QString::fromUtf8(c.xml)));
        EXPECT_EQ(DataSourceDefinitionFactory::instance().fromElement(document.documentElement()), nullptr);
    }
}

namespace {

// The smallest opener that can be created: the definition and the JSON are placeholders, and only
// the provider id matters to the acceptance rules, which it inherits from the base class.
class TileOpener : public MxpOpenerExtension
{
public:
    DataSourceDefinitionPtr getDefinitionForDataObject(const std::shared_ptr<norvia::dp::DataObject> &) const override
    {
        return std::make_unique<RasterFileDataSourceDefinition>();
    }
    QJsonObject getJsonForMxp(const AbstractDataSourceDefinitionType *) const override { return {}; }
    QString providerIdString() const override { return QStringLiteral("TileDataProvider"); }
};

} // namespace

TEST(MxpOpenerExtension, AcceptsDefinitionsAndObjectsOfItsProvider)
{
    const TileOpener opener;
    RasterFileDataSourceDefinition mine;
    mine.setProviderId(QStringLiteral("TileDataProvider"));
    // Same class as the accepted definition, with an id that differs only in letter case, so the
    // refusal can come only from the id comparison.
    RasterFileDataSourceDefinition other;
    other.setProviderId(QStringLiteral("tiledataprovider"));
    EXPECT_TRUE(opener.canAcceptDefinition(&mine));
    EXPECT_FALSE(opener.canAcceptDefinition(&other)) << "the id compares case-sensitively";
    // Null is refused with false, for definitions and for data objects alike.
    EXPECT_FALSE(opener.canAcceptDefinition(nullptr));
    EXPECT_FALSE(opener.canAcceptDataObject(nullptr));
}
