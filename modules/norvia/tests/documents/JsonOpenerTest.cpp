// The opener's driver choice is remembered per set of candidates; its object
// choice offers what is not open yet.

#include "DocumentTestSupport.h"

#include <norvia/app/MainJsonOpener.h>

#include <norvia/DefaultSettingsList.h>
#include <norvia/Logger.h>
#include <norvia/ServiceLocator.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/Query.h>
#include <norvia/dp/TabFileExtension.h>
#include <norvia/gui/JsonGuiDialogExtension.h>
#include <norvia/gui/Menus.h>
#include <norvia/plugin/ExtensionManager.h>

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QReadLocker>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Three tables "first", "second", "third" of one source, with a geometry
// column in a non-earth system and no rows.
class ThreeTables : public dp::DataSource
{
public:
    // The path lives on in the definition; RelayTabExtension takes the source file from there when
    // it writes a TAB header.
    explicit ThreeTables(dp::DataProvider *provider = nullptr, QString path = QStringLiteral("three"))
        : dp::DataSource(provider), m_definition(std::make_shared<dp::FileDefinition>(path))
    {
    }
    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    QList<dp::DataObjectDefinitionPtr> contents() const override
    {
        // New definition objects are made on each call, but in a fixed order, which the row
        // numbers in the tests refer to: row 0 is "first", row 2 is "third".
        QList<dp::DataObjectDefinitionPtr> names;
        for (const char *name : {"first", "second", "third"})
            names.append(std::make_shared<dp::NamedObjectDefinition>(QLatin1String(name)));
        return names;
    }

protected:
    // Defined further down, because it creates a NamedTable and needs that class complete.
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    dp::DataSourceDefinitionPtr m_definition;
};

// Its one name serves as definition, default name and, through them, as what the tests compare.
// TableImpl receives this class and the query type it answers; select_impl and count_impl are not
// overrides, so the compiler's override check does not guard their signatures.
class NamedTable : public dp::Table, public dp::TableImpl<NamedTable, dp::QuerySelectAll>
{
public:
    NamedTable(std::shared_ptr<dp::DataSource> source, QString name)
        : dp::Table(std::move(source)), m_name(std::move(name)),
          m_schema({dp::AttributeDefinitionPtr(new dp::SimpleAttributeDefinitionImpl("name", QMetaType::QString, 10)),
                    dp::AttributeDefinitionPtr(new dp::GeometryAttributeDefinitionImpl(
                        QStringLiteral("obj"), cs::OrvexFactory::defaultOrvexFactory()->createFromPrj(
                                                   QStringLiteral("CoordSys NonEarth Units \"m\""))))})
    {
    }
    dp::TableSchema tableSchema() const override { return m_schema; }
    dp::DataObjectDefinitionPtr definition() const override { return std::make_shared<dp::NamedObjectDefinition>(m_name); }
    dp::CursorPtr select_impl(const dp::QuerySelectAll &, const utils::PageRange &) const
    {
        // An empty sequence, which has to agree with the 0 that count_impl reports.
        return std::make_unique<dp::InMemorySequence>();
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return 0; }

protected:
    QString defaultName_impl() const override { return m_name; }

private:
    QString m_name;
    dp::TableSchema m_schema;
};

// The definition's display name becomes the table's name, so opening contents()[2] gives the table
// "third". shared_from_this needs a source that is already held by a shared_ptr, hence the
// make_shared wherever a ThreeTables is created.
dp::DataObjectPtr ThreeTables::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    return std::make_shared<NamedTable>(shared_from_this(), definition->displayName());
}

// A provider known by the id it is given, of the files with that suffix.
class MultiProvider : public dp::FileDataProvider
{
public:
    explicit MultiProvider(QString id = QString()) : m_id(std::move(id)) {}
    QString id() const override { return m_id; }
    dp::FileCategoriesList fileTypeCategories() const override
    {
        // The id stands in the suffix list, so a test picks the provider by the file name alone:
        // "tables.relay" goes to the provider "relay".
        return {dp::FileCategory({m_id}, m_id, std::make_shared<dp::FileDefinition>())};
    }

protected:
    dp::DataSourcePtr openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition) override
    {
        return std::make_shared<ThreeTables>(this, definition->path());
    }

