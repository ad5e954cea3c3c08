// The opener's driver choice is remembered per set of candidates; its object
// choice offers what is not open yet.

#include "DocumentTestSupport.h"

#include <norvia/app/MainJsonOpener.h>

#include <norvia/ServiceLocator.h>
#include <norvia/cs/OrvexFactory.h>
#include <norvia/TypedSettings.h>
#include <norvia/dp/AttributeDefinition.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/dp/Query.h>
#include <norvia/plugin/ExtensionManager.h>

#include <QFile>
#include <QReadLocker>

using namespace norvia;
using namespace norvia::testing;

namespace {

// Three tables "first", "second", "third" of one source, with a geometry
// column in a non-earth system and no rows.
class ThreeTables : public dp::DataSource
{
public:
    explicit ThreeTables(dp::DataProvider *provider = nullptr, QString path = QStringLiteral("three"))
        : dp::DataSource(provider), m_definition(std::make_shared<dp::FileDefinition>(path))
    {
    }
    dp::DataSourceDefinitionPtr dataSourceDefinition() const override { return m_definition; }
    QList<dp::DataObjectDefinitionPtr> contents() const override
    {
        QList<dp::DataObjectDefinitionPtr> names;
        for (const char *name : {"first", "second", "third"})
            names.append(std::make_shared<dp::NamedObjectDefinition>(QLatin1String(name)));
        return names;
    }

protected:
    dp::DataObjectPtr openDataObject_impl(const dp::DataObjectDefinitionPtr &definition) override;

private:
    dp::DataSourceDefinitionPtr m_definition;
};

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
        return std::make_unique<dp::InMemorySequence>();
    }
    quint64 count_impl(const dp::QuerySelectAll &) const { return 0; }

protected:
    QString defaultName_impl() const override { return m_name; }

private:
    QString m_name;
    dp::TableSchema m_schema;
};

dp::DataObjectPtr ThreeTables::openDataObject_impl(const dp::DataObjectDefinitionPtr &definition)
{
    return std::make_shared<NamedTable>(shared_from_this(), definition->displayName());
}

// A provider of files with the suffix "multi", known by the id it is given.
class MultiProvider : public dp::FileDataProvider
{
public:
    explicit MultiProvider(QString id = QString()) : m_id(std::move(id)) {}
    QString id() const override { return m_id; }
    dp::FileCategoriesList fileTypeCategories() const override
    {
        return {dp::FileCategory({QStringLiteral("multi")}, m_id, std::make_shared<dp::FileDefinition>())};
    }

protected:
    dp::DataSourcePtr openFile_impl(const std::shared_ptr<dp::FileDefinition> &definition) override
    {
        return std::make_shared<ThreeTables>(this, definition->path());
    }

private:
    QString m_id;
};

class JsonOpener : public DocumentWindowTest
{
protected:
    TypedSettings *settings() const
    {
        QReadLocker lock(&serviceLocator.lock());
        return serviceLocator.get<TypedSettings>();
    }
    QVariantMap remembered() const
    {
        return settings()->QSettings::value(QLatin1String(MainJsonOpener::LastUsedProviderKey)).toMap();
    }
    std::vector<dp::JsonDriverPtr> drivers(std::initializer_list<const char *> ids)
    {
        std::vector<dp::JsonDriverPtr> made;
        for (const char *id : ids) {
            m_providers.push_back(std::make_unique<MultiProvider>(QLatin1String(id)));
            made.push_back(std::make_shared<dp::JsonDriver>(m_providers.back().get()));
        }
        return made;
    }
    void answerRows(QList<int> rows)
    {
        dialogs.answer = [rows](const gui::DialogRequest &) {
            gui::DialogAnswer reply;
            reply.rows = rows;
            return reply;
        };
    }

private:
    std::vector<std::unique_ptr<MultiProvider>> m_providers;
};

} // namespace

TEST_F(JsonOpener, TheDriverChoiceIsRememberedByTheSortedIdsAndTheFrameworksOrder)
{
    MainJsonOpener opener(impl());
    const auto candidates = drivers({"a", "C", "B"});
    EXPECT_EQ(MainJsonOpener::candidateSetKey(candidates), QStringLiteral("B-C-a"));

    answerRows({2});
    EXPECT_EQ(opener.chooseDriver(candidates), candidates[2]);
    EXPECT_EQ(remembered(), (QVariantMap{{QStringLiteral("B-C-a"), 2}}));

    // The same set in another order shares the key: the stored row is preselected.
    const std::vector<dp::JsonDriverPtr> reordered{candidates[1], candidates[2], candidates[0]};
    dialogs.requests.clear();
    answerRows({0});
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
    settings()->sync();
    QFile ini(settings()->fileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray before = ini.readAll();
    ini.close();

    answerRows({});
    EXPECT_EQ(opener.chooseDriver(candidates), nullptr);
    settings()->sync();
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), before);
    ini.close();

    dialogs.requests.clear();
    const auto single = drivers({"only"});
    EXPECT_EQ(opener.chooseDriver(single), single.front());
    EXPECT_TRUE(dialogs.requests.isEmpty());

    // A fresh reading of the same file finds the choice.
    QSettings fresh(settings()->fileName(), QSettings::IniFormat);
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
        EXPECT_EQ(opener.openObjects(source, nullptr, context), 1);
        EXPECT_TRUE(dialogs.requests.isEmpty());
        opener.finalizeOpening(dp::JsonDefinition(), context);
        ASSERT_EQ(opener.placedObjects().size(), 1);
        EXPECT_EQ(opener.placedObjects().first()->name(), QStringLiteral("third"));
        // All open: nothing to do.
        EXPECT_EQ(opener.openObjects(source, nullptr, context), -2);
    }
    for (const auto &ref : impl()->dataCatalog()->allDataObjectRefs())
        ref->detach();
    {
        // Several left: the chosen ones open in the order of the choice.
        MainJsonOpener opener(impl());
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
    ASSERT_TRUE(impl()->openFile(dataFile(QStringLiteral("second_table.tab")), gui::NewWindow));
    settle();
    gui->extensionManager()->addExtension(new dp::DataProviderExtensionImpl<MultiProvider>(QStringLiteral("multi")));
    const QString path = dataFile(QStringLiteral("tables.multi"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    int asked = 0;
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
    ASSERT_TRUE(impl()->openFile(path));
    EXPECT_EQ(asked, 1);
    const auto maps = viewsOf<gui::MapView>(*windows());
    EXPECT_EQ(maps.size(), 4);
    EXPECT_EQ(impl()->getTypeShowOpen(), int(gui::Ask));
}
