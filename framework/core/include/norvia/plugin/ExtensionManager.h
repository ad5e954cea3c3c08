#pragma once
// Keeps every extension handed over by plug-ins (and owns it) and offers
// each ready extension to every registered consumer, those registered
// later included.

#include <norvia/plugin/Extension.h>

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

namespace norvia::di {
class DependencyContainer;
}

namespace norvia::plugin {

class ExtensionConsumer
{
public:
    virtual ~ExtensionConsumer();
    // Called once for every ready extension; takes what it understands.
    virtual void consume(Extension *extension) = 0;
};

// Passes each offered extension that is an E (by meta-object cast) to
// C::registerExtension(E *), as long as the consumer object still lives.
template <class E, class C>
class ExtensionConsumerAdapter : public ExtensionConsumer
{
public:
    explicit ExtensionConsumerAdapter(C *consumer) : m_consumer(consumer) {}

    void consume(Extension *extension) override
    {
        if (!m_consumer)
            return;
        if (E *typed = qobject_cast<E *>(extension))
            m_consumer->registerExtension(typed);
    }

private:
    QPointer<C> m_consumer;
};

class ExtensionManager : public QObject
{
    Q_OBJECT
public:
    // Extensions get their dependencies from the container (may be null).
    explicit ExtensionManager(di::DependencyContainer *container, QObject *parent = nullptr);
    ~ExtensionManager() override;

    // Takes ownership; null entries are skipped.
    void addExtensions(const ExtensionList &extensions);
    void addExtension(Extension *extension);
    // The same, but the extension goes in front of those held (and is offered first from now on).
    void prependExtension(Extension *extension);
    // Removes and deletes the extension.
    void unloadExtension(Extension *extension);
    // Takes ownership; offers every ready extension held now at once.
    void registerExtensionConsumer(ExtensionConsumer *consumer);

    ExtensionList extensions() const;

private:
    struct Held
    {
        std::unique_ptr<Extension> extension;
        bool offered = false;
    };
    void insertExtension(Extension *extension, bool front);
    void offerWhenReady(Extension *extension);
    Held *find(Extension *extension);

    di::DependencyContainer *m_container;
    std::vector<Held> m_extensions;
    std::vector<std::unique_ptr<ExtensionConsumer>> m_consumers;
};

} // namespace norvia::plugin