private:
    QString m_id;
};

// A provider that cannot open its files before its settings dialog ran.
class AskingProvider : public MultiProvider
{
public:
    using MultiProvider::MultiProvider;

protected:
    // Turns nothing but an acceptance into a demand for settings. Other answers of the base pass
    // unchanged, so a file the base refuses is not claimed here either.
    dp::OpeningStatus identifyJson_impl(const dp::JsonDefinition &definition) const override
    {
        const dp::OpeningStatus status = MultiProvider::identifyJson_impl(definition);
        return status == dp::Opening_Accepted ? dp::Opening_NeedsSettings : status;
    }
};

class CountingSettingsDialog : public gui::JsonGuiDialogExtension
{
public:
    bool canAccept(const dp::JsonDefinition &) const override { return true; }
    // Returns 1 at once, as an accepted dialog does, and leaves the definition untouched; the
    // counter is the only trace that it was shown.
    int showModal(dp::JsonDefinition &, Gui *, QWidget *) override
    {
        ++shown;
        return 1;
    }
    int shown = 0;
};

// Writes, for the tables of the provider "relay", a TAB header that names
// the source file and the table, and opens the table again from it.
class RelayTabExtension : public dp::TabFileExtension
{
public:
    // Written by the export and read back by objectDefinition. Both sides must use this one key,
    // or the reopened header would no longer lead to its table.
    static constexpr const char *TableKey = "\\RELAY\\Table";

    // The toolkit name compared here is the one the export writes; if the two differ, the
    // extension no longer recognises its own headers.
    bool isSupport(const dp::TabFileParser &parser) const override { return checkToolkitType(parser, QStringLiteral("RELAY")); }
    QString providerId() const override { return QStringLiteral("relay"); }
    dp::DataSourceDefinitionPtr sourceDefinition(const dp::TabFileParser &parser) const override
    {
        return std::make_shared<dp::FileDefinition>(parser.externalFile().absoluteFilePath());
    }
    dp::DataObjectDefinitionPtr objectDefinition(const dp::TabFileParser &parser) const override
    {
        return std::make_shared<dp::NamedObjectDefinition>(parser.readMetadata(QLatin1String(TableKey)));
    }

protected:
    // Returns 1 when the header is written, 0 when the file cannot be opened or committed, and 2
    // when the object is not this extension's business: no provider, a provider with another id,
    // or a source that is not a file.
    int exportToTabFile_impl(dp::DataObject *object, const QFileInfo &tab, dp::DataProvider *provider) override
    {
        const auto source = object->originalSource();
        // An object without a source and a source with another kind of definition both end as a
        // null file, which the next check turns into the result 2.
        const auto file = source ? std::dynamic_pointer_cast<dp::FileDefinition>(source->dataSourceDefinition()) : nullptr;
        if (!provider || provider->id() != providerId() || !file)
            return 2;
        dp::TabFileParser parser;
        parser.setMetadata(dp::TabMetaKey::Toolkit, QStringLiteral("RELAY"));
        parser.setMetadata(QLatin1String(TableKey), object->name());
        // QSaveFile writes to a temporary file and puts it in place on commit, so an early return
        // leaves no half-written TAB behind.
        QSaveFile out(tab.absoluteFilePath());
        if (!out.open(QIODevice::WriteOnly))
            return 0;
        QTextStream stream(&out);
        parser.printHeaderBlock(stream);
        stream << "  Type LINKED\n";
        dp::printExternalFileName(stream, tab.absolutePath(), file->path());
        parser.printMetadataBlock(stream);
        // The text stream buffers its output. It must be flushed before the commit, or the tail of
        // the header would be missing from the file.
        stream.flush();
        return out.commit() ? 1 : 0;
    }
};

