#pragma once
// The services that dependency holders (extensions, controllers) ask for,
// published by name. The container does not own them; a service that is
// destroyed drops out.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

namespace norvia::di {

class DependencyManager;

class DependencyContainer : public QObject
{
    Q_OBJECT
public:
    explicit DependencyContainer(QObject *parent = nullptr);
    ~DependencyContainer() override;

    // Publishes the object under the name (by convention its meta-object's
    // class name) and resolves the managers waiting for it. While an earlier
    // object of that name lives, the name keeps it.
    void registerService(QObject *service, const QString &name);
    QObject *service(const QString &name) const;

    // Offers every published service to the manager now, and later ones as
    // they come, until the manager is resolved.
    void attach(DependencyManager *manager);

signals:
    // After the service is published (not for a name an earlier object keeps).
    void serviceRegistered(const QString &name, QObject *service);

private:
    struct Entry
    {
        QString name;
        QPointer<QObject> object;
    };
    QVector<Entry> m_services;
    QVector<QPointer<DependencyManager>> m_waiting;
};

} // namespace norvia::di
