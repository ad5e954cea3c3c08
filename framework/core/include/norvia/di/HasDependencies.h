#pragma once
// Objects that need services of the application declare them with their
// dependency manager; once a container has supplied every one, the manager
// calls onResolved() (once).
//
//   MyExtension::MyExtension()
//   {
//       dependencyManager()->addDependency(&Core::staticMetaObject, Core::staticMetaObject.className(),
//                                          [this](QObject *o) { m_core = qobject_cast<Core *>(o); });
//   }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

namespace norvia::di {

class DependencyContainer;
class HasDependencies;

class DependencyManager : public QObject
{
    Q_OBJECT
public:
    using Setter = std::function<void(QObject *)>;

    explicit DependencyManager(HasDependencies *owner);
    ~DependencyManager() override;

    // A dependency is met by a service published under `className`, or by one
    // whose class derives from `metaObject` (when given). The setter receives it.
    void addDependency(const QMetaObject *metaObject, const QString &className, Setter setter = {});
    void addDependency(const QString &className, Setter setter = {});

    // The service that met the dependency of that class name; null before.
    QObject *getService(const QString &className) const;
    bool isResolved() const { return m_resolved; }

    // Called by the container for each service it holds or gets.
    void offer(const QString &name, QObject *service);
    // Resolves a manager without dependencies (or with all met) once attached.
    void checkResolved();

signals:
    void resolved();

private:
    struct Dependency
    {
        const QMetaObject *metaObject;
        QString className;
        Setter setter;
        QPointer<QObject> service;
        bool met;
    };
    HasDependencies *m_owner;
    QVector<Dependency> m_dependencies;
    bool m_resolved = false;

};

class HasDependencies
{
public:
    HasDependencies();
    virtual ~HasDependencies();
    HasDependencies(const HasDependencies &) = delete;
    HasDependencies &operator=(const HasDependencies &) = delete;

    DependencyManager *dependencyManager() const { return m_dependencyManager.get(); }

    // Hands the manager to the container, which supplies the services.
    virtual void connectDependencyContainer(DependencyContainer *container);
    // By default: every dependency is met.
    virtual bool isReady() const;
    // Called once when every dependency is met; the base does nothing.
    virtual void onResolved();

private:
    std::unique_ptr<DependencyManager> m_dependencyManager;
};

} // namespace norvia::di
