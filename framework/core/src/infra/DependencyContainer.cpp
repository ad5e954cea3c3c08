/*
 * Brings named services together with the objects that need them. The container keeps the services
 * and the managers still short of something: a new service is offered to those waiting, and a
 * newly attached manager is offered what is already there, so either may come first. A manager
 * ticks off its dependencies and, when the last is met, tells its owner and then emits a signal.
 */
#include <norvia/di/DependencyContainer.h>
#include <norvia/di/HasDependencies.h>

#include <algorithm>

namespace norvia::di {

// DependencyContainer ---------------------------------------------------------

DependencyContainer::DependencyContainer(QObject *parent) : QObject(parent) {}

DependencyContainer::~DependencyContainer() = default;

void DependencyContainer::registerService(QObject *service, const QString &name)
{
    // The first service under a name stays; a later one is dropped without a signal. Entries whose
    // object is null do not hold the name.
    if (!service || this->service(name))
        return;
    // Stored before it is offered, so code run by a setter can already look it up.
    m_services.append(Entry{name, service});
    // Resolving may attach further managers; walk a copy.
    const auto waiting = m_waiting;
    for (const QPointer<DependencyManager> &manager : waiting) {
        if (manager && !manager->isResolved())
            manager->offer(name, service);
    }
    // Prunes the live list, not the copy, so managers attached during the loop stay if they still
    // wait.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [](const QPointer<DependencyManager> &m) { return !m || m->isResolved(); }),
                    m_waiting.end());
    emit serviceRegistered(name, service);
}

QObject *DependencyContainer::service(const QString &name) const
{
    for (const Entry &entry : m_services) {
        if (entry.name == name && entry.object)
            return entry.object;
    }
    return nullptr;
}

void DependencyContainer::attach(DependencyManager *manager)
{
    if (!manager || m_waiting.contains(manager))
        return;
    // A copy, because a setter may register further services and change the list under the loop.
    const auto services = m_services;
    for (const Entry &entry : services) {
        if (entry.object && !manager->isResolved())
            manager->offer(entry.name, entry.object);
    }
    // Needed for a manager without dependencies when the container is still empty, as no offer is
    // made then.
    manager->checkResolved();
    if (!manager->isResolved())
        m_waiting.append(manager);
}

// DependencyManager -----------------------------------------------------------

DependencyManager::DependencyManager(HasDependencies *owner) : m_owner(owner) {}

DependencyManager::~DependencyManager() = default;

void DependencyManager::addDependency(const QMetaObject *metaObject, const QString &className, Setter setter)
{
    m_dependencies.append(Dependency{metaObject, className, std::move(setter), nullptr, false});
}

void DependencyManager::addDependency(const QString &className, Setter setter)
{
    addDependency(nullptr, className, std::move(setter));
}

// Answers only from dependencies already met, even if the container has the service.
QObject *DependencyManager::getService(const QString &className) const
{
    for (const Dependency &d : m_dependencies) {
        if (d.met && d.className == className)
            return d.service;
    }
    return nullptr;
}

void DependencyManager::offer(const QString &name, QObject *service)
{
    // Does not stop at the first match: one service may meet several dependencies, by its name or
    // by inheriting the class asked for.
    for (Dependency &d : m_dependencies) {
        if (d.met)
            continue;
        if (d.className != name && !(d.metaObject && service->metaObject()->inherits(d.metaObject)))
            continue;
        // Marked before the setter runs, so an offer made from inside the setter skips this
        // dependency.
        d.met = true;
        d.service = service;
        if (d.setter)
            d.setter(service);
    }
    checkResolved();
}

void DependencyManager::checkResolved()
{
    if (m_resolved)
        return;
    for (const Dependency &d : m_dependencies) {
        if (!d.met)
            return;
    }
    // Set before the callbacks, so a check they set off returns early and the owner is told once.
    m_resolved = true;
    m_owner->onResolved();
    emit resolved();
}

// HasDependencies -------------------------------------------------------------

HasDependencies::HasDependencies() : m_dependencyManager(std::make_unique<DependencyManager>(this)) {}

HasDependencies::~HasDependencies() = default;

void HasDependencies::connectDependencyContainer(DependencyContainer *container)
{
    if (container)
        container->attach(m_dependencyManager.get());
}

bool HasDependencies::isReady() const
{
    return m_dependencyManager->isResolved();
}

void HasDependencies::onResolved() {}

} // namespace norvia::di
