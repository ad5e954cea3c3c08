#pragma once
// A method that one library calls by name on a service another publishes
// (the main window's slots called from the framework's panels). The name is
// resolved as soon as the service is published, so a service without such a
// method is an error of start-up, not a click that does nothing.

#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>

namespace norvia::di {

class DependencyContainer;

class NamedMethod : public QObject
{
    Q_OBJECT
public:
    // `signature` as the meta-object system writes it, e.g.
    // "showTableData(std::shared_ptr<norvia::dp::Table>)". Throws
    // std::logic_error once the service is published without the method
    // (at once when it already is).
    NamedMethod(DependencyContainer *container, const QString &service, const char *signature,
                QObject *parent = nullptr);
    ~NamedMethod() override;

    // The service that has the method; null before it is published.
    QObject *receiver() const { return m_receiver; }
    // Calls the method on the published service; false when there is none yet.
    bool invoke(QGenericArgument a0 = QGenericArgument(), QGenericArgument a1 = QGenericArgument(),
                QGenericArgument a2 = QGenericArgument()) const;

private:
    void resolve(QObject *service);

    QString m_service;
    QByteArray m_signature;
    QPointer<QObject> m_receiver;
    QMetaMethod m_method;
};

} // namespace norvia::di
