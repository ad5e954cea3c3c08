#pragma once
// Named values of the application's state that others follow: a command
// enabled while a value is true, a panel shown while another holds. Each
// value is a ValueObserver that signals its changes; the StateObserver owns
// them by name. The application core has one, StateObserver::of(core).

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace norvia {
class Core;
}

namespace norvia::core {

class ValueObserver : public QObject
{
    Q_OBJECT
public:
    explicit ValueObserver(const QVariant &value = {}, QObject *parent = nullptr);

    QVariant value() const { return m_value; }
    QVariant operator()() const { return m_value; }
    // Signals only a value that differs from the held one.
    void setValue(const QVariant &value);

signals:
    void changed(const QVariant &value);

private:
    QVariant m_value;
};

class StateObserver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The core's own, made with it on first use (a child of the core); null for no core.
    static StateObserver *of(Core *core);

    // The value of that name, made with the initial value when there is none
    // (an existing one keeps its value).
    ValueObserver *create(const QString &name, const QVariant &initValue = {});
    // Null when there is none.
    ValueObserver *find(const QString &name) const;
    // The value of that name, made empty when there is none.
    ValueObserver *get(const QString &name) { return create(name); }
    QStringList keys() const;
    // Deletes the value; false when there was none.
    bool remove(const QString &name);

private:
    QHash<QString, ValueObserver *> m_values;
};

} // namespace norvia::core