class JsonOpener : public DocumentWindowTest
{
protected:
    TypedSettings *settings() const
    {
        // The service locator is shared, so the lookup happens under its read lock, which is
        // released on return.
        QReadLocker lock(&serviceLocator.lock());
        return serviceLocator.get<TypedSettings>();
    }
    QVariantMap remembered() const
    {
        // The qualified call goes straight to QSettings and so shows the stored map itself, past
        // any value() of TypedSettings.
        return settings()->QSettings::value(QLatin1String(MainJsonOpener::LastUsedProviderKey)).toMap();
    }
    // The drivers get raw pointers to their providers, so the fixture owns the providers until the
    // test ends. Later calls only append; the vector may move its unique_ptrs, but the providers
    // stay where they are.
    std::vector<dp::JsonDriverPtr> drivers(std::initializer_list<const char *> ids)
    {
        std::vector<dp::JsonDriverPtr> made;
        for (const char *id : ids) {
            m_providers.push_back(std::make_unique<MultiProvider>(QLatin1String(id)));
            made.push_back(std::make_shared<dp::JsonDriver>(m_providers.back().get()));
        }
        return made;
    }
    // The rows are copied into the answer, which stays in force for each later dialog until it is
    // replaced. An empty list plays the part of a cancelled dialog.
    void answerRows(QList<int> rows)
    {
        dialogs.answer = [rows](const gui::DialogRequest &) {
            gui::DialogAnswer reply;
            reply.rows = rows;
            return reply;
        };
    }

    // An empty file the provider of that suffix opens.
    QString emptyFile(const QString &name) const
    {
        const QString path = dataFile(name);
        QFile file(path);
        // Opening for writing is enough to create the file, and it is closed when the QFile goes
        // out of scope.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    QStringList recentFiles() const
    {
        auto *menu = qobject_cast<gui::RecentFilesMenu *>(
            gui->actionManager()->actionByName(QStringLiteral("RecentFilesMenu"))->menu());
        // Without the expected menu the list is empty, and a comparison with its first entry then
        // fails instead of crashing.
        return menu ? menu->files() : QStringList();
    }

private:
    std::vector<std::unique_ptr<MultiProvider>> m_providers;
};

} // namespace

TEST_F(JsonOpener, TheDriverChoiceIsRememberedByTheSortedIdsAndTheFrameworksOrder)
{
    MainJsonOpener opener(impl());
    const auto candidates = drivers({"a", "C", "B"});
    // The ids are sorted by character code, where capitals come before small letters: "a", "C",
    // "B" become B, C, a and are joined with dashes.
    EXPECT_EQ(MainJsonOpener::candidateSetKey(candidates), QStringLiteral("B-C-a"));

    answerRows({2});
    // Rows count in the order the candidates were passed, not in the order of the key: row 2 of a,
    // C, B is "B", although the key starts with it.
    EXPECT_EQ(opener.chooseDriver(candidates), candidates[2]);
    EXPECT_EQ(remembered(), (QVariantMap{{QStringLiteral("B-C-a"), 2}}));

    // The same set in another order shares the key: the stored row is preselected.
    const std::vector<dp::JsonDriverPtr> reordered{candidates[1], candidates[2], candidates[0]};
    dialogs.requests.clear();
    answerRows({0});
    // Row 0 is now "C", the first of the reordered list, and because the key is the same, the 0
    // below replaces the stored 2 instead of adding a second entry.
    EXPECT_EQ(opener.chooseDriver(reordered), candidates[1]);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests.first().title, QStringLiteral("Выберите способ открытия"));
    EXPECT_EQ(remembered(), (QVariantMap{{QStringLiteral("B-C-a"), 0}}));
}

