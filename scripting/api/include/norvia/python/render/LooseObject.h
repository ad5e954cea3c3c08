#pragma once
// A Qt object a script made: the script's wrapper deletes it unless a parent
// (a map, a group, a view) took it meanwhile. Watched either way.

#include <QObject>
#include <QPointer>

namespace norvia::python::render {

template <class T>
class LooseObject
{
public:
    LooseObject() = default;
    // Owned when `owned`, else only watched.
    LooseObject(T *object, bool owned) : m_object(object), m_owned(owned) {}
    LooseObject(const LooseObject &) = delete;
    LooseObject &operator=(const LooseObject &) = delete;
    ~LooseObject()
    {
        if (m_owned && m_object && !m_object->parent())
            delete m_object.data();
    }

    T *get() const { return m_object; }
    bool owns() const { return m_owned && m_object && !m_object->parent(); }
    // The object is someone else's from now on.
    void release() { m_owned = false; }

private:
    QPointer<T> m_object;
    bool m_owned = false;
};

} // namespace norvia::python::render
