/*
 * Exercises three ways of finding services: the global locator by type, the dependency container
 * by name, and Core, which publishes itself and its settings to both kinds of lookup. Holders and
 * named methods state what they need, and are resolved either at once or when a matching service
 * is registered later. The locator is shared by the whole process, so the tests remove what they
 * add, or let the destruction of Core do it, before they end.
 */
#include <norvia/Core.h>
#include <norvia/ServiceLocator.h>
#include <norvia/TypedSettings.h>
#include <norvia/di/DependencyContainer.h>
#include <norvia/di/HasDependencies.h>
#include <norvia/di/NamedMethod.h>
#include <norvia/dp/DataProviderExtension.h>
#include <norvia/plugin/ExtensionManager.h>

#include <gtest/gtest.h>

#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

using namespace norvia;

namespace {

struct ServiceA
{
    int id;
};
// Never registered, so a lookup of this type must answer null.
struct ServiceB
{
};
// Used by the threaded test alone. The locator looks up by type, so its entries do not mix with
// those of ServiceA.
struct ServiceC
{
};

// Counts its onResolved calls.
class Holder : public di::HasDependencies
{
public:
    void onResolved() override { ++resolvedCount; }
    int resolvedCount = 0;
};

} // namespace

TEST(ServiceLocator, addDoesNotReplaceAndUnknownTypesAnswerNothing)
{
    ServiceA first{1}, second{2};
    EXPECT_EQ(serviceLocator.get<ServiceA>(), nullptr);
    serviceLocator.add<ServiceA>(&first);
    // The second instance is accepted but stays behind the first. Lookups answer the first until
    // it is removed, and only then the second.
    serviceLocator.add<ServiceA>(&second);
    EXPECT_EQ(serviceLocator.get<ServiceA>(), &first);
    EXPECT_EQ(serviceLocator.get<ServiceB>(), nullptr);
    {
        // Callers may hold the lock around their steps.
        QWriteLocker locker(&serviceLocator.lock());
        // This would hang if the lookup waited for a lock that its own thread already holds.
        EXPECT_EQ(serviceLocator.get<ServiceA>(), &first);
    }
    EXPECT_TRUE(serviceLocator.remove<ServiceA>(&first));
    EXPECT_EQ(serviceLocator.get<ServiceA>(), &second);
    EXPECT_TRUE(serviceLocator.remove<ServiceA>(&second));
    // An instance that is no longer registered cannot be removed again, and the call says so with
    // false.
    EXPECT_FALSE(serviceLocator.remove<ServiceA>(&second));
    EXPECT_EQ(serviceLocator.get<ServiceA>(), nullptr);
}