TEST_F(JsonOpener, CancellingLeavesTheSettingsFileAsItWasAndOneCandidateAsksNothing)
{
    MainJsonOpener opener(impl());
    const auto candidates = drivers({"a", "C", "B"});
    answerRows({1});
    opener.chooseDriver(candidates);
    // The choice must be on disk before the bytes are read for the comparison.
    settings()->sync();
    QFile ini(settings()->fileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray before = ini.readAll();
    ini.close();

    answerRows({});
    EXPECT_EQ(opener.chooseDriver(candidates), nullptr);
    settings()->sync();
    // Opened again by name after the second sync, so a file rewritten or replaced in between would
    // be noticed.
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), before);
    ini.close();

    dialogs.requests.clear();
    const auto single = drivers({"only"});
    // A single candidate is returned as it is, with no dialog; the check below on requests is
    // meaningful because they were cleared just before.
    EXPECT_EQ(opener.chooseDriver(single), single.front());
    EXPECT_TRUE(dialogs.requests.isEmpty());

    // A fresh reading of the same file finds the choice.
    QSettings fresh(settings()->fileName(), QSettings::IniFormat);
    // Still row 1 from the first choice: neither the cancelled dialog nor the single candidate has
    // replaced it.
    EXPECT_EQ(fresh.value(QLatin1String(MainJsonOpener::LastUsedProviderKey)).toMap().value(QStringLiteral("B-C-a")), 1);
}

