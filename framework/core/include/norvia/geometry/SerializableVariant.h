#pragma once
// Persistent values that travel beside geometries: the results of MIF
// clauses (a geometry, its style, a sub-clause's value) are such arrays.

#include <norvia/serialization/Serialization.h>
#include <norvia/serialization/Values.h>

#include <QVariant>

#include <memory>
#include <typeinfo>
#include <vector>

namespace norvia::geometry {

// A sequence of shared persistent objects; elements may be empty.
using SerializableArray = std::vector<serialization::SerializablePtr>;

// A persistent object that stands for one plain value.
class SerializableVariant : public serialization::Serializable
{
public:
    virtual QVariant variant() const = 0;
};

// One value of T; its type name is the compiler's name of T ("d" for double
// with the Itanium ABI).
template <class T>
class SerializableValue : public SerializableVariant
{
public:
    explicit SerializableValue(const T &value = T{}) : m_value(value) {}

    const T &value() const { return m_value; }
    void setValue(const T &value) { m_value = value; }

    QString class_id() const override { return QString::fromLatin1(typeid(T).name()); }
    std::shared_ptr<SerializableValue> clone() const { return std::make_shared<SerializableValue>(m_value); }

    void load(serialization::InputArchive &archive, quint16) override
    {
        if constexpr (serialization::isPlainValue<T>)
            serialization::loadItem(archive, serialization::ItemKey("Value", 0), m_value);
        else
            serialization::loadNestedItem(archive, serialization::ItemKey("Value", 0), m_value);
    }

    void save(serialization::OutputArchive &archive, quint16) const override
    {
        if constexpr (serialization::isPlainValue<T>)
            serialization::saveItem(archive, serialization::ItemKey("Value", 0), m_value);
        else
            serialization::saveNestedItem(archive, serialization::ItemKey("Value", 0), m_value);
    }

    QVariant variant() const override
    {
        if constexpr (std::is_same_v<T, unsigned char>)
            return QVariant(int(m_value));
        else
            return QVariant::fromValue(m_value);
    }

private:
    T m_value;
};

} // namespace norvia::geometry
