/*
 * Owns the extensions and hands them to the registered consumers once they are ready. Either side
 * may come first: an extension goes to the consumers present when it becomes ready, and a new
 * consumer is given those already offered. Readiness is tested on insertion and again on the
 * extension's signals, with a flag per extension to stop a second round.
 */
#include <norvia/di/DependencyContainer.h>
#include <norvia/plugin/ExtensionManager.h>

#include <algorithm>

namespace norvia::plugin {

ExtensionConsumer::~ExtensionConsumer() = default;

ExtensionManager::ExtensionManager(di::DependencyContainer *container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

ExtensionManager::~ExtensionManager()
{
    // Consumers first: they may hold on to extensions until they go.
    m_consumers.clear();
    m_extensions.clear();
}

void ExtensionManager::addExtensions(const ExtensionList &extensions)
{
    for (Extension *extension : extensions)
        addExtension(extension);
}

void ExtensionManager::addExtension(Extension *extension)
{
    insertExtension(extension, false);
}

void ExtensionManager::prependExtension(Extension *extension)
{
    insertExtension(extension, true);
}

void ExtensionManager::insertExtension(Extension *extension, bool front)
{
    // Holding the same pointer twice would delete it twice.
    if (!extension || find(extension))
        return;
    // Ownership passes to the unique_ptr below; a QObject parent left in place would delete the
    // extension as well.
    extension->setParent(nullptr);
    Held held{std::unique_ptr<Extension>(extension), false};
    if (front)
        m_extensions.insert(m_extensions.begin(), std::move(held));
    else
        m_extensions.push_back(std::move(held));
    // Connected before the container is attached, because attaching may resolve the dependencies
    // at once and the signal would be missed.
    connect(extension, &Extension::ready, this, [this, extension] { offerWhenReady(extension); });
    connect(extension->dependencyManager(), &di::DependencyManager::resolved, this,
            [this, extension] { offerWhenReady(extension); });
    // Without a container nobody offers services, so an extension that needs none is resolved
    // here.
    if (m_container)
        extension->connectDependencyContainer(m_container);
    else
        extension->dependencyManager()->checkResolved();
    // Covers an extension that is ready without having signalled it.
    offerWhenReady(extension);
}

void ExtensionManager::unloadExtension(Extension *extension)
{
    const auto it = std::find_if(m_extensions.begin(), m_extensions.end(),
                                 [extension](const Held &held) { return held.extension.get() == extension; });
    if (it != m_extensions.end())
        m_extensions.erase(it);
}

void ExtensionManager::registerExtensionConsumer(ExtensionConsumer *consumer)
{
    if (!consumer)
        return;
    m_consumers.emplace_back(consumer);
    // Index loop: a consumer may add extensions while it consumes.
    for (std::size_t i = 0; i < m_extensions.size(); ++i) {
        if (m_extensions[i].offered)
            consumer->consume(m_extensions[i].extension.get());
    }
}

ExtensionList ExtensionManager::extensions() const
{
    ExtensionList list;
    for (const Held &held : m_extensions)
        list.append(held.extension.get());
    return list;
}

ExtensionManager::Held *ExtensionManager::find(Extension *extension)
{
    for (Held &held : m_extensions) {
        if (held.extension.get() == extension)
            return &held;
    }
    return nullptr;
}

void ExtensionManager::offerWhenReady(Extension *extension)
{
    // Looked up afresh, since the extension may no longer be held.
    Held *held = find(extension);
    if (!held || held->offered || !extension->isReady())
        return;
    // Set before the consumers run, and `held` is not touched afterwards: a consumer that adds an
    // extension may make the vector move its elements.
    held->offered = true;
    for (std::size_t i = 0; i < m_consumers.size(); ++i)
        m_consumers[i]->consume(extension);
}

} // namespace norvia::plugin
