/*
 * Binds a method signature to a named service that may be registered later than the binding is
 * made. The constructor resolves at once if the container already has the service, otherwise it
 * waits for serviceRegistered. Until resolve() has set the receiver, invoke() returns false and
 * calls nothing.
 */
#include <norvia/di/NamedMethod.h>

#include <norvia/di/DependencyContainer.h>

#include <stdexcept>

namespace norvia::di {

NamedMethod::NamedMethod(DependencyContainer *container, const QString &service, const char *signature,
                         QObject *parent)
    : QObject(parent), m_service(service), m_signature(QMetaObject::normalizedSignature(signature))
{
    if (!container)
        return;
    if (QObject *published = container->service(service)) {
        resolve(published);
        return;
    }
    connect(container, &DependencyContainer::serviceRegistered, this,
            [this](const QString &name, QObject *published) {
                // The signal reports other services too. The connection stays, so a later
                // registration under the same name binds again.
                if (name == m_service)
                    resolve(published);
            });
}

NamedMethod::~NamedMethod() = default;

void NamedMethod::resolve(QObject *service)
{
    const QMetaObject *meta = service->metaObject();
    const int index = meta->indexOfMethod(m_signature.constData());
    if (index < 0)
        throw std::logic_error(QStringLiteral("The service \"%1\" (%2) has no method %3")
                                   .arg(m_service, QString::fromLatin1(meta->className()),
                                        QString::fromLatin1(m_signature))
                                   .toStdString());
    m_method = meta->method(index);
    m_receiver = service;
}

bool NamedMethod::invoke(QGenericArgument a0, QGenericArgument a1, QGenericArgument a2) const
{
    if (!m_receiver)
        return false;
    // A direct call runs in the caller's thread, whatever thread the receiver belongs to.
    return m_method.invoke(m_receiver, Qt::DirectConnection, a0, a1, a2);
}

} // namespace norvia::di
