/*
 * Checks how an extension manager hands extensions to consumers and how long it keeps them. An
 * extension reaches the consumers of its type once its dependencies are met and it reports itself
 * ready, whichever side was added first. Collector records what arrives, in order and with
 * repeats, so a double delivery would show.
 */
#include <norvia/di/DependencyContainer.h>
#include <norvia/plugin/ExtensionManager.h>

#include <gtest/gtest.h>

#include <QPointer>

using namespace norvia;

namespace {

// Q_OBJECT classes declared in a .cpp file need the moc output included at its end, or they do not
// link.
class FirstExtension : public plugin::Extension
{
    Q_OBJECT
};

class SecondExtension : public plugin::Extension
{
    Q_OBJECT
};

// Ready only when told, as an extension that waits for a provider does.
class LateExtension : public FirstExtension
{
    Q_OBJECT
public:
    bool isReady() const override { return m_ready; }
    // The flag is set before the signal, because a listener may ask isReady() while handling it.
    void becomeReady()
    {
        m_ready = true;
        emit ready();
    }

private:
    bool m_ready = false;
};

class Collector : public QObject
{
    Q_OBJECT
public:
    void registerExtension(FirstExtension *extension) { received.append(extension); }
    QList<FirstExtension *> received;
};

} // namespace

TEST(ExtensionManager, consumersGetEveryReadyExtensionOfTheirKindOnce)
{
    di::DependencyContainer container;
    plugin::ExtensionManager manager(&container);
    auto *a = new FirstExtension;
    auto *b = new SecondExtension;
    // The null entry is skipped and b goes to no Collector, being of another type.
    manager.addExtensions({a, nullptr, b});

    Collector early;
    manager.registerExtensionConsumer(new plugin::ExtensionConsumerAdapter<FirstExtension, Collector>(&early));
    EXPECT_EQ(early.received, QList<FirstExtension *>({a}));

    // One waiting for a dependency, one for its own readiness.
    auto *waiting = new FirstExtension;
    waiting->dependencyManager()->addDependency("Later");
    auto *late = new LateExtension;
    manager.addExtensions({waiting, late});
    // Neither newcomer is delivered yet, though both are already held by the manager.
    EXPECT_EQ(early.received.size(), 1);

    QObject service;
    // Meets the dependency of waiting, which therefore arrives before late.
    container.registerService(&service, "Later");
    late->becomeReady();
    // Emits ready() a second time; late must still be listed once.
    late->becomeReady();
    EXPECT_EQ(early.received, QList<FirstExtension *>({a, waiting, late}));

    Collector later;
    manager.registerExtensionConsumer(new plugin::ExtensionConsumerAdapter<FirstExtension, Collector>(&later));
    EXPECT_EQ(later.received, early.received);
    // The four are a, b, waiting and late; the null is not counted.
    EXPECT_EQ(manager.extensions().size(), 4);
}

TEST(ExtensionManager, ownsItsExtensionsAndOutlivesGoneConsumers)
{
    // A QPointer turns null when its object is destroyed, so it can be asked after the deletion.
    QPointer<FirstExtension> kept;
    QPointer<FirstExtension> unloaded;
    {
        plugin::ExtensionManager manager(nullptr);
        auto *gone = new Collector;
        manager.registerExtensionConsumer(new plugin::ExtensionConsumerAdapter<FirstExtension, Collector>(gone));
        delete gone;
        kept = new FirstExtension;
        unloaded = new FirstExtension;
        manager.addExtension(kept); // offered to an adapter whose consumer is gone: nothing happens
        manager.addExtension(unloaded);
        // Checked straight afterwards with no event loop running, so unloading has to delete at
        // once.
        manager.unloadExtension(unloaded);
        EXPECT_TRUE(unloaded.isNull());
        EXPECT_FALSE(kept.isNull());
        EXPECT_EQ(manager.extensions().size(), 1);
    }
    // The end of the scope destroyed the manager, and kept with it.
    EXPECT_TRUE(kept.isNull());
}

#include "ExtensionsTest.moc"