TEST_F(JsonOpener, ObjectsNotOpenYetAreOffered)
{
    auto source = std::make_shared<ThreeTables>();
    const dp::JsonDriver::OpeningContext context{gui.get(), impl()->dataCatalog(), nullptr};
    {
        // Two of three open: the third without a dialog.
        impl()->dataCatalog()->add(source->openDataObject(source->contents()[0]));
        impl()->dataCatalog()->add(source->openDataObject(source->contents()[1]));
        MainJsonOpener opener(impl());
        dialogs.requests.clear();
        // 1 means the step is done, with or without a dialog; once nothing is left to open, the
        // result is -2, as checked at the end of this block.
        EXPECT_EQ(opener.openObjects(source, nullptr, context), 1);
        EXPECT_TRUE(dialogs.requests.isEmpty());
        // placedObjects is read after finalizeOpening, here and in the blocks below. Once it has
        // run, the source has no unopened table left for the next call.
        opener.finalizeOpening(dp::JsonDefinition(), context);
        ASSERT_EQ(opener.placedObjects().size(), 1);
        EXPECT_EQ(opener.placedObjects().first()->name(), QStringLiteral("third"));
        // All open: nothing to do.
        EXPECT_EQ(opener.openObjects(source, nullptr, context), -2);
    }
    // Emptying the catalog makes all three tables count as not open again, so the next block is
    // offered the full list.
    for (const auto &ref : impl()->dataCatalog()->allDataObjectRefs())
        ref->detach();
    {
        // Several left: the chosen ones open in the order of the choice.
        MainJsonOpener opener(impl());
        // Row 2 is "third" and row 0 is "first". The descending choice tells the order of choice
        // from the order of the list, which would put "first" in front.
        answerRows({2, 0});
        EXPECT_EQ(opener.openObjects(source, nullptr, context), 1);
        ASSERT_EQ(dialogs.requestsTitled(QStringLiteral("Выберите объект")).size(), 1);
        EXPECT_EQ(dialogs.requestsTitled(QStringLiteral("Выберите объект")).first().items,
                  (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
        opener.finalizeOpening(dp::JsonDefinition(), context);
        ASSERT_EQ(opener.placedObjects().size(), 2);
        EXPECT_EQ(opener.placedObjects()[0]->name(), QStringLiteral("third"));
        EXPECT_EQ(opener.placedObjects()[1]->name(), QStringLiteral("first"));
    }
    // The two tables placed above would otherwise be missing from the offer, and the cancelled
    // dialog would be tested on a shorter list.
    for (const auto &ref : impl()->dataCatalog()->allDataObjectRefs())
        ref->detach();
    {
        // Cancelling opens nothing and still counts as done.
        MainJsonOpener opener(impl());
        answerRows({});
        EXPECT_EQ(opener.openObjects(source, nullptr, context), 1);
        opener.finalizeOpening(dp::JsonDefinition(), context);
        EXPECT_TRUE(opener.placedObjects().isEmpty());
    }
}

TEST_F(JsonOpener, ApplyForAllOnTheFirstObjectShowsTheOthersWithoutAsking)
{
    // A map has to be open already, so that showing an object raises the question of where to put
    // it.
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
    settle();
    gui->extensionManager()->addExtension(new dp::DataProviderExtensionImpl<MultiProvider>(QStringLiteral("multi")));
    const QString path = dataFile(QStringLiteral("tables.multi"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    int asked = 0;
    // Answers two kinds of dialog: the object list gets all three rows, and the question of where
    // to show an object gets a button and the ticked box. Only the latter is counted.
    dialogs.answer = [&asked](const gui::DialogRequest &request) {
        gui::DialogAnswer reply;
        if (request.kind == gui::DialogRequest::List) {
            reply.rows = {0, 1, 2};
        } else if (request.title == QStringLiteral("Открытие данных")) {
            ++asked;
            reply.button = 1; // each in a new window
            reply.checked = true;
        }
        return reply;
    };
    // Opened without a display mode, so the mode in the settings applies, and that is asking.
    ASSERT_TRUE(impl()->openFile(path));
    // Three objects but one question: the ticked box settles the other two.
    EXPECT_EQ(asked, 1);
    const auto maps = viewsOf<gui::MapView>(*windows());
    // The map of second_table plus one for each of the three objects.
    EXPECT_EQ(maps.size(), 4);
    // The ticked box holds for this opening alone and must not change the stored mode.
    EXPECT_EQ(impl()->getTypeShowOpen(), int(gui::Ask));
}

TEST_F(JsonOpener, ADialogExtensionOfferedLateServesOnlyAnOpenerThatStillLives)
{
    gui->extensionManager()->addExtension(new dp::DataProviderExtensionImpl<AskingProvider>(QStringLiteral("asks")));
    const QString path = emptyFile(QStringLiteral("tables.asks"));
    dp::JsonDefinition definition;
    dp::JsonController::setSource(definition, path);
    // Kept as a plain pointer so that its counter can still be read after the opener is gone; the
    // manager holds the extension.
    auto *late = new CountingSettingsDialog;
    {
        MainJsonOpener opener(impl());
        // Bound before the dialog extension is added, so the opener can learn of it only through
        // the manager's later notice.
        opener.bindExtensions(*gui->extensionManager());
        gui->extensionManager()->addExtension(late);
        answerRows({0});
        // The provider reports that it needs settings, so the opening cannot finish without the
        // dialog. Row 0 then answers the choice of object.
        EXPECT_EQ(opener.open(definition, gui.get(), impl()->dataCatalog()->subCatalog()), 1);
        EXPECT_EQ(late->shown, 1);
    }
    // The consumer of the opener that is gone stays with the manager and
    // must neither reach the opener nor show the dialog.
    auto *afterwards = new CountingSettingsDialog;
    gui->extensionManager()->addExtension(afterwards);
    EXPECT_EQ(afterwards->shown, 0);
    EXPECT_EQ(late->shown, 1);
}

// Opens a file of the provider "relay" with the setting to create a TAB switched on. The two tests
// differ in whether an extension able to write that TAB has been added, and check what is shown,
// what is asked and which file is remembered.
class CreateTabAfterOpen : public JsonOpener
{
protected:
    void SetUp() override
    {
        JsonOpener::SetUp();
        // With a map open, the asking mode asks where to show the object.
        EXPECT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
        settle();
        gui->extensionManager()->addExtension(new dp::DataProviderExtensionImpl<MultiProvider>(QStringLiteral("relay")));
        gui->settings()->setValue(DefaultSettingsList::CreateTabAfterOpen, true);
        source = emptyFile(QStringLiteral("tables.relay"));
        // The TAB is expected beside the source under the same base name: tables.relay gives
        // tables.tab.
        tab = dataFile(QStringLiteral("tables.tab"));
        // One answer serves both dialogs: row 1 picks "second" from the object list, and the title
        // singles out the question of where to show it, which is counted.
        dialogs.answer = [this](const gui::DialogRequest &request) {
            gui::DialogAnswer reply;
            reply.rows = {1};
            if (request.title == QStringLiteral("Открытие данных")) {
                ++askedWhere;
                reply.button = 1; // a new window
            }
            return reply;
        };
    }
    // The settings file serves every test of the run.
    void TearDown() override
    {
        gui->settings()->setValue(DefaultSettingsList::CreateTabAfterOpen, false);
        JsonOpener::TearDown();
    }

    QString source;
    QString tab;
    int askedWhere = 0;
};

TEST_F(CreateTabAfterOpen, AProviderWithoutTabFilesGetsOneAndTheObjectIsShownFromIt)
{
    // Added before the file is opened, since the header is written in the course of that opening.
    gui->extensionManager()->addExtension(new RelayTabExtension);
    ASSERT_TRUE(impl()->openFile(source, gui::NewWindow));
    settle();

    ASSERT_TRUE(QFileInfo::exists(tab));
    const auto refs = impl()->dataCatalog()->allDataObjectRefs();
    // One object is the table opened in SetUp; the other, last in the catalog, is the one under
    // test. The table behind the header and a directly opened one must not both remain.
    ASSERT_EQ(refs.size(), 2);
    const dp::DataObjectPtr shown = refs.last()->dataObject();
    EXPECT_EQ(shown->name(), QStringLiteral("second"));
    // Opened through the header: its properties are the header's.
    ASSERT_NE(shown->properties(), nullptr);
    EXPECT_EQ(shown->properties()->metadata().value(dp::TabMetaKey::Toolkit), QStringLiteral("RELAY"));
    // Comparing QFileInfo objects compares the files, not the spelling of their paths.
    EXPECT_EQ(QFileInfo(recentFiles().value(0)), QFileInfo(tab));
    EXPECT_EQ(viewsOf<gui::MapView>(*windows()).size(), 2);
    // The requested new window is honoured, so nobody is asked.
    EXPECT_EQ(askedWhere, 0);
}

TEST_F(CreateTabAfterOpen, AnObjectNoExtensionWritesATabForIsShownAskingAndTheFailureLogged)
{
    // Must exist before the opening, or the error would be logged unseen.
    log::LogCapture capture;
    ASSERT_TRUE(impl()->openFile(source, gui::NewWindow));
    settle();

    EXPECT_FALSE(QFileInfo::exists(tab));
    // The failed export does not cost the user the object: it is in the catalog beside the table
    // from SetUp.
    ASSERT_EQ(impl()->dataCatalog()->allDataObjectRefs().size(), 2);
    EXPECT_EQ(viewsOf<gui::MapView>(*windows()).size(), 2);
    // Shown with the asking mode, whatever mode the opening had.
    EXPECT_EQ(askedWhere, 1);
    // No TAB came about, so the source itself is the recent file.
    EXPECT_EQ(QFileInfo(recentFiles().value(0)), QFileInfo(source));
    QVector<log::CapturedRecord> errors;
    // Records of other levels are left out, so further messages do not disturb the count of one.
    for (const auto &record : capture.records())
        if (record.level == log::Level::Error)
            errors.append(record);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().message.contains(QStringLiteral("second"))) << qPrintable(errors.first().message);
    EXPECT_TRUE(errors.first().file.endsWith(QStringLiteral("MainJsonOpener.cpp"))) << qPrintable(errors.first().file);
    // The recorded function is the full signature with return type and class, and it has to name
    // the method that reports the failure.
    EXPECT_TRUE(errors.first().function.contains(QStringLiteral("void norvia::MainJsonOpener::finalizeOpening(")))
        << qPrintable(errors.first().function);
}
