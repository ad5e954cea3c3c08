/*
 * Tests the data catalog, the JSON opener, the grouping of file types by suffix and the extensions
 * for TAB files. TestProvider and OneTableSource play a file provider whose source lists one
 * in-memory table while the file exists, so opening can be tested without a real format. The
 * catalog tests record signals and compare their order, and the extension tests pair one extension
 * that refuses with one that accepts.
 */
#include "../dp_support/MemoryTable.h"

#include <norvia/dp/DataCatalog.h>
#include <norvia/dp/DataProvider.h>
#include <norvia/dp/Json.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/dp/TransactionalTable.h>
#include <norvia/testing/TestSupport.h>

#include <gtest/gtest.h>

using namespace norvia;
using namespace norvia::dp;
using norvia::dp::fixtures::MemoryTable;

namespace {

// A source holding one memory table, opened by name.
class OneTableSource : public DataSource
{
public:
    OneTableSource(DataProvider *provider, std::shared_ptr<FileDefinition> definition)
        : DataSource(provider), m_definition(std::move(definition))
    {
    }
    DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    QList<DataObjectDefinitionPtr> contents() const override
    {
        // A missing file makes the source empty instead of failing to open; the opener test needs
        // this for its case without an object.
        if (!m_definition->fileInfo().exists())
            return {};
        // The object is named after the file without its last suffix: data.tab lists data.
        return {std::make_shared<NamedObjectDefinition>(m_definition->fileInfo().completeBaseName())};
    }

protected:
    DataObjectPtr openDataObject_impl(const DataObjectDefinitionPtr &) override
    {
        // The requested definition can be ignored because the source has a single table.
        return std::make_shared<MemoryTable>(m_definition->path());
    }

private:
    std::shared_ptr<FileDefinition> m_definition;
};

class TestProvider : public FileDataProvider
{
public:
    explicit TestProvider(QString id, QStringList suffixes, bool creatable = true)
        : m_id(std::move(id)), m_suffixes(std::move(suffixes)), m_creatable(creatable)
    {
    }
    QString id() const override { return m_id; }
    bool canCreateDataSource() const override { return m_creatable; }
    FileCategoriesList fileTypeCategories() const override
    {
        return {FileCategory(m_suffixes, m_id + " files", std::make_shared<FileDefinition>())};
    }
    int opened = 0;

protected:
    DataSourcePtr openFile_impl(const std::shared_ptr<FileDefinition> &definition) override
    {
        ++opened;
        // The call is counted even when a null definition yields no source.
        return definition ? std::make_shared<OneTableSource>(this, definition) : nullptr;
    }

private:
    QString m_id;
    QStringList m_suffixes;
    bool m_creatable;
};

TEST(DataCatalog, keepsUniqueNamesAndTellsWhatChanged)
{
    const QString dir = norvia::testing::newScratchDir();
    DataCatalogWithSelection catalog;
    QList<int> reasons;
    QList<QObject *> objects;
    // Operation and object are appended together, so the same index in both lists describes one
    // event.
    QObject::connect(&catalog, &DataCatalog::updated, [&](const CatalogUpdateReason &reason) {
        reasons.append(reason.operation());
        objects.append(reason.object());
    });

    auto first = std::make_shared<MemoryTable>(dir + "/a.tab");
    auto second = std::make_shared<MemoryTable>(dir + "/b.tab");
    auto temporary = std::make_shared<MemoryTable>(dir + "/c.tab");
    // Marked before it is added, so that closeAllTemporaryObjects below removes this table and
    // leaves the other two.
    temporary->setTemporary(true);
    const DataObjectRefPtr ref = catalog.add(first);
    // A second add of the same object returns the existing reference, and the three ObjectAdded
    // entries below show that it is not announced again.
    EXPECT_EQ(catalog.add(first), ref);
    catalog.add(second);
    catalog.add(temporary);
    // Clashing names get a number in the order of adding: memory, memory_1, memory_2.
    EXPECT_EQ(first->name(), "memory");
    EXPECT_EQ(second->name(), "memory_1");
    EXPECT_EQ(temporary->name(), "memory_2");
    // The lookup ignores case, and an unknown name gives a null reference.
    EXPECT_EQ(catalog.findDataObjectRef("MEMORY_1")->dataObject(), second);
    EXPECT_FALSE(catalog.findDataObjectRef("nothing"));
    EXPECT_EQ(reasons, (QList<int>{DataCatalog::ObjectAdded, DataCatalog::ObjectAdded, DataCatalog::ObjectAdded}));
    EXPECT_EQ(objects, (QList<QObject *>{first.get(), second.get(), temporary.get()}));

    // second stays out of the selection, so both removals that follow hit a selected object, and
    // one object remains in the catalog at the end.
    catalog.setSelection({ref, catalog.findDataObjectRef(temporary.get())});
    catalog.closeAllTemporaryObjects();
    EXPECT_FALSE(catalog.exists(temporary.get()));
    EXPECT_EQ(catalog.selection().size(), 1);
    // Detaching the reference is another way to remove an object, and it has to shrink the
    // selection as well.
    ref->detach();
    EXPECT_FALSE(catalog.exists(first.get()));
    EXPECT_FALSE(ref->isAttached());
    EXPECT_TRUE(catalog.selection().isEmpty());
    EXPECT_EQ(catalog.allDataObjectRefs().size(), 1);
    // Each removal of a selected object changes the selection too.
    EXPECT_EQ(reasons.mid(3), (QList<int>{DataCatalog::SelectionChanged, DataCatalog::ObjectRemoved,
                                          DataCatalog::SelectionChanged, DataCatalog::ObjectRemoved,
                                          DataCatalog::SelectionChanged}));
    // mid(3) skips the three additions. Selection events carry no object, hence the nullptr
    // entries: one for setSelection, then one after each of the two removals.
    EXPECT_EQ(objects.mid(3), (QList<QObject *>{nullptr, temporary.get(), nullptr, first.get(), nullptr}));

    // second was named by the catalog when added; a later rename by its owner must still be
    // announced.
    second->setName("Renamed");
    EXPECT_EQ(reasons.last(), int(DataCatalog::ObjectRenamed));
    EXPECT_EQ(objects.last(), second.get());
    // The trailing space goes, the inner space and the dash become underscores, letters of other
    // scripts stay, and an underscore comes before the leading digit.
    EXPECT_EQ(DataObject::makeValidObjectName(" 1 дорога-А "), "_1_дорога_А");
    EXPECT_EQ(DataObject::makeValidObjectName("   "), "Object");
}

TEST(DataCatalog, passesOnSavesAndSchemaChanges)
{
    DataCatalog catalog;
    auto memory = std::make_shared<MemoryTable>(norvia::testing::newScratchDir() + "/s.tab");
    // The catalog gets the wrapper, while memory is the table beneath it. Signals from memory must
    // therefore come out of the catalog with the wrapper as their table.
    auto table = std::dynamic_pointer_cast<TransactionalTable>(TransactionalTable::wrapIfTable(memory));
    ASSERT_TRUE(table);
    catalog.add(table);
    Table *savedTable = nullptr;
    FeatureIdMap savedIds;
    QObject::connect(&catalog, &DataCatalog::tableSaved, [&](Table *t, const FeatureIdMap &ids) {
        savedTable = t;
        savedIds = ids;
    });
    Table *changed = nullptr;
    QObject::connect(&catalog, &DataCatalog::tableSchemaChanged, [&](Table *t) { changed = t; });

    auto feature = std::make_shared<Feature>(table->tableSchema(), FeatureId());
    // This id is provisional: saveChanges reports the stored one in a map, with the id returned
    // here as the key.
    const FeatureId id = table->insertFeature(feature);
    table->saveChanges();
    EXPECT_EQ(savedTable, table.get());
    EXPECT_EQ(savedIds.at(id), 3);
    emit memory->informSchemaChange();
    // The change was emitted by memory, but listeners are told about the table they know, the
    // wrapper.
    EXPECT_EQ(changed, table.get());
}

// Opens with the first candidate unless told to refuse the choice.
class RecordingOpener : public JsonOpener
{
public:
    bool refuse = false;
    // Calls append and nothing clears the list, so compare it after the first open of an opener.
    std::vector<QString> candidates;
    JsonDriverPtr chooseDriver(const std::vector<JsonDriverPtr> &drivers) override
    {
        for (const auto &driver : drivers)
            candidates.push_back(driver->providerId());
        // Null means that no driver was chosen; open answers that with -2 in the test below.
        return refuse ? nullptr : JsonOpener::chooseDriver(drivers);
    }
};

TEST(JsonOpener, answersTheFrameworksReturnCodes)
{
    const QString dir = norvia::testing::newScratchDir();
    // An empty file is enough, since OneTableSource checks just its existence. The temporary QFile
    // closes it again at the end of the statement.
    QFile(dir + "/data.tab").open(QIODevice::WriteOnly);
    // Two spellings of one suffix must still offer the provider once, as the candidate list below
    // shows.
    TestProvider tab("TabDataProvider", {"tab", "TAB"});
    TestProvider other("OtherProvider", {"tab", "shp"});
    TestProvider shapes("ShapeProvider", {"shp"});
    DataCatalog catalog;

    JsonDefinition definition;
    JsonController::setSource(definition, dir + "/data.tab");
    {
        RecordingOpener opener;
        opener.registerProviders({&tab, &other, &shapes});
        // 1 reports success. The shapes provider is no candidate because its suffix does not match
        // the source.
        EXPECT_EQ(opener.open(definition, nullptr, &catalog), 1);
        EXPECT_EQ(opener.candidates, (std::vector<QString>{"TabDataProvider", "OtherProvider"}));
        // On success the object can be had from the opener and is also in the catalog passed to
        // open.
        ASSERT_TRUE(opener.firstDataObject());
        EXPECT_TRUE(catalog.exists(opener.firstDataObject().get()));
    }
    {
        RecordingOpener opener;
        opener.registerProviders({&tab, &other});
        // Naming a provider narrows the candidates to it, although TabDataProvider would match the
        // suffix too.
        JsonController::setOpenWith(definition, "OtherProvider");
        EXPECT_EQ(opener.open(definition, nullptr, &catalog), 1);
        EXPECT_EQ(opener.candidates, std::vector<QString>{"OtherProvider"});
        JsonController::setOpenWith(definition, QString());
        opener.refuse = true;
        EXPECT_EQ(opener.open(definition, nullptr, &catalog), -2);
    }
    {
        RecordingOpener opener;
        opener.registerProviders({&shapes});
        // -1 is the answer when no registered provider takes the suffix, as opposed to -2, where a
        // provider was found but nothing was opened.
        EXPECT_EQ(opener.open(definition, nullptr, &catalog), -1);
        JsonDefinition missing;
        JsonController::setSource(missing, dir + "/missing.shp");
        EXPECT_EQ(opener.open(missing, nullptr, &catalog), -2); // the source holds no object
        EXPECT_FALSE(opener.firstDataObject());
    }

    JsonDefinition keys;
    JsonController::setAccessMode(keys, Access_ReadOnly);
    JsonController::setPrj(keys, "CoordSys Earth Projection 1, 104");
    JsonController::setData(keys, QJsonObject{{"operation", "copy_file"}});
    EXPECT_EQ(JsonController::accessMode(keys), Access_ReadOnly);
    EXPECT_EQ(JsonController::prj(keys), "CoordSys Earth Projection 1, 104");
    EXPECT_EQ(JsonController::data(keys).toObject().value("operation"), "copy_file");
    // A definition that says nothing about access counts as read-write.
    EXPECT_EQ(JsonController::accessMode(JsonDefinition()), Access_ReadWrite);
}

TEST(FileProviderOrganizer, findsCategoriesBySuffix)
{
    TestProvider tab("TabDataProvider", {"tab"});
    TestProvider readOnly("ReadOnlyProvider", {"TAB", "mif"}, false);
    // Providers that cannot create still offer their files to open.
    const FileProviderOrganizer creatable({&tab, &readOnly}, false);
    // Suffixes are compared without regard to case on both sides: TaB finds tab as well as TAB.
    EXPECT_EQ(creatable.categoriesForExtension("TaB").size(), 2);
    ASSERT_EQ(creatable.creatableCategories().size(), 1);
    EXPECT_EQ(creatable.creatableCategories()[0].provider(), &tab);
    // With true, providers that cannot create a data source are listed among the creatable
    // categories too.
    const FileProviderOrganizer every({&tab, &readOnly}, true);
    EXPECT_EQ(every.creatableCategories().size(), 2);
    const auto categories = every.categoriesForExtension("tab");
    ASSERT_EQ(categories.size(), 2);
    // Categories come in the order in which the providers were given.
    EXPECT_EQ(categories[0].provider(), &tab);
    EXPECT_EQ(categories[1].provider(), &readOnly);
    // The patterns keep the spelling of the suffixes, even though the search ignores it.
    EXPECT_EQ(every.filters(), (QStringList{"TabDataProvider files (*.tab)", "ReadOnlyProvider files (*.TAB *.mif)"}));
    EXPECT_EQ(categories[0].cloneFileDef(QFileInfo("/x/y.tab"))->path(), "/x/y.tab");

    DataProviderManager manager;
    QList<DataProvider *> announced;
    QObject::connect(&manager, &DataProviderManager::providerRegistered, [&](DataProvider *p) { announced.append(p); });
    manager.registerProvider(&tab);
    // A repeated registration is ignored, so two announcements are expected from three calls.
    manager.registerProvider(&tab);
    manager.registerProvider(&readOnly);
    EXPECT_EQ(manager.providerById("ReadOnlyProvider"), &readOnly);
    EXPECT_FALSE(manager.providerById("nope"));
    EXPECT_EQ(announced.size(), 2);
}

class NativeTabExtension : public TabFileExtension
{
public:
    bool isSupport(const TabFileParser &parser) const override { return parser.typeSource() == TabFileParser::Native; }
    QString providerId() const override { return "TabDataProvider"; }
    DataSourceDefinitionPtr sourceDefinition(const TabFileParser &parser) const override
    {
        // The TAB file itself becomes the source, which TestProvider can then open by its suffix.
        return std::make_shared<FileDefinition>(parser.tabFile().absoluteFilePath());
    }
    mutable int exports = 0;

protected:
    int exportToTabFile_impl(DataObject *object, const QFileInfo &, DataProvider *) override
    {
        ++exports;
        // 1 reports a finished export; 2 leaves the object to the next extension.
        return dynamic_cast<MemoryTable *>(object) ? 1 : 2;
    }
};

// Declines both opening and exporting, so the manager has to move on to the next extension. Its
// override does not raise the exports counter.
class RefusingExtension : public NativeTabExtension
{
public:
    bool isSupport(const TabFileParser &) const override { return false; }

protected:
    int exportToTabFile_impl(DataObject *, const QFileInfo &, DataProvider *) override { return 2; }
};

TEST(TabFileExtensionManager, asksTheExtensionsInOrder)
{
    TabFileExtensionManager manager;
    RefusingExtension refusing;
    NativeTabExtension native;
    // Registered first so that it is asked first; a pass then proves that a refusal does not end
    // the search.
    manager.registerExtension(&refusing);
    manager.registerExtension(&native);
    // The id must equal the one NativeTabExtension names, since that is what links the extension
    // to a provider.
    TestProvider tab("TabDataProvider", {"tab"});
    const FileOpeningWorkflow workflow({&tab}, &manager);

    const QString native_tab = norvia::testing::testDataPath("tab/all_possible_fields.tab");
    EXPECT_EQ(workflow.identifyProviders(native_tab), QList<DataProvider *>{&tab});
    const DataObjectPtr object = workflow.tryOpenTabFile(native_tab);
    ASSERT_TRUE(object);
    ASSERT_TRUE(object->properties());
    EXPECT_EQ(object->properties()->metadata().value(TabMetaKey::IsReadOnly), "FALSE");
    // Files that cannot be opened this way give a null object, not an exception.
    EXPECT_FALSE(workflow.tryOpenTabFile(norvia::testing::testDataPath("tab/view_first_table_second_table.tab")));
    EXPECT_FALSE(workflow.tryOpenTabFile(norvia::testing::testDataPath("tab/first_table.dat")));

    MemoryTable table(norvia::testing::newScratchDir() + "/e.tab");
    // The refusing extension answers 2, the native one then answers 1, and that last answer is the
    // result. Both ignore the provider, so null will do.
    EXPECT_EQ(manager.exportToTabFile(&table, QFileInfo("/tmp/e.tab"), nullptr), 1);
    EXPECT_EQ(native.exports, 1);
}

} // namespace
