/*
 * Keeps named values that others can follow through the changed signal. of() finds or makes the
 * StateObserver below a Core, which owns it; create() adds a ValueObserver per name, and
 * setValue() on that announces changes.
 */
#include <norvia/Core.h>
#include <norvia/core/StateObserver.h>

#include <algorithm>

namespace norvia::core {

ValueObserver::ValueObserver(const QVariant &value, QObject *parent) : QObject(parent), m_value(value) {}

void ValueObserver::setValue(const QVariant &value)
{
    // QVariant can find int 1 and double 1.0 equal, so the type is compared too and a change of
    // type alone is announced.
    if (m_value == value && m_value.userType() == value.userType())
        return;
    m_value = value;
    emit changed(m_value);
}

StateObserver *StateObserver::of(Core *core)
{
    if (!core)
        return nullptr;
    if (auto *found = core->findChild<StateObserver *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new StateObserver(core);
}

// An existing observer keeps its value; initValue is then ignored.
ValueObserver *StateObserver::create(const QString &name, const QVariant &initValue)
{
    if (ValueObserver *found = find(name))
        return found;
    auto *observer = new ValueObserver(initValue, this);
    observer->setObjectName(name);
    m_values.insert(name, observer);
    return observer;
}

ValueObserver *StateObserver::find(const QString &name) const
{
    return m_values.value(name);
}

QStringList StateObserver::keys() const
{
    QStringList names = m_values.keys();
    std::sort(names.begin(), names.end());
    return names;
}

bool StateObserver::remove(const QString &name)
{
    // Taken out at once, so find() no longer returns it while it awaits deletion.
    ValueObserver *observer = m_values.take(name);
    // Followers still connected may be in a call of this one.
    if (observer)
        observer->deleteLater();
    return observer != nullptr;
}

} // namespace norvia::core