TEST(ServiceLocator, threadsRegisterAndLookUpConcurrently)
{
    ServiceC first;
    // Registered before the threads start and removed after they end, so it stays the answer
    // however often the others come and go.
    serviceLocator.add<ServiceC>(&first);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            ServiceC mine;
            for (int i = 0; i < 2000; ++i) {
                serviceLocator.add<ServiceC>(&mine);
                if (serviceLocator.get<ServiceC>() != &first)
                    ++wrong;
                // Each round takes its own instance out again. One left behind would point to a
                // local variable that is gone when the thread ends.
                serviceLocator.remove<ServiceC>(&mine);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(serviceLocator.remove<ServiceC>(&first));
    EXPECT_EQ(serviceLocator.get<ServiceC>(), nullptr);
}

TEST(DependencyManager, onResolvedRunsOnceWhenEveryDependencyIsMet)
{
    // Dependencies by meta-object (met by a subclass under another name) and
    // by class name; services come before and after the attach.
    di::DependencyContainer container;
    QObject early;
    QTimer late; // a QObject subclass
    container.registerService(&early, "EarlyService");

    Holder holder;
    QObject *byMeta = nullptr;
    QObject *byName = nullptr;
    // The timer is registered as "LateTimer", which does not match the name given here, so only
    // its class can meet this dependency.
    holder.dependencyManager()->addDependency(&QTimer::staticMetaObject, "norvia::SomeTimer",
                                              [&](QObject *o) { byMeta = o; });
    holder.dependencyManager()->addDependency("EarlyService", [&](QObject *o) { byName = o; });
    holder.connectDependencyContainer(&container);
    // Connecting resolves what the container already holds. The timer is still missing, so
    // onResolved has not run and the holder is not ready.
    EXPECT_EQ(byName, &early);
    EXPECT_EQ(holder.resolvedCount, 0);
    EXPECT_FALSE(holder.isReady());

    container.registerService(&late, "LateTimer");
    EXPECT_EQ(byMeta, &late);
    EXPECT_EQ(holder.resolvedCount, 1);
    EXPECT_TRUE(holder.isReady());
    EXPECT_EQ(holder.dependencyManager()->getService("EarlyService"), &early);

    QTimer another;
    container.registerService(&another, "AnotherTimer");
    // Neither another matching timer nor a second connection to the same container may run
    // onResolved again or replace the timer already delivered.
    holder.connectDependencyContainer(&container);
    EXPECT_EQ(holder.resolvedCount, 1);
    EXPECT_EQ(byMeta, &late);
}

TEST(DependencyContainer, aNameKeepsItsLiveServiceAndDropsADeadOne)
{
    di::DependencyContainer container;
    QObject first, second;
    auto *gone = new QObject;
    container.registerService(gone, "Gone");
    // The service is deleted without being unregistered. The container must notice this by itself
    // and answer null instead of a dangling pointer.
    delete gone;
    EXPECT_EQ(container.service("Gone"), nullptr);
    container.registerService(&first, "S");
    // The name is held by a live object, so this registration leaves the first one in place.
    container.registerService(&second, "S");
    EXPECT_EQ(container.service("S"), &first);

    Holder holder;
    // The name was registered once, but its object is dead and must not count as meeting the
    // dependency.
    holder.dependencyManager()->addDependency("Gone");
    holder.connectDependencyContainer(&container);
    EXPECT_EQ(holder.resolvedCount, 0);
}

// A method called by name resolves when its service is published, and a
// service without it fails there, not at the first call.
TEST(NamedMethod, resolvesOnPublishingAndRefusesAServiceWithoutTheMethod)
{
    di::DependencyContainer container;
    // A signal is a method too: calling it emits it.
    di::NamedMethod later(&container, "Window", "objectNameChanged(QString)");
    EXPECT_EQ(later.receiver(), nullptr);
    // With no receiver the call is dropped, not kept for later: "unseen" does not appear in the
    // names heard after publishing.
    EXPECT_FALSE(later.invoke(Q_ARG(QString, "unseen")));

    QObject window;
    QStringList heard;
    QObject::connect(&window, &QObject::objectNameChanged, [&heard](const QString &name) { heard << name; });
    container.registerService(&window, "Window");
    EXPECT_EQ(later.receiver(), &window);
    EXPECT_TRUE(later.invoke(Q_ARG(QString, "called")));
    EXPECT_EQ(heard, QStringList{"called"});

    // Published before: resolved at once.
    const di::NamedMethod known(&container, "Window", "deleteLater()");
    EXPECT_EQ(known.receiver(), &window);
    // "Window" is already published, so the missing method is noticed in the constructor itself.
    EXPECT_THROW(di::NamedMethod(&container, "Window", "showTableData(std::shared_ptr<Table>)"), std::logic_error);

    di::NamedMethod waiting(&container, "Other", "noSuchSlot()");
    QObject other;
    // Here the service comes after the named method, so the exception leaves the registering call,
    // and the named method keeps no receiver.
    EXPECT_THROW(container.registerService(&other, "Other"), std::logic_error);
    EXPECT_EQ(waiting.receiver(), nullptr);
}

TEST(Core, publishesItselfAndItsServicesForLookUpAndDependencies)
{
    class NeedsCore : public plugin::Extension
    {
    public:
        NeedsCore()
        {
            dependencyManager()->addDependency(&Core::staticMetaObject, Core::staticMetaObject.className(),
                                               [this](QObject *o) { core = qobject_cast<Core *>(o); });
            // This dependency has no callback. Its service is fetched afterwards through
            // getService.
            dependencyManager()->addDependency(TypedSettings::staticMetaObject.className());
        }
        QPointer<Core> core;
    };
    {
        Core core;
        EXPECT_EQ(serviceLocator.get<Core>(), &core);
        EXPECT_EQ(serviceLocator.get<TypedSettings>(), core.settings());
        EXPECT_EQ(core.dependencyContainer()->service("norvia::TypedSettings"), core.settings());
        EXPECT_EQ(core.translationLanguage(), "ru");

        auto *extension = new NeedsCore;
        // Both dependencies are met by the time this call returns, since Core and its settings are
        // already published.
        core.extensionManager()->addExtension(extension);
        EXPECT_EQ(extension->core, &core);
        EXPECT_EQ(extension->dependencyManager()->getService("norvia::TypedSettings"), core.settings());

        // Providers come from provider extensions, in the order the extensions come.
        struct Provider : dp::DataProvider
        {
            explicit Provider(QString id) : m_id(std::move(id)) {}
            QString id() const override { return m_id; }
            // Only the ids matter in this test, so no data source is ever made.
            dp::DataSourcePtr openDataSource_impl(const dp::DataSourceDefinitionPtr &) override { return {}; }
            QString m_id;
        };
        // The ids are given out of alphabetical order on purpose: a sorted result would be A, B,
        // while the expected B, A shows the order of adding.
        core.extensionManager()->addExtensions({new dp::DataProviderExtensionImpl<Provider>(QString("B")),
                                                new dp::DataProviderExtensionImpl<Provider>(QString("A"))});
        QStringList ids;
        for (dp::DataProvider *provider : core.dataProviders())
            ids << provider->id();
        EXPECT_EQ(ids, QStringList({"B", "A"}));
        EXPECT_EQ(core.dependencyContainer()->service("norvia::dp::DataProviderManager"), core.dataProviderManager());
    }
    // Destroying Core takes both entries out of the global locator, so a later Core can publish
    // its own.
    EXPECT_EQ(serviceLocator.get<Core>(), nullptr);
    EXPECT_EQ(serviceLocator.get<TypedSettings>(), nullptr);
}

// The raw key wins; without it the locale decides: Russian or else English.
TEST(Core, theLanguageFollowsTheLocaleUnlessTheRawKeySaysOtherwise)
{
    // An empty key leaves the choice to the locale, and so does an unsupported one: "de" with
    // ru_RU gives "ru". Among locales only Russian leads to "ru", so uk_UA gives "en".
    struct Case
    {
        const char *key;
        const char *locale;
        const char *language;
    } cases[] = {
        {"ru", "en_US", "ru"}, {"en", "ru_RU", "en"}, {"", "ru_RU", "ru"}, {"", "de_DE", "en"},
        {"de", "ru_RU", "ru"}, {"", "C", "en"},       {"", "uk_UA", "en"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Core::languageFor(QString::fromLatin1(c.key), QLocale(QString::fromLatin1(c.locale))),
                  QString::fromLatin1(c.language))
            << c.key << " " << c.locale;

    Core core;
    EXPECT_EQ(core.translationLanguage(), "ru") << "the test main pins it";
}

// A service started late: the first lookup of any of its names on the core's
// thread starts it, once; lookups from other threads never do.
TEST(Core, aStarterRunsOnceAtTheFirstLookupOfItsNamesOnTheCoresThread)
{
    Core core;
    QObject started;
    int runs = 0;
    // One starter serves two names but publishes a service under only one of them, which lets the
    // test tell starting apart from finding.
    core.startOnDemand({QStringLiteral("late::Engine"), QStringLiteral("late::Query")}, [&] {
        ++runs;
        // What it starts looks itself up without starting again.
        EXPECT_EQ(core.findService(nullptr, QStringLiteral("late::Query")), nullptr);
        core.dependencyContainer()->registerService(&started, QStringLiteral("late::Query"));
    });
    EXPECT_EQ(core.findService(nullptr, QStringLiteral("other")), nullptr);
    // Starts as non-null, so the null checked below can only come from the lookup on the other
    // thread.
    QObject *fromThread = &started;
    std::thread([&] { fromThread = core.findService(nullptr, QStringLiteral("late::Query")); }).join();
    EXPECT_EQ(fromThread, nullptr);
    EXPECT_EQ(runs, 0);

    // Either name starts it; each then finds what is published under it.
    EXPECT_EQ(core.findService(nullptr, QStringLiteral("late::Engine")), nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(core.findService(&QObject::staticMetaObject, QStringLiteral("late::Query")), &started);
    // Still nothing under this name, but the starter has had its run and is not tried again.
    EXPECT_EQ(core.findService(nullptr, QStringLiteral("late::Engine")), nullptr);
    EXPECT_EQ(runs, 1);
}
