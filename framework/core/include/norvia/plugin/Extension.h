#pragma once
// What plug-ins contribute: extension objects, owned by the extension
// manager once handed over, offered to the consumers that accept their
// class once they are ready.

#include <norvia/di/HasDependencies.h>

#include <QObject>
#include <QVector>

namespace norvia::plugin {

class Extension : public QObject, public di::HasDependencies
{
    Q_OBJECT
public:
    explicit Extension(QObject *parent = nullptr);
    ~Extension() override;

signals:
    // An extension whose readiness depends on more than its dependencies
    // (isReady overridden) emits this when it becomes ready.
    void ready();
};

using ExtensionList = QVector<Extension *>;

} // namespace norvia::plugin
